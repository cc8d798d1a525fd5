// The GUI toolkit layer over Dear ImGui, GLFW and OpenGL.
#pragma once
