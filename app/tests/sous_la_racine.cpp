// Reaching what lies below a root: a link on the way is refused whatever it leads to, the root
// itself may be one, missing folders and files in the way, refusals that give their true reason,
// and a folder held stays the one written in, moved from and thrown away from when a link takes
// its place.
#include "plateforme/sous_la_racine.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <optional>
#include <tuple>

#include "arret_sur_appel.hpp"
#include "dossier_temporaire.hpp"
#include "plateforme/corbeille.hpp"

using namespace kestrani;
using namespace kestrani::plateforme;
namespace fs = std::filesystem;

namespace {

// A link at either folder below the root, to a folder outside, nowhere, itself, or another folder
// inside the root: looking refuses it, naming the link; holding refuses it, with or without
// making folders, and nothing is made behind it.
TEST(SousLaRacine, ALinkOnTheWayIsRefusedWhateverItLeadsTo) {
  struct Cible {
    const char* nom;
    fs::path (*vers)(const fs::path& d, const fs::path& lien);
  };
  const Cible cibles[] = {
      {"outside", [](const fs::path& d, const fs::path&) { return d / "ailleurs"; }},
      {"nowhere", [](const fs::path& d, const fs::path&) { return d / "nulle-part"; }},
      {"itself", [](const fs::path&, const fs::path& lien) { return lien; }},
      {"inside", [](const fs::path& d, const fs::path&) { return d / "racine" / "autre"; }},
  };
  for (const fs::path& lieu : {fs::path("a"), fs::path("a") / "b"}) {
    for (const Cible& cible : cibles) {
      SCOPED_TRACE(lieu.string() + " to " + cible.nom);
      DossierTemporaire d;
      const fs::path racine = d / "racine", lien = racine / lieu;
      fs::create_directories(lien.parent_path());
      fs::create_directories(d / "ailleurs");
      fs::create_directories(racine / "autre");
      fs::create_directory_symlink(cible.vers(d.chemin(), lien), lien);
      const auto avant = arbre_de(d.chemin());

      const Place place = examiner_sous_la_racine(racine / "a" / "b" / "f.png", 2);
      EXPECT_EQ(place.presence, Presence::Refusee);
      EXPECT_TRUE(place.refus.lien());
      EXPECT_EQ(place.refus.chemin, lien);
      for (const bool creer : {false, true}) {
        auto tenu = tenir_sous_la_racine(racine / "a" / "b", 2, creer);
        ASSERT_FALSE(tenu) << creer;
        EXPECT_TRUE(tenu.error().lien());
        EXPECT_EQ(tenu.error().chemin, lien);
      }
      EXPECT_EQ(arbre_de(d.chemin()), avant);
    }
  }
}

// The root is taken as it stands, a link to a folder elsewhere included; below it, what is
// missing is absent, or made, and a file standing for a folder says so as mkdir -p would.
TEST(SousLaRacine, TheRootMayBeALinkAndWhatIsMissingIsAbsentOrMade) {
  DossierTemporaire d;
  fs::create_directories(d / "disque");
  fs::create_directory_symlink(d / "disque", d / "racine");
  const fs::path racine = d / "racine";
  EXPECT_EQ(examiner_sous_la_racine(racine / "a" / "b" / "f.png", 2).presence, Presence::Absente);
  auto absent = tenir_sous_la_racine(racine / "a" / "b", 2, false);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);

  auto tenu = tenir_sous_la_racine(racine / "a" / "b", 2, true);
  ASSERT_TRUE(tenu && *tenu);
  EXPECT_EQ((*tenu)->chemin(), racine / "a" / "b");
  EXPECT_TRUE(fs::is_directory(d / "disque" / "a" / "b"));
  poser_fichier(d / "disque" / "a" / "b" / "f.png", "x");
  fs::create_symlink("f.png", d / "disque" / "a" / "b" / "lien.png");
  const Place fichier = examiner_sous_la_racine(racine / "a" / "b" / "f.png", 2);
  EXPECT_EQ(fichier.presence, Presence::EnPlace);
  EXPECT_EQ(fichier.genre, Genre::Fichier);
  ASSERT_TRUE(fichier.dossier);
  EXPECT_EQ(fichier.nom, "f.png");
  // A link at the file's own place is there, as itself.
  const Place lien = examiner_sous_la_racine(racine / "a" / "b" / "lien.png", 2);
  EXPECT_EQ(lien.presence, Presence::EnPlace);
  EXPECT_EQ(lien.genre, Genre::Lien);

  // A root made with its ancestors.
  ASSERT_TRUE(tenir_sous_la_racine(d / "neuve" / "racine" / "a", 1, true));
  EXPECT_TRUE(fs::is_directory(d / "neuve" / "racine" / "a"));

  // A file standing for a folder: absent when looking, in the way when making.
  poser_fichier(racine / "c", "x");
  EXPECT_EQ(examiner_sous_la_racine(racine / "c" / "d" / "f.png", 2).presence, Presence::Absente);
  for (const auto& [dossier, profondeur, erreur] :
       {std::tuple{racine / "c", 1, std::errc::file_exists}, std::tuple{racine / "c" / "d", 2, std::errc::not_a_directory}}) {
    auto fait = tenir_sous_la_racine(dossier, profondeur, true);
    ASSERT_FALSE(fait) << dossier;
    EXPECT_EQ(fait.error().chemin, dossier);
    EXPECT_TRUE(fait.error().erreur == erreur) << fait.error().erreur.message();
  }
}

// A folder held, then moved away and a link to an empty folder outside put in its place: what is
// written, published, listed and thrown away afterwards goes to and from the folder held; nothing
// reaches the folder outside.
TEST(SousLaRacine, AFolderHeldStaysTheOneUsedWhenALinkTakesItsPlace) {
  DossierTemporaire d;
  const char* avant = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> sauve = avant ? std::optional<std::string>(avant) : std::nullopt;
  setenv("XDG_DATA_HOME", (d / "donnees").c_str(), 1);
  const fs::path racine = d / "racine", range = d / "range", ailleurs = d / "ailleurs";
  auto tenu = tenir_sous_la_racine(racine / "2024-05", 1, true);
  ASSERT_TRUE(tenu && *tenu);
  const DossierTenu& dossier = **tenu;
  ASSERT_TRUE(ecrire_atomiquement(dossier, "jete.png", octets_de("à jeter")));
  auto prepare = FichierProvisoire::ecrire(dossier, "publie.png", octets_de("publié"));
  ASSERT_TRUE(prepare);

  fs::rename(racine / "2024-05", range);
  fs::create_directories(ailleurs);
  fs::create_directory_symlink(ailleurs, racine / "2024-05");

  ASSERT_TRUE(ecrire_atomiquement(dossier, "ecrit.png", octets_de("écrit")));
  ASSERT_TRUE(prepare->publier("publie.png", false));
  auto entrees = lister_dossier(dossier);
  ASSERT_TRUE(entrees);
  EXPECT_EQ(entrees->size(), 3u);
  auto jete = deplacer_vers_la_corbeille(dossier, "jete.png");
  ASSERT_TRUE(jete) << jete.error().erreur.message();
  EXPECT_EQ(contenu_de(jete->fichier), "à jeter");
  EXPECT_NE(contenu_de(jete->info).find("Path=" + fs::canonical(range).string() + "/jete.png\n"), std::string::npos)
      << contenu_de(jete->info);

  EXPECT_TRUE(fs::is_empty(ailleurs));
  EXPECT_EQ(noms_dans(range), (std::vector<std::string>{"ecrit.png", "publie.png"}));
  EXPECT_EQ(contenu_de(range / "ecrit.png"), "écrit");
  if (sauve) setenv("XDG_DATA_HOME", sauve->c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace

// The walk's refusals give their true reason: a folder that is there but cannot be opened gives
// the system's ("Permission denied", the test dropping to "nobody" when it runs as root); a link
// that stood at a folder's place only for the moment it was opened (a real folder put back before
// the walk looks at what is there) is a link, not "File exists", "Not a directory" nor a missing
// folder.
TEST(SousLaRacine, ARefusalGivesItsTrueReason) {
  struct Cas {
    const char* nom;
    bool ferme;  // the folder has no access, else a link stands there while it is opened
    bool creer;
  };
  const Cas cas[] = {
      {"no access", true, true}, {"link put back, making", false, true}, {"link put back, looking", false, false}};
  // What the walk gave, as a text that compares.
  const auto decrire = [](const tl::expected<std::optional<DossierTenu>, Refus>& tenu) -> std::string {
    if (!tenu)
      return (tenu.error().lien() ? "link " : tenu.error().erreur.message() + " ") + tenu.error().chemin.string();
    return *tenu ? "held" : "absent";
  };
  for (const fs::path& lieu : {fs::path("a"), fs::path("a") / "b"}) {
    for (const Cas& k : cas) {
      SCOPED_TRACE(lieu.string() + ", " + k.nom);
      DossierTemporaire d;
      const fs::path racine = d / "racine", place = racine / lieu, vrai = d / "vrai";
      fs::create_directories(racine / "a" / "b");
      for (const fs::path& p : {d.chemin(), racine, racine / "a", racine / "a" / "b"}) fs::permissions(p, fs::perms(0755));
      essai::Enfant enfant;
      bool echange = false;
      if (k.ferme) {
        fs::permissions(place, fs::perms::none);
        enfant.en_personne = true;
      } else {
        fs::rename(place, vrai);
        fs::create_directory_symlink(d / "ailleurs", place);
        enfant.arreter = [](const essai::AppelSysteme& a) {
          return a.numero == SYS_openat && !a.entree && a.retour == -ENOTDIR;
        };
        enfant.pendant = [&] {
          echange = ::renameat2(AT_FDCWD, vrai.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE) == 0;
        };
      }
      const auto dit = essai::dans_un_enfant(
          [&] { return decrire(tenir_sous_la_racine(racine / "a" / "b", 2, k.creer)); }, enfant);
      fs::permissions(place, fs::perms(0755), fs::perm_options::replace | fs::perm_options::nofollow);
      if (!dit) GTEST_SKIP() << "no child can be traced or run as nobody here";
      if (k.ferme) {
        EXPECT_EQ(*dit,
                  std::make_error_code(std::errc::permission_denied).message() + " " + (racine / "a" / "b").string());
      } else {
        EXPECT_TRUE(echange);
        EXPECT_EQ(*dit, "link " + place.string());
      }
    }
  }
}
