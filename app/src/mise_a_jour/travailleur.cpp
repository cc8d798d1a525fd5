// The update worker's thread, its decisions, its checks and installs, and the interface's requests.
#include "mise_a_jour/travailleur.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <pthread.h>

#include <fmt/format.h>

#include "erreur.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/fils.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using namespace std::chrono_literals;
using coeur::ModeDeMiseAJour;

namespace {

constexpr auto PREMIERE_VERIFICATION = 15s;
constexpr auto APRES_UN_ECHEC = 3600s;
constexpr auto APRES_UNE_VERIFICATION = 86400s;
constexpr auto ATTENTE_MIN = 50ms;
constexpr auto ATTENTE_MAX = 60s;

// An environment variable that is set and valid UTF-8.
std::optional<std::string> variable_unicode(const char* nom) {
  const char* v = std::getenv(nom);
  if (v == nullptr) return std::nullopt;
  std::string texte(v);
  if (!plateforme::utf8_valide(texte)) return std::nullopt;
  return texte;
}

void notifier(EtatPartageMiseAJour& etat) {
  if (etat.notification) etat.notification();
}

void poser_statut(EtatPartageMiseAJour& etat, StatutMiseAJour statut, std::optional<InstantMural> prochaine = {}) {
  {
    std::lock_guard verrou(etat.verrou);
    etat.interne.statut = std::move(statut);
    if (prochaine) etat.interne.prochaine_verification = *prochaine;
  }
  notifier(etat);
}

void demander(EtatPartageMiseAJour& etat, DemandeMiseAJour demande) {
  {
    std::lock_guard verrou(etat.verrou);
    etat.interne.demande = demande;
  }
  etat.reveil.notify_all();
}

void fil_mise_a_jour(std::shared_ptr<EtatPartageMiseAJour> etat, Magasin magasin) {
  pthread_setname_np(pthread_self(), "mise-a-jour");
  nettoyer_au_lancement(*etat, [] { return std::chrono::system_clock::now(); });
  InstallateurSysteme installateur(etat->installation, Emplacement::DuProgramme);
  verifier_mise_a_jour(*etat, magasin, installateur, [] { return std::chrono::system_clock::now(); });
}

}  // namespace

void nettoyer_au_lancement(EtatPartageMiseAJour& etat, const Horloge& horloge) {
  // With no place known for the program, no swap left half-done can be looked for and no update
  // installed: the user is told at once, not at the first install.
  if (!etat.installation) {
    poser_statut(etat, StatutMiseAJour::Echec{textes().mise_a_jour_inverifiable(etat.installation.error()),
                                             std::nullopt, horloge()});
    return;
  }
  // A swap that a kill or a power cut stopped half-way was undone, or could not be: the user is
  // told either way.
  const auto nettoyage = nettoyer_au_demarrage(*etat.installation);
  if (!nettoyage)
    poser_statut(etat, StatutMiseAJour::Echec{nettoyage.error(), std::nullopt, horloge()});
  else if (*nettoyage == RemiseEnPlace::Defaite)
    poser_statut(etat, StatutMiseAJour::Echec{std::string(textes().mise_a_jour_defaite), std::nullopt, horloge()});
  else if (*nettoyage == RemiseEnPlace::Laissee)
    poser_statut(etat, StatutMiseAJour::Echec{std::string(textes().rien_remis_en_place), std::nullopt, horloge()});
}

std::shared_ptr<EtatPartageMiseAJour> creer_etat_mise_a_jour(std::function<void()> notification, InstantMural maintenant) {
  auto etat = std::make_shared<EtatPartageMiseAJour>();
  const std::optional<Version> integree = lire_version(VERSION_DU_PROGRAMME);
  if (!integree) coeur::invariant_rompu("la version du programme se lit");
  etat->version_installee = *integree;
  if (auto texte = variable_unicode("KESTRANI_VERSION_INSTALLEE")) {
    const std::optional<Version> posee = lire_version(sans_blancs(*texte));
    if (posee && *posee != *integree) {
      etat->version_installee = *posee;
      etat->version_integree = *integree;
    }
  }
  etat->interne.statut = StatutMiseAJour::PasEncoreCherche{};
  etat->interne.prochaine_verification = maintenant + PREMIERE_VERIFICATION;
  etat->interne.demande = DemandeMiseAJour::Aucune;
  if (auto url = variable_unicode("KESTRANI_MISES_A_JOUR"); url && !url->empty())
    etat->url_des_versions = std::move(*url);
  else
    etat->url_des_versions =
        fmt::format("https://{}/api/v4/projects/tovald%2Fkestrani/releases/permalink/latest", HOTE_DES_VERSIONS);
  etat->notification = std::move(notification);
  etat->installation = contexte_installation();
  return etat;
}

std::shared_ptr<EtatPartageMiseAJour> lancer_mise_a_jour(Magasin magasin, std::function<void()> notification) {
  auto etat = creer_etat_mise_a_jour(std::move(notification), std::chrono::system_clock::now());
  auto lance = plateforme::detacher_fil(
      [etat, magasin = std::move(magasin)]() mutable { fil_mise_a_jour(std::move(etat), std::move(magasin)); },
      plateforme::FinDuFil::Abandonnee);
  if (!lance) {
    // No worker: no check runs in this run, and the status says why.
    std::lock_guard verrou(etat->verrou);
    etat->interne.statut =
        StatutMiseAJour::Echec{texte_affichable(lance.error()), std::nullopt, std::chrono::system_clock::now()};
  }
  return etat;
}

StatutMiseAJour etat_mise_a_jour(const EtatPartageMiseAJour& etat) {
  std::lock_guard verrou(etat.verrou);
  return etat.interne.statut;
}

void demander_verification(EtatPartageMiseAJour& etat) { demander(etat, DemandeMiseAJour::Verifier); }

void demander_installation(EtatPartageMiseAJour& etat) { demander(etat, DemandeMiseAJour::Installer); }

void demander_relance(EtatPartageMiseAJour& etat) {
  etat.relance_demandee.exchange(true);
  notifier(etat);
}

std::string texte_heure_verification(InstantMural t) { return texte_heure_verification(t, std::chrono::system_clock::now()); }

std::string texte_heure_verification(InstantMural t, InstantMural maintenant) {
  const std::time_t a = std::chrono::system_clock::to_time_t(t);
  const std::time_t b = std::chrono::system_clock::to_time_t(maintenant);
  std::tm quand{}, aujourd_hui{};
  localtime_r(&a, &quand);
  localtime_r(&b, &aujourd_hui);
  const bool meme_jour = quand.tm_year == aujourd_hui.tm_year && quand.tm_mon == aujourd_hui.tm_mon &&
                         quand.tm_mday == aujourd_hui.tm_mday;
  const std::string heure = fmt::format("{:02}:{:02}", quand.tm_hour, quand.tm_min);
  const std::string date = meme_jour ? std::string() : fmt::format("{:02}/{:02}", quand.tm_mday, quand.tm_mon + 1);
  return textes().moment_de_recherche(meme_jour, date, heure);
}

std::optional<ModeDeMiseAJour> mode_de_mise_a_jour(const Magasin& magasin) {
  if (erreur_de_configuration(magasin)) return std::nullopt;
  return copier_configuration(magasin).mise_a_jour;
}

std::chrono::milliseconds duree_d_attente(InstantMural prochaine, InstantMural maintenant) {
  if (prochaine <= maintenant) return ATTENTE_MAX;
  const auto reste = std::chrono::ceil<std::chrono::milliseconds>(prochaine - maintenant);
  return std::clamp<std::chrono::milliseconds>(reste, ATTENTE_MIN, ATTENTE_MAX);
}

DecisionMiseAJour decider(EtatInterneMiseAJour& interne, std::optional<ModeDeMiseAJour> mode, InstantMural maintenant) {
  using Genre = DecisionMiseAJour::Genre;
  const DemandeMiseAJour demande = std::exchange(interne.demande, DemandeMiseAJour::Aucune);
  const DecisionMiseAJour attendre{Genre::Attendre, duree_d_attente(interne.prochaine_verification, maintenant), {}};
  const StatutMiseAJour& s = interne.statut;
  // Busy, or done until the program starts again: requests go unheard.
  if (std::holds_alternative<StatutMiseAJour::Recherche>(s) ||
      std::holds_alternative<StatutMiseAJour::Installation>(s) ||
      std::holds_alternative<StatutMiseAJour::Installee>(s))
    return attendre;
  switch (demande) {
    case DemandeMiseAJour::Verifier: return {Genre::Verifier, {}, {}};
    case DemandeMiseAJour::Installer:
      if (const auto* d = std::get_if<StatutMiseAJour::Disponible>(&s)) return {Genre::Installer, {}, d->info};
      if (const auto* e = std::get_if<StatutMiseAJour::Echec>(&s); e && e->version)
        return {Genre::Installer, {}, *e->version};
      return attendre;
    case DemandeMiseAJour::Aucune: break;
  }
  const bool de_lui_meme = mode == ModeDeMiseAJour::automatique || mode == ModeDeMiseAJour::proposee;
  if (de_lui_meme && maintenant >= interne.prochaine_verification) return {Genre::Verifier, {}, {}};
  return attendre;
}

tl::expected<InfoVersion, std::string> chercher_version(Installateur& installateur, std::string_view url) {
  // The feed's own address is checked before anything is downloaded from it.
  auto origine = origine_du_serveur(url);
  if (!origine) return tl::unexpected(std::move(origine.error()));
  auto texte = installateur.telecharger_texte(url);
  if (!texte) return tl::unexpected(std::move(texte.error()));
  auto release = lire_release(*texte);
  // The reader's description quotes what it read: cut like any text from the server.
  if (!release) return tl::unexpected(textes().release_illisible(citation(release.error())));
  if (release->upcoming_release) return tl::unexpected(std::string(textes().release_non_publiee));
  auto version = version_du_tag(release->tag_name);
  if (!version) return tl::unexpected(std::move(version.error()));
  InfoVersion info = info_de_version(*version);
  auto archive = trouver_lien(release->assets.links, *origine, info.nom_archive);
  if (!archive) return tl::unexpected(std::move(archive.error()));
  auto sommes = trouver_lien(release->assets.links, *origine, "SHA256SUMS");
  if (!sommes) return tl::unexpected(std::move(sommes.error()));
  info.lien_archive = std::move(*archive);
  info.lien_sommes = std::move(*sommes);
  return info;
}

ConclusionDeVerification conclure_verification(const tl::expected<InfoVersion, std::string>& trouvee,
                                               Version version_installee,
                                               const ProgrammesInstalles& programmes,
                                               std::optional<ModeDeMiseAJour> mode, InstantMural maintenant) {
  using Genre = Jugement::Genre;
  if (!trouvee)
    return {StatutMiseAJour::Echec{trouvee.error(), std::nullopt, maintenant}, maintenant + APRES_UN_ECHEC, false};
  const InstantMural prochaine = maintenant + APRES_UNE_VERIFICATION;
  const auto echec = [&](std::string erreur, std::optional<InfoVersion> version) {
    return ConclusionDeVerification{StatutMiseAJour::Echec{std::move(erreur), std::move(version), maintenant},
                                    prochaine, false};
  };
  bool offerte = trouvee->version > version_installee;
  if (offerte && programmes && !programmes->empty()) {
    // Newer than this copy, yet what the installed programs answer (another running copy
    // installed it since this one started): nothing to install again, a relaunch runs it.
    const Jugement j = juger_les_programmes(*programmes, trouvee->version);
    if (j.genre == Genre::EnPlace) return {StatutMiseAJour::Installee{j.version}, prochaine, false};
  } else if (!offerte && !programmes) {
    // Nothing tells what is installed: it is not called up to date.
    return echec(programmes.error(), std::nullopt);
  } else if (!offerte && !programmes->empty()) {
    const Jugement j = juger_les_programmes(*programmes, trouvee->version);
    const std::string reponses = reponses_des_programmes(*programmes);
    switch (j.genre) {
      case Genre::EnPlace: break;
      case Genre::Anterieure: offerte = true; break;
      case Genre::Melangee: return echec(textes().programmes_en_desaccord(reponses), *trouvee);
      case Genre::Etrangere:
        return echec(textes().programmes_sans_remede(
                         reponses, textes().ne_repond_pas_comme_kestrani((*programmes)[j.programme].paire.cible)),
                     std::nullopt);
      case Genre::PlusRecente:
        return echec(textes().programmes_sans_remede(reponses, textes().version_plus_recente_installee(
                                                                   afficher_version(j.version),
                                                                   afficher_version(trouvee->version))),
                     std::nullopt);
    }
  }
  if (!offerte) return {StatutMiseAJour::AJour{maintenant}, prochaine, false};
  if (mode == ModeDeMiseAJour::automatique) return {StatutMiseAJour::Recherche{}, prochaine, true};
  return {StatutMiseAJour::Disponible{*trouvee}, prochaine, false};
}

void verifier(EtatPartageMiseAJour& etat, std::optional<ModeDeMiseAJour> mode, Installateur& installateur,
              const Horloge& horloge) {
  poser_statut(etat, StatutMiseAJour::Recherche{});
  const auto trouvee = chercher_version(installateur, etat.url_des_versions);
  // "Up to date" is true only of what is installed, which may not be this copy's version (a swap
  // undone, or whose programs could not be put back, a hand install left half-done, another
  // running copy's install). A copy that poses as another version is taken at its word when the
  // release is newer than that one: the programs in place answer its build's version. While
  // another running copy installs, the status says so, and the programs are asked once it has ended.
  ProgrammesInstalles programmes;
  if (trouvee && (trouvee->version <= etat.version_installee || !etat.version_integree))
    programmes = installateur.versions_installees([&](bool autre_copie) {
      poser_statut(etat, autre_copie ? StatutMiseAJour(StatutMiseAJour::Installation{trouvee->version, true})
                                     : StatutMiseAJour(StatutMiseAJour::Recherche{}));
    });
  ConclusionDeVerification c = conclure_verification(trouvee, etat.version_installee, programmes, mode, horloge());
  poser_statut(etat, std::move(c.statut), c.prochaine_verification);
  if (c.installer) installer(etat, *trouvee, installateur, horloge);
}

void installer(EtatPartageMiseAJour& etat, const InfoVersion& info, Installateur& installateur,
               const Horloge& horloge) {
  poser_statut(etat, StatutMiseAJour::Installation{info.version});
  auto fait = installateur.installer_version(info, [&](bool autre_copie) {
    poser_statut(etat, StatutMiseAJour::Installation{info.version, autre_copie});
  });
  if (fait)
    poser_statut(etat, StatutMiseAJour::Installee{*fait});
  else
    poser_statut(etat, StatutMiseAJour::Echec{std::move(fait.error()), info, horloge()});
}

void verifier_mise_a_jour(EtatPartageMiseAJour& etat, const Magasin& magasin, Installateur& installateur,
                          const Horloge& horloge) {
  // The program's end wakes the wait, and the worker ends.
  const std::stop_callback fin(plateforme::jeton_d_arret(), [&etat] {
    std::lock_guard verrou(etat.verrou);
    etat.reveil.notify_all();
  });
  std::unique_lock verrou(etat.verrou);
  while (!plateforme::arret_demande()) {
    // The store's lock is taken inside ours, never the other way round.
    const std::optional<ModeDeMiseAJour> mode = mode_de_mise_a_jour(magasin);
    const DecisionMiseAJour d = decider(etat.interne, mode, horloge());
    switch (d.genre) {
      case DecisionMiseAJour::Genre::Attendre:
        etat.reveil.wait_for(verrou, d.attente);
        break;
      case DecisionMiseAJour::Genre::Verifier:
        verrou.unlock();
        verifier(etat, mode, installateur, horloge);
        verrou.lock();
        break;
      case DecisionMiseAJour::Genre::Installer:
        verrou.unlock();
        installer(etat, d.a_installer, installateur, horloge);
        verrou.lock();
        break;
    }
  }
}

}  // namespace kestrani
