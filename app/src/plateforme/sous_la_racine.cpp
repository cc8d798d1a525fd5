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

tl::expected<std::optional<DossierTenu>, Refus> tenir_sous_la_racine(const fs::path& dossier, std::size_t profondeur,
                                                                     bool creer) {
  using Echec = tl::unexpected<Refus>;
  std::vector<std::string> noms(profondeur);
  fs::path racine = dossier;
  for (std::size_t i = profondeur; i-- > 0;) {
    noms[i] = racine.filename().native();
    if (!nom_simple(noms[i])) return Echec(Refus{dossier, code(std::errc::invalid_argument)});
    racine = racine.parent_path();
  }

  if (creer && !racine.empty())
    if (auto fait = creer_dossiers(racine); !fait) return Echec(Refus{dossier, fait.error()});
  auto tenu = DossierTenu::ouvrir(racine);
  if (!tenu) {
    if (!creer && signifie_absent(tenu.error())) return std::nullopt;
    return Echec(Refus{dossier, tenu.error()});
  }
  DossierTenu courant = std::move(*tenu);
  for (std::size_t i = 0; i < profondeur; ++i) {
    const std::string& nom = noms[i];
    bool cree = false;
    if (creer) {
      cree = ::mkdirat(courant.fd(), nom.c_str(), 0777) == 0;
      if (!cree && errno != EEXIST) return Echec(Refus{dossier, erreur_systeme()});
    }
    auto sous = courant.sous_dossier(nom);
    if (!sous) {
      // What stands there says why: a link is refused as such, whatever it leads to.
      const auto genre = courant.genre_de(nom);
      if (genre && *genre == Genre::Lien) return Echec(Refus{courant.chemin() / nom, {}});
      if (creer && genre && *genre)
        return Echec(Refus{dossier, code(i + 1 == profondeur ? std::errc::file_exists : std::errc::not_a_directory)});
      if (!creer && signifie_absent(sous.error())) return std::nullopt;
      return Echec(Refus{dossier, sous.error()});
    }
    if (cree) ::fsync(courant.fd());  // the new folder reaches the disk with its parent's entries
    courant = std::move(*sous);
  }
  return courant;
}

tl::expected<std::optional<DossierTenu>, Refus> tenir_dans(const DossierTenu& dossier, const std::string& nom) {
  if (!nom_simple(nom) || nom.find('/') != std::string::npos)
    return tl::unexpected(Refus{dossier.chemin() / nom, code(std::errc::invalid_argument)});
  auto sous = dossier.sous_dossier(nom);
  if (sous) return std::move(*sous);
  const auto genre = dossier.genre_de(nom);
  if (genre && *genre == Genre::Lien) return tl::unexpected(Refus{dossier.chemin() / nom, {}});
  if (signifie_absent(sous.error())) return std::nullopt;
  return tl::unexpected(Refus{dossier.chemin() / nom, sous.error()});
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
