// Starting the new version and waiting for the previous process.
#include "mise_a_jour/relance.hpp"

#include <chrono>

#include <unistd.h>

#include "langue.hpp"
#include "plateforme/processus.hpp"
#include "textes/textes.hpp"

namespace kestrani {

tl::expected<void, std::string> relancer_nouvelle_version(const EmplacementDuProgramme& emplacement) {
  // The id travels as decimal text in KESTRANI_ATTENDRE, so the new process can wait for this one
  // to end (attendre_processus).
  const std::string pid = std::to_string(::getpid());
  // The std::nullopt value is how KESTRANI_VERSION_INSTALLEE comes to be removed from the new
  // process's environment.
  auto lance = plateforme::demarrer_detache(
      emplacement.executable, {}, {{"KESTRANI_ATTENDRE", pid}, {"KESTRANI_VERSION_INSTALLEE", std::nullopt}});
  if (!lance) return tl::unexpected(textes().nouvelle_version_non_lancee(texte_affichable(lance.error())));
  return {};
}

tl::expected<void, std::string> relancer_depuis_contexte(const EtatPartageMiseAJour& etat) {
  // When the installation has moved since start-up, the place is found again here, so the
  // executable started is the one in the folder as it is now.
  const ContexteInstallation installation = emplacement_retrouve(etat.installation);
  // The sentence saying why the place is unknown is returned unchanged.
  if (!installation) return tl::unexpected(installation.error());
  return relancer_nouvelle_version(*installation);
}

// A process still running after 20 seconds is left as it is, and nothing tells the caller.
void attendre_processus(std::uint32_t pid) { plateforme::attendre_fin_de_processus(pid, std::chrono::seconds(20)); }

}  // namespace kestrani
