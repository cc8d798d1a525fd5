// One view of the library: its creation, the background reads and the per-frame poll.
#include "bibliotheque/gestionnaire.hpp"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "bibliotheque/recherche.hpp"
#include "bibliotheque/visible.hpp"
#include "langue.hpp"
#include "plateforme/fils.hpp"
#include "raccourcis.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

// True when some entry of the list has exactly that visible image path; a linear scan, false for
// an empty list.
bool a_l_image(const std::vector<EntreeBibliotheque>& entrees, const fs::path& chemin) {
  return std::any_of(entrees.begin(), entrees.end(),
                     [&](const EntreeBibliotheque& e) { return e.fichier_image == chemin; });
}

// Takes the result of a finished read into the view.
void recevoir_lecture(Gestionnaire& g, LectureBibliotheque lecture) {
  // Counted first, so that the next poll finds filtre_generation behind and computes the filter
  // again even when the search text has not changed.
  ++g.generation;
  // A selection whose image the new read no longer lists is dropped rather than left pointing at
  // nothing.
  if (g.selection && !a_l_image(lecture.visibles, *g.selection)) g.selection.reset();
  // The cached annotated image survives only if the same path is still listed with the same stamp;
  // a file rewritten under the same name gets a new stamp and loses its cache.
  if (g.image_ouverte) {
    const ImageOuverte& ouverte = *g.image_ouverte;
    const bool encore_a_jour =
        std::any_of(lecture.visibles.begin(), lecture.visibles.end(), [&](const EntreeBibliotheque& e) {
          return e.fichier_image == ouverte.chemin && e.estampille == ouverte.estampille;
        });
    if (!encore_a_jour) g.image_ouverte.reset();
  }
  g.derniere_lecture = std::move(lecture);
  // The flag is cleared before reading again. The caller has already emptied g.lecture, so
  // lancer_lecture_bibliotheque starts a thread instead of just setting the flag once more.
  if (std::exchange(g.relecture_en_attente, false)) lancer_lecture_bibliotheque(g);
}

}  // namespace

MessageHorodate message_de_reussite(std::string texte) {
  return {std::move(texte), std::chrono::steady_clock::now(), GenreMessage::Information};
}

MessageHorodate message_d_echec(std::string texte) {
  return {std::move(texte), std::chrono::steady_clock::now(), GenreMessage::Echec};
}

// Destroys and rebuilds in place. The destructor runs on the old value, so the old view leaves its
// last read in its memory before it takes the other's state. Self-assignment is skipped, since it
// would destroy the source first.
Gestionnaire& Gestionnaire::operator=(Gestionnaire&& autre) noexcept {
  if (this != &autre) {
    this->~Gestionnaire();
    new (this) Gestionnaire(std::move(autre));
  }
  return *this;
}

Gestionnaire::~Gestionnaire() {
  // Only with both a memory and a read. A view that was moved from has an empty shared_ptr, so it
  // leaves nothing behind.
  if (souvenir && derniere_lecture) deposer_souvenir(*souvenir, racine, std::move(*derniere_lecture), apercus);
}

Gestionnaire nouveau_gestionnaire(const boite::Contexte& ctx, const fs::path& racine, ModeBibliotheque mode,
                                  boite::IdFenetre viewport, std::string titre, Magasin magasin,
                                  LecteurBibliotheque lecteur, FabriqueApercu fabrique,
                                  std::shared_ptr<SouvenirBibliotheque> souvenir,
                                  RafraichisseurBibliotheque rafraichisseur) {
  Gestionnaire g;
  // The thumbnail pool is started before the memory is read, because a remembered cache is put
  // into it.
  g.apercus = demarrer_apercus(ctx, viewport, std::move(fabrique));
  if (souvenir) {
    if (auto repris = reprendre_souvenir(*souvenir, racine)) {
      // Shown as a read received; the first read of the view follows.
      g.apercus.cache = std::move(repris->apercus);
      g.derniere_lecture = std::move(repris->lecture);
      // One read counted, so the first poll sees filtre_generation 0 against 1 and filters the
      // remembered list before the real read comes back.
      g.generation = 1;
    }
    g.souvenir = std::move(souvenir);
  }
  g.titre = std::move(titre);
  g.racine = racine;
  g.contexte = ctx;
  g.viewport = viewport;
  g.reglages = std::move(magasin);
  g.mode = mode;
  // The default redrawing exists only when neither a reader nor a redrawing was given; a test's
  // reader gets none. It holds its own copy of the store, and it computes the watermark only when
  // asked, as none without a store.
  if (!rafraichisseur && !lecteur) {
    rafraichisseur = [magasin = g.reglages](const std::vector<CheminsDeCapture>& captures) {
      return rafraichir_images_perimees(captures, [&] {
        return magasin ? filigrane_du_magasin(magasin, MomentDuFiligrane::enregistrement) : ChoixDeFiligrane::Aucun{};
      });
    };
  }
  g.lecteur = lecteur ? std::move(lecteur) : LecteurBibliotheque(lire_bibliotheque);
  g.rafraichisseur = std::move(rafraichisseur);
  // The first read starts at once; focus_precedent starts true, so the first poll does not start a
  // second one.
  lancer_lecture_bibliotheque(g);
  return g;
}

void lancer_lecture_bibliotheque(Gestionnaire& g) {
  // Several requests while a read runs collapse into one pending flag: at most one more read
  // follows.
  if (g.lecture) {
    g.relecture_en_attente = true;
    return;
  }
  std::promise<LectureBibliotheque> promesse;
  std::future<LectureBibliotheque> resultat = promesse.get_future();
  // One drawing again at a time: a read made meanwhile leaves it to the running one, which reads
  // again when it is done.
  const RafraichisseurBibliotheque rafraichisseur = g.rafraichissement ? nullptr : g.rafraichisseur;
  std::promise<bool> promesse_rafraichie;
  std::future<bool> rafraichie = promesse_rafraichie.get_future();
  // The thread works only on copies of the root, the reader, the context and the viewport, never
  // on the view itself.
  auto lance = plateforme::detacher_fil([promesse = std::move(promesse),
                                         promesse_rafraichie = std::move(promesse_rafraichie), rafraichisseur,
                                         racine = g.racine, lecteur = g.lecteur, ctx = g.contexte,
                                         viewport = g.viewport]() mutable {
    pthread_setname_np(pthread_self(), "lecture-biblio");
    // A reader that throws ends without a result: the promise is dropped unkept and the view
    // says the reading stopped.
    std::vector<CheminsDeCapture> a_voir;
    try {
      LectureBibliotheque lecture = lecteur(racine);
      // The captures to check are taken before the read is moved into the promise.
      if (rafraichisseur) a_voir = captures_a_document(lecture);
      promesse.set_value(std::move(lecture));
    } catch (...) {
      // Moving the promise into a local that dies unkept breaks it, so the view's get throws
      // future_error (caught in actualiser_bibliotheque).
      std::promise<LectureBibliotheque> abandonnee = std::move(promesse);
    }
    // Repaints so that the view's next frame polls and takes the result without waiting for input.
    ctx.repeindre_fenetre(viewport);
    // Without a redrawing, its promise dies unkept, but its future was never kept (see below), so
    // nothing waits on it.
    if (!rafraichisseur) return;
    try {
      // After a reader that threw, a_voir stays empty and the redrawing runs on an empty list.
      promesse_rafraichie.set_value(rafraichisseur(a_voir));
    } catch (...) {
      std::promise<bool> abandonnee = std::move(promesse_rafraichie);
    }
    ctx.repeindre_fenetre(viewport);
  }, plateforme::FinDuFil::Abandonnee);
  // No thread: g.lecture stays empty, so the previous read stays on screen and a later request can
  // try again.
  if (!lance) {
    g.message = message_d_echec(textes().bibliotheque_non_relue(texte_affichable(lance.error())));
    return;
  }
  g.lecture = std::move(resultat);
  if (rafraichisseur) g.rafraichissement = std::move(rafraichie);
}

void actualiser_bibliotheque(Gestionnaire& g, const boite::Contexte& ctx) {
  actualiser_bibliotheque(g, fenetre_active(ctx));
}

// A read only on the frame where the focus comes back (false then true), not on every focused
// frame.
void actualiser_bibliotheque(Gestionnaire& g, bool focus) {
  if (focus && !g.focus_precedent) lancer_lecture_bibliotheque(g);
  g.focus_precedent = focus;

  // A zero wait only checks; the frame never blocks on the thread.
  if (g.lecture && g.lecture->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    // Taken out and cleared before recevoir_lecture, so that a pending re-read it starts finds no
    // read running.
    std::future<LectureBibliotheque> fini = std::move(*g.lecture);
    g.lecture.reset();
    try {
      recevoir_lecture(g, fini.get());
    } catch (const std::future_error&) {
      // A broken promise means the reader threw.
      g.message = message_d_echec(std::string(textes().lecture_arretee));
    }
  }

  if (g.rafraichissement && g.rafraichissement->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    std::future<bool> fini = std::move(*g.rafraichissement);
    g.rafraichissement.reset();
    bool ecrite = false;
    try {
      // A redrawing that threw counts as having written nothing.
      ecrite = fini.get();
    } catch (const std::future_error&) {
    }
    // The thumbnails and stamps of the images drawn again come with a new read.
    if (ecrite) lancer_lecture_bibliotheque(g);
  }

  // The filter is computed again only when the search text or the read changed. Typing one
  // character changes recherche and filters again; a frame with neither changed keeps the old
  // positions.
  if (g.derniere_lecture && (g.recherche != g.filtre_recherche || g.filtre_generation != g.generation)) {
    const auto& visibles = g.derniere_lecture->visibles;
    std::vector<std::size_t> positions = filtrer_par_recherche(visibles, g.recherche);
    // A selection hidden by the search is dropped, so the keys and the status line never act on a
    // card that is not shown.
    if (g.selection && std::none_of(positions.begin(), positions.end(),
                                    [&](std::size_t i) { return visibles[i].fichier_image == *g.selection; })) {
      g.selection.reset();
    }
    g.filtre_recherche = g.recherche;
    g.filtre_generation = g.generation;
    g.filtre = std::move(positions);
  }

  recevoir_apercus(g.apercus);
}

// A linear scan over the visible entries. The pointer is only good until the next read replaces
// derniere_lecture.
const EntreeBibliotheque* entree_selectionnee(const Gestionnaire& g) {
  if (!g.selection || !g.derniere_lecture) return nullptr;
  for (const EntreeBibliotheque& e : g.derniere_lecture->visibles) {
    if (e.fichier_image == *g.selection) return &e;
  }
  return nullptr;
}

}  // namespace kestrani
