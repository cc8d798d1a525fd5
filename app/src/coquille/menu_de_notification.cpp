// The program's notification icon: menu table, update item, menu channel and the icon image.
#include "coquille/menu_de_notification.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// The key's name in the menu's shortcut column (the desktop writes it in its own language).
constexpr const char* NOM_DE_LA_TOUCHE = "Print";

// Projects the point onto the segment and clamps the parameter t to 0..1, so the nearest point
// lies between the ends; the distance is measured to that point. Each segment of the icon has
// length BRAS, so the denominator is never zero here.
double distance_au_segment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Rounds first, then clamps to 0..255, so 127.5 becomes 128 and a slightly negative or
// overshooting value lands on the nearest bound.
std::uint8_t octet(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

// Why the icon is not shown, in the user's language; the system's own words stay as they are.
std::string phrase_de_l_absence(const plateforme::AbsenceDeLIcone& a) {
  using G = plateforme::AbsenceDeLIcone::Genre;
  const Textes& t = textes();
  // Each kind either takes a fixed sentence or wraps the system's detail text in a localized
  // sentence.
  switch (a.genre) {
    case G::ImageFausse: return std::string(t.icone_image_fausse);
    case G::PasDeBus: return t.icone_sans_bus(a.detail);
    case G::NonOfferte: return t.icone_non_offerte(a.detail);
    case G::PasDEvenement: return t.icone_sans_evenement(a.detail);
    case G::NonInscrite: return t.icone_non_inscrite(a.detail);
    case G::PasDeFil: return t.icone_sans_fil(a.detail);
    case G::SansReponse: return std::string(t.icone_sans_reponse);
    case G::PasDeZone: return std::string(t.icone_sans_zone);
    case G::Refusee: return t.icone_refusee(a.detail);
    case G::ZonePartie: return std::string(t.icone_zone_partie);
    case G::BusPerdu: return t.icone_bus_perdu(a.detail);
  }
  // Reached only by a value that matches none of the cases above.
  return std::string(t.icone_sans_zone);
}

}  // namespace

coeur::ImageRvba dessiner_icone_notification() {
  constexpr int COTE = 36;
  constexpr double A = 6.3, B = 29.7, BRAS = 8.1;
  // At each corner of the mark, two arms run along the sides that meet there.
  const std::array<std::array<double, 4>, 8> segments{{
      {A, A, A + BRAS, A}, {A, A, A, A + BRAS},
      {B, A, B - BRAS, A}, {B, A, B, A + BRAS},
      {A, B, A + BRAS, B}, {A, B, A, B - BRAS},
      {B, B, B - BRAS, B}, {B, B, B, B - BRAS},
  }};
  // Four bytes per pixel, row by row, with no padding: 36 × 36 × 4 = 5184 bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(COTE) * COTE * 4);
  for (int y = 0; y < COTE; ++y) {
    for (int x = 0; x < COTE; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // A signed distance to a rounded square centred at (18, 18), with straight half-sides of 9.9
      // and a corner radius of 7.2. It is negative inside; its edge lies 17.1 from the centre
      // along each axis.
      const double qx = std::abs(px - 18) - 9.9, qy = std::abs(py - 18) - 9.9;
      const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - 7.2;
      // Edge antialiasing: d ≤ −0.5 is opaque, d ≥ 0.5 is transparent, and the band between is
      // linear. For example, d = 0 gives 127.5, stored as 128.
      const double alpha = 0.5 - d > 1 ? 255.0 : 255.0 * std::max(0.0, 0.5 - d);
      double dist = INFINITY;
      for (const auto& s : segments) dist = std::min(dist, distance_au_segment(px, py, s[0], s[1], s[2], s[3]));
      // Coverage of the mark: 1 within 1.575 − 0.5 of the nearest arm, 0 beyond 1.575 + 0.5,
      // linear between.
      const double c = std::min(1.0, std::max(0.0, 1.575 - dist + 0.5));
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * COTE + x) * 4];
      // Blends from (0, 104, 214) where c = 0 to white where c = 1; the tile's shape lives only in
      // alpha.
      p[0] = octet(255 * c);
      p[1] = octet(104 * (1 - c) + 255 * c);
      p[2] = octet(214 * (1 - c) + 255 * c);
      p[3] = octet(alpha);
    }
  }
  return coeur::ImageRvba{COTE, COTE, std::move(pixels)};
}

std::optional<std::string> IconeNotification::raison_de_l_absence() const {
  // Without a platform icon there is no reason to give, not even the fallback sentence.
  if (!icone_de_notification) return std::nullopt;
  const std::optional<plateforme::AbsenceDeLIcone> absence = icone_de_notification->raison_de_l_absence();
  if (!absence) return std::nullopt;
  return phrase_de_l_absence(*absence);
}

std::optional<ActionMenu> IconeNotification::prochaine_action() {
  if (!actions) return std::nullopt;
  // The lock is held only for the pop, so the menu handler blocks at most that long.
  std::lock_guard l(actions->m);
  if (actions->file.empty()) return std::nullopt;
  ActionMenu a = actions->file.front();
  actions->file.pop_front();
  return a;
}

void relayer_action_menu(IdEntreeMenu choisie, const std::weak_ptr<CanalMenu>& canal, const TableDesActions& table,
                         const boite::Contexte& ctx) {
  // The search is linear over the small table, and only the first entry with that identifier
  // counts.
  for (const auto& [id, action] : table) {
    if (id != choisie) continue;
    // Once the receiver's channel is gone, lock() fails and the choice is dropped, yet the repaint
    // below is still asked for.
    if (auto c = canal.lock()) {
      std::lock_guard l(c->m);
      c->file.push_back(action);
    }
    ctx.repeindre();
    return;
  }
}

tl::expected<IconeNotification, std::string> creer_icone_notification(boite::Contexte& ctx, std::string_view touche) {
  const Textes& t = textes();
  IconeNotification icone;
  MenuDeNotification& menu = icone.menu;

  const std::array<std::pair<std::string, ActionMenu>, 5> premieres{{
      {std::string(t.capturer_une_zone), ActionMenu::CapturerUneZone},
      {std::string(t.ouvrir_bibliotheque), ActionMenu::OuvrirBibliotheque},
      {std::string(t.ouvrir_editeur), ActionMenu::OuvrirEditeur},
      {fmt::format("{}…", t.parametres), ActionMenu::Reglages},
      {"Kestrani…", ActionMenu::AfficherAccueil},
  }};
  // Each of the five entries goes in as its own one-entry group. Only the capture entry fills the
  // shortcut column.
  for (const auto& [texte, action] : premieres) {
    const bool capture = action == ActionMenu::CapturerUneZone;
    IdEntreeMenu id = menu.creer_entree(texte, true, capture ? NOM_DE_LA_TOUCHE : "");
    icone.table_des_actions.emplace_back(id, action);
    if (auto r = menu.ajouter(std::array{id}); !r) return tl::unexpected(r.error());
  }

  IdEntreeMenu quitter = menu.creer_entree(std::string(t.quitter));
  // The update entry is created and put in the table now but not added to the menu. It must be in
  // the table before the handler copies it below, or its choice would never be relayed.
  icone.entree_mise_a_jour = menu.creer_entree("");
  icone.table_des_actions.emplace_back(quitter, ActionMenu::Quitter);
  icone.table_des_actions.emplace_back(icone.entree_mise_a_jour, ActionMenu::MiseAJour);
  // Quit comes last, behind a separator.
  if (auto r = menu.ajouter(std::array{menu.creer_separateur(), quitter}); !r) return tl::unexpected(r.error());

  coeur::ImageRvba image = dessiner_icone_notification();
  plateforme::DescriptionIcone description;
  description.largeur = image.largeur;
  description.hauteur = image.hauteur;
  description.rvba = std::move(image.pixels);
  description.infobulle = fmt::format("Kestrani — {}", touche);
  // The shell reads whether the icon is shown in its steps: a change must bring a frame.
  description.sur_changement = [ctx] { ctx.repeindre(); };
  auto faite = IconeDeNotification::creer(menu, std::move(description));
  // The handler is not installed yet, so an early return here leaves no handler or channel behind.
  if (!faite) return tl::unexpected(phrase_de_l_absence(faite.error()));
  icone.icone_de_notification = std::move(*faite);

  icone.actions = std::make_shared<CanalMenu>();
  plateforme::installer_gestionnaire_du_menu(
      [canal = std::weak_ptr<CanalMenu>(icone.actions), table = icone.table_des_actions, ctx](IdEntreeMenu id) {
        relayer_action_menu(id, canal, table, ctx);
      });

  // The separator is created here and inserted only together with the update entry.
  icone.separateur_mise_a_jour = menu.creer_separateur();
  icone.entree_affichee = false;
  return icone;
}

void afficher_entree_mise_a_jour(IconeNotification& icone, const std::optional<std::string>& texte) {
  if (texte) {
    (void)icone.menu.renommer(icone.entree_mise_a_jour, *texte);
    // The rename happens even while the entry is hidden, so it already carries the text when
    // inserted. The flag is set only when the insertion succeeds.
    if (!icone.entree_affichee &&
        icone.menu.inserer_en_tete(std::array{icone.entree_mise_a_jour, icone.separateur_mise_a_jour}))
      icone.entree_affichee = true;
  } else if (icone.entree_affichee) {
    (void)icone.menu.retirer(icone.entree_mise_a_jour);
    (void)icone.menu.retirer(icone.separateur_mise_a_jour);
    icone.entree_affichee = false;
  }
}

}  // namespace kestrani
