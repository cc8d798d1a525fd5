#include "typographie.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "polices.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

// The largest font file read: the Segoe UI files weigh about a mebibyte.
constexpr std::size_t POLICE_OCTETS_MAX = std::size_t{32} << 20;

// A font file's bytes; none when it is empty, larger than a font file is, not a regular file or
// unreadable.
std::optional<std::vector<std::uint8_t>> lire_police(const std::filesystem::path& chemin) {
  auto octets = plateforme::lire_fichier_ordinaire(chemin, POLICE_OCTETS_MAX);
  if (!octets || octets->empty() || octets->size() > POLICE_OCTETS_MAX) return std::nullopt;
  return std::move(*octets);
}

// The desktop's faces for the Windows flavour, read once and kept for the whole run.
struct FacesDuSysteme {
  std::vector<std::uint8_t> reguliere;
  std::vector<std::uint8_t> grasse;
};

std::optional<FacesDuSysteme> faces_du_systeme() {
  if (systeme_du_theme() != Systeme::Windows) return std::nullopt;
  const char* racine = std::getenv("SystemRoot");
  if (!racine) return std::nullopt;
  std::filesystem::path dossier = std::filesystem::path(racine) / "Fonts";
  // The variable face needs variation coordinates the renderer cannot apply: the static pair
  // stands in for it, or nothing. A file that is no usable font leaves the pair out, like a
  // missing one.
  auto reguliere = lire_police(dossier / "segoeui.ttf");
  if (!reguliere || !boite::police_utilisable(*reguliere)) return std::nullopt;
  auto grasse = lire_police(dossier / "seguisb.ttf");
  if (!grasse || !boite::police_utilisable(*grasse)) return std::nullopt;
  return FacesDuSysteme{std::move(*reguliere), std::move(*grasse)};
}

}  // namespace

std::array<boite::Police, 5> styles_de_texte(const Mesures& m) {
  using boite::Famille;
  return {boite::Police{Famille::Proportionnelle, m.taille_petit_texte},
          boite::Police{Famille::Proportionnelle, m.taille_texte},
          boite::Police{Famille::Monospace, m.taille_petit_texte},
          boite::Police{Famille::Proportionnelle, m.taille_texte},
          boite::Police{Famille::Grasse, m.taille_titre}};
}

void installer_polices(const boite::Contexte& ctx) {
  static const std::optional<FacesDuSysteme> systeme = faces_du_systeme();
  std::span<const std::uint8_t> devant_reguliere, devant_grasse;
  if (systeme) {
    devant_reguliere = systeme->reguliere;
    devant_grasse = systeme->grasse;
  }
  ctx.installer_polices(coeur::octets_inter_regulier(), coeur::octets_inter_gras(), devant_reguliere, devant_grasse);
}

boite::Police police_grasse(float taille) { return {boite::Famille::Grasse, taille}; }

std::string_view nom_touche_impr_ecran() { return textes().impr_ecran; }

}  // namespace kestrani
