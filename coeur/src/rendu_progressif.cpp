#include "rendu_progressif.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "cadre_dessin.hpp"
#include "motif.hpp"
#include "surface.hpp"

namespace coeur {

namespace {

// The side of the square blocks in which the surfaces are made, followed and handed out.
constexpr std::uint32_t COTE_DE_BLOC = 64;

// Pictures followed since the one a caller holds; beyond, the whole picture comes again.
constexpr std::size_t IMAGES_SUIVIES_MAX = 256;

bool est_pixelisation(const Annotation& a) {
  const auto* masque = std::get_if<Annotation::Masque>(&a.variante);
  return masque != nullptr &&
         std::holds_alternative<GenreMasque::Pixelisation>(masque->motif.variante);
}

// The first position from which `nouvelles` must be drawn again over a surface holding
// `anciennes` (or a prefix of them): the first annotation that differs, or, when the opaque masks
// from there on differ, the first pixelation before it, which leaves their zones out of its
// averages.
std::size_t premiere_difference(std::span<const Annotation> anciennes,
                                std::span<const Annotation> nouvelles) {
  std::size_t c = 0;
  while (c < anciennes.size() && c < nouvelles.size() && anciennes[c] == nouvelles[c]) ++c;
  const auto pixelisation = std::find_if(anciennes.begin(), anciennes.begin() + c, est_pixelisation);
  if (pixelisation == anciennes.begin() + c) return c;
  const std::vector<const ZoneMasque*> avant = zones_opaques_suivantes(anciennes.subspan(c));
  const std::vector<const ZoneMasque*> apres = zones_opaques_suivantes(nouvelles.subspan(c));
  const bool memes = std::equal(avant.begin(), avant.end(), apres.begin(), apres.end(),
                                [](const ZoneMasque* a, const ZoneMasque* b) { return *a == *b; });
  return memes ? c : static_cast<std::size_t>(pixelisation - anciennes.begin());
}

// One mark per block.
using Marques = std::vector<std::uint8_t>;

std::vector<std::size_t> marquees(const Marques& marques) {
  std::vector<std::size_t> liste;
  for (std::size_t b = 0; b < marques.size(); ++b) {
    if (marques[b] != 0) liste.push_back(b);
  }
  return liste;
}

// The blocks of an image, row of blocks after row of blocks; those of the last column and row
// are cut to the image.
struct Grille {
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  std::uint32_t colonnes = 0;
  std::uint32_t rangees = 0;

  Grille() = default;
  Grille(std::uint32_t l, std::uint32_t h)
      : largeur(l),
        hauteur(h),
        colonnes((l + COTE_DE_BLOC - 1) / COTE_DE_BLOC),
        rangees((h + COTE_DE_BLOC - 1) / COTE_DE_BLOC) {}

  std::size_t nombre() const { return std::size_t{colonnes} * rangees; }
  ZonePixels zone(std::size_t b) const {
    const auto x = static_cast<std::uint32_t>(b % colonnes) * COTE_DE_BLOC;
    const auto y = static_cast<std::uint32_t>(b / colonnes) * COTE_DE_BLOC;
    return {x, y, std::min(x + COTE_DE_BLOC, largeur), std::min(y + COTE_DE_BLOC, hauteur)};
  }
  // f(block) for every block the zone (within the image, not empty) meets.
  template <class F>
  void pour_la_zone(const ZonePixels& z, F&& f) const {
    for (std::uint32_t by = z.y0 / COTE_DE_BLOC; by <= (z.y1 - 1) / COTE_DE_BLOC; ++by) {
      for (std::uint32_t bx = z.x0 / COTE_DE_BLOC; bx <= (z.x1 - 1) / COTE_DE_BLOC; ++bx) {
        f(std::size_t{by} * colonnes + bx);
      }
    }
  }
  // The marked blocks as rectangles: each run of marked blocks along a row of blocks, joined with
  // the same run of the rows below.
  std::vector<ZonePixels> rectangles(const Marques& marques) const {
    std::vector<ZonePixels> zones;
    struct Course {
      std::uint32_t debut, fin;
      std::size_t zone;
    };
    std::vector<Course> ouvertes, suivantes;
    for (std::uint32_t by = 0; by < rangees; ++by) {
      suivantes.clear();
      const std::size_t ligne = std::size_t{by} * colonnes;
      for (std::uint32_t bx = 0; bx < colonnes;) {
        if (marques[ligne + bx] == 0) {
          ++bx;
          continue;
        }
        const std::uint32_t debut = bx;
        while (bx < colonnes && marques[ligne + bx] != 0) ++bx;
        const auto meme = std::find_if(ouvertes.begin(), ouvertes.end(), [&](const Course& c) {
          return c.debut == debut && c.fin == bx;
        });
        const ZonePixels bas = zone(ligne + bx - 1);
        if (meme != ouvertes.end()) {
          zones[meme->zone].y1 = bas.y1;
          suivantes.push_back(*meme);
        } else {
          zones.push_back({zone(ligne + debut).x0, by * COTE_DE_BLOC, bas.x1, bas.y1});
          suivantes.push_back({debut, bx, zones.size() - 1});
        }
      }
      std::swap(ouvertes, suivantes);
    }
    return zones;
  }
};

}  // namespace

// How the state keeps its promise. Each surface stands for the original premultiplied wherever
// its block is not marked held (its bytes there mean nothing); a drawing first makes the blocks
// it uses hold the original's pixels (the surface's guardian), and marks them in `ecarts` (where
// the surface may differ from the reprise) and `sales` (where the picture may differ from the
// last one made). The pictures made since the one a caller holds are followed by number in
// `journal`, each with the blocks in which it differs from the one before.
struct RenduProgressif::Etat final : GardienDeSurface {
  SansParallelisme seul;
  Parallelisme* parallelisme = &seul;  // never changed: it outlives every reset of the rest

  // The original of the call under way; between calls, what tells it apart.
  std::shared_ptr<const OriginalCharge> original;
  std::string empreinte;
  Grille grille;

  // The original premultiplied with `dessinees` drawn on it, when `surface_a_jour`.
  std::optional<Surface> surface;
  Marques tenus;
  std::vector<Annotation> dessinees;
  bool surface_a_jour = false;

  // The original premultiplied with the annotations below `position` drawn on it (as part of
  // `dessinees`: a pixelation's averages depend on the masks above it), when `reprise_a_jour`.
  std::optional<Surface> reprise;
  Marques tenus_reprise;
  std::size_t position = 0;
  bool reprise_a_jour = false;
  Marques ecarts;

  Marques sales;

  // The last picture made (its frame as the document gave it and as it was laid), and the
  // pictures made since `depart`, the first one a caller may still hold.
  struct Entree {
    std::uint64_t numero = 0;
    std::vector<std::size_t> blocs;
  };
  bool image_faite = false;
  std::optional<Cadre> cadre_de_l_image;
  std::shared_ptr<const CadrePrepare> cadre;
  std::uint64_t depart = 0;
  std::uint64_t dernier = 0;
  std::vector<Entree> journal;
  TamponsDuCadre tampons;

  const ImageRvba& image() const { return original->image; }

  template <class F>
  void pour_les_blocs(const std::vector<std::size_t>& blocs, F&& f) {
    parallelisme->executer(blocs.size(), [&](std::size_t i) { f(blocs[i]); });
  }

  void avant_d_utiliser(const ZonePixels& zone) override {
    grille.pour_la_zone(zone, [&](std::size_t b) {
      if (tenus[b] == 0) {
        image_dans_zone(image(), *surface, grille.zone(b));
        tenus[b] = 1;
      }
      ecarts[b] = 1;
      sales[b] = 1;
    });
  }

  // Everything kept released, the facility aside.
  void vider() {
    original.reset();
    empreinte.clear();
    grille = {};
    surface.reset();
    tenus = {};
    dessinees = {};
    surface_a_jour = false;
    reprise.reset();
    tenus_reprise = {};
    reprise_a_jour = false;
    ecarts = {};
    sales = {};
    image_faite = false;
    cadre_de_l_image.reset();
    cadre.reset();
    journal = {};
    tampons = {};
  }

  // The original of this call: another one starts over.
  void prendre_l_original(std::shared_ptr<const OriginalCharge> nouveau) {
    const ImageRvba& i = nouveau->image;
    if (nouveau->empreinte != empreinte || i.largeur != grille.largeur || i.hauteur != grille.hauteur) {
      vider();
      empreinte = nouveau->empreinte;
      grille = Grille(i.largeur, i.hauteur);
      for (Marques* m : {&tenus, &tenus_reprise, &ecarts, &sales}) m->assign(grille.nombre(), 0);
    }
    original = std::move(nouveau);
  }

  // The surface brought back to the original.
  void remettre_a_l_original() {
    for (std::size_t b = 0; b < tenus.size(); ++b) {
      sales[b] |= tenus[b];
      tenus[b] = 0;
    }
    ecarts = tenus_reprise;
  }

  // The surface brought back to the reprise, in the blocks where they may differ.
  void restaurer() {
    pour_les_blocs(marquees(ecarts), [&](std::size_t b) {
      if (tenus_reprise[b] != 0) {
        copier_zone(*reprise, *surface, grille.zone(b));
        tenus[b] = 1;
        sales[b] = 1;
      } else if (tenus[b] != 0) {
        tenus[b] = 0;
        sales[b] = 1;
      }
    });
    std::fill(ecarts.begin(), ecarts.end(), 0);
  }

  // The surface as it stands kept as the reprise at `p`. Without memory for it, there is no
  // reprise: it stands for the original.
  void garder_reprise(std::size_t p) {
    const std::vector<std::size_t> blocs = marquees(ecarts);
    const bool a_copier = std::any_of(blocs.begin(), blocs.end(), [&](std::size_t b) { return tenus[b] != 0; });
    if (a_copier && !reprise) reprise = surface_a_remplir(grille.largeur, grille.hauteur);
    if (a_copier && !reprise) {
      reprise_a_jour = false;
      std::fill(tenus_reprise.begin(), tenus_reprise.end(), 0);
      ecarts = tenus;
      return;
    }
    pour_les_blocs(blocs, [&](std::size_t b) {
      if (tenus[b] != 0) copier_zone(*surface, *reprise, grille.zone(b));
      tenus_reprise[b] = tenus[b];
    });
    std::fill(ecarts.begin(), ecarts.end(), 0);
    position = p;
    reprise_a_jour = true;
  }

  // Draws the annotations over the surface from the best starting point.
  Resultat<void> dessiner(std::span<const Annotation> nouvelles) {
    const std::size_t n = nouvelles.size();
    const std::size_t c = premiere_difference(dessinees, nouvelles);
    if (reprise_a_jour && position > c) reprise_a_jour = false;

    std::size_t depart_du_dessin = 0;
    if (surface_a_jour && dessinees.size() <= c) {
      // Annotations are only added above the ones drawn.
      depart_du_dessin = dessinees.size();
    } else if (reprise_a_jour) {
      restaurer();
      depart_du_dessin = position;
    } else {
      remettre_a_l_original();
    }
    dessinees.assign(nouvelles.begin(), nouvelles.end());
    surface_a_jour = false;

    // The reprise goes below the first annotation redrawn: the one being edited is the likeliest
    // to change again. When everything is redrawn, it goes below the last one.
    const std::size_t p = c > 0 || n == 1 ? c : n - 1;
    for (std::size_t i = depart_du_dessin; i < n; ++i) {
      if (i == p) garder_reprise(p);
      if (Resultat<void> d = dessiner_annotation(*surface, nouvelles, i); !d) return d;
    }
    surface_a_jour = true;
    return {};
  }

  // A document without annotations needs no surface: the blocks they held change back.
  void liberer_les_surfaces() {
    for (std::size_t b = 0; b < tenus.size(); ++b) sales[b] |= tenus[b];
    surface.reset();
    reprise.reset();
    for (Marques* m : {&tenus, &tenus_reprise, &ecarts}) std::fill(m->begin(), m->end(), 0);
    dessinees = {};
    surface_a_jour = false;
    reprise_a_jour = false;
  }

  // The document drawn and its frame prepared, as the whole flattening does and fails. When the
  // surface cannot be had, `remplacee` receives the whole flattening's result instead.
  Resultat<void> preparer(std::shared_ptr<const OriginalCharge> nouveau, const Document& document,
                          std::optional<ImageRvba>& remplacee) {
    prendre_l_original(std::move(nouveau));
    if (document.annotations.empty()) {
      liberer_les_surfaces();
    } else {
      if (!surface) {
        surface = surface_a_remplir(grille.largeur, grille.hauteur);
        if (!surface) {
          Resultat<ImageRvba> image = aplatir_sans_filigrane(*original, document);
          if (!image) return Echec(std::move(image.error()));
          remplacee = std::move(*image);
          return {};
        }
        surface->confier_a(this);
        dessinees.clear();
        surface_a_jour = true;
      }
      if (Resultat<void> d = dessiner(document.annotations); !d) return d;
    }
    cadre.reset();
    if (document.cadre) {
      auto prepare = cadre_prepare_en_cache(original->cache_du_cadre, *document.cadre, grille.largeur,
                                            grille.hauteur, &tampons);
      if (!prepare) return Echec(std::move(prepare.error()));
      cadre = std::move(*prepare);
    }
    return {};
  }

  // The straight pixels of `zone` of the unframed picture into `sortie`, rows `pas` bytes apart.
  void pixels_droits(const ZonePixels& zone, std::uint8_t* sortie, std::size_t pas) const {
    grille.pour_la_zone(zone, [&](std::size_t b) {
      const ZonePixels bloc = grille.zone(b);
      const ZonePixels z{std::max(bloc.x0, zone.x0), std::max(bloc.y0, zone.y0), std::min(bloc.x1, zone.x1),
                         std::min(bloc.y1, zone.y1)};
      std::uint8_t* o = sortie + (z.y0 - zone.y0) * pas + 4 * std::size_t{z.x0 - zone.x0};
      if (tenus[b] != 0) {
        surface_en_zone(*surface, image(), z, o, pas);
        return;
      }
      for (std::uint32_t y = z.y0; y < z.y1; ++y) {
        std::memcpy(o + (y - z.y0) * pas, image().pixels.data() + 4 * (std::size_t{y} * grille.largeur + z.x0),
                    4 * std::size_t{z.largeur()});
      }
    });
  }

  // The picture drawn nowhere: the original itself.
  bool image_nue() const { return !cadre && std::find(tenus.begin(), tenus.end(), 1) == tenus.end(); }

  // The whole picture, in memory of its own.
  ImageRvba image_entiere() {
    const ImageRvba& i = image();
    std::vector<std::uint8_t> pixels;
    if (!cadre) {
      pixels.reserve(i.pixels.size());
      preparer_memoire(pixels.data(), pixels.capacity());
      pixels.assign(i.pixels.begin(), i.pixels.end());
      pour_les_blocs(marquees(tenus), [&](std::size_t b) {
        const ZonePixels z = grille.zone(b);
        surface_en_zone(*surface, i, z, pixels.data() + 4 * (std::size_t{z.y0} * i.largeur + z.x0),
                        4 * std::size_t{i.largeur});
      });
    } else {
      const CadrePrepare& c = *cadre;
      pixels.reserve(c.sous_couche_droite.size());
      preparer_memoire(pixels.data(), pixels.capacity());
      pixels.assign(c.sous_couche_droite.begin(), c.sous_couche_droite.end());
      // Row of blocks by row of blocks, the image's straight pixels laid into the canvas.
      parallelisme->executer(grille.rangees, [&](std::size_t r) {
        const ZonePixels bande = grille.zone(r * grille.colonnes);
        const ZonePixels z{0, bande.y0, grille.largeur, bande.y1};
        std::vector<std::uint8_t> droits(4 * std::size_t{z.largeur()} * z.hauteur());
        pixels_droits(z, droits.data(), 4 * std::size_t{z.largeur()});
        poser_zone(c, droits.data(), z, pixels.data(), 0, 0, 4 * std::size_t{c.largeur});
      });
    }
    const std::uint32_t l = cadre ? cadre->largeur : i.largeur, h = cadre ? cadre->hauteur : i.hauteur;
    Resultat<ImageRvba> entiere = nouvelle_image(l, h, std::move(pixels));
    if (!entiere) invariant_rompu("le rendu progressif fait une image entière", entiere.error());
    return std::move(*entiere);
  }

  // The picture's rectangle over the image's `zone` (framed: its place on the canvas).
  MorceauDImage morceau(const ZonePixels& zone) const {
    const std::uint32_t dx = cadre ? cadre->x : 0, dy = cadre ? cadre->y : 0;
    MorceauDImage m{zone.x0 + dx, zone.y0 + dy, zone.largeur(), zone.hauteur(), {}};
    const std::size_t pas = 4 * std::size_t{m.largeur};
    m.pixels.resize(pas * m.hauteur);
    if (!cadre) {
      pixels_droits(zone, m.pixels.data(), pas);
      return m;
    }
    const CadrePrepare& c = *cadre;
    for (std::uint32_t y = 0; y < m.hauteur; ++y) {
      std::memcpy(m.pixels.data() + y * pas,
                  c.sous_couche_droite.data() + 4 * ((std::size_t{m.y} + y) * c.largeur + m.x), pas);
    }
    std::vector<std::uint8_t> droits(m.pixels.size());
    pixels_droits(zone, droits.data(), pas);
    poser_zone(c, droits.data(), zone, m.pixels.data(), m.x, m.y, pas);
    return m;
  }

  // The document checked and drawn, then `suite()` making the answer. When the surface cannot be
  // had or memory runs out, everything kept is released and the whole flattening's picture goes
  // to `entiere` instead.
  template <class Reponse, class Suite, class Entiere>
  Resultat<Reponse> avec_le_dessin(std::shared_ptr<const OriginalCharge> nouveau, const Document& document,
                                   Suite&& suite, Entiere&& entiere) {
    if (!nouveau) invariant_rompu("un rendu a un original");
    if (Resultat<void> v = verifier_avant_aplatir(*nouveau, document); !v) return Echec(std::move(v.error()));
    std::optional<ImageRvba> remplacee;
    try {
      Resultat<void> r = preparer(nouveau, document, remplacee);
      if (!r) {
        original.reset();
        return Echec(std::move(r.error()));
      }
      if (!remplacee) {
        Reponse reponse = suite();
        original.reset();
        return reponse;
      }
    } catch (const std::bad_alloc&) {
      Resultat<ImageRvba> image = aplatir_sans_filigrane(*nouveau, document);
      if (!image) {
        vider();
        return Echec(std::move(image.error()));
      }
      remplacee = std::move(*image);
    }
    vider();
    return entiere(std::move(*remplacee));
  }

  // What the picture just drawn hands out, `depuis` the picture a caller holds.
  ChangementDImage changement(const Document& document, std::uint64_t numero, std::optional<std::uint64_t> depuis) {
    const bool suivie = image_faite && cadre_de_l_image == document.cadre && depuis && *depuis >= depart &&
                        *depuis <= dernier && journal.size() < IMAGES_SUIVIES_MAX;
    ChangementDImage changement;
    if (!suivie) {
      image_faite = true;
      cadre_de_l_image = document.cadre;
      depart = dernier = numero;
      journal.clear();
      std::fill(sales.begin(), sales.end(), 0);
      if (image_nue()) {
        changement.entiere = std::shared_ptr<const ImageRvba>(original, &original->image);
      } else {
        changement.entiere = std::make_shared<const ImageRvba>(image_entiere());
      }
      return changement;
    }
    journal.push_back({numero, marquees(sales)});
    std::fill(sales.begin(), sales.end(), 0);
    dernier = numero;
    // Pictures before the one held are no longer asked for.
    std::erase_if(journal, [&](const Entree& e) { return e.numero <= *depuis; });
    depart = *depuis;
    Marques depuis_la_tenue(grille.nombre(), 0);
    for (const Entree& e : journal) {
      for (std::size_t b : e.blocs) depuis_la_tenue[b] = 1;
    }
    const std::vector<ZonePixels> zones = grille.rectangles(depuis_la_tenue);
    changement.morceaux.resize(zones.size());
    parallelisme->executer(zones.size(), [&](std::size_t k) { changement.morceaux[k] = morceau(zones[k]); });
    return changement;
  }
};

RenduProgressif::RenduProgressif() : etat_(std::make_unique<Etat>()) {}

RenduProgressif::RenduProgressif(Parallelisme& parallelisme) : RenduProgressif() {
  etat_->parallelisme = &parallelisme;
}

RenduProgressif::~RenduProgressif() = default;
RenduProgressif::RenduProgressif(RenduProgressif&&) noexcept = default;
RenduProgressif& RenduProgressif::operator=(RenduProgressif&&) noexcept = default;

Resultat<ChangementDImage> RenduProgressif::rendre(std::shared_ptr<const OriginalCharge> original,
                                                   const Document& document, std::uint64_t numero,
                                                   std::optional<std::uint64_t> depuis) {
  if (!etat_) etat_ = std::make_unique<Etat>();  // moved from
  Etat& e = *etat_;
  return e.avec_le_dessin<ChangementDImage>(
      std::move(original), document, [&] { return e.changement(document, numero, depuis); },
      [](ImageRvba entiere) { return ChangementDImage{std::make_shared<const ImageRvba>(std::move(entiere)), {}}; });
}

Resultat<ImageRvba> RenduProgressif::aplatir(std::shared_ptr<const OriginalCharge> original,
                                             const Document& document) {
  if (!etat_) etat_ = std::make_unique<Etat>();  // moved from
  Etat& e = *etat_;
  return e.avec_le_dessin<ImageRvba>(
      std::move(original), document,
      [&] {
        // Not numbered: the next picture comes whole.
        e.image_faite = false;
        return e.image_nue() ? e.image() : e.image_entiere();
      },
      [](ImageRvba entiere) { return entiere; });
}

void RenduProgressif::oublier() {
  if (etat_) etat_->vider();
}

std::size_t RenduProgressif::octets_gardes() const {
  if (!etat_) return 0;
  const Etat& e = *etat_;
  return (e.surface ? e.surface->taille_en_octets() : 0) + (e.reprise ? e.reprise->taille_en_octets() : 0);
}

}  // namespace coeur
