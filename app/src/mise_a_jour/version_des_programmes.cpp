// The installed programs of an update, their version asked from a child held to limits, and what
// their answers make of a release.
#include "mise_a_jour/version_des_programmes.hpp"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

#include "langue.hpp"
#include "mise_a_jour/installation.hpp"
#include "plateforme/enfant_borne.hpp"
#include "plateforme/fils.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace fs = std::filesystem;

namespace {

// The programs of an installation beside the running one, under their own names, as a release
// holds them.
constexpr std::string_view NOM_PRINCIPAL = "kestrani";
constexpr std::string_view NOM_COURT = "kestri";
// What a program asked its version may use beyond what this process holds.
constexpr std::uint64_t MEMOIRE_DE_L_ESSAI = 268435456;
// What it may print: one short line.
constexpr std::size_t LIMITE_DE_LA_VERSION = 4096;

}  // namespace

std::vector<Remplacement> programmes_a_remplacer(const plateforme::DossierTenu& installation,
                                                 const std::string& programme) {
  std::vector<Remplacement> paires;
  const auto ajouter = [&](const std::string& nom) {
    if (std::any_of(paires.begin(), paires.end(), [&](const Remplacement& p) { return p.cible == nom; })) return;
    paires.push_back({nom, nom == NOM_COURT ? std::string(NOM_COURT) : std::string(NOM_PRINCIPAL)});
  };
  ajouter(programme);
  for (const std::string_view nom : {NOM_PRINCIPAL, NOM_COURT}) {
    struct stat etat {};
    if (::fstatat(installation.fd(), std::string(nom).c_str(), &etat, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(etat.st_mode))
      ajouter(std::string(nom));
  }
  return paires;
}

tl::expected<Version, std::string> demander_version(const plateforme::DossierTenu& dossier, const std::string& nom,
                                                    std::chrono::seconds delai) {
  plateforme::BornesDEnfant bornes(MEMOIRE_DE_L_ESSAI, delai + std::chrono::seconds(1),
                                   std::chrono::steady_clock::now() + delai);
  // The program's end stops the question too.
  bornes.arret = plateforme::jeton_d_arret();
  auto fin = plateforme::executer_programme_borne(fs::path(".") / nom, {"--version"}, LIMITE_DE_LA_VERSION, bornes,
                                                  {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                                  dossier.fd());
  if (!fin) return tl::unexpected(texte_affichable(fin.error().erreur));
  // Judged on how it ended and what it said: what it started and left behind was killed, and is
  // no reason to call it silent. A stop of ours says why it was stopped, not our signal.
  const std::string_view reponse = sans_blancs(fin->sortie);
  const auto secondes = static_cast<std::uint64_t>(delai.count());
  if (fin->delai_depasse)
    return tl::unexpected(reponse.empty() ? textes().sans_reponse_dans_le_delai(secondes)
                                          : textes().repondu_sans_finir(secondes));
  if (fin->sortie_tronquee) return tl::unexpected(textes().sortie_trop_longue(LIMITE_DE_LA_VERSION));
  if (!fin->reussi()) return tl::unexpected(detail_d_echec("kestrani", fin->erreurs, fin->texte_de_fin()));
  if (reponse.empty() && fin->sortie_retenue) return tl::unexpected(std::string(textes().parti_sans_repondre));
  constexpr std::string_view NOM = "kestrani ";
  const std::optional<Version> annoncee =
      reponse.starts_with(NOM) ? lire_version(reponse.substr(NOM.size())) : std::nullopt;
  if (!annoncee) return tl::unexpected(textes().numero_de_version_invalide(citation(reponse)));
  return *annoncee;
}

std::vector<ProgrammeInterroge> interroger_les_programmes(const plateforme::DossierTenu& installation,
                                                          const std::string& programme, std::chrono::seconds delai) {
  std::vector<ProgrammeInterroge> programmes;
  for (Remplacement& paire : programmes_a_remplacer(installation, programme)) {
    if (auto vue = identite_dans(installation, paire.cible); vue && *vue) paire.vue = **vue;
    auto version = demander_version(installation, paire.cible, delai);
    programmes.push_back({std::move(paire), std::move(version)});
  }
  return programmes;
}

bool d_accord(const std::vector<ProgrammeInterroge>& programmes) {
  return std::all_of(programmes.begin(), programmes.end(), [&](const ProgrammeInterroge& p) {
    return p.version && p.version == programmes.front().version;
  });
}

Jugement juger_les_programmes(const std::vector<ProgrammeInterroge>& programmes, Version offerte) {
  using Genre = Jugement::Genre;
  for (std::size_t i = 0; i < programmes.size(); ++i)
    if (!programmes[i].version) return {Genre::Etrangere, {}, i};
  if (d_accord(programmes)) {
    const Version commune = programmes.empty() ? offerte : *programmes.front().version;
    return {commune >= offerte ? Genre::EnPlace : Genre::Anterieure, commune, 0};
  }
  for (const ProgrammeInterroge& p : programmes)
    if (*p.version > offerte) return {Genre::PlusRecente, *p.version, 0};
  return {Genre::Melangee, {}, 0};
}

std::string reponses_des_programmes(const std::vector<ProgrammeInterroge>& programmes) {
  std::string liste;
  for (const ProgrammeInterroge& p : programmes) {
    if (!liste.empty()) liste += ", ";
    liste += formater_libelle_valeur(p.paire.cible, p.version ? afficher_version(*p.version) : p.version.error());
  }
  return liste;
}

}  // namespace kestrani
