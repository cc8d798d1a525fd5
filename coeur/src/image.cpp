#include "image.hpp"

namespace coeur {

Resultat<ImageRvba> nouvelle_image(std::uint32_t largeur, std::uint32_t hauteur,
                                   std::vector<std::uint8_t> pixels) {
  // Provisional: the checked constructor with its messages comes with the PNG code.
  if (largeur == 0 || hauteur == 0 ||
      pixels.size() != static_cast<unsigned __int128>(largeur) * hauteur * 4) {
    return Echec(Erreur::image("taille incohérente"));
  }
  return ImageRvba{largeur, hauteur, std::move(pixels)};
}

}  // namespace coeur
