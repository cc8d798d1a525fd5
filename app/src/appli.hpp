// The application object and its windows.
#pragma once
