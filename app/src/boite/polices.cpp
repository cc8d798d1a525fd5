// Fonts: one atlas shared by every window, baked per size from the installed faces, and
// the layout of texts in lines.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite {

namespace {

// Latin scripts, punctuation, currency, letter-like symbols, arrows, mathematical operators,
// technical symbols (the command and return signs), geometric shapes, the replacement character,
// and past U+FFFF the enclosed letters and the arrows the interface's typeface draws.
const ImWchar PLAGES[] = {
    0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF,
    0x2200, 0x22FF, 0x2300, 0x23FF, 0x25A0, 0x25FF, 0x2700, 0x27BF, 0xFFFD, 0xFFFD,
    0x1F100, 0x1F1FF, 0x1F800, 0x1F8FF, 0,
};

std::uint16_t lire16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t lire32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// (ascender - descender) / units per em from the 'hhea' and 'head' tables: the renderer sizes
// a font by that box, the interface by its em.
float rapport_de(std::span<const std::uint8_t> o) {
  if (o.size() < 12) return 1.2f;
  std::uint16_t n = lire16(o.data() + 4);
  std::uint32_t em = 0;
  int asc = 0, desc = 0;
  bool hhea = false;
  for (std::uint16_t i = 0; i < n; ++i) {
    std::size_t e = 12 + std::size_t(i) * 16;
    if (e + 16 > o.size()) return 1.2f;
    std::uint32_t deb = lire32(o.data() + e + 8), lon = lire32(o.data() + e + 12);
    if (deb > o.size() || lon > o.size() - deb) continue;
    if (!std::memcmp(o.data() + e, "head", 4) && lon >= 20) em = lire16(o.data() + deb + 18);
    if (!std::memcmp(o.data() + e, "hhea", 4) && lon >= 8) {
      asc = static_cast<std::int16_t>(lire16(o.data() + deb + 4));
      desc = static_cast<std::int16_t>(lire16(o.data() + deb + 6));
      hhea = true;
    }
  }
  if (!em || !hhea || asc - desc <= 0) return 1.2f;
  return static_cast<float>(asc - desc) / static_cast<float>(em);
}

// The size a face is baked at: at least 1, at most TAILLE_CUITE_MAX, 1 for a size that is no
// number. Bigger texts are drawn from it scaled up: one huge size would swell the atlas all
// windows share past what the GPU takes, and every window would lose its text.
constexpr float TAILLE_CUITE_MAX = 64;
Police a_cuire(Police p) {
  if (!(p.taille >= 1)) p.taille = 1;
  else if (p.taille > TAILLE_CUITE_MAX) p.taille = TAILLE_CUITE_MAX;
  return p;
}

bool meme_police(const Police& a, const Police& b) {
  return a.famille == b.famille && std::fabs(a.taille - b.taille) < 0.01f;
}

}  // namespace

namespace detail {

float rapport_famille(const Noyau& n, Famille f) {
  if (f == Famille::Grasse && n.grasse) return n.devant_grasse ? n.devant_grasse->rapport : n.grasse->rapport;
  if (f != Famille::Monospace && n.reguliere) return n.devant_reguliere ? n.devant_reguliere->rapport : n.reguliere->rapport;
  return 1.0f;
}

ImFont* Noyau::police(Police p) {
  p = a_cuire(p);
  if (p.famille == Famille::Grasse && !grasse) p.famille = Famille::Proportionnelle;
  for (const Cuite& c : cuites)
    if (meme_police(c.police, p)) return c.imfont;
  if (std::none_of(demandees.begin(), demandees.end(), [&](const Police& d) { return meme_police(d, p); })) {
    demandees.push_back(p);
    atlas_a_refaire = true;
    if (courante) demander(courante->id, Duree::zero());
  }
  // Until the next frame bakes it, the nearest size of the family stands in.
  ImFont* meilleure = nullptr;
  float ecart = 1e9f;
  for (const Cuite& c : cuites) {
    float e = std::fabs(c.police.taille - p.taille) + (c.police.famille == p.famille ? 0 : 1000);
    if (e < ecart) ecart = e, meilleure = c.imfont;
  }
  if (meilleure) return meilleure;
  return atlas.Fonts.empty() ? nullptr : atlas.Fonts[0];
}

void Noyau::refaire_atlas() {
  atlas_a_refaire = false;
  if (atlas.Locked) return;
  auto ajouter_face = [&](const Face& face, float taille, bool fusion) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.MergeMode = fusion;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    // Baked at the scale: each pixel of the window gets a texel of its own, never a stretched one.
    return atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.octets.data()), static_cast<int>(face.octets.size()),
                                      taille * echelle * face.rapport, &cfg, PLAGES);
  };
  bool ajoute = false;
  for (const Police& p : demandees) {
    if (std::any_of(cuites.begin(), cuites.end(), [&](const Cuite& c) { return meme_police(c.police, p); })) continue;
    ImFont* f = nullptr;
    const std::optional<Face>* devant = nullptr;
    const std::optional<Face>* principale = nullptr;
    if (p.famille == Famille::Grasse && grasse) devant = &devant_grasse, principale = &grasse;
    else if (p.famille != Famille::Monospace && reguliere) devant = &devant_reguliere, principale = &reguliere;
    if (principale) {
      // The first face that has a glyph draws it.
      if (*devant) {
        f = ajouter_face(**devant, p.taille, false);
        ajouter_face(**principale, p.taille * (**devant).rapport / (**principale).rapport, true);
      } else {
        f = ajouter_face(**principale, p.taille, false);
      }
    } else {
      ImFontConfig cfg;
      cfg.SizePixels = std::max(6.0f, std::round(p.taille * echelle));
      f = atlas.AddFontDefault(&cfg);
    }
    if (f) {
      cuites.push_back({p, f});
      ajoute = true;
    }
  }
  if (atlas.Fonts.empty()) {
    ImFont* f = atlas.AddFontDefault();
    cuites.push_back({Police{Famille::Monospace, 13}, f});
    ajoute = true;
  }
  if (!ajoute && texture_police) return;
  atlas.ClearTexData();
  atlas.Build();
  unsigned char* pixels = nullptr;
  int l = 0, h = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &l, &h);
  if (!texture_police) glGenTextures(1, &texture_police);
  glBindTexture(GL_TEXTURE_2D, texture_police);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // One byte of coverage per texel, read as white with that alpha.
  const GLint brassage[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, brassage);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, l, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  // The atlas keeps only what layout needs; the pixels live on the GPU.
  atlas.ClearTexData();
  atlas.TexID = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_police));
}

void Noyau::aligner_les_glyphes(ImDrawData* donnees) const {
  // At a whole scale whole points are whole pixels already.
  if (std::round(echelle) == echelle || !texture_police) return;
  const ImTextureID police = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_police));
  const ImVec2 blanc = atlas.TexUvWhitePixel;
  // The anti-aliased lines ImGui draws from the atlas are no glyphs.
  ImVec4 lignes(1, 1, 0, 0);
  for (const ImVec4& l : atlas.TexUvLines)
    lignes = ImVec4(std::min(lignes.x, l.x), std::min(lignes.y, l.y), std::max(lignes.z, l.z), std::max(lignes.w, l.w));
  const float e = echelle;
  for (int n = 0; n < donnees->CmdListsCount; ++n) {
    ImDrawList* liste = donnees->CmdLists[n];
    for (const ImDrawCmd& cmd : liste->CmdBuffer) {
      if (cmd.UserCallback || cmd.GetTexID() != police) continue;
      for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
        ImDrawVert& v = liste->VtxBuffer[static_cast<int>(cmd.VtxOffset + liste->IdxBuffer[static_cast<int>(i)])];
        if (v.uv.x == blanc.x && v.uv.y == blanc.y) continue;
        if (v.uv.x >= lignes.x && v.uv.x <= lignes.z && v.uv.y >= lignes.y && v.uv.y <= lignes.w) continue;
        // Every glyph of a line lies at the same fraction of a pixel: rounding moves them together.
        v.pos.y = std::round(v.pos.y * e) / e;
      }
    }
  }
}

std::string avec_les_points_de_code(std::string_view texte, const ImFont& police) {
  std::string r;
  std::size_t copie = 0;  // what is copied of texte into r so far
  for (std::size_t i = 0; i < texte.size();) {
    unsigned c = 0;
    const std::size_t n = static_cast<std::size_t>(
        std::max(1, ImTextCharFromUtf8(&c, texte.data() + i, texte.data() + texte.size())));
    const bool manque = c >= 0x20 && !police.FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (manque) {
      r.append(texte.substr(copie, i - copie));
      if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        r += fmt::format("U+{:04X}", c);
      copie = i + n;
    }
    i += n;
  }
  if (copie == 0) return std::string(texte);
  r.append(texte.substr(copie));
  return r;
}

std::size_t fin_de_ligne(std::string_view ligne, float largeur, const std::function<float(unsigned)>& avance) {
  const auto blanc = [](unsigned c) { return c == ' ' || c == '\t' || c == 0x3000; };
  const auto lire = [&](std::size_t i, unsigned& c) {
    return static_cast<std::size_t>(ImTextCharFromUtf8(&c, ligne.data() + i, ligne.data() + ligne.size()));
  };
  // The first character after the blanks that start at i (0 at the end).
  const auto apres_les_blancs = [&](std::size_t i) {
    unsigned c = 0;
    while (i < ligne.size())
      if (i += lire(i, c); !blanc(c)) return c;
    return 0u;
  };
  const auto colle_a_gauche = [](unsigned c) { return c == ';' || c == ':' || c == '!' || c == '?' || c == 0xBB; };
  std::size_t coupure = 0;  // the end of the last word a line may stop after
  float x = 0;
  unsigned precedent = ' ';
  for (std::size_t i = 0; i < ligne.size();) {
    unsigned c = 0;
    const std::size_t n = lire(i, c);
    if (c == '\r') {
      i += n;
      continue;
    }
    x += avance(c);
    if (blanc(c)) {
      // Blanks count only once a word follows them.
      if (!blanc(precedent) && precedent != 0xAB && !colle_a_gauche(apres_les_blancs(i))) coupure = i;
    } else if (x > largeur) {
      return coupure > 0 ? coupure : std::max<std::size_t>(i, n);
    }
    precedent = c;
    i += n;
  }
  return ligne.size();
}

}  // namespace detail

void Contexte::installer_polices(std::span<const std::uint8_t> reguliere, std::span<const std::uint8_t> grasse,
                                 std::span<const std::uint8_t> devant_reguliere,
                                 std::span<const std::uint8_t> devant_grasse) const {
  auto& n = *n_;
  auto face = [](std::span<const std::uint8_t> o) -> std::optional<detail::Noyau::Face> {
    if (!police_utilisable(o)) return std::nullopt;
    return detail::Noyau::Face{o, rapport_de(o)};
  };
  n.reguliere = face(reguliere);
  n.grasse = face(grasse);
  n.devant_reguliere = face(devant_reguliere);
  n.devant_grasse = face(devant_grasse);
  if (!n.atlas.Locked) {
    n.atlas.Clear();
    n.cuites.clear();
  }
  n.atlas_a_refaire = true;
  for (const Style& s : n.styles)
    for (const Police& p : s.textes) precharger_police(p);
  repeindre_tout();
}

void Contexte::precharger_police(Police p) const {
  auto& n = *n_;
  p = a_cuire(p);
  if (std::none_of(n.demandees.begin(), n.demandees.end(), [&](const Police& d) { return meme_police(d, p); })) {
    n.demandees.push_back(p);
    n.atlas_a_refaire = true;
  }
}

float Contexte::hauteur_ligne(Police p) const { return p.taille * detail::rapport_famille(*n_, p.famille); }

Galerie Contexte::disposer(std::string_view texte, Police p, Couleur c, float largeur_max) const {
  Galerie g;
  g.police = n_->police(p);
  g.texte = g.police ? detail::avec_les_points_de_code(texte, *g.police) : std::string(texte);
  g.taille_rendu = hauteur_ligne(p);
  g.hauteur_ligne = g.taille_rendu;
  g.couleur = c;
  if (!g.police) return g;
  const char* debut = g.texte.data();
  const char* fin = debut + g.texte.size();
  const char* s = debut;
  const float echelle = g.taille_rendu / g.police->FontSize;
  const bool envelopper = std::isfinite(largeur_max);
  const float largeur_env = std::max(largeur_max, 1.0f);
  const auto avance = [&](unsigned c) { return g.police->GetCharAdvance(static_cast<ImWchar>(c)) * echelle; };
  auto mesurer = [&](const char* a, const char* b) {
    while (b > a && (b[-1] == ' ' || b[-1] == '\t' || b[-1] == '\r')) --b;
    return g.police->CalcTextSizeA(g.taille_rendu, FLT_MAX, 0.0f, a, b).x;
  };
  do {
    const char* fin_ligne = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(fin - s)));
    if (!fin_ligne) fin_ligne = fin;
    const char* e = fin_ligne;
    if (envelopper && s < fin_ligne)
      e = s + detail::fin_de_ligne({s, static_cast<std::size_t>(fin_ligne - s)}, largeur_env, avance);
    g.lignes.push_back({static_cast<std::size_t>(s - debut), static_cast<std::size_t>(e - debut), mesurer(s, e)});
    s = e;
    if (s < fin_ligne) {
      while (s < fin_ligne && (*s == ' ' || *s == '\t')) ++s;  // a wrapped line starts at its word
      if (s == fin_ligne && s < fin) ++s;
    } else if (s < fin) {
      ++s;  // the line feed
      if (s == fin) g.lignes.push_back({g.texte.size(), g.texte.size(), 0});
    }
  } while (s < fin);
  float l = 0;
  for (const auto& ligne : g.lignes) l = std::max(l, ligne.largeur);
  g.taille = {l, g.hauteur_ligne * static_cast<float>(g.lignes.size())};
  return g;
}

}  // namespace boite
