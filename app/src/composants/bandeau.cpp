// The message banner: its timing, slide, size and drawing.
#include "composants/bandeau.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "composants/boutons.hpp"
#include "icones.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using boite::Couleur;
using boite::Id;
using boite::Rect;
using boite::Ui;
using boite::Vec2;

namespace {

using namespace std::chrono_literals;

bool style_windows(std::uint8_t style) { return style == 1; }
float marge_du_bandeau(std::uint8_t style) { return style_windows(style) ? 14 : 16; }

// The most a pill's rounding may be while the text's corners, 9 below the top and m + 2 from the
// side, stay inside it: a banner of many lines is a rounded rectangle, never an oval its text runs
// out of.
float arrondi_max(float marge) {
  const float a = marge + 2, b = 9;
  return a + b + std::sqrt(2 * a * b);
}

// A shadow's alpha: the look's strength times the appearance, whole, at most 255.
std::uint8_t alpha_d_ombre(float force, float v) {
  return static_cast<std::uint8_t>(std::clamp(force * v, 0.0f, 255.0f));
}

}  // namespace

std::chrono::steady_clock::duration duree_du_message(GenreMessage genre) {
  return genre == GenreMessage::Echec ? std::chrono::steady_clock::duration(10s)
                                      : std::chrono::steady_clock::duration(4s);
}

float largeur_d_enveloppe(float largeur_de_zone) { return std::clamp(largeur_de_zone - 96, 120.0f, 620.0f); }

Vec2 taille_du_bandeau(Vec2 texte, std::uint8_t style) {
  const float m = marge_du_bandeau(style);
  const float hauteur_min = style_windows(style) ? 48 : 36;
  return {m + 18 + 10 + texte.x + m + 2, std::max(texte.y + 18, hauteur_min)};
}

std::size_t lignes_du_bandeau(float hauteur_de_zone, float hauteur_de_ligne) {
  // Above and below the text 9 each, and 6 between the banner and each edge of the zone.
  const float place = hauteur_de_zone - 18 - 2 * 6;
  if (!(hauteur_de_ligne > 0) || place < 2 * hauteur_de_ligne) return 1;
  return static_cast<std::size_t>(place / hauteur_de_ligne);
}

Vec2 coin_du_bandeau(const Rect& zone, Vec2 taille, float v, bool mouvement_reduit) {
  const float glisse = mouvement_reduit ? 0.0f : 20.0f;
  return {zone.centre().x - taille.x / 2, zone.max.y - 6 - taille.y - glisse * (1 - v)};
}

void bandeau_messages(Ui& ui, const Rect& zone, std::optional<MessageHorodate>& message, std::string_view cle) {
  boite::Contexte& ctx = ui.contexte();
  const auto maintenant = std::chrono::steady_clock::now();
  bool visible = false;
  boite::Duree reste{};
  if (message) {
    const auto fin = message->instant + duree_du_message(message->genre);
    visible = maintenant < fin;
    reste = fin - maintenant;
  }
  const Id animation = Id::de("animation").avec("bandeau-" + std::string(cle));
  float v = ctx.animer_bool(animation, visible, duree_d_animation(visible ? 0.18f : 0.24f));
  v = visible ? sortie_cubique(v) : 1 - sortie_cubique(1 - v);
  if (visible) {
    if (v <= 0) ctx.repeindre();
    ctx.repeindre_apres(reste);
  } else if (v >= 1) {
    ctx.repeindre();
  }
  if (v <= 0 || !message) return;

  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const std::uint8_t style = m.style_de_plateforme;
  const bool windows = style_windows(style);
  const float marge = marge_du_bandeau(style);
  const boite::Police police{boite::Famille::Proportionnelle, m.taille_texte};
  const float enveloppe = largeur_d_enveloppe(zone.largeur());
  boite::Galerie g = disposer_texte_enveloppe(ctx, message->texte, police, p.texte_bandeau, enveloppe);
  // A message too long for the zone keeps its first lines, the last one cut with "…": never a
  // banner reaching past the window, its text out of sight.
  if (const std::size_t n = lignes_du_bandeau(zone.hauteur(), g.hauteur_ligne); g.lignes.size() > n) {
    std::string garde;
    for (std::size_t i = 0; i + 1 < n; ++i)
      garde.append(g.texte, g.lignes[i].debut, g.lignes[i].fin - g.lignes[i].debut).push_back('\n');
    // The last line and the next, on one line, are enough to fill it before the "…".
    std::string suite = g.texte.substr(g.lignes[n - 1].debut, g.lignes[n].fin - g.lignes[n - 1].debut);
    std::replace(suite.begin(), suite.end(), '\n', ' ');
    std::string derniere = couper_a_la_largeur(ctx, suite, police, enveloppe);
    if (derniere == suite) derniere = couper_a_la_largeur(ctx, suite + "…", police, enveloppe);
    garde += derniere;
    g = disposer_texte_enveloppe(ctx, garde, police, p.texte_bandeau, enveloppe);
  }
  const Vec2 taille = taille_du_bandeau(g.taille, style);
  const Vec2 coin = coin_du_bandeau(zone, taille, v, theme().mouvement_reduit);
  bool clique = false;
  ui.zone(Id::de("bandeau-des-messages").avec(cle), coin, true, [&](Ui& u) {
    const boite::Reponse r = u.allouer(taille, boite::Sens::Clic);
    ctx.decrire(r.id, r.rect, boite::Role::Bouton, message->texte, true, std::nullopt);
    clique = r.clique;
    const float rayon = windows ? static_cast<float>(m.arrondi_fenetre)
                                : std::min(arrondi_pilule(r.rect, 255).no, arrondi_max(marge));
    const boite::Ombre ombre{{0, windows ? 8.0f : 4.0f}, 16, 0,
                             Couleur::premultipliee(0, 0, 0, alpha_d_ombre(windows ? 46 : 70, v))};
    u.peintre_sans_cadre().ombre(r.rect, rayon, ombre);
    const boite::Peintre pt = u.peintre();
    pt.rect_plein(r.rect, rayon, p.fond_bandeau.multipliee(v));
    if (windows) pt.rect_contour(r.rect, rayon, {1.0f, p.bordure.multipliee(v)});
    const float cy = r.rect.centre().y;
    const bool echec = message->genre == GenreMessage::Echec;
    Couleur teinte = p.texte_bandeau;
    if (echec) teinte = p.danger_bandeau;
    else if (windows) teinte = p.sombre ? Couleur::opaque(108, 203, 95) : Couleur::opaque(15, 123, 15);
    dessiner_icone(pt, Rect::depuis_taille({r.rect.min.x + marge, cy - 9}, {18, 18}),
                   echec ? Icone::Alerte : Icone::Coche, teinte.multipliee(v), p.fond_bandeau, 0);
    pt.galerie({r.rect.min.x + marge + 28, cy - g.taille.y / 2}, g, p.texte_bandeau.multipliee(v));
    infobulle_de_bouton(u, r, textes().fermer);
  });
  if (clique) message.reset();
}

}  // namespace kestrani
