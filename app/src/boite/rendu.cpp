// Painting with GL: each window's program and vertex buffers,
// textures uploaded and freed, a window's background texture, and a frame's draw data painted
// into the back buffer, whole or only in the parts that changed since the screen last showed it.
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

namespace {

// Positions arrive in the draw data's display units and are mapped to clip space by ProjMtx, which
// rendre fills; UV and colour pass through unchanged, the colour already normalised to 0..1 by its
// attribute.
const char* SOURCE_SOMMETS = R"(#version 330 core
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
uniform mat4 ProjMtx;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Color;
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

// Colour times the texture's sample. The font atlas's swizzle reads its single coverage byte as
// white with that alpha, so text takes the vertex colour.
const char* SOURCE_FRAGMENTS = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
uniform sampler2D Texture;
layout (location = 0) out vec4 Out_Color;
void main() {
  Out_Color = Frag_Color * texture(Texture, Frag_UV.st);
}
)";

// Returns the shader's name even when compiling fails; the info log then replaces whatever erreur
// held, so the later of two failures is the one reported.
GLuint compiler(GLenum genre, const char* source, std::string& erreur) {
  GLuint s = glCreateShader(genre);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char journal[1024] = {};
    glGetShaderInfoLog(s, sizeof journal, nullptr, journal);
    erreur = std::string("shader: ") + journal;
  }
  return s;
}

// The program is returned even when compiling or linking failed; the caller tells by a non-empty
// erreur and deletes it. A link message is written only when no compile message is already there.
GLuint creer_programme(std::string& erreur) {
  GLuint vs = compiler(GL_VERTEX_SHADER, SOURCE_SOMMETS, erreur);
  GLuint fs = compiler(GL_FRAGMENT_SHADER, SOURCE_FRAGMENTS, erreur);
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok && erreur.empty()) erreur = "shader program does not link";
  // Once linked, the program keeps its code: detaching and deleting here leaves no shader objects
  // behind, on success or failure.
  glDetachShader(p, vs);
  glDetachShader(p, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return p;
}

// The texture named `nom` (a new one when 0) bound and given that sampling, size and RGBA pixels
// (undefined when none are given); its name.
GLuint remplir_texture(GLuint nom, Filtrage filtrage, std::uint32_t largeur, std::uint32_t hauteur,
                       const void* pixels) {
  // With a name already given, the same texture gets new storage instead of a second name.
  if (nom == 0) glGenTextures(1, &nom);
  glBindTexture(GL_TEXTURE_2D, nom);
  // Lineaire gives linear filtering with clamped edges, Proche gives nearest with clamped edges,
  // ProcheRepete gives nearest with repeating edges.
  const GLint filtre = filtrage == Filtrage::Lineaire ? GL_LINEAR : GL_NEAREST;
  const GLint bord = filtrage == Filtrage::ProcheRepete ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filtre);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtre);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, bord);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, bord);
  // Rows are read tightly packed, exactly largeur × 4 bytes each, whatever the alignment left by
  // earlier uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(largeur), static_cast<GLsizei>(hauteur), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  return nom;
}

// New pixels for a rectangle of the texture, its storage kept.
void modifier_texture(GLuint nom, const ZoneDeTexture& z) {
  // The rectangle must lie inside the storage; charger_textures checks that before calling.
  glBindTexture(GL_TEXTURE_2D, nom);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(z.x), static_cast<GLint>(z.y), static_cast<GLsizei>(z.largeur),
                  static_cast<GLsizei>(z.hauteur), GL_RGBA, GL_UNSIGNED_BYTE, z.pixels.get());
}

// Whether two parts are better painted and presented as the one rectangle around both: when
// that paints little more than they do (each part costs a trip to the window system).
bool a_reunir(const RectPixels& a, const RectPixels& b) {
  // Computed in long long so that sides added together and areas multiplied cannot overflow int.
  const long long x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const long long x1 = std::max(a.x + a.largeur, b.x + b.largeur), y1 = std::max(a.y + a.hauteur, b.y + b.hauteur);
  const long long aires = static_cast<long long>(a.largeur) * a.hauteur + static_cast<long long>(b.largeur) * b.hauteur;
  // Example: two 100×100 parts at x 0 and x 200 give a 300×100 box, 10000 pixels beyond their
  // 20000, under 16384: one rectangle. At x 400 the excess is 30000: kept apart. Overlapping parts
  // count their overlap twice, so the excess can go negative and they always join.
  return (x1 - x0) * (y1 - y0) - aires <= std::max(16384LL, aires / 2);
}

// Each join shrinks the list by one, so at most n − 1 joins happen; the scan restarts after each
// because the grown rectangle may now join one already passed.
void reunir(std::vector<RectPixels>& parties) {
  for (bool encore = true; encore;) {
    encore = false;
    for (std::size_t i = 0; i < parties.size() && !encore; ++i)
      for (std::size_t j = i + 1; j < parties.size() && !encore; ++j) {
        if (!a_reunir(parties[i], parties[j])) continue;
        const RectPixels& a = parties[i];
        const RectPixels& b = parties[j];
        const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.largeur, b.x + b.largeur), y1 = std::max(a.y + a.hauteur, b.y + b.hauteur);
        // The box is computed from a and b before parties[i] is overwritten; j is erased
        // afterwards, and since j > i, index i still names the joined rectangle.
        parties[i] = {x0, y0, x1 - x0, y1 - y0};
        parties.erase(parties.begin() + static_cast<std::ptrdiff_t>(j));
        encore = true;
      }
  }
}

}  // namespace

// No GL call is made here: the name is queued under the queue's lock, and charger_textures deletes
// it later, with a context current. A texture never uploaded (name 0) or with no queue queues
// nothing.
EtatTexture::~EtatTexture() {
  unsigned nom = gl.load();
  if (nom && file) {
    std::lock_guard l(file->m);
    file->a_liberer.push_back(nom);
  }
}

// The GL calls go to whatever context is current, which must be f's. On a shader error the program
// is deleted and false returned, before any buffer is made.
bool Noyau::preparer_le_rendu(FenetreNative& f, std::string& erreur) {
  f.programme = creer_programme(erreur);
  if (!erreur.empty()) {
    glDeleteProgram(f.programme);
    return false;
  }
  // A uniform not found gives location -1, and glUniform calls with -1 are ignored.
  f.loc_proj = glGetUniformLocation(f.programme, "ProjMtx");
  f.loc_tex = glGetUniformLocation(f.programme, "Texture");
  if (fenetres.empty()) {
    // The root's context answers for every window's.
    GLint t = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &t);
    // A non-positive answer keeps the limit taille_max_texture already held.
    if (t > 0) taille_max_texture = t;
    presentation_en_parties = x11_presentation_en_parties();
  }
  // Vertex arrays belong to one context: each window has its own.
  glGenVertexArrays(1, &f.vao);
  glGenBuffers(1, &f.vbo);
  glGenBuffers(1, &f.ebo);
  // The vertex array records the element buffer binding and the attribute layout below, so rendre
  // only binds it and the vertex buffer.
  glBindVertexArray(f.vao);
  glBindBuffer(GL_ARRAY_BUFFER, f.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.ebo);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  // Colour is four bytes, normalised so 255 reads as 1.0 in the shader.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  return true;
}

// Switches to f's context and back to whichever one was current, so it can be called from any
// window's drawing.
void Noyau::lacher_les_textures(FenetreNative& f) {
  GLFWwindow* avant = glfwGetCurrentContext();
  glfwMakeContextCurrent(f.glfw);
  // A texture stays alive while a context has it bound, even once deleted: the textures its
  // drawing let go (the last showing's image, its background texture) are deleted here, in the
  // context that drew them.
  glBindTexture(GL_TEXTURE_2D, 0);
  charger_textures();
  // The renderer takes the window's new size at a drawing, and gives its old buffers back only then.
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(f.glfw, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Waits until the unbinding, deletions and clear have run in this context before another one is
  // made current.
  glFinish();
  glfwMakeContextCurrent(avant);
}

// Paints one image into a one-pixel part through rendre, taking the texture upload, the part's
// scissored clear and the triangle selection once; both the GLFW and ImGui contexts are restored
// after.
void Noyau::amorcer_le_rendu(FenetreNative& f) {
  GLFWwindow* avant = glfwGetCurrentContext();
  glfwMakeContextCurrent(f.glfw);
  ImGuiContext* avant_imgui = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(f.imgui);
  // Three pixels a side: not a power of two, as a screen's sides are not.
  const std::uint8_t pixels[3 * 3 * 4] = {};
  const GLuint texture = remplir_texture(0, Filtrage::Proche, 3, 3, pixels);
  // A draw list needs the shared data of the current ImGui context, hence the switch to f.imgui
  // above.
  ImDrawList liste(ImGui::GetDrawListSharedData());
  liste._ResetForNewFrame();
  liste.PushClipRectFullScreen();
  // The GL name travels as an ImTextureID; rendre casts it back the same way when binding.
  liste.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)), ImVec2(0, 0), ImVec2(1, 1));
  ImDrawList* listes[] = {&liste};
  ImDrawData donnees;
  donnees.Valid = true;
  donnees.CmdLists = listes;
  donnees.CmdListsCount = 1;
  // With display size 1×1 at scale 1, rendre's framebuffer and viewport are one pixel, and the
  // image covers it.
  donnees.DisplaySize = ImVec2(1, 1);
  donnees.FramebufferScale = ImVec2(1, 1);
  const std::vector<RectPixels> un_pixel{{0, 0, 1, 1}};
  rendre(f, &donnees, &un_pixel);
  glFinish();
  // Unbound before deletion: a texture still bound would outlive glDeleteTextures.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  ImGui::SetCurrentContext(avant_imgui);
  glfwMakeContextCurrent(avant);
}

// Storage of the same size is kept; otherwise a new texture is made with storage but no pixels,
// its GL size recorded so later uploads only replace pixels.
void Noyau::preparer_texture_du_fond(FenetreNative& f, std::uint32_t largeur, std::uint32_t hauteur) {
  if (f.texture_fond && f.texture_fond->largeur == largeur && f.texture_fond->hauteur == hauteur) return;
  auto e = std::make_shared<EtatTexture>();
  e->largeur = largeur;
  e->hauteur = hauteur;
  e->nom = "fond";
  e->filtrage = Filtrage::Proche;
  // The queue lets the destructor hand the name back for deletion in a context.
  e->file = textures;
  const GLuint nom = remplir_texture(0, e->filtrage, largeur, hauteur, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  e->gl.store(nom);
  e->largeur_gl = largeur;
  e->hauteur_gl = hauteur;
  // The texture it replaces is deleted once no drawing names it any more.
  f.texture_fond = std::move(e);
  // Forgetting the uploaded pixels makes texture_du_fond fill the new storage on its next call.
  f.fond_charge.reset();
}

// No texture unless the pixels match the declared size exactly, e.g. 2×3 needs 24 bytes, and
// neither side exceeds the GPU's limit. Pixels are uploaded again only when the shared buffer is
// another object than the one last sent: the same buffer changed in place is not re-sent.
std::optional<Texture> Noyau::texture_du_fond(FenetreNative& f) {
  const std::optional<FondDeFenetre>& fond = f.proprietes.description.fond;
  if (!fond || !fond->rvba || fond->largeur == 0 || fond->hauteur == 0 ||
      fond->rvba->size() != std::size_t{fond->largeur} * fond->hauteur * 4 ||
      fond->largeur > static_cast<std::uint32_t>(taille_max_texture) ||
      fond->hauteur > static_cast<std::uint32_t>(taille_max_texture))
    return std::nullopt;
  preparer_texture_du_fond(f, fond->largeur, fond->hauteur);
  // A buffer freed since its upload locks to null, which differs from fond->rvba, so it is
  // uploaded again.
  if (f.fond_charge.lock() != fond->rvba) {
    glBindTexture(GL_TEXTURE_2D, f.texture_fond->gl.load());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(fond->largeur), static_cast<GLsizei>(fond->hauteur),
                    GL_RGBA, GL_UNSIGNED_BYTE, fond->rvba->data());
    glBindTexture(GL_TEXTURE_2D, 0);
    f.fond_charge = fond->rvba;
  }
  return Texture(f.texture_fond);
}

// Both queues are swapped out under the lock and the GL work is done after, so whoever queues
// never waits on the GPU. Without liberer, queued deletions stay queued for a later call.
void Noyau::charger_textures(bool liberer) {
  std::vector<std::weak_ptr<EtatTexture>> a_charger;
  std::vector<unsigned> a_liberer;
  {
    std::lock_guard l(textures->m);
    a_charger.swap(textures->a_charger);
    if (liberer) a_liberer.swap(textures->a_liberer);
  }
  if (!a_liberer.empty()) glDeleteTextures(static_cast<GLsizei>(a_liberer.size()), a_liberer.data());
  for (auto& faible : a_charger) {
    auto e = faible.lock();
    // A texture released since it was queued has nothing left to upload.
    if (!e) continue;
    // The whole image is moved out, so it is sent once even if the texture is queued again.
    if (PixelsPartages entiere = std::move(e->entiere)) {
      const GLuint avant = e->gl.load();
      if (avant != 0 && e->largeur == e->largeur_gl && e->hauteur == e->hauteur_gl) {
        // Storage of that size already there: only the pixels go.
        modifier_texture(avant, {0, 0, e->largeur, e->hauteur, entiere});
      } else {
        const GLuint nom = remplir_texture(avant, e->filtrage, e->largeur, e->hauteur, entiere.get());
        // A new name is stored only when there was none; re-specifying an existing name keeps it.
        if (avant == 0) e->gl.store(nom);
        e->largeur_gl = e->largeur;
        e->hauteur_gl = e->hauteur;
      }
    }
    // Rectangles are taken even when there is no name, and are then dropped.
    std::vector<ZoneDeTexture> zones = std::exchange(e->zones, {});
    const GLuint nom = e->gl.load();
    if (nom == 0) continue;  // rectangles of pixels never given whole
    for (const ZoneDeTexture& z : zones) {
      // A rectangle reaching past the stored size is skipped: storage 64 wide and x 60, width 8,
      // ends at 68.
      if (z.x + z.largeur <= e->largeur_gl && z.y + z.hauteur <= e->hauteur_gl) modifier_texture(nom, z);
    }
  }
}

// No value means the whole frame must be painted. Otherwise the zones depend on what the back
// buffer is known to hold (f.ecran): changes since the last frame, those plus the zones listed in
// hors_du_fond, or those zones alone; an unknown content forces the whole.
std::optional<std::vector<RectPixels>> Noyau::parties_a_peindre(const FenetreNative& f, ImDrawData* d, int lw, int lh) const {
  if (!presentation_en_parties || peindre_en_entier || !f.changements) return std::nullopt;
  // At a size the window had at no frame nor swap, its buffers may not have followed it yet.
  if (lw != f.largeur_presentee || lh != f.hauteur_presentee) return std::nullopt;
  // Display size times scale, rounded: 800×600 at 1.5 gives 1200×900.
  const int fw = static_cast<int>(std::lround(d->DisplaySize.x * d->FramebufferScale.x));
  const int fh = static_cast<int>(std::lround(d->DisplaySize.y * d->FramebufferScale.y));
  if (fw <= 0 || fh <= 0) return std::nullopt;
  const ChangementsDuTour& c = *f.changements;
  std::vector<Rect> zones;
  switch (f.ecran) {
    case FenetreNative::Ecran::TourPrecedent:
      zones = c.depuis_le_tour_precedent;
      break;
    case FenetreNative::Ecran::TourPrecedentEtFond:
      if (!c.hors_du_fond) return std::nullopt;
      zones = c.depuis_le_tour_precedent;
      zones.insert(zones.end(), c.hors_du_fond->begin(), c.hors_du_fond->end());
      break;
    case FenetreNative::Ecran::Fond:
      if (!c.hors_du_fond) return std::nullopt;
      zones = *c.hors_du_fond;
      break;
    case FenetreNative::Ecran::Inconnu:
      return std::nullopt;
  }
  // In framebuffer pixels, rounded outwards and cut to the framebuffer, counted from its bottom.
  std::vector<RectPixels> parties;
  for (const Rect& z : zones) {
    // Outward rounding: x from 10.2 to 20.7 at scale 1 covers columns 10 to 20, width 11. Y is
    // flipped for GL: y 100 to 150 with fh 900 becomes y 750, height 50.
    const int x0 = std::max(0, static_cast<int>(std::floor((z.min.x - d->DisplayPos.x) * d->FramebufferScale.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor((z.min.y - d->DisplayPos.y) * d->FramebufferScale.y)));
    const int x1 = std::min(fw, static_cast<int>(std::ceil((z.max.x - d->DisplayPos.x) * d->FramebufferScale.x)));
    const int y1 = std::min(fh, static_cast<int>(std::ceil((z.max.y - d->DisplayPos.y) * d->FramebufferScale.y)));
    if (x1 > x0 && y1 > y0) parties.push_back({x0, fh - y1, x1 - x0, y1 - y0});
  }
  // Fewer, larger parts mean fewer trips to the window system when presenting.
  reunir(parties);
  return parties;
}

// With no parts the whole framebuffer is cleared to the panel colour of the current mode and
// everything is drawn; with parts, each part is cleared under its scissor and redrawn from only
// the triangles that reach it.
void Noyau::rendre(FenetreNative& f, ImDrawData* d, const std::vector<RectPixels>* parties) {
  int fw = static_cast<int>(std::lround(d->DisplaySize.x * d->FramebufferScale.x));
  int fh = static_cast<int>(std::lround(d->DisplaySize.y * d->FramebufferScale.y));
  glViewport(0, 0, fw, fh);
  Couleur fond = styles[static_cast<int>(mode())].apparence.fond_panneau;
  glClearColor(fond.r / 255.0f, fond.g / 255.0f, fond.b / 255.0f, 1.0f);
  // A part's clear happens later, under its scissor; this full clear runs with the scissor test
  // still disabled by the end of the last call.
  if (!parties) glClear(GL_COLOR_BUFFER_BIT);
  // A zero-sized framebuffer, as a minimised window has, draws nothing.
  if (fw <= 0 || fh <= 0) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Colour blends by source alpha; destination alpha accumulates coverage the same way.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  float l = d->DisplayPos.x, r = d->DisplayPos.x + d->DisplaySize.x;
  float t = d->DisplayPos.y, b = d->DisplayPos.y + d->DisplaySize.y;
  // Orthographic, top at +1: with l 0, r 800, t 0, b 600, x 0 maps to −1 and x 800 to +1, y 0 to
  // +1 and y 600 to −1.
  const float proj[4][4] = {
      {2.0f / (r - l), 0, 0, 0},
      {0, 2.0f / (t - b), 0, 0},
      {0, 0, -1, 0},
      {(r + l) / (l - r), (t + b) / (b - t), 0, 1},
  };
  glUseProgram(f.programme);
  glUniform1i(f.loc_tex, 0);
  glUniformMatrix4fv(f.loc_proj, 1, GL_FALSE, &proj[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(f.vao);
  glBindBuffer(GL_ARRAY_BUFFER, f.vbo);

  // Every list's vertices and indices in one upload. A part draws again only the triangles that
  // reach it, their indices gathered after the lists' own.
  std::size_t sommets = 0, indices = 0;
  // Offsets into the shared buffers, since all lists are uploaded one after another.
  std::vector<std::pair<std::size_t, std::size_t>> debuts;  // of each list: first vertex, first index
  for (int n = 0; n < d->CmdListsCount; ++n) {
    debuts.emplace_back(sommets, indices);
    sommets += static_cast<std::size_t>(d->CmdLists[n]->VtxBuffer.Size);
    indices += static_cast<std::size_t>(d->CmdLists[n]->IdxBuffer.Size);
  }
  struct Trace {
    const ImDrawList* liste;
    const ImDrawCmd* cmd;
    // Scissor corners in framebuffer pixels, counted from the bottom like the parts.
    int x0, y0, x1, y1;         // the scissor, from the bottom
    std::size_t premier = 0;    // in the index buffer
    std::size_t nombre = 0;
    GLint base = 0;
  };
  // These indices are placed after every list's own, so a partial draw starts at indices + its
  // first chosen index.
  std::vector<ImDrawIdx> choisis;  // the triangles of the parts that do not draw a whole command
  const RectPixels tout{0, 0, fw, fh};
  // Without parts one zone covers the framebuffer, and no triangle is ever selected.
  const std::span<const RectPixels> zones = parties ? std::span<const RectPixels>(*parties) : std::span(&tout, 1);
  const ImVec2 origine = d->DisplayPos, echelle = d->FramebufferScale;
  std::vector<std::vector<Trace>> traces(zones.size());
  for (std::size_t k = 0; k < zones.size(); ++k) {
    const RectPixels& p = zones[k];
    // The part from the top, in the vertices' units, for the triangles' bounds.
    const float gauche = static_cast<float>(p.x) / echelle.x + origine.x;
    const float droite = static_cast<float>(p.x + p.largeur) / echelle.x + origine.x;
    // Back to top-down display units: fh 900, scale 1, a part at y 750, height 50 spans 100 to
    // 150.
    const float haut = static_cast<float>(fh - p.y - p.hauteur) / echelle.y + origine.y;
    const float bas = static_cast<float>(fh - p.y) / echelle.y + origine.y;
    for (int n = 0; n < d->CmdListsCount; ++n) {
      const ImDrawList* liste = d->CmdLists[n];
      for (const ImDrawCmd& cmd : liste->CmdBuffer) {
        Trace t{liste, &cmd, 0, 0, 0, 0};
        // Callbacks are kept in every part, in order, so each runs once per part.
        if (cmd.UserCallback) {
          traces[k].push_back(t);
          continue;
        }
        ImVec2 a((cmd.ClipRect.x - origine.x) * echelle.x, (cmd.ClipRect.y - origine.y) * echelle.y);
        ImVec2 z((cmd.ClipRect.z - origine.x) * echelle.x, (cmd.ClipRect.w - origine.y) * echelle.y);
        if (z.x <= a.x || z.y <= a.y) continue;
        if (!cmd.GetTexID()) continue;  // still waiting for its upload
        // The clip rectangle flipped to a bottom origin and truncated, then cut to the part; a
        // command outside the part is dropped.
        const int sx = static_cast<int>(a.x), sy = static_cast<int>(fh - z.y);
        t.x0 = std::max(sx, p.x), t.y0 = std::max(sy, p.y);
        t.x1 = std::min(sx + static_cast<int>(z.x - a.x), p.x + p.largeur);
        t.y1 = std::min(sy + static_cast<int>(z.y - a.y), p.y + p.hauteur);
        if (t.x1 <= t.x0 || t.y1 <= t.y0) continue;
        // Indices are relative to this base: the list's first vertex in the shared buffer plus the
        // command's own offset.
        t.base = static_cast<GLint>(debuts[static_cast<std::size_t>(n)].first + cmd.VtxOffset);
        t.premier = debuts[static_cast<std::size_t>(n)].second + cmd.IdxOffset;
        t.nombre = cmd.ElemCount;
        if (parties) {
          // A triangle whose bounds miss the part covers none of its pixels.
          const std::size_t avant = choisis.size();
          const ImDrawIdx* idx = liste->IdxBuffer.Data + cmd.IdxOffset;
          const ImDrawVert* sommet = liste->VtxBuffer.Data + cmd.VtxOffset;
          // Only bounding boxes are tested, so a kept triangle may still miss the part; the
          // scissor clips whatever it draws outside.
          for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
            const ImVec2 &u = sommet[idx[i]].pos, &v = sommet[idx[i + 1]].pos, &w = sommet[idx[i + 2]].pos;
            if (std::max({u.x, v.x, w.x}) < gauche || std::min({u.x, v.x, w.x}) > droite ||
                std::max({u.y, v.y, w.y}) < haut || std::min({u.y, v.y, w.y}) > bas)
              continue;
            choisis.insert(choisis.end(), idx + i, idx + i + 3);
          }
          const std::size_t gardes = choisis.size() - avant;
          if (gardes == 0) continue;
          // When every triangle was kept, the copies are discarded and the command's original
          // range is drawn.
          if (gardes < cmd.ElemCount) {
            t.premier = indices + avant;
            t.nombre = gardes;
          } else {
            choisis.resize(avant);
          }
        }
        traces[k].push_back(t);
      }
    }
  }
  // Sizes are known only after selection; passing no data reallocates the buffers before the lists
  // and chosen indices are written in.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sommets * sizeof(ImDrawVert)), nullptr, GL_STREAM_DRAW);
  // The element buffer written here is the one the vertex array bound at preparation.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>((indices + choisis.size()) * sizeof(ImDrawIdx)), nullptr,
               GL_STREAM_DRAW);
  for (int n = 0; n < d->CmdListsCount; ++n) {
    const ImDrawList* liste = d->CmdLists[n];
    const auto [premier_sommet, premier_indice] = debuts[static_cast<std::size_t>(n)];
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(premier_sommet * sizeof(ImDrawVert)),
                    static_cast<GLsizeiptr>(liste->VtxBuffer.Size) * sizeof(ImDrawVert), liste->VtxBuffer.Data);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(premier_indice * sizeof(ImDrawIdx)),
                    static_cast<GLsizeiptr>(liste->IdxBuffer.Size) * sizeof(ImDrawIdx), liste->IdxBuffer.Data);
  }
  if (!choisis.empty())
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(indices * sizeof(ImDrawIdx)),
                    static_cast<GLsizeiptr>(choisis.size() * sizeof(ImDrawIdx)), choisis.data());

  for (std::size_t k = 0; k < zones.size(); ++k) {
    if (parties) {
      // The part is painted anew from the clear up, as the whole frame paints it.
      const RectPixels& p = zones[k];
      glScissor(p.x, p.y, p.largeur, p.hauteur);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    for (const Trace& t : traces[k]) {
      if (t.cmd->UserCallback) {
        // The reset marker is a sentinel value, not a function, so it is never called.
        if (t.cmd->UserCallback != ImDrawCallback_ResetRenderState) t.cmd->UserCallback(t.liste, t.cmd);
        continue;
      }
      glScissor(t.x0, t.y0, t.x1 - t.x0, t.y1 - t.y0);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(t.cmd->GetTexID())));
      // The index type follows ImDrawIdx's size; the offset into the element buffer is given in
      // bytes.
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(t.nombre),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(t.premier * sizeof(ImDrawIdx)), t.base);
    }
  }
  glBindVertexArray(0);
  // Leaving the scissor test off lets the next full clear reach the whole framebuffer.
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace boite::detail
