// The update worker: one background thread, "mise-a-jour", that looks for new versions on the
// release feed and installs them when the update mode or the user says so, and the record it
// shares with the interface (status, schedule, the request not yet taken, the relaunch flag).
// What the worker decides is a pure function of that record, the mode and the time, so it can be
// checked without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "configuration.hpp"
#include "mise_a_jour/installation.hpp"
#include "mise_a_jour/versions.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

// Times of checks and failures: the wall clock.
using InstantMural = std::chrono::system_clock::time_point;

// The variants of StatutMiseAJour; name them through it (StatutMiseAJour::Disponible).
namespace statuts {

struct PasEncoreCherche {
  bool operator==(const PasEncoreCherche&) const = default;
};
// A check is running, or the automatic install that follows it is about to start.
struct Recherche {
  bool operator==(const Recherche&) const = default;
};
// The latest release is not newer than the installed version.
struct AJour {
  InstantMural verifie_le;
  bool operator==(const AJour&) const = default;
};
// A newer version waits for the user.
struct Disponible {
  InfoVersion info;
  bool operator==(const Disponible&) const = default;
};
// That version is being downloaded and installed; by another running copy of the same
// installation, which this one waits for, when `autre_copie`.
struct Installation {
  Version version;
  bool autre_copie = false;
  bool operator==(const Installation&) const = default;
};
// That version is installed; it takes effect when the program starts again.
struct Installee {
  Version version;
  bool operator==(const Installee&) const = default;
};
// A check or an install failed; `version` is there when an install failed, so it can be retried.
struct Echec {
  std::string erreur;
  std::optional<InfoVersion> version;
  InstantMural le;
  bool operator==(const Echec&) const = default;
};

}  // namespace statuts

// What the interface shows; compared by value.
struct StatutMiseAJour : std::variant<statuts::PasEncoreCherche, statuts::Recherche, statuts::AJour,
                                      statuts::Disponible, statuts::Installation, statuts::Installee,
                                      statuts::Echec> {
  using PasEncoreCherche = statuts::PasEncoreCherche;
  using Recherche = statuts::Recherche;
  using AJour = statuts::AJour;
  using Disponible = statuts::Disponible;
  using Installation = statuts::Installation;
  using Installee = statuts::Installee;
  using Echec = statuts::Echec;
  using variant::variant;
};

// The request not yet taken by the worker; a new one replaces it.
enum class DemandeMiseAJour : std::uint8_t { Verifier, Installer, Aucune };

struct EtatInterneMiseAJour {
  StatutMiseAJour statut;
  InstantMural prochaine_verification;
  DemandeMiseAJour demande = DemandeMiseAJour::Aucune;
};

// Shared by the worker, the application object and the settings window. The fields above `verrou`
// are written at creation and never change: read them without the lock.
struct EtatPartageMiseAJour {
  std::string url_des_versions;
  ContexteInstallation installation;
  // The build's own version, only when this copy poses as another installed version.
  std::optional<Version> version_integree;
  // What found versions are compared with.
  Version version_installee;
  // Run after every status change and relaunch request (never under `verrou`).
  std::function<void()> notification;

  mutable std::mutex verrou;  // guards `interne`
  EtatInterneMiseAJour interne;
  std::condition_variable reveil;  // the worker's timed sleep; requests wake it
  // The user asked for the relaunch that makes an installed version take effect; the shell
  // exchanges it back to false each frame.
  std::atomic<bool> relance_demandee = false;
};

// Builds the shared record and starts the detached "mise-a-jour" thread. `notification` asks the
// interface to repaint (the home window and the settings window). Never fails: without a thread
// the status is a failure with the system's reason, for the whole run.
std::shared_ptr<EtatPartageMiseAJour> lancer_mise_a_jour(Magasin magasin, std::function<void()> notification);

// A copy of the status, taken under the lock.
StatutMiseAJour etat_mise_a_jour(const EtatPartageMiseAJour& etat);
// Posts a request and wakes the worker.
void demander_verification(EtatPartageMiseAJour& etat);
void demander_installation(EtatPartageMiseAJour& etat);
// Sets the relaunch flag and wakes the interface.
void demander_relance(EtatPartageMiseAJour& etat);

// The time of a check for the status texts: "at 14:05" today, "on 03/03 at 14:05" another day
// (local time, the interface language).
std::string texte_heure_verification(InstantMural t);
std::string texte_heure_verification(InstantMural t, InstantMural maintenant);

// ------------------------------------------------------------------ the worker's parts

// Builds the record (steps before the thread): the versions from the build and
// $KESTRANI_VERSION_INSTALLEE, the feed from $KESTRANI_MISES_A_JOUR, the first check 15 s after
// `maintenant`, the installation context.
std::shared_ptr<EtatPartageMiseAJour> creer_etat_mise_a_jour(std::function<void()> notification, InstantMural maintenant);

// The mode as the worker reads it; none while the configuration is unreadable (undetermined).
std::optional<coeur::ModeDeMiseAJour> mode_de_mise_a_jour(const Magasin& magasin);

// What one pass of the worker does.
struct DecisionMiseAJour {
  enum class Genre : std::uint8_t { Attendre, Verifier, Installer };
  Genre genre = Genre::Attendre;
  std::chrono::milliseconds attente{0};  // Attendre: how long to sleep at most
  InfoVersion a_installer;               // Installer
};

// Takes or discards the pending request and decides.
DecisionMiseAJour decider(EtatInterneMiseAJour& interne, std::optional<coeur::ModeDeMiseAJour> mode,
                          InstantMural maintenant);
// The time until the next check, kept between 50 ms and 60 s; 60 s when it is already past.
std::chrono::milliseconds duree_d_attente(InstantMural prochaine, InstantMural maintenant);

// What the release feed offers: the checks of the release information, in order.
tl::expected<InfoVersion, std::string> chercher_version(Installateur& installateur, std::string_view url);

// How a check ends: the new status, the next check, and whether to install at once. A version found
// that is not newer than the installed one is judged by what the installed programs answer
// (`programmes`, asked once another copy's install has ended): it is "up to date" only when every
// one of them answers it or a newer one, never when they could not be asked (the status says why).
// All older, it is on offer as a newer version is; answering different versions, the status says
// so, with the release found when installing it mends them; when it cannot (one does not answer as
// Kestrani does, or answers a newer version), the status says what is wrong, and offers no install.
// A newer version is on offer unless every installed program answers it or a newer one: that one is
// installed, and a relaunch runs it.
struct ConclusionDeVerification {
  StatutMiseAJour statut;
  InstantMural prochaine_verification;
  bool installer = false;
};
ConclusionDeVerification conclure_verification(const tl::expected<InfoVersion, std::string>& trouvee,
                                               Version version_installee, const ProgrammesInstalles& programmes,
                                               std::optional<coeur::ModeDeMiseAJour> mode, InstantMural maintenant);

using Horloge = std::function<InstantMural()>;

// A check (then the install that an automatic mode asks for), and an install; each status change
// is stored and notified. Network and disk work run without the lock. A check that finds a
// release asks the installed programs their version (conclure_verification), except for one newer
// than the version this copy poses as (version_integree); while another running copy installs,
// the status says so (Installation, `autre_copie`) until that copy has ended and they are asked.
void verifier(EtatPartageMiseAJour& etat, std::optional<coeur::ModeDeMiseAJour> mode, Installateur& installateur,
              const Horloge& horloge);
void installer(EtatPartageMiseAJour& etat, const InfoVersion& info, Installateur& installateur,
               const Horloge& horloge);

// The worker's first step: the staging folders an earlier install left are removed, a swap that
// did not end undone (nettoyer_au_demarrage); the status then says it was undone, that nothing
// was put back (the programs in place not being the ones it left), or why it could not be. When
// the system does not say where the program lives, the status says that nothing of it can be
// checked (textes.mise_a_jour_inverifiable).
void nettoyer_au_lancement(EtatPartageMiseAJour& etat, const Horloge& horloge);

// The worker's loop, until the program's end (plateforme::arret_demande).
void verifier_mise_a_jour(EtatPartageMiseAJour& etat, const Magasin& magasin, Installateur& installateur,
                          const Horloge& horloge);

}  // namespace kestrani
