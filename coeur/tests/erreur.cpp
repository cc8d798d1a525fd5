/*
 * Checks that each Erreur variant listed here gives the same message through afficher_erreur and
 * through fmt formatting. It also checks that deboguer_erreur gives a debug form: the variant's
 * name with its payload.
 */
#include "erreur.hpp"

#include <gtest/gtest.h>

using coeur::Erreur;

TEST(Erreur, AffichageDeChaqueVariante) {
  struct Cas {
    Erreur e;
    std::string attendu;
  };
  const Cas cas[] = {
      {Erreur::lecture("x"), "document illisible : x"},
      {Erreur::version_inconnue(0),
       "document en version 0 du format, inconnue de cet outil (il lit les versions 1 à 2) : il "
       "n'est pas rendu, plutôt que rendu sans ce que cette version y a ajouté"},
      {Erreur::version_inconnue(4294967295u),
       "document en version 4294967295 du format, inconnue de cet outil (il lit les versions 1 à "
       "2) : il n'est pas rendu, plutôt que rendu sans ce que cette version y a ajouté"},
      {Erreur::document_invalide("a"), "document invalide : a"},
      {Erreur::origine_differente("b"), "image d'origine refusée : b"},
      {Erreur::image(""), "image : "},
      {Erreur::filigrane("« {} »\n\"q\""), "filigrane : « {} »\n\"q\""},
      {Erreur::configuration("c"), "configuration illisible : c"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(coeur::afficher_erreur(c.e), c.attendu);
    EXPECT_EQ(fmt::format("{}", c.e), c.attendu);
  }
}

TEST(Erreur, FormeDeDebogage) {
  EXPECT_EQ(coeur::deboguer_erreur(Erreur::image("a\"b\\c\nd\x01")), "Image(\"a\\\"b\\\\c\\nd\\u{1}\")");
  EXPECT_EQ(coeur::deboguer_erreur(Erreur::version_inconnue(7)), "VersionInconnue(7)");
  EXPECT_EQ(coeur::deboguer_erreur(Erreur::configuration("é")), "Configuration(\"é\")");
}
