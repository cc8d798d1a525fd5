// Captures, watermarks and names shared by the library's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bibliotheque.hpp"
#include "configuration.hpp"
#include "document.hpp"
#include "filigrane.hpp"
#include "image.hpp"
#include "reglages/magasin.hpp"

// A small opaque image whose pixels depend on the given number, so two captures never share bytes.
inline coeur::ImageRvba une_capture(std::uint32_t graine, std::uint32_t largeur = 96, std::uint32_t hauteur = 64) {
  std::vector<std::uint8_t> px(std::size_t(largeur) * hauteur * 4);
  for (std::uint32_t y = 0; y < hauteur; ++y) {
    for (std::uint32_t x = 0; x < largeur; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * largeur + x) * 4];
      p[0] = std::uint8_t(x * 3 + graine * 17);
      p[1] = std::uint8_t(y * 5 + graine * 29);
      p[2] = std::uint8_t((x ^ y) + graine);
      p[3] = 255;
    }
  }
  return *coeur::nouvelle_image(largeur, hauteur, std::move(px));
}

// The saving moment's choice for a text watermark.
inline kestrani::ChoixDeFiligrane un_filigrane(std::string texte = "© Kestrani") {
  coeur::Configuration c = coeur::configuration_par_defaut();
  c.filigrane.a_l_enregistrement = true;
  c.filigrane.dessin.texte = std::move(texte);
  auto f = coeur::filigrane_a_appliquer(c, coeur::MomentDuFiligrane::enregistrement);
  EXPECT_TRUE(f && f->has_value());
  return kestrani::ChoixDeFiligrane::Appliquer{std::make_shared<const coeur::FiligraneVerifie>(std::move(**f))};
}

inline coeur::Horodatage a_la_seconde(std::uint32_t seconde, std::uint32_t minute = 5) {
  return *coeur::horodatage(2024, 5, 17, 9, minute, seconde);
}

inline coeur::Provenance provenance_de(std::optional<std::string> application, std::optional<std::string> fenetre = "Page") {
  return {"2024-05-17T09:05:02+02:00", std::move(application), std::move(fenetre)};
}

// The folders below a library root that a link may stand for, for captures of May 2024: the
// visible images' month, ".originaux" and its month.
inline const std::vector<std::filesystem::path>& lieux_de_liens() {
  static const std::vector<std::filesystem::path> lieux = {"2024-05", ".originaux", ".originaux/2024-05"};
  return lieux;
}
