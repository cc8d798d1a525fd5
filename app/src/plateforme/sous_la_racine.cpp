// Reaching what lies below a root folder without following any link below it.
#include "plateforme/sous_la_racine.hpp"

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrani::plateforme {

namespace {

namespace fs = std::filesystem;

std::error_code code(std::errc e) { return std::make_error_code(e); }

bool nom_simple(const std::string& nom) { return !nom.empty() && nom != "." && nom != ".."; }

}  // namespace

tl::expected<std::optional<DossierTenu>, Refus> tenir_dans(const DossierTenu& dossier, const std::string& nom,
                                                           bool creer, mode_t mode) {
  using Echec = tl::unexpected<Refus>;
  const fs::path chemin = dossier.chemin() / nom;
  if (!nom_simple(nom) || nom.find('/') != std::string::npos)
    return Echec(Refus{chemin, code(std::errc::invalid_argument)});
  bool cree = false;
  if (creer) {
    cree = ::mkdirat(dossier.fd(), nom.c_str(), mode) == 0;
    if (!cree && errno != EEXIST) return Echec(Refus{chemin, erreur_systeme()});
  }
  auto sous = dossier.sous_dossier(nom);
  if (!sous) {
    // Opened as a folder and never through a link, a name fails with "Not a directory" for
    // anything else standing there: a link, or a file. What stands there now tells which; a
    // folder found there now stood for a link put in its place and taken back meanwhile. A
    // folder that fails otherwise (no access) gives the system's reason.
    const std::error_code erreur = sous.error();
    const bool autre_chose = erreur == std::errc::not_a_directory || erreur == std::errc::too_many_symbolic_link_levels;
    const auto genre = dossier.genre_de(nom);
    const std::optional<Genre> present = genre ? *genre : std::nullopt;
    if (present == Genre::Lien || (autre_chose && present == Genre::Dossier)) return Echec(Refus{chemin, {}});
    if (autre_chose && present) {
      if (creer) return Echec(Refus{chemin, code(std::errc::file_exists)});
      return std::nullopt;
    }
    if (!creer && signifie_absent(erreur)) return std::nullopt;
    return Echec(Refus{chemin, erreur});
  }
  if (cree) ::fsync(dossier.fd());  // the new folder reaches the disk with its parent's entries
  return std::move(*sous);
}

tl::expected<std::optional<DossierTenu>, Refus> tenir_sous_la_racine(const fs::path& dossier, std::size_t profondeur,
                                                                     bool creer, mode_t mode) {
  using Echec = tl::unexpected<Refus>;
  std::vector<std::string> noms(profondeur);
  fs::path racine = dossier;
  for (std::size_t i = profondeur; i-- > 0;) {
    noms[i] = racine.filename().native();
    if (!nom_simple(noms[i])) return Echec(Refus{dossier, code(std::errc::invalid_argument)});
    racine = racine.parent_path();
  }

  if (creer && !racine.empty())
    if (auto fait = creer_dossiers(racine, mode); !fait) return Echec(Refus{dossier, fait.error()});
  auto tenu = DossierTenu::ouvrir(racine);
  if (!tenu) {
    if (!creer && signifie_absent(tenu.error())) return std::nullopt;
    return Echec(Refus{dossier, tenu.error()});
  }
  DossierTenu courant = std::move(*tenu);
  for (std::size_t i = 0; i < profondeur; ++i) {
    auto sous = tenir_dans(courant, noms[i], creer, mode);
    if (!sous) {
      // A link is named itself; any other failure names the folder asked for, a file in the way
      // above it being "Not a directory" there.
      Refus refus = std::move(sous.error());
      if (!refus.lien()) {
        refus.chemin = dossier;
        if (refus.erreur == std::errc::file_exists && i + 1 < profondeur)
          refus.erreur = code(std::errc::not_a_directory);
      }
      return Echec(std::move(refus));
    }
    if (!*sous) return std::nullopt;
    courant = std::move(**sous);
  }
  return courant;
}

Place examiner_sous_la_racine(const fs::path& fichier, std::size_t profondeur) {
  Place place;
  place.nom = fichier.filename().native();
  const auto refuser = [&](Refus refus) {
    place.presence = Presence::Refusee;
    place.refus = std::move(refus);
    return std::move(place);
  };
  if (!nom_simple(place.nom)) return refuser(Refus{fichier, code(std::errc::invalid_argument)});
  auto dossier = tenir_sous_la_racine(fichier.parent_path(), profondeur, false);
  if (!dossier) {
    // A failure names the file asked about; a link, itself.
    if (!dossier.error().lien()) dossier.error().chemin = fichier;
    return refuser(std::move(dossier.error()));
  }
  if (!*dossier) return place;
  const auto genre = (*dossier)->genre_de(place.nom);
  if (!genre) return refuser(Refus{fichier, genre.error()});
  place.dossier = std::move(**dossier);
  if (*genre) {
    place.presence = Presence::EnPlace;
    place.genre = **genre;
  }
  return place;
}

}  // namespace kestrani::plateforme
