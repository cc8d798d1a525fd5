#include "pastille.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "surface.hpp"
#include "texte.hpp"

namespace coeur {

tl::expected<DessinDePastille, std::string> dessin_de_pastille(Point centre, std::uint32_t numero,
                                                               float taille, FormeEtape forme) {
  auto mise_en_page = mettre_en_page(fmt::format("{}", numero), Graisse::grasse);
  if (!mise_en_page) return tl::unexpected(std::move(mise_en_page.error()));
  auto trace = chemin_du_texte(*mise_en_page, {0, 0}, 0.6f * taille);
  if (!trace) return tl::unexpected(std::move(trace.error()));
  if (!*trace) return tl::unexpected(std::string("le numéro n'a pas de dessin"));

  // Centre the ink, not the advance box: a "1" would otherwise sit off-centre.
  const Bornes b = *(*trace)->bornes();
  const float wn = b.droite - b.gauche;
  const float hn = b.bas - b.haut;
  Chemin chiffres = (*trace)->transforme(Transformation::translation(
      centre.x - (b.gauche + 0.5f * wn), centre.y - (b.haut + 0.5f * hn)));
  if (!chiffres.est_fini()) return tl::unexpected(std::string("le numéro ne se place pas"));

  // Wide numbers stretch the badge sideways, never upward.
  const float largeur = std::max(taille, wn + 0.5f * taille);
  const float gauche = centre.x - 0.5f * largeur;
  const float haut = centre.y - 0.5f * taille;
  const float droite = gauche + largeur;
  const float bas = haut + taille;
  const float voulu = forme == FormeEtape::cercle ? 0.5f * taille : 0.22f * taille;
  const float r = std::min({voulu, 0.5f * largeur, 0.5f * taille});

  // Zero-length sides of a round badge are kept: the contour always has the same verbs.
  Chemin pastille = chemin_rectangle_arrondi(gauche, haut, droite, bas, r);
  if (!pastille.est_fini()) return tl::unexpected(std::string("la pastille ne se dessine pas"));

  return DessinDePastille{std::move(pastille), std::move(chiffres), {gauche, haut, largeur, taille}};
}

}  // namespace coeur
