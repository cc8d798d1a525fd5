// The lock two running copies of one installation take before they touch its staging folders: the
// file ".kestrani-mise-a-jour.verrou" beside the program, locked (flock) by the copy that installs
// or cleans, from the lock's opening to its end.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "plateforme/descripteur.hpp"
#include "plateforme/fichiers.hpp"

namespace kestrani {

// The lock file's name in the installation folder.
inline constexpr char NOM_DU_VERROU[] = ".kestrani-mise-a-jour.verrou";

class VerrouDeMiseAJour {
 public:
  // Opens the lock file in the installation folder held (creating it), never through a link and
  // never waiting (a FIFO there would hold an open for ever), and keeps it only as a regular file;
  // then takes the lock without waiting. Opened for reading only: a lock needs no more, so a lock
  // file that another user made (a run as root) serves all the same when it can be read.
  explicit VerrouDeMiseAJour(const plateforme::DossierTenu& installation);

  bool ouvert() const { return fichier_.valide(); }
  bool tenu() const { return tenu_; }
  // Another copy holds it.
  bool occupe() const { return ouvert() && !tenu_ && erreur_ == std::errc::resource_unavailable_try_again; }
  const std::error_code& erreur() const { return erreur_; }
  // What bears the lock's name cannot serve: a link (not followed), something else than a regular
  // file, or a file that cannot be opened. The sentence names it; none when the lock file was
  // opened, or when nothing bears the name (then the folder is what failed: erreur()).
  std::optional<std::string> refus() const;

  // While another copy holds it, tries again every so often until `echeance` or the program's end.
  void attendre(std::chrono::steady_clock::time_point echeance);

 private:
  void prendre();

  plateforme::Descripteur fichier_;
  std::filesystem::path chemin_;
  bool tenu_ = false;
  bool fichier_en_cause_ = false;
  std::error_code erreur_;
};

// Whether another running copy installs in the installation folder held now, holding the lock.
// Looked at without creating the lock file, and without keeping the lock past the look: an
// install that starts meanwhile never waits for a mere look.
bool une_autre_copie_installe(const plateforme::DossierTenu& installation);

}  // namespace kestrani
