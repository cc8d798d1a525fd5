/*
 * Checks a frame description against an image size, works out the framed image's size and where
 * the image sits inside it, and reads and writes frames as JSON. Checking and layout both go
 * through portee_du_cadre, which turns the margin, the shadow's blur and offset, and the border
 * into a reach on each side. disposition_du_cadre clamps its results into 32 bits instead of
 * reporting errors, so valider_cadre is where oversized or meaningless frames are refused. Each
 * JSON reader fills a member through named fields, and each writer emits the same names, so a
 * written frame reads back.
 */
#include "cadre.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "couleur.hpp"

namespace coeur {

namespace {

// How far the frame reaches beyond the image on each side, and the border width; never
// clamped. Every input is at most 2^32, so the sums stay far inside 64 bits.
struct Portee {
  std::int64_t gauche, droite, haut, bas, bordure;

  // For example, a width of 800 with a margin of 20, a shadow of blur 30 and x offset 15, and a
  // border of 4: left = max(20, 15) = 20, right = max(20, 45) = 45, width = 800 + 20 + 45 + 8 =
  // 873.
  std::int64_t largeur(std::uint32_t image) const { return image + gauche + droite + 2 * bordure; }
  std::int64_t hauteur(std::uint32_t image) const { return image + haut + bas + 2 * bordure; }
};

Portee portee_du_cadre(const Cadre& c) {
  const std::int64_t m = c.marge;
  Portee p{m, m, m, m, 0};
  if (c.ombre) {
    const std::int64_t f = c.ombre->flou;
    const std::int64_t dx = c.ombre->decalage.x;
    const std::int64_t dy = c.ombre->decalage.y;
    // The shadow reaches its blur beyond its shifted position. The offset therefore widens the
    // side it points to and narrows the opposite one, and the margin is the floor on every side.
    p.gauche = std::max(m, f - dx);
    p.droite = std::max(m, f + dx);
    p.haut = std::max(m, f - dy);
    p.bas = std::max(m, f + dy);
  }
  // Without a border the width stays 0, so the border adds nothing to the size.
  if (c.bordure) p.bordure = c.bordure->epaisseur;
  return p;
}

std::uint32_t borne_u32(std::int64_t v) {
  // Negative values become 0 and values above 2^32 − 1 become 2^32 − 1.
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// "{name} {value} : attendu de {lowest} à 1000 pixels" when value is out of range.
tl::expected<void, std::string> dans_la_plage(const char* nom, std::uint32_t valeur,
                                              std::uint32_t min) {
  if (valeur >= min && valeur <= CADRE_LIMITE_PIXELS) return {};
  return tl::unexpected(
      fmt::format("{} {} : attendu de {} à {} pixels", nom, valeur, min, CADRE_LIMITE_PIXELS));
}

tl::expected<void, std::string> decalage_borne(std::int32_t d) {
  // Widening to signed 64 bits makes -limite a true negative bound and keeps the comparison with d
  // signed.
  const std::int64_t limite = CADRE_LIMITE_PIXELS;
  if (d >= -limite && d <= limite) return {};
  return tl::unexpected(fmt::format(
      "décalage de l'ombre {} : attendu d'au plus {} pixels dans un sens ou dans l'autre", d,
      CADRE_LIMITE_PIXELS));
}

}  // namespace

tl::expected<void, std::string> valider_cadre(const Cadre& c, std::uint32_t largeur,
                                              std::uint32_t hauteur) {
  // Fetched once because three separate checks below depend on the torn variant.
  const auto* dechire = std::get_if<Bord::Dechire>(&c.bord.variante);
  if (const auto* arrondi = std::get_if<Bord::Arrondi>(&c.bord.variante)) {
    if (auto r = dans_la_plage("rayon des coins", arrondi->rayon, 1); !r) return r;
  }
  if (dechire) {
    if (dechire->cotes.empty())
      return tl::unexpected(
          std::string("bord déchiré sans côté : il faut en nommer un au moins, ou un bord droit"));
    // Each side is compared with the sides named before it. For [haut, bas, haut], index 2 finds
    // haut among the first two, and the error names it.
    for (std::size_t i = 1; i < dechire->cotes.size(); ++i) {
      const auto debut = dechire->cotes.begin();
      if (std::find(debut, debut + static_cast<std::ptrdiff_t>(i), dechire->cotes[i]) != debut + i)
        return tl::unexpected(fmt::format("bord déchiré : le côté {} est nommé deux fois",
                                          NOMS_COTE[static_cast<std::size_t>(dechire->cotes[i])]));
    }
    if (auto r = dans_la_plage("profondeur de la déchirure", dechire->profondeur, 1); !r) return r;
    // The step must be at least 2, unlike the depth, whose floor is 1.
    if (auto r = dans_la_plage("pas de la déchirure", dechire->pas, 2); !r) return r;
  }
  if (c.bordure) {
    if (auto r = dans_la_plage("épaisseur de la bordure", c.bordure->epaisseur, 1); !r) return r;
    // A relief border only follows straight or rounded edges.
    if (c.bordure->relief && dechire)
      return tl::unexpected(
          std::string("une bordure en relief suit un bord droit ou arrondi, pas un bord déchiré"));
  }
  if (c.ombre) {
    // A blur of 0 is allowed, unlike the other sizes checked with a floor of 1.
    if (auto r = dans_la_plage("flou de l'ombre", c.ombre->flou, 0); !r) return r;
    if (auto r = decalage_borne(c.ombre->decalage.x); !r) return r;
    if (auto r = decalage_borne(c.ombre->decalage.y); !r) return r;
    if (c.ombre->couleur.a == 0)
      return tl::unexpected(
          fmt::format("ombre de couleur {} entièrement transparente : elle ne dessinerait rien",
                      couleur_en_texte(c.ombre->couleur)));
  }
  if (auto r = dans_la_plage("marge", c.marge, 0); !r) return r;
  // A frame must change something: an edge that is not straight, a border, a shadow, a background
  // or a non-zero margin.
  const bool change = !std::holds_alternative<Bord::Droit>(c.bord.variante) || c.bordure ||
                      c.ombre || c.fond || c.marge != 0;
  if (!change) return tl::unexpected(std::string("cadre vide : il ne changerait rien à l'image"));
  // Below 2^34 each: the product needs more than 64 bits.
  const Portee p = portee_du_cadre(c);
  const std::int64_t l = p.largeur(largeur);
  const std::int64_t h = p.hauteur(hauteur);
  // Computed in 128 bits so the comparison with CADRE_SURFACE_MAX cannot wrap.
  const unsigned __int128 surface =
      static_cast<unsigned __int128>(l) * static_cast<unsigned __int128>(h);
  if (surface > CADRE_SURFACE_MAX)
    return tl::unexpected(fmt::format(
        "l'image encadrée ferait {} × {} pixels : c'est plus que ce que l'outil rend", l, h));
  return {};
}

DispositionDuCadre disposition_du_cadre(const Cadre& c, std::uint32_t largeur,
                                        std::uint32_t hauteur) {
  const Portee p = portee_du_cadre(c);
  // The image's offset is the reach before it plus the border. With the example above, the left
  // offset is 20 + 4 = 24.
  return DispositionDuCadre{borne_u32(p.largeur(largeur)), borne_u32(p.hauteur(hauteur)),
                            borne_u32(p.gauche + p.bordure), borne_u32(p.haut + p.bordure)};
}

// ---------------------------------------------------------------------------------------------
// JSON forms

StatutJson lire_json(EntreeJson& e, Cote& c) { return lire_nom(e, "Cote", NOMS_COTE, c); }
StatutJson lire_json(EntreeJson& e, Relief& r) { return lire_nom(e, "Relief", NOMS_RELIEF, r); }

StatutJson lire_json(EntreeJson& e, Bord& b) {
  // The "genre" tag selects the variant by its position in NOMS_BORD: 0 is straight, 1 is rounded,
  // and the default branch takes 2, torn.
  static constexpr UnionJson UNION{"Bord", "genre", NOMS_BORD};
  return lire_union_etiquetee(
      e, UNION, [&](EntreeJson& champs, std::size_t variante) -> StatutJson {
        switch (variante) {
          case 0:
            b.variante = Bord::Droit{};
            return variante_sans_champ(champs);
          case 1: {
            Bord::Arrondi a;
            auto s = lire_enregistrement(champs, "struct variant Bord::Arrondi",
                                         {champ("rayon", a.rayon)});
            // Here and in the torn case, b is assigned only after its fields read successfully. A
            // failed read therefore leaves the previous edge in place.
            if (s) b.variante = a;
            return s;
          }
          default: {
            Bord::Dechire d;
            auto s =
                lire_enregistrement(champs, "struct variant Bord::Dechire",
                                    {champ("cotes", d.cotes), champ("profondeur", d.profondeur),
                                     champ("pas", d.pas), champ("graine", d.graine)});
            if (s) b.variante = std::move(d);
            return s;
          }
        }
      });
}

StatutJson lire_json(EntreeJson& e, Bordure& b) {
  return lire_enregistrement(
      e, "struct Bordure",
      {champ("couleur", b.couleur), champ("epaisseur", b.epaisseur), champ("relief", b.relief)});
}

StatutJson lire_json(EntreeJson& e, Decalage& d) {
  // The offset is read as the two-element array [x, y], the same shape ecrire_json writes for it.
  return lire_n_uplet(e, "an array of length 2", {champ("x", d.x), champ("y", d.y)});
}

StatutJson lire_json(EntreeJson& e, Ombre& o) {
  return lire_enregistrement(
      e, "struct Ombre",
      {champ("couleur", o.couleur), champ("flou", o.flou), champ("decalage", o.decalage)});
}

StatutJson lire_json(EntreeJson& e, Cadre& c) {
  // The object is reset first because every field is optional. A missing field must take Cadre's
  // default, not a value left from an earlier read.
  c = Cadre{};
  return lire_enregistrement(e, "struct Cadre",
                             {champ("bord", c.bord).defaut(), champ("bordure", c.bordure).defaut(),
                              champ("ombre", c.ombre).defaut(), champ("marge", c.marge).defaut(),
                              champ("fond", c.fond).defaut()});
}

void ecrire_json(EcrivainJson& w, Cote c) { ecrire_nom(w, NOMS_COTE, c); }
void ecrire_json(EcrivainJson& w, Relief r) { ecrire_nom(w, NOMS_RELIEF, r); }

void ecrire_json(EcrivainJson& w, const Bord& b) {
  w.ouvrir_objet();
  // The tag is taken from the variant's index, so NOMS_BORD must list the variants in the same
  // order as the reader's switch.
  ecrire_champ_etiquette(w, "genre", NOMS_BORD[b.variante.index()]);
  if (const auto* a = std::get_if<Bord::Arrondi>(&b.variante)) {
    ecrire_champ_u32(w, "rayon", a->rayon);
  } else if (const auto* d = std::get_if<Bord::Dechire>(&b.variante)) {
    ecrire_champ(w, "cotes", d->cotes);
    ecrire_champ_u32(w, "profondeur", d->profondeur);
    ecrire_champ_u32(w, "pas", d->pas);
    ecrire_champ_u32(w, "graine", d->graine);
  }
  fermer_objet_json(w);
}

void ecrire_json(EcrivainJson& w, const Bordure& b) {
  w.ouvrir_objet();
  ecrire_champ(w, "couleur", b.couleur);
  ecrire_champ_u32(w, "epaisseur", b.epaisseur);
  ecrire_champ(w, "relief", b.relief);
  fermer_objet_json(w);
}

void ecrire_json(EcrivainJson& w, const Decalage& d) {
  w.ouvrir_tableau();
  w.entier_signe(d.x);
  w.entier_signe(d.y);
  w.fermer_tableau();
}

void ecrire_json(EcrivainJson& w, const Ombre& o) {
  w.ouvrir_objet();
  ecrire_champ(w, "couleur", o.couleur);
  ecrire_champ_u32(w, "flou", o.flou);
  ecrire_champ(w, "decalage", o.decalage);
  fermer_objet_json(w);
}

void ecrire_json(EcrivainJson& w, const Cadre& c) {
  w.ouvrir_objet();
  // A straight edge is left out, and the reader restores it as the default. A margin of 0 is left
  // out for the same reason.
  if (!std::holds_alternative<Bord::Droit>(c.bord.variante)) ecrire_champ(w, "bord", c.bord);
  ecrire_champ(w, "bordure", c.bordure);
  ecrire_champ(w, "ombre", c.ombre);
  if (c.marge != 0) ecrire_champ_u32(w, "marge", c.marge);
  ecrire_champ(w, "fond", c.fond);
  fermer_objet_json(w);
}

}  // namespace coeur
