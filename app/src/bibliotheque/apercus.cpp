// The thumbnail pool: its cache on the UI thread, its shared queue and its workers.
#include "bibliotheque/apercus.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>

#include <fmt/format.h>

#include "erreur.hpp"
#include "langue.hpp"
#include "lecture_bornee.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/parallele.hpp"

namespace kestrani {

namespace {

using Canal = plateforme::Canal<ApercuProduit>;

// The nearest whole number, halves away from zero, kept within 1 and the largest 32-bit value
// (a negative or undefined size counts as 0 before being raised to 1).
std::uint64_t cote_reduit(double v) {
  // Rounding comes first, so 12.5 gives 13 and 0.4 gives 0, which is then raised to 1; NaN fails
  // both comparisons below and also ends at 1.
  v = std::round(v);
  std::uint64_t n = 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    n = std::numeric_limits<std::uint32_t>::max();
  } else if (v > 0) {
    n = static_cast<std::uint64_t>(v);
  }
  return std::max<std::uint64_t>(n, 1);
}

// The flag is set under the lock so that a worker cannot check it and then start waiting without
// seeing it. Waking every worker makes each one see the flag and return.
void arreter(FileDesApercus& file) {
  {
    std::lock_guard verrou(file.verrou);
    file.etat.arret = true;
  }
  file.signal.notify_all();
}

}  // namespace

// The pool this object owns is stopped before it takes the other's pool, so those workers end and
// are not left serving a queue that nothing here reads any more.
Apercus& Apercus::operator=(Apercus&& autre) noexcept {
  if (this != &autre) {
    if (file) arreter(*file);
    recepteur = std::move(autre.recepteur);
    file = std::move(autre.file);
    cache = std::move(autre.cache);
    image = autre.image;
    sans_ouvrier = std::move(autre.sans_ouvrier);
  }
  return *this;
}

// Workers hold the queue through their own shared pointers, so destroying this object frees
// nothing they use; raising the stop flag is what ends them.
Apercus::~Apercus() {
  if (file) arreter(*file);
}

// At most three workers; fewer when the platform reports fewer threads.
std::size_t nombre_d_ouvriers_apercus() { return std::min<std::size_t>(plateforme::fils_disponibles(), 3); }

// Shrinks by box averaging within a bound, never enlarging. For example, 1280 × 800 into 192 × 192
// gives sw = 0.15 and sh = 0.24, so s = 0.15 and the output is 192 × 120.
coeur::ImageRvba reduire_image(const coeur::ImageRvba& image, std::uint32_t largeur_max, std::uint32_t hauteur_max) {
  const std::uint64_t w = image.largeur, h = image.hauteur;
  const double sw = static_cast<double>(largeur_max) / static_cast<double>(w);
  const double sh = static_cast<double>(hauteur_max) / static_cast<double>(h);
  // A ratio is NaN only when both the bound and the side are 0; the other ratio is then used.
  double s = std::isnan(sh) ? sw : std::isnan(sw) ? sh : std::min(sw, sh);
  // A scale of 1 or more, or NaN, returns the image unchanged.
  if (!(s < 1.0)) return image;
  const std::uint64_t nw = cote_reduit(static_cast<double>(w) * s);
  const std::uint64_t nh = cote_reduit(static_cast<double>(h) * s);

  // The boxes of the columns, then each output row summed source row by source row.
  std::vector<std::uint64_t> debut_x(nw), fin_x(nw);
  for (std::uint64_t x = 0; x < nw; ++x) {
    // Output column x covers source columns [x·w/nw, (x+1)·w/nw) and is at least one wide. With w
    // = 1280 and nw = 192, column 0 covers 0 to 5 and column 1 covers 6 to 12.
    debut_x[x] = x * w / nw;
    fin_x[x] = std::max((x + 1) * w / nw, debut_x[x] + 1);
  }
  std::vector<std::uint8_t> pixels(nw * nh * 4);
  std::vector<std::uint64_t> sommes(nw * 4);
  std::uint8_t* sortie = pixels.data();
  for (std::uint64_t y = 0; y < nh; ++y) {
    const std::uint64_t y0 = y * h / nh;
    const std::uint64_t y1 = std::max((y + 1) * h / nh, y0 + 1);
    std::fill(sommes.begin(), sommes.end(), 0);
    for (std::uint64_t ys = y0; ys < y1; ++ys) {
      const std::uint8_t* ligne = image.pixels.data() + ys * w * 4;
      std::uint64_t* somme = sommes.data();
      for (std::uint64_t x = 0; x < nw; ++x, somme += 4) {
        std::uint64_t r = 0, v = 0, b = 0, a = 0;
        for (const std::uint8_t* p = ligne + debut_x[x] * 4; p != ligne + fin_x[x] * 4; p += 4) {
          const std::uint32_t alpha = p[3];
          // Colours are weighted by alpha, so transparent pixels add nothing to the hue of the
          // average.
          r += p[0] * alpha;
          v += p[1] * alpha;
          b += p[2] * alpha;
          a += alpha;
        }
        somme[0] += r, somme[1] += v, somme[2] += b, somme[3] += a;
      }
    }
    const std::uint64_t rangs = y1 - y0;
    const std::uint64_t* somme = sommes.data();
    for (std::uint64_t x = 0; x < nw; ++x, somme += 4, sortie += 4) {
      const std::uint64_t n = rangs * (fin_x[x] - debut_x[x]);
      const std::uint64_t a = somme[3];
      // Dividing by the summed alpha, with rounding, gives back straight colour. A fully
      // transparent box comes out black. For example, one opaque red pixel next to one clear pixel
      // gives red 255 and alpha (255 + 1) / 2 = 128.
      for (int c = 0; c < 3; ++c) sortie[c] = a > 0 ? static_cast<std::uint8_t>((somme[c] + a / 2) / a) : 0;
      sortie[3] = static_cast<std::uint8_t>((a + n / 2) / n);
    }
  }
  auto reduite = coeur::nouvelle_image(static_cast<std::uint32_t>(nw), static_cast<std::uint32_t>(nh), std::move(pixels));
  if (!reduite) coeur::invariant_rompu("la réduction garde la taille du tampon", reduite.error());
  return std::move(*reduite);
}

// Frees the file's raw bytes before downscaling, so only the decoded image is held while it
// shrinks. A read failure comes back as displayable text instead of a texture.
ResultatApercu fabriquer_apercu(const boite::Contexte& ctx, const std::filesystem::path& chemin) {
  auto png = lire_fichier_png(chemin);
  if (!png) return texte_affichable(png.error());
  std::vector<std::uint8_t>().swap(png->octets);
  coeur::ImageRvba petite = reduire_image(png->decodee.image, LARGEUR_APERCU, HAUTEUR_APERCU);
  return ctx.creer_texture(fmt::format("apercu:{}", texte_affichable(chemin)), petite.largeur, petite.hauteur,
                           std::move(petite.pixels), boite::Filtrage::Lineaire);
}

// Runs on each worker. The lock is held except while a thumbnail is being built and while the view
// is being repainted.
void produire_apercu(FileDesApercus& file, const Canal::Expediteur& expediteur, const boite::Contexte& ctx,
                     boite::IdFenetre viewport, const FabriqueApercu& fabrique) {
  std::unique_lock verrou(file.verrou);
  while (true) {
    if (file.etat.arret) return;
    const std::uint64_t courante = file.image_courante.load(std::memory_order_relaxed);
    auto& demandes = file.etat.demandes;
    // Requests older than IMAGES_AVANT_OUBLI frames are dropped, so cards that have scrolled away
    // are not built. The frame counter is the one recevoir_apercus publishes.
    std::erase_if(demandes, [&](const DemandeApercu& d) { return d.image + IMAGES_AVANT_OUBLI < courante; });
    if (demandes.empty()) {
      // Waiting releases the lock. On waking, the loop checks the stop flag and the queue again.
      file.signal.wait(verrou);
      continue;
    }
    // Served from the back, which is where new and renewed requests go, so the latest request is
    // served first.
    DemandeApercu demande = std::move(demandes.back());
    demandes.pop_back();
    file.etat.en_cours.insert(demande.chemin);
    verrou.unlock();

    ResultatApercu resultat;
    // A failed allocation becomes an error text for that path, so the worker keeps running.
    try {
      resultat = fabrique(demande.chemin);
    } catch (const std::bad_alloc&) {
      resultat = texte_affichable(std::make_error_code(std::errc::not_enough_memory));
    }
    // Sent under the lock, so that no one sees the path neither in progress nor sent: a request
    // for the same version before the view takes it in must not queue it again.
    verrou.lock();
    file.etat.en_cours.erase(demande.chemin);
    file.etat.envoyes.insert(demande.chemin);
    // When sending fails, the worker returns; the unique_lock releases the lock on the way out.
    if (!expediteur.envoyer({demande.chemin, demande.estampille, std::move(resultat)})) return;
    verrou.unlock();
    // Repainting happens outside the lock so that the view wakes up and takes the result in.
    ctx.repeindre_fenetre(viewport);
    verrou.lock();
  }
}

Apercus demarrer_apercus(const boite::Contexte& ctx, boite::IdFenetre viewport, FabriqueApercu fabrique,
                         std::optional<std::size_t> ouvriers) {
  Apercus apercus;
  apercus.file = std::make_shared<FileDesApercus>();
  auto [expediteur, recepteur] = Canal::creer();
  apercus.recepteur.emplace(std::move(recepteur));
  // The default builder keeps its own copy of the context.
  if (!fabrique) fabrique = [ctx](const std::filesystem::path& chemin) { return fabriquer_apercu(ctx, chemin); };
  const std::size_t n = ouvriers.value_or(nombre_d_ouvriers_apercus());
  for (std::size_t i = 0; i < n; ++i) {
    auto lance = plateforme::detacher_fil([file = apercus.file, expediteur, ctx, viewport, fabrique, i] {
      pthread_setname_np(pthread_self(), fmt::format("apercus-{}", i).c_str());
      // The program's end stops the pool as the end of its view does.
      const std::stop_callback fin(plateforme::jeton_d_arret(), [&file] { arreter(*file); });
      produire_apercu(*file, expediteur, ctx, viewport, fabrique);
    }, plateforme::FinDuFil::Abandonnee);
    // Launching stops at the first failure. Only a failure of the very first worker leaves the
    // pool without workers; otherwise the ones already started serve all requests.
    if (lance) continue;
    // The workers that started serve every request; with none, each is refused with why.
    if (i == 0) apercus.sans_ouvrier = texte_affichable(lance.error());
    break;
  }
  return apercus;
}

// Meant to be called for each visible card on every frame. It marks the entry with the current
// frame so the texture-eviction step knows it was used.
EtatApercu demander_apercu(Apercus& apercus, const std::filesystem::path& chemin, const Estampille& estampille) {
  auto place = apercus.cache.find(chemin);
  if (place == apercus.cache.end()) place = apercus.cache.emplace(chemin, EntreeApercu{}).first;
  EntreeApercu& entree = place->second;
  entree.derniere_image = apercus.image;
  // With no workers, a new version gets the launch error at once. Its stamp is recorded, so no
  // request is made.
  if (apercus.sans_ouvrier && entree.estampille != estampille) {
    entree.texture.reset();
    entree.erreur = *apercus.sans_ouvrier;
    entree.estampille = estampille;
  }

  // A request is needed only when the held version differs from the one asked for.
  if (entree.estampille != estampille && apercus.file) {
    FileDesApercus& file = *apercus.file;
    std::lock_guard verrou(file.verrou);
    auto& demandes = file.etat.demandes;
    const auto deja = std::find_if(demandes.begin(), demandes.end(),
                                   [&](const DemandeApercu& d) { return d.chemin == chemin; });
    if (deja != demandes.end()) {
      // Renewed: to the back of the queue, so it is the next one served.
      DemandeApercu demande = std::move(*deja);
      demandes.erase(deja);
      demande.estampille = estampille;
      demande.image = apercus.image;
      demandes.push_back(std::move(demande));
    } else if (entree.demandee == estampille &&
               (file.etat.en_cours.contains(chemin) || file.etat.envoyes.contains(chemin))) {
      // A worker is making this very version, or has sent it for the next frame.
    } else {
      demandes.push_back({chemin, estampille, apercus.image});
      file.signal.notify_one();
    }
    // Remembers the requested version so that later frames do not queue it again.
    entree.demandee = estampille;
  }

  if (entree.estampille == estampille) {
    if (entree.texture) return {EtatApercu::Pret{&*entree.texture}};
    if (entree.erreur) return {EtatApercu::Illisible{&*entree.erreur}};
  }
  // While waiting, any older texture is passed along so the card can keep showing it.
  return {EtatApercu::EnAttente{entree.texture ? &*entree.texture : nullptr}};
}

// Runs once per frame on the UI thread. The frame count is shared with the workers in relaxed
// order because they use it only as an age cutoff.
void recevoir_apercus(Apercus& apercus) {
  ++apercus.image;
  if (apercus.file) apercus.file->image_courante.store(apercus.image, std::memory_order_relaxed);
  if (apercus.recepteur) {
    while (auto produit = apercus.recepteur->recevoir()) {
      if (apercus.file) {
        std::lock_guard verrou(apercus.file->verrou);
        auto& envoyes = apercus.file->etat.envoyes;
        // Clearing the path from the sent set lets a later request for the same path be queued
        // again.
        if (auto place = envoyes.find(produit->chemin); place != envoyes.end()) envoyes.erase(place);
      }
      auto place = apercus.cache.find(produit->chemin);
      if (place == apercus.cache.end()) place = apercus.cache.emplace(produit->chemin, EntreeApercu{}).first;
      EntreeApercu& entree = place->second;
      // If a newer version was asked for meanwhile, demandee stays set, and the stamp mismatch
      // makes the next demand renew that request.
      if (entree.demandee == produit->estampille) entree.demandee.reset();
      entree.estampille = produit->estampille;
      if (auto* texture = std::get_if<boite::Texture>(&produit->resultat)) {
        entree.texture = std::move(*texture);
        entree.erreur.reset();
      } else {
        entree.texture.reset();
        entree.erreur = std::move(std::get<std::string>(produit->resultat));
      }
    }
  }

  std::vector<std::uint64_t> usages;
  for (const auto& [chemin, entree] : apercus.cache) {
    if (entree.texture) usages.push_back(entree.derniere_image);
  }
  if (usages.size() <= TEXTURES_AU_PLUS) return;
  std::sort(usages.begin(), usages.end());
  // Keeps the TEXTURES_GARDEES most recently used textures. With last-used frames 3, 7, 7, 9 and
  // 12 and two to keep, seuil is 9, so the textures from frames 3, 7 and 7 go. Ties at seuil stay.
  const std::uint64_t seuil = usages[usages.size() - TEXTURES_GARDEES];
  for (auto& [chemin, entree] : apercus.cache) {
    if (entree.texture && entree.derniere_image < seuil) {
      entree.texture.reset();
      // Clearing the stamp makes the next demand for that card request its thumbnail again.
      // Entries holding only an error are left as they are.
      entree.estampille.reset();
    }
  }
}

}  // namespace kestrani
