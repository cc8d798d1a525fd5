// The thumbnail pool of one library view: a cache of thumbnails answered at once on the UI
// thread, and up to three background workers ("apercus-0", "apercus-1", "apercus-2") that read,
// decode and shrink the visible images asked for, newest request first. Requests not renewed
// within 90 frames are forgotten, so cards scrolled past leave the queue; at most 320 cached
// thumbnails hold a texture after each poll.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "bibliotheque/lecture.hpp"
#include "boite/boite.hpp"
#include "image.hpp"
#include "plateforme/canal.hpp"

namespace kestrani {

// Thumbnails fit in this box; images are never enlarged.
inline constexpr std::uint32_t LARGEUR_APERCU = 344;
inline constexpr std::uint32_t HAUTEUR_APERCU = 216;
// A queued request that no card renewed for more frames than this is dropped.
inline constexpr std::uint64_t IMAGES_AVANT_OUBLI = 90;
// Above this many textures the least recently drawn are released, down to the second figure.
inline constexpr std::size_t TEXTURES_AU_PLUS = 320;
inline constexpr std::size_t TEXTURES_GARDEES = 240;

using CheminHache = std::hash<std::filesystem::path>;

// One queued request.
struct DemandeApercu {
  std::filesystem::path chemin;
  Estampille estampille;
  std::uint64_t image = 0;  // the view's frame when it was made or last renewed
};

// Shared by a view and its workers. The lock is held only to edit the queue and the set.
struct FileDesApercus {
  struct Etat {
    std::vector<DemandeApercu> demandes;  // oldest first
    std::unordered_set<std::filesystem::path, CheminHache> en_cours;  // being made by a worker
    // Sent by a worker and not yet taken in by the view, once per thumbnail sent.
    std::unordered_multiset<std::filesystem::path, CheminHache> envoyes;
    bool arret = false;
  };
  std::mutex verrou;
  Etat etat;
  std::condition_variable signal;
  // The view's frame number, read by the workers under the lock.
  std::atomic<std::uint64_t> image_courante{0};
};

// What makes one thumbnail: the texture, or the sentence saying why there is none.
using ResultatApercu = std::variant<boite::Texture, std::string>;
using FabriqueApercu = std::function<ResultatApercu(const std::filesystem::path&)>;

// A worker's answer.
struct ApercuProduit {
  std::filesystem::path chemin;
  Estampille estampille;  // the request's, unchanged
  ResultatApercu resultat;
};

// One cache entry. Entries stay; evicting one only drops its texture.
struct EntreeApercu {
  std::optional<boite::Texture> texture;
  std::optional<std::string> erreur;       // of the last attempt
  std::optional<Estampille> estampille;    // of the image the texture or the error was made from
  std::optional<Estampille> demandee;      // last requested
  std::uint64_t derniere_image = 0;        // the view's frame of the last demand
};

// What the grid shows for one card.
struct EtatApercu {
  // No current thumbnail yet; the texture of an earlier version of the file while there is one.
  struct EnAttente {
    const boite::Texture* ancienne = nullptr;
  };
  struct Pret {
    const boite::Texture* texture = nullptr;
  };
  struct Illisible {
    const std::string* erreur = nullptr;
  };
  std::variant<EnAttente, Pret, Illisible> etat;
};

// The pool of one view; only the UI thread touches it. Dropping it stops the workers: they
// finish the image at hand and end.
struct Apercus {
  Apercus() = default;
  Apercus(Apercus&&) noexcept = default;
  Apercus& operator=(Apercus&& autre) noexcept;
  ~Apercus();

  // Absent only in a pool that was never started (or was moved from).
  std::optional<plateforme::Canal<ApercuProduit>::Recepteur> recepteur;
  std::shared_ptr<FileDesApercus> file;
  std::unordered_map<std::filesystem::path, EntreeApercu, CheminHache> cache;
  std::uint64_t image = 0;  // the view's frame number, one more at each recevoir_apercus
  // Why no worker could start: every thumbnail asked for is then refused with it.
  std::optional<std::string> sans_ouvrier;
};

// min(threads this process may run on, 3): the affinity mask's CPUs, else the hardware's
// concurrency, else 2.
std::size_t nombre_d_ouvriers_apercus();

// The thumbnail of a visible image: read, decoded, shrunk to fit 344 × 216 and handed to the
// toolkit as a texture named "apercu:<path>" (uploaded on the UI thread); or the system's or the
// decoder's sentence.
ResultatApercu fabriquer_apercu(const boite::Contexte& ctx, const std::filesystem::path& chemin);

// Starts the workers of a view drawn in `viewport` (each asks that window to repaint after every
// thumbnail). The default makes thumbnails with fabriquer_apercu and nombre_d_ouvriers_apercus()
// workers. When the system makes no thread, the workers that started serve every request, and
// with none each thumbnail is refused with the system's reason.
Apercus demarrer_apercus(const boite::Contexte& ctx, boite::IdFenetre viewport, FabriqueApercu fabrique = {},
                         std::optional<std::size_t> ouvriers = std::nullopt);

// The card's thumbnail from the cache; queues a request when the cached one is missing or was
// made from another stamp. No lock is taken when the cached thumbnail is current. The answer
// points into the cache until the next call that changes it.
EtatApercu demander_apercu(Apercus& apercus, const std::filesystem::path& chemin, const Estampille& estampille);

// Once per frame, before the cards are drawn: counts the frame, takes in the finished thumbnails
// and releases the textures of the least recently drawn cards above 320.
void recevoir_apercus(Apercus& apercus);

// The body of each worker: serves the newest request, drops those not renewed for 90 frames,
// sends each result and asks `viewport` to repaint; returns once stopped or once the view is gone.
void produire_apercu(FileDesApercus& file, const plateforme::Canal<ApercuProduit>::Expediteur& expediteur,
                     const boite::Contexte& ctx, boite::IdFenetre viewport, const FabriqueApercu& fabrique);

// Shrinks to fit largeur_max × hauteur_max with an alpha-weighted box filter (never enlarges).
coeur::ImageRvba reduire_image(const coeur::ImageRvba& image, std::uint32_t largeur_max, std::uint32_t hauteur_max);

}  // namespace kestrani
