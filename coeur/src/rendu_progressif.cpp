#include "rendu_progressif.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "cadre_dessin.hpp"
#include "motif.hpp"
#include "surface.hpp"

namespace coeur {

namespace {

// Rows per band: the unit in which changes are found, restored, converted and framed.
constexpr std::uint32_t LIGNES_PAR_BANDE = 8;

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

}  // namespace

// How the state keeps its promise. `sales` marks the bands of the surface that may differ from
// the surface the picture was last made from; only they are converted and framed again. Drawing
// does not say which pixels it changed, so changes are found by comparing the surface with the
// kept surface below an annotation (the "reprise"): while `instantane` holds, every band that
// changed since the picture was made is marked in `sales` or differs from the reprise now.
struct RenduProgressif::Etat {
  SansParallelisme seul;
  Parallelisme* parallelisme = &seul;  // never changed: it outlives every reset of the rest

  std::shared_ptr<const OriginalCharge> original;

  // The original premultiplied with `dessinees` drawn on it, when `surface_a_jour`.
  std::optional<Surface> surface;
  std::vector<Annotation> dessinees;
  bool surface_a_jour = false;

  // The original premultiplied with the annotations below `position` drawn on it (as part of
  // `dessinees`: a pixelation's averages depend on the masks above it), when `reprise_a_jour`.
  std::optional<Surface> reprise;
  std::size_t position = 0;
  bool reprise_a_jour = false;
  // When `ecarts_connus`, the bands where the surface may differ from the reprise.
  std::vector<std::uint8_t> ecarts;
  bool ecarts_connus = false;

  // The picture last made, framed by `cadre` when there is one, when `sortie_a_jour`.
  ImageRvba sortie;
  std::shared_ptr<const CadrePrepare> cadre;
  bool sortie_a_jour = false;
  // The last picture is the original's own image: no annotation and no frame.
  bool image_nue = false;

  std::vector<std::uint8_t> sales;
  TamponsDuCadre tampons;

  std::uint32_t hauteur() const { return original->image.hauteur; }
  std::size_t octets_par_ligne() const { return 4 * std::size_t{original->image.largeur}; }
  std::size_t bandes() const { return (std::size_t{hauteur()} + LIGNES_PAR_BANDE - 1) / LIGNES_PAR_BANDE; }
  std::uint32_t debut(std::size_t bande) const {
    return static_cast<std::uint32_t>(bande * LIGNES_PAR_BANDE);
  }
  std::uint32_t fin(std::size_t bande) const {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>((bande + 1) * LIGNES_PAR_BANDE, hauteur()));
  }
  std::size_t decalage(std::size_t bande) const { return debut(bande) * octets_par_ligne(); }
  std::size_t taille(std::size_t bande) const {
    return (fin(bande) - debut(bande)) * octets_par_ligne();
  }

  template <class F>
  void pour_chaque_bande(F&& f) {
    parallelisme->executer(bandes(), f);
  }
  // The marked bands only.
  template <class F>
  void pour_les_bandes(const std::vector<std::uint8_t>& marques, F&& f) {
    std::vector<std::size_t> liste;
    for (std::size_t b = 0; b < marques.size(); ++b) {
      if (marques[b] != 0) liste.push_back(b);
    }
    parallelisme->executer(liste.size(), [&](std::size_t i) { f(liste[i]); });
  }

  void changer_d_original(std::shared_ptr<const OriginalCharge> nouveau) {
    const bool meme_taille = original && original->image.largeur == nouveau->image.largeur &&
                             original->image.hauteur == nouveau->image.hauteur;
    if (!meme_taille) {
      surface.reset();
      reprise.reset();
    }
    original = std::move(nouveau);
    dessinees.clear();
    surface_a_jour = false;
    reprise_a_jour = false;
    ecarts_connus = false;
    sortie_a_jour = false;
    cadre.reset();
    ecarts.assign(bandes(), 0);
    sales.assign(bandes(), 0);
  }

  bool egales(const Surface& a, const Surface& b, std::size_t bande) const {
    return std::memcmp(a.octets() + decalage(bande), b.octets() + decalage(bande), taille(bande)) ==
           0;
  }
  void copier(const Surface& de, Surface& vers, std::size_t bande) const {
    std::memcpy(vers.octets() + decalage(bande), de.octets() + decalage(bande), taille(bande));
  }

  void marquer_sales(const std::vector<std::uint8_t>& marques) {
    for (std::size_t b = 0; b < marques.size(); ++b) sales[b] |= marques[b];
  }

  // Brings the surface back to the reprise, band by band where they may differ.
  void restaurer() {
    if (!ecarts_connus) ecarts.assign(bandes(), 1);
    pour_les_bandes(ecarts, [&](std::size_t b) { copier(*reprise, *surface, b); });
    marquer_sales(ecarts);
    ecarts.assign(bandes(), 0);
    ecarts_connus = true;
  }

  // The surface as it stands kept as the reprise at `p`; with `marquer`, the bands in which it
  // differs from the reprise it replaces are marked in `sales`. Without memory for it, nothing
  // is kept.
  void garder_reprise(std::size_t p, bool marquer) {
    reprise_a_jour = false;
    if (!reprise) {
      reprise = copie_de_surface(*surface, *parallelisme);
      if (!reprise) return;
    } else if (ecarts_connus) {
      // Nothing drawn since the differences were found: they are all there is to copy.
      pour_les_bandes(ecarts, [&](std::size_t b) { copier(*surface, *reprise, b); });
    } else if (marquer) {
      std::vector<std::uint8_t> differentes(bandes(), 0);
      pour_chaque_bande([&](std::size_t b) {
        if (!egales(*surface, *reprise, b)) {
          copier(*surface, *reprise, b);
          differentes[b] = 1;
        }
      });
      marquer_sales(differentes);
    } else {
      pour_chaque_bande([&](std::size_t b) { copier(*surface, *reprise, b); });
    }
    position = p;
    reprise_a_jour = true;
    ecarts.assign(bandes(), 0);
    ecarts_connus = true;
  }

  void comparer_a_la_reprise() {
    pour_chaque_bande([&](std::size_t b) { ecarts[b] = egales(*surface, *reprise, b) ? 0 : 1; });
    ecarts_connus = true;
  }

  // Draws the annotations over the surface from the best starting point; on return `sales` holds
  // the bands to convert again, all of them when `tout`.
  Resultat<void> dessiner(std::span<const Annotation> nouvelles, bool& tout) {
    const std::size_t n = nouvelles.size();
    const std::size_t c = premiere_difference(dessinees, nouvelles);
    if (reprise_a_jour && position > c) reprise_a_jour = false;

    // Where drawing starts. From there on, while `instantane` holds, a band that changed since
    // the picture was made is marked in `sales` or differs from the reprise; `dessine` tells
    // whether anything was drawn since the surface last equalled the reprise or the start.
    std::size_t depart = 0;
    bool instantane = false;
    if (surface_a_jour && dessinees.size() <= c) {
      // Annotations are only added above the ones drawn: the surface is where to start, and it
      // is still the picture's.
      depart = dessinees.size();
      instantane = reprise_a_jour;
    } else if (reprise_a_jour) {
      restaurer();
      depart = position;
      instantane = true;
    } else {
      const ImageRvba& image = original->image;
      pour_chaque_bande([&](std::size_t b) { image_dans_surface(image, *surface, debut(b), fin(b)); });
      ecarts_connus = false;
      tout = true;
    }
    dessinees.assign(nouvelles.begin(), nouvelles.end());
    surface_a_jour = false;

    // The reprise goes below the first annotation redrawn: the one being edited is the likeliest
    // to change again. When everything is redrawn, it goes below the last one.
    const std::size_t p = c > 0 || n == 1 ? c : n - 1;
    bool dessine = false;
    for (std::size_t i = depart; i < n; ++i) {
      if (i == p) {
        if (reprise_a_jour && position == p) {
          // Drawn from the same annotations (and nothing drawn since the start, which was
          // there), the reprise holds what the surface holds now.
          ecarts.assign(bandes(), 0);
          ecarts_connus = true;
        } else {
          if (dessine && !instantane) tout = true;
          garder_reprise(p, dessine && instantane);
          instantane = reprise_a_jour;
        }
        dessine = false;
      }
      if (Resultat<void> d = dessiner_annotation(*surface, nouvelles, i); !d) {
        ecarts_connus = false;
        return d;
      }
      dessine = true;
      ecarts_connus = false;
    }
    surface_a_jour = true;

    if (dessine) {
      if (reprise_a_jour) comparer_a_la_reprise();
      if (instantane) {
        marquer_sales(ecarts);
      } else {
        tout = true;
      }
    }
    return {};
  }

  // The picture's bytes, l × h pixels: the buffer in use when its size is the same, else a new
  // one that `remplir` writes whole.
  template <class Remplir>
  std::uint8_t* tampon_de_sortie(std::uint32_t l, std::uint32_t h, Remplir&& remplir) {
    const std::size_t octets = 4 * static_cast<std::size_t>(l) * h;
    if (sortie.largeur != l || sortie.hauteur != h) {
      sortie = {};
      std::vector<std::uint8_t> pixels;
      pixels.reserve(octets);
      preparer_memoire(pixels.data(), octets);
      remplir(pixels);
      Resultat<ImageRvba> image = nouvelle_image(l, h, std::move(pixels));
      if (!image) invariant_rompu("le rendu progressif garde une image entière", image.error());
      sortie = std::move(*image);
    }
    return sortie.pixels.data();
  }

  // The picture of the bare original without a frame: its own pixels, which is what the surface
  // made from it converts back to. Only the bands drawn over afterwards are converted again.
  void sortie_depuis_l_original() {
    const ImageRvba& image = original->image;
    bool ecrite = false;
    std::uint8_t* octets = tampon_de_sortie(image.largeur, image.hauteur, [&](auto& pixels) {
      pixels.insert(pixels.end(), image.pixels.begin(), image.pixels.end());
      ecrite = true;
    });
    if (!ecrite) {
      pour_chaque_bande([&](std::size_t b) {
        std::memcpy(octets + decalage(b), image.pixels.data() + decalage(b), taille(b));
      });
    }
    cadre.reset();
    sortie_a_jour = true;
  }

  // The picture again, from the surface (from the original's rows when nothing is drawn): the
  // marked bands, or every one when `tout`.
  void refaire_la_sortie(const std::shared_ptr<const CadrePrepare>& nouveau_cadre, bool tout) {
    if (nouveau_cadre != cadre || !sortie_a_jour) tout = true;
    sortie_a_jour = false;
    cadre = nouveau_cadre;
    const ImageRvba& image = original->image;
    if (!cadre) {
      std::uint8_t* octets = tampon_de_sortie(image.largeur, image.hauteur, [&](auto& pixels) {
        // Appended band by band as it is converted: written once.
        std::vector<std::uint8_t> bande(taille(0));
        for (std::size_t b = 0; b < bandes(); ++b) {
          surface_en_lignes(*surface, image, debut(b), fin(b), bande.data());
          pixels.insert(pixels.end(), bande.begin(), bande.begin() + taille(b));
        }
        tout = false;
        std::fill(sales.begin(), sales.end(), 0);
      });
      auto convertir = [&](std::size_t b) {
        surface_en_lignes(*surface, image, debut(b), fin(b), octets + decalage(b));
      };
      if (tout) {
        pour_chaque_bande(convertir);
      } else {
        pour_les_bandes(sales, convertir);
      }
    } else {
      const CadrePrepare& c = *cadre;
      // The straight under-layer wherever the image does not cover the canvas.
      bool neuf = false;
      std::uint8_t* octets = tampon_de_sortie(c.largeur, c.hauteur, [&](auto& pixels) {
        pixels.insert(pixels.end(), c.sous_couche_droite.begin(), c.sous_couche_droite.end());
        neuf = true;
      });
      if (neuf) {
        std::fill(sales.begin(), sales.end(), 1);
      } else if (tout) {
        const std::size_t ligne = 4 * std::size_t{c.largeur};
        const std::size_t paquets =
            (std::size_t{c.hauteur} + LIGNES_PAR_BANDE - 1) / LIGNES_PAR_BANDE;
        parallelisme->executer(paquets, [&](std::size_t k) {
          const std::size_t de = k * LIGNES_PAR_BANDE * ligne;
          const std::size_t a =
              std::min(c.sous_couche_droite.size(), de + LIGNES_PAR_BANDE * ligne);
          std::memcpy(octets + de, c.sous_couche_droite.data() + de, a - de);
        });
        std::fill(sales.begin(), sales.end(), 1);
      }
      pour_les_bandes(sales, [&](std::size_t b) {
        if (!surface) {
          poser_lignes(c, image.pixels.data() + decalage(b), debut(b), fin(b), octets);
          return;
        }
        const std::unique_ptr<std::uint8_t[]> lignes(new std::uint8_t[taille(b)]);
        surface_en_lignes(*surface, image, debut(b), fin(b), lignes.get());
        poser_lignes(c, lignes.get(), debut(b), fin(b), octets);
      });
    }
    sortie_a_jour = true;
  }

  // Everything kept released, the facility aside.
  void vider() {
    original.reset();
    surface.reset();
    dessinees = {};
    surface_a_jour = false;
    reprise.reset();
    reprise_a_jour = false;
    ecarts = {};
    ecarts_connus = false;
    sortie = {};
    cadre.reset();
    sortie_a_jour = false;
    image_nue = false;
    sales = {};
    tampons = {};
  }

  // Releases the surfaces and what they were drawn with: a document without annotations needs
  // none of them.
  void liberer_les_surfaces() {
    surface.reset();
    dessinees = {};
    surface_a_jour = false;
    reprise.reset();
    reprise_a_jour = false;
    ecarts_connus = false;
  }

  Resultat<std::shared_ptr<const CadrePrepare>> preparer_le_cadre(const Document& document) {
    if (!document.cadre) return std::shared_ptr<const CadrePrepare>();
    return cadre_prepare_en_cache(original->cache_du_cadre, *document.cadre, original->image.largeur,
                                  original->image.hauteur, &tampons);
  }

  // Nothing to draw: the picture is the original itself, or the original's rows laid in the
  // frame; no surface is kept for it. The framed picture is made again only when it was not
  // already the bare original's in that frame.
  Resultat<void> rendre_sans_annotation(const Document& document) {
    const bool nue_a_jour = sortie_a_jour && !surface;
    liberer_les_surfaces();
    if (!document.cadre) {
      sortie = {};
      cadre.reset();
      sortie_a_jour = false;
      image_nue = true;
      return {};
    }
    auto prepare = preparer_le_cadre(document);
    if (!prepare) {
      sortie_a_jour = false;
      return Echec(std::move(prepare.error()));
    }
    std::fill(sales.begin(), sales.end(), 0);
    refaire_la_sortie(*prepare, !nue_a_jour);
    return {};
  }

  // Fails as the whole flattening does; `remplacee` receives its result when the state cannot
  // work (no memory for the surface).
  Resultat<void> rendre(std::shared_ptr<const OriginalCharge> nouveau, const Document& document,
                        std::optional<ImageRvba>& remplacee) {
    if (nouveau != original) changer_d_original(std::move(nouveau));
    image_nue = false;
    if (document.annotations.empty()) return rendre_sans_annotation(document);
    if (!surface) {
      Resultat<Surface> s = image_en_surface(original->image, *parallelisme);
      // The whole flattening fails the same way.
      if (!s) return remplacer(*original, document, remplacee);
      surface = std::move(*s);
      dessinees.clear();
      surface_a_jour = true;
      ecarts_connus = false;
      // The surface holds the bare original: so does the picture, made at once where it is not.
      if (!document.cadre) sortie_depuis_l_original();
    }
    bool tout = !sortie_a_jour;
    std::fill(sales.begin(), sales.end(), 0);
    if (Resultat<void> d = dessiner(document.annotations, tout); !d) {
      sortie_a_jour = false;
      return Echec(std::move(d.error()));
    }
    auto prepare = preparer_le_cadre(document);
    if (!prepare) {
      sortie_a_jour = false;
      return Echec(std::move(prepare.error()));
    }
    refaire_la_sortie(*prepare, tout);
    return {};
  }

  static Resultat<void> remplacer(const OriginalCharge& original, const Document& document,
                                  std::optional<ImageRvba>& remplacee) {
    Resultat<ImageRvba> image = aplatir_sans_filigrane(original, document);
    if (!image) return Echec(std::move(image.error()));
    remplacee = std::move(*image);
    return {};
  }
};

RenduProgressif::RenduProgressif() : etat_(std::make_unique<Etat>()) {}

RenduProgressif::RenduProgressif(Parallelisme& parallelisme) : RenduProgressif() {
  etat_->parallelisme = &parallelisme;
}

RenduProgressif::~RenduProgressif() = default;
RenduProgressif::RenduProgressif(RenduProgressif&&) noexcept = default;
RenduProgressif& RenduProgressif::operator=(RenduProgressif&&) noexcept = default;

Resultat<std::reference_wrapper<const ImageRvba>> RenduProgressif::rendre(
    std::shared_ptr<const OriginalCharge> original, const Document& document) {
  if (!original) invariant_rompu("un rendu a un original");
  if (Resultat<void> v = verifier_avant_aplatir(*original, document); !v) {
    return Echec(std::move(v.error()));
  }
  if (!etat_) etat_ = std::make_unique<Etat>();  // moved from
  std::optional<ImageRvba> remplacee;
  Resultat<void> r;
  try {
    r = etat_->rendre(original, document, remplacee);
  } catch (const std::bad_alloc&) {
    // What was kept may be half updated: start over next time, and answer as the whole
    // flattening does.
    etat_->vider();
    r = Etat::remplacer(*original, document, remplacee);
  }
  if (!r) return Echec(std::move(r.error()));
  if (remplacee) {
    etat_->vider();
    etat_->sortie = std::move(*remplacee);
  }
  return std::cref(etat_->image_nue ? etat_->original->image : etat_->sortie);
}

Resultat<ImageRvba> RenduProgressif::aplatir(std::shared_ptr<const OriginalCharge> original,
                                             const Document& document) {
  Resultat<std::reference_wrapper<const ImageRvba>> image = rendre(std::move(original), document);
  if (!image) return Echec(std::move(image.error()));
  const ImageRvba& sortie = *image;
  // Written once into memory mapped in one go, rather than zeroed then copied.
  std::vector<std::uint8_t> pixels;
  pixels.reserve(sortie.pixels.size());
  preparer_memoire(pixels.data(), pixels.capacity());
  pixels.insert(pixels.end(), sortie.pixels.begin(), sortie.pixels.end());
  Resultat<ImageRvba> copie = nouvelle_image(sortie.largeur, sortie.hauteur, std::move(pixels));
  if (!copie) invariant_rompu("le rendu progressif garde une image entière", copie.error());
  return std::move(*copie);
}

void RenduProgressif::oublier() {
  if (etat_) etat_->vider();
}

std::size_t RenduProgressif::octets_gardes() const {
  if (!etat_) return 0;
  const Etat& e = *etat_;
  return (e.surface ? e.surface->taille_en_octets() : 0) +
         (e.reprise ? e.reprise->taille_en_octets() : 0) + e.sortie.pixels.capacity();
}

}  // namespace coeur
