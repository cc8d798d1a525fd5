#include "typographie.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "langue.hpp"
#include "polices.hpp"
#include "textes/textes.hpp"

namespace kestrani {

namespace {

std::optional<std::vector<std::uint8_t>> lire_fichier(const std::filesystem::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad() || octets.empty()) return std::nullopt;
  return octets;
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
  auto reguliere = lire_fichier(dossier / "segoeui.ttf");
  if (!reguliere || !boite::police_utilisable(*reguliere)) return std::nullopt;
  auto grasse = lire_fichier(dossier / "seguisb.ttf");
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
