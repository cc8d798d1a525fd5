// One view of the library (the library window or the editor's drawer): its thumbnail pool, the
// library read on a background thread ("lecture-de-la-bibliotheque", one at a time, one more
// remembered), the last read, the search and the filtered list, the selection, the cached
// annotated image of the selection, the status message and the requests to the view's owner.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bibliotheque/apercus.hpp"
#include "bibliotheque/lecture.hpp"
#include "bibliotheque/souvenir.hpp"
#include "bibliotheque/visible.hpp"
#include "boite/boite.hpp"
#include "composants/bandeau.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

enum class ModeBibliotheque : std::uint8_t { Fenetre = 0, Tiroir = 1 };

// The annotated image of the selected capture, kept for copying and dragging until the capture
// or the settings change.
struct ImageOuverte {
  std::filesystem::path chemin;           // the visible image it was made for
  ImageAnnotee image;
  std::vector<std::uint8_t> apercu_png;   // the drag's picture: the image within 192 × 192
  std::optional<Estampille> estampille;   // of the library entry it was made from
  std::uint64_t revision = 0;             // the configuration store's, when it was made
};

// How a view reads the library; lire_bibliotheque unless a test puts another.
using LecteurBibliotheque = std::function<LectureBibliotheque(const std::filesystem::path&)>;
// What renders again the visible images a read found behind their documents (a save stopped
// between the two); true when it wrote one. By default rafraichir_images_perimees with the saving
// watermark, for the library's own reader.
using RafraichisseurBibliotheque = std::function<bool(const std::vector<CheminsDeCapture>&)>;

struct Gestionnaire {
  Gestionnaire() = default;
  Gestionnaire(Gestionnaire&&) noexcept = default;
  Gestionnaire& operator=(Gestionnaire&& autre) noexcept;
  // Leaves the last read and the first thumbnails to `souvenir`, when the view has one.
  ~Gestionnaire();

  Apercus apercus;
  // The running read's result to come; present exactly while a read runs.
  std::optional<std::future<LectureBibliotheque>> lecture;
  // The title of the native window the view is drawn in.
  std::string titre;
  std::filesystem::path racine;
  std::string recherche;         // the search field as typed
  std::string filtre_recherche;  // the search `filtre` was computed for
  std::uint64_t filtre_generation = 0;
  // Positions into derniere_lecture->visibles of the entries that match the search, in order.
  std::vector<std::size_t> filtre;
  // Requests to the owner, in the order made: a path asks it to open that capture in the editor,
  // none asks it to open the library window. The owner takes them every frame.
  std::vector<std::optional<std::filesystem::path>> requetes;
  // The capture shown as the current one (the drawer's capture open in the editor).
  std::optional<std::filesystem::path> surbrillance;
  std::optional<LectureBibliotheque> derniere_lecture;
  // The selected capture's visible image.
  std::optional<std::filesystem::path> selection;
  std::optional<ImageOuverte> image_ouverte;
  std::optional<MessageHorodate> message;
  boite::Contexte contexte;
  boite::IdFenetre viewport;
  OperationCorbeille corbeille = corbeille_systeme;
  Magasin reglages;
  std::uint64_t generation = 0;  // reads received
  std::uint64_t colonnes = 1;    // of the grid as last laid out
  std::optional<boite::Rect> zone_du_message;
  ModeBibliotheque mode = ModeBibliotheque::Fenetre;
  bool relecture_en_attente = false;  // a read was asked for while one ran
  bool fermeture_demandee = false;
  bool focus_recherche = false;
  bool focus_precedent = true;  // the viewport had the focus at the previous frame
  bool defiler_vers_selection = false;
  LecteurBibliotheque lecteur;
  // Run on a read's thread once its result is handed over, so that the list never waits for
  // images to be drawn; when it wrote one, the view reads again. None with a test's reader.
  RafraichisseurBibliotheque rafraichisseur;
  // Its result to come; present while it runs.
  std::optional<std::future<bool>> rafraichissement;
  // Where the view starts from and what it leaves when dropped; none in a view that keeps nothing.
  std::shared_ptr<SouvenirBibliotheque> souvenir;
};

MessageHorodate message_de_reussite(std::string texte);
MessageHorodate message_d_echec(std::string texte);

// A view with its thumbnail pool started for that window and its first read started. The
// reader and the thumbnails' making may be replaced (tests); by default the library is read as
// LecteurBibliotheque says and thumbnails made by the pool's workers. Given a memory that holds
// what an earlier view of the same library left, the view shows that at once (checked against
// the disk, see reprendre_souvenir) while its read runs; it leaves its own there when dropped.
Gestionnaire nouveau_gestionnaire(const boite::Contexte& ctx, const std::filesystem::path& racine,
                                  ModeBibliotheque mode, boite::IdFenetre viewport, std::string titre,
                                  Magasin magasin, LecteurBibliotheque lecteur = {},
                                  FabriqueApercu fabrique = {},
                                  std::shared_ptr<SouvenirBibliotheque> souvenir = nullptr,
                                  RafraichisseurBibliotheque rafraichisseur = {});

// Starts a read on its own thread, or remembers one when a read is running. A thread the system
// refuses leaves the previous result and says why in the message.
void lancer_lecture_bibliotheque(Gestionnaire& gestionnaire);

// The poll at the start of each of the view's frames: a read when the window gets the focus
// back, the result of a finished read, the filter when the search or the read changed, then the
// finished thumbnails.
void actualiser_bibliotheque(Gestionnaire& gestionnaire, const boite::Contexte& ctx);
// The same with the window's focus given.
void actualiser_bibliotheque(Gestionnaire& gestionnaire, bool focus);

// The entry of the last read's visible captures that is selected, if any.
const EntreeBibliotheque* entree_selectionnee(const Gestionnaire& gestionnaire);

}  // namespace kestrani
