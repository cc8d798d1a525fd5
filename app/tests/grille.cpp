// The library grid's layout (columns from the width, month runs, the notice), the cards' labels
// and the state line in both languages, and the library window's keys.
#include "bibliotheque/grille.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bibliotheque/fenetre.hpp"
#include "bibliotheque/tiroir.hpp"
#include "langue.hpp"
#include "reglages/fenetre.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

EntreeBibliotheque entree(std::string mois, std::string nom) {
  EntreeBibliotheque e;
  e.mois = std::move(mois);
  e.nom = std::move(nom);
  e.fichier_image = fs::path("/bib") / e.mois / (e.nom + ".png");
  e.estampille = Estampille{1, 1};
  e.a_document = true;
  e.a_original = true;
  return e;
}

// A view that has read `visibles` (and `sans_image`), filtered on everything.
Gestionnaire vue(std::vector<EntreeBibliotheque> visibles, ModeBibliotheque mode = ModeBibliotheque::Fenetre,
                 std::vector<EntreeBibliotheque> sans_image = {}, std::vector<DossierNonLu> erreurs = {}) {
  Gestionnaire g;
  g.mode = mode;
  for (std::size_t i = 0; i < visibles.size(); ++i) g.filtre.push_back(i);
  g.derniere_lecture = LectureBibliotheque{std::move(visibles), std::move(sans_image), std::move(erreurs)};
  return g;
}

TEST(Grille, ColonnesSelonLaLargeur) {
  struct Cas {
    float largeur;
    std::size_t colonnes;
  };
  for (const Cas c : {Cas{408, 1}, Cas{426, 2}, Cas{100, 1}, Cas{0, 1}, Cas{1000, 4}, Cas{1020, 5}}) {
    EXPECT_EQ(colonnes_de_la_grille(c.largeur - 2 * marge_de_la_grille(ModeBibliotheque::Fenetre)), c.colonnes)
        << c.largeur;
  }
}

// Five captures of one month in two columns take three rows; the next month's header starts
// 42 + 510 + 6 below the first's; the notice comes first and pushes the rows down.
TEST(Grille, MoisEtCartes) {
  std::vector<EntreeBibliotheque> v;
  for (int i = 5; i >= 1; --i) v.push_back(entree("2025-03", "2025-03-0" + std::to_string(i) + " 10.00.00"));
  v.push_back(entree("2025-02", "2025-02-01 10.00.00"));
  Gestionnaire g = vue(v);
  const DispositionDeGrille d = disposer_grille(g, 426, std::nullopt);
  EXPECT_EQ(d.colonnes, 2u);
  ASSERT_EQ(d.rangees.size(), 1u + 5u + 1u + 1u);
  EXPECT_EQ(std::get<RangeeMois>(d.rangees[0].contenu), (RangeeMois{"2025-03", 5}));
  EXPECT_EQ(d.rangees[0].rect.min, (boite::Vec2{20, 12}));
  EXPECT_EQ(d.rangees[5].rect, boite::Rect::depuis_taille({20, 12 + 42 + 2 * 170}, {188, 160}));
  EXPECT_EQ(d.rangees[2].rect.min, (boite::Vec2{20 + 196, 12 + 42}));
  EXPECT_EQ(std::get<RangeeMois>(d.rangees[6].contenu), (RangeeMois{"2025-02", 1}));
  EXPECT_EQ(d.rangees[6].rect.min.y, 12 + 42 + 510 + 6);
  EXPECT_EQ(std::get<RangeeCarte>(d.rangees[7].contenu).position, 5u);
  EXPECT_FLOAT_EQ(d.hauteur, 20 + 12 + (42 + 510 + 6) + (42 + 170 + 6));

  // The drawer's margin, and a notice 60 high before the first header.
  g.mode = ModeBibliotheque::Tiroir;
  const DispositionDeGrille t = disposer_grille(g, 426, 60.0f);
  EXPECT_TRUE(std::holds_alternative<RangeeAvis>(t.rangees[0].contenu));
  EXPECT_FLOAT_EQ(t.rangees[0].rect.min.x, 12);
  EXPECT_FLOAT_EQ(t.rangees[0].rect.min.y, 7.2f);
  EXPECT_FLOAT_EQ(t.rangees[0].rect.largeur(), 426 - 24);
  EXPECT_FLOAT_EQ(t.rangees[0].rect.hauteur(), 60);
  EXPECT_FLOAT_EQ(t.rangees[1].rect.min.y, 7.2f + 60 + 8);

  // Only the filtered captures are laid out, in runs of their months.
  g.filtre = {0, 5};
  const DispositionDeGrille f = disposer_grille(g, 426, std::nullopt);
  ASSERT_EQ(f.rangees.size(), 4u);
  EXPECT_EQ(std::get<RangeeMois>(f.rangees[0].contenu).nombre, 1u);
}

// A folder not read, said with why.
DossierNonLu non_lu(const std::string& chemin, const std::string& cause) { return {chemin, chemin + ": " + cause, cause}; }

TEST(Grille, Avis) {
  const Textes& en = textes_de(Langue::Anglais);
  const std::vector<EntreeBibliotheque> sans = {entree("2025-03", "a"), entree("2025-03", "b")};
  Gestionnaire g = vue({}, ModeBibliotheque::Fenetre, sans, {non_lu("/bib/x", "denied")});
  auto avis = avis_de_la_grille(g, en);
  ASSERT_TRUE(avis);
  EXPECT_TRUE(avis->avec_boutons);
  EXPECT_EQ(avis->texte, en.captures_sans_image(2) + "\n" + en.illisible("/bib/x: denied"));
  // Folders are grouped by cause, those of the cause most share first.
  g.derniere_lecture->erreurs = {non_lu("/bib/l", "a link"), non_lu("/bib/x", "denied"), non_lu("/bib/y", "denied")};
  avis = avis_de_la_grille(g, en);
  EXPECT_EQ(avis->texte, en.captures_sans_image(2) + "\n" + en.illisible("denied (2 folders: /bib/x, /bib/y); /bib/l: a link"));
  g.mode = ModeBibliotheque::Tiroir;
  EXPECT_EQ(avis_de_la_grille(g, en)->texte.rfind(en.originaux_sans_image(2), 0), 0u);
  // While searching, the captures without image are not mentioned; the folder errors still are.
  g.recherche = " x ";
  avis = avis_de_la_grille(g, en);
  EXPECT_FALSE(avis->avec_boutons);
  EXPECT_EQ(avis->texte, en.illisible("denied (2 folders: /bib/x, /bib/y); /bib/l: a link"));
  g.derniere_lecture->erreurs.clear();
  EXPECT_FALSE(avis_de_la_grille(g, en));
  // However many folders refuse, and however long their paths, the notice reads at a glance: the
  // first few, each shortened, and how many more.
  for (int i = 0; i < 40; ++i)
    g.derniere_lecture->erreurs.push_back(non_lu(fmt::format("/bib/{}/{}", std::string(300, 'd'), i), "denied"));
  avis = avis_de_la_grille(g, en);
  ASSERT_TRUE(avis);
  EXPECT_LE(avis->texte.size(), 3 * LONGUEUR_D_UNE_RAISON_CITEE + 100) << avis->texte;
  EXPECT_NE(avis->texte.find(en.et_n_autres("", 37)), std::string::npos) << avis->texte;
  EXPECT_EQ(avis->texte.rfind(en.illisible("denied (40 folders: /bib/"), 0), 0u) << avis->texte;
}

TEST(Grille, LibellesDesCartes) {
  const Textes& en = textes_de(Langue::Anglais);
  const Textes& fr = textes_de(Langue::Francais);
  EntreeBibliotheque datee = entree("2025-03", "2025-03-14 10.22.05 Firefox 2");
  EntreeBibliotheque annotee = datee;
  annotee.contenu = ContenuDocument{3, 800, 600};
  EntreeBibliotheque illisible = datee;
  illisible.erreur_document = "bad JSON";
  EntreeBibliotheque sans_date = entree("2025-03", "notes");
  EntreeBibliotheque sans_document = sans_date;
  sans_document.a_document = false;
  EntreeBibliotheque mois_faux = entree("2025-03", "2025-13-14 10.22.05");
  struct Cas {
    const EntreeBibliotheque& e;
    SecondLibelle anglais, francais;
  };
  const Cas cas[] = {
      {datee, {"14 Mar · 10:22", false}, {"14 mars · 10:22", false}},
      {annotee, {"14 Mar · 10:22 · 3 annotations", false}, {"14 mars · 10:22 · 3 annotations", false}},
      {illisible, {"unreadable document", true}, {std::string(fr.document_illisible), true}},
      {sans_date, {"notes", false}, {"notes", false}},
      {sans_document, {"no document", false}, {std::string(fr.sans_document), false}},
      {mois_faux, {"2025-13-14 10.22.05", false}, {"2025-13-14 10.22.05", false}},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(second_libelle(c.e, en), c.anglais) << c.e.nom;
    EXPECT_EQ(second_libelle(c.e, fr), c.francais) << c.e.nom;
  }
  EXPECT_EQ(premier_libelle(datee), "Firefox 2");
  EXPECT_EQ(premier_libelle(sans_date), "notes");
  illisible.provenance = coeur::Provenance{"", "Firefox", "Mozilla — page"};
  EXPECT_EQ(infobulle_de_carte(illisible, nullptr, en), datee.nom + "\nMozilla — page\nbad JSON");
  const std::string apercu = "not a PNG";
  EXPECT_EQ(infobulle_de_carte(sans_date, &apercu, en), "notes\nPreview unreadable — not a PNG");
  EntreeBibliotheque sans_original = sans_date;
  sans_original.a_original = false;
  EXPECT_EQ(infobulle_de_carte(sans_original, nullptr, en), "notes\noriginal missing: it can no longer be opened");
  // A document's application and window title of 30 MB each are quoted, cut to a readable length.
  EntreeBibliotheque longue = datee;
  longue.provenance = coeur::Provenance{"", std::string(std::size_t{30} << 20, 'a'), std::string(std::size_t{30} << 20, 't')};
  const std::string application = std::string(LONGUEUR_DE_CITATION, 'a') + "…";
  const std::string fenetre = std::string(LONGUEUR_DE_CITATION, 't') + "…";
  EXPECT_EQ(premier_libelle(longue), application);
  EXPECT_EQ(infobulle_de_carte(longue, nullptr, en), datee.nom + "\n" + fenetre);
  EXPECT_EQ(ligne_d_etat([&] {
              Gestionnaire g = vue({longue});
              g.selection = longue.fichier_image;
              return g;
            }(), en).details,
            application + " — " + fenetre + "  ·  no annotations");
  EXPECT_EQ(titre_d_en_tete("2025-03", fr), "Mars 2025");
  EXPECT_EQ(titre_d_en_tete("2025-03", en), "March 2025");
}

TEST(Grille, LigneDEtat) {
  const Textes& en = textes_de(Langue::Anglais);
  std::vector<EntreeBibliotheque> v;
  for (int i = 0; i < 12; ++i) v.push_back(entree("2025-03", "c" + std::to_string(i)));
  v[0].contenu = ContenuDocument{1, 800, 600};
  v[0].provenance = coeur::Provenance{"", "Firefox", "Page"};
  v[1] = entree("2025-03", "2025-03-14 10.22.05 Terminal");
  v[1].a_document = false;
  Gestionnaire g = vue(v);
  EXPECT_EQ(ligne_d_etat(g, en), (LigneDEtatBibliotheque{"", "12 captures", false}));
  g.recherche = "  ";
  EXPECT_EQ(ligne_d_etat(g, en).details, "12 captures");
  g.recherche = "c1";
  g.filtre = {2, 3, 4};
  EXPECT_EQ(ligne_d_etat(g, en).details, "12 captures, 3 shown");
  g.selection = v[0].fichier_image;
  EXPECT_EQ(ligne_d_etat(g, en), (LigneDEtatBibliotheque{"c0.png", "800 × 600 px  ·  Firefox — Page  ·  1 annotation", false}));
  g.selection = v[1].fichier_image;
  EXPECT_EQ(ligne_d_etat(g, en).details, "Terminal  ·  " + std::string(en.sans_document_infobulle));
  // The drawer never shows details.
  g.mode = ModeBibliotheque::Tiroir;
  EXPECT_EQ(ligne_d_etat(g, en).fichier, "");
  EXPECT_EQ(ligne_d_etat(Gestionnaire{}, en), LigneDEtatBibliotheque{});
}

// The library's state line and the settings' are two types of one program: this file sees both.
TEST(Grille, LigneDEtatEtCelleDesReglages) {
  static_assert(!std::is_same_v<LigneDEtatBibliotheque, LigneDEtatReglages>);
}

// Arrows select the first capture when nothing is selected, move by one or by a row, and stop
// at both ends; Escape empties the search first, then clears the selection.
TEST(FenetreBibliotheque, Touches) {
  std::vector<EntreeBibliotheque> v;
  for (int i = 0; i < 7; ++i) v.push_back(entree("2025-03", "c" + std::to_string(i)));
  Gestionnaire g = vue(v);
  g.colonnes = 3;
  const auto nom = [&] { return g.selection ? g.selection->stem().string() : std::string("-"); };
  struct Pas {
    TouchesBibliotheque touches;
    const char* attendu;
  };
  const Pas pas[] = {
      {{.haut = true}, "c0"},   {{.droite = true}, "c1"}, {{.bas = true}, "c4"},     {{.bas = true}, "c6"},
      {{.droite = true}, "c6"}, {{.haut = true}, "c3"},   {{.gauche = true}, "c2"}, {{.haut = true}, "c0"},
  };
  for (const Pas& p : pas) {
    g.defiler_vers_selection = false;
    appliquer_touches(g, p.touches);
    EXPECT_EQ(nom(), p.attendu);
    EXPECT_TRUE(g.defiler_vers_selection);
  }
  g.recherche = "c";
  appliquer_touches(g, {.echap = true});
  EXPECT_EQ(g.recherche, "");
  EXPECT_EQ(nom(), "c0");
  appliquer_touches(g, {.echap = true});
  EXPECT_EQ(nom(), "-");
  // Enter asks the owner to open the selection; with none selected, nothing.
  appliquer_touches(g, {.entree = true});
  EXPECT_TRUE(g.requetes.empty());
}

// Up and Down go to the card drawn right above or below: in the same column, else the nearest (the
// last of a shorter row), across month headers of uneven length, never skipping a row; none past
// the first or the last row. Three columns: December holds two rows (3 and 2 cards), November two
// (3 and 1), then October, July and May one row each (1, 1 and 2 cards).
TEST(Grille, HautEtBasVontALaCarteDessineeAuDessusOuAuDessous) {
  std::vector<EntreeBibliotheque> v;
  const std::pair<const char*, int> mois[] = {{"2026-12", 5}, {"2026-11", 4}, {"2026-10", 1}, {"2026-07", 1}, {"2026-05", 2}};
  for (const auto& [m, n] : mois)
    for (int i = 0; i < n; ++i) v.push_back(entree(m, std::string(m) + "-" + std::to_string(i)));
  Gestionnaire g = vue(v);
  g.colonnes = 3;
  struct Cas {
    std::size_t depuis;
    SensVertical sens;
    std::optional<std::size_t> vers;
  };
  constexpr SensVertical BAS = SensVertical::Bas, HAUT = SensVertical::Haut;
  const Cas cas[] = {
      // Down: within December, then across each header.
      {1, BAS, 4}, {2, BAS, 4}, {3, BAS, 5}, {4, BAS, 6}, {7, BAS, 8}, {8, BAS, 9}, {9, BAS, 10}, {10, BAS, 11},
      {12, BAS, std::nullopt},
      // Up: back across each header, then within December.
      {11, HAUT, 10}, {10, HAUT, 9}, {9, HAUT, 8}, {8, HAUT, 5}, {6, HAUT, 4}, {7, HAUT, 4}, {4, HAUT, 1},
      {2, HAUT, std::nullopt},
      // A place past the list.
      {13, BAS, std::nullopt},
  };
  for (const Cas& k : cas) {
    EXPECT_EQ(place_voisine(g, k.depuis, k.sens), k.vers) << k.depuis << (k.sens == BAS ? " down" : " up");
  }

  // The window's keys follow them.
  g.selection = v[4].fichier_image;
  const auto apres = [&](TouchesBibliotheque touches) {
    appliquer_touches(g, touches);
    return g.selection->stem().string();
  };
  EXPECT_EQ(apres({.bas = true}), "2026-11-1");
  EXPECT_EQ(apres({.bas = true}), "2026-11-3");
  EXPECT_EQ(apres({.bas = true}), "2026-10-0");
  EXPECT_EQ(apres({.haut = true}), "2026-11-3");
  EXPECT_EQ(apres({.haut = true}), "2026-11-0");
}

// A card's menu that records its lines ("—" for a separator) and chooses the item labelled `choix`.
class MenuEnregistre : public boite::Menu {
 public:
  explicit MenuEnregistre(std::string_view choix) : choix_(choix) {}
  std::vector<std::string> lignes;

 protected:
  bool ajouter(std::string_view libelle, std::string_view, bool actif) override {
    lignes.emplace_back(libelle);
    return actif && libelle == choix_;
  }
  void separer() override { lignes.emplace_back("—"); }

 private:
  std::string_view choix_;
};

// The items of a card's menu in each view, and what choosing each adds: the card's selection, then
// the item's action, after what the card already added in the frame.
TEST(Grille, MenuDUneCarte) {
  const Textes& t = textes();
  const action::Selectionner carte{"/bib/2025-03/a.png"};
  const action::Selectionner avant{"/bib/2025-03/b.png"};
  struct Cas {
    ModeBibliotheque mode;
    std::string_view choix;
    std::vector<ActionBibliotheque> ajoutees;
  };
  const Cas cas[] = {
      {ModeBibliotheque::Fenetre, t.copier, {carte, action::Copier{}}},
      {ModeBibliotheque::Fenetre, t.annoter, {carte, action::Annoter{}}},
      {ModeBibliotheque::Fenetre, t.afficher_dans_explorateur, {carte, action::Montrer{}}},
      {ModeBibliotheque::Fenetre, t.mettre_a_la_corbeille, {carte, action::MettreALaCorbeille{}}},
      {ModeBibliotheque::Fenetre, "", {}},
      {ModeBibliotheque::Tiroir, t.ouvrir_dans_editeur, {carte, action::Annoter{}}},
      {ModeBibliotheque::Tiroir, t.copier, {carte, action::Copier{}}},
      {ModeBibliotheque::Tiroir, t.afficher_dans_explorateur, {carte, action::Montrer{}}},
      {ModeBibliotheque::Tiroir, t.mettre_a_la_corbeille, {}},  // not in the drawer's menu
  };
  const std::vector<std::string> fenetre{std::string(t.copier), std::string(t.annoter),
                                         std::string(t.afficher_dans_explorateur), "—",
                                         std::string(t.mettre_a_la_corbeille)};
  const std::vector<std::string> tiroir{std::string(t.ouvrir_dans_editeur), std::string(t.copier),
                                        std::string(t.afficher_dans_explorateur)};
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.mode == ModeBibliotheque::Tiroir ? "drawer: " : "window: ") + std::string(c.choix));
    MenuEnregistre menu(c.choix);
    std::vector<ActionBibliotheque> actions{avant};
    menu_contextuel_capture(menu, c.mode, actions, carte);
    EXPECT_EQ(menu.lignes, c.mode == ModeBibliotheque::Tiroir ? tiroir : fenetre);
    std::vector<ActionBibliotheque> attendues{avant};
    attendues.insert(attendues.end(), c.ajoutees.begin(), c.ajoutees.end());
    EXPECT_EQ(actions, attendues);
  }
}

// The drawer's current card follows the capture the editor shows, scrolling to it once per change.
TEST(Tiroir, LaCaptureOuverte) {
  Gestionnaire g;
  marquer_capture_ouverte(g, fs::path("/bib/2025-03/a.png"));
  EXPECT_EQ(g.surbrillance, fs::path("/bib/2025-03/a.png"));
  EXPECT_TRUE(g.defiler_vers_selection);
  g.defiler_vers_selection = false;
  marquer_capture_ouverte(g, fs::path("/bib//2025-03/a.png"));  // the same path
  EXPECT_FALSE(g.defiler_vers_selection);
  marquer_capture_ouverte(g, fs::path("/bib/2025-03/b.png"));
  EXPECT_EQ(g.surbrillance, fs::path("/bib/2025-03/b.png"));
  EXPECT_TRUE(g.defiler_vers_selection);
  marquer_capture_ouverte(g, std::nullopt);
  EXPECT_FALSE(g.surbrillance);
  EXPECT_FALSE(g.defiler_vers_selection);
}

}  // namespace
