// The editor's toolbar and style bar as data, and what their tool, style and frame clicks do.
#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "editeur/barres.hpp"
#include "editeur/gestes.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "langue.hpp"

using namespace kestrani;

namespace {

// Every bar here is built with the English texts, so the expected labels and shortcut strings
// below are the English ones.
const Textes& en() { return textes_de(Langue::Anglais); }

// What a bar group reads as: its action (or "titre:<text>") and its items' labels.
std::vector<std::string> resume(const std::vector<GroupeDeBarre>& groupes) {
  std::vector<std::string> r;
  for (const GroupeDeBarre& g : groupes) {
    // A group's genre holds one alternative at a time, so each group adds at most one entry; a
    // kind other than these four adds none and would shorten the summary compared with the
    // expected list.
    if (const auto* t = std::get_if<GroupeDeBarre::Texte>(&g.genre)) r.push_back("titre:" + t->texte);
    if (const auto* b = std::get_if<GroupeDeBarre::Boutons>(&g.genre)) r.push_back(std::string(b->action));
    if (const auto* c = std::get_if<GroupeDeBarre::Couleurs>(&g.genre)) r.push_back(std::string(c->action));
    if (const auto* n = std::get_if<GroupeDeBarre::Compteur>(&g.genre)) r.push_back(std::string(n->action));
  }
  return r;
}

// Returns the first group of kind T whose action matches. A group of another kind with the same
// action is skipped. When nothing matches it throws, and the test reports that as a failure
// instead of reading a wrong group.
template <class T>
const T& groupe(const std::vector<GroupeDeBarre>& groupes, std::string_view action) {
  for (const GroupeDeBarre& g : groupes)
    if (const auto* x = std::get_if<T>(&g.genre); x && x->action == action) return *x;
  throw std::runtime_error("no group " + std::string(action));
}

// Same search for the toolbar, but only Choix items are looked at, so a Bouton such as the copy
// button is reached through its own variant instead.
const ElementDeBarre::Choix& element(const std::vector<ElementDeBarre>& zone, std::string_view action) {
  for (const ElementDeBarre& e : zone)
    if (const auto* c = std::get_if<ElementDeBarre::Choix>(&e.genre); c && c->action == action) return *c;
  throw std::runtime_error("no element " + std::string(action));
}

// A click on item i of the row named action, in the form appliquer_clic_de_style receives.
ActionDeBarre clic(NomDAction action, std::size_t i) { return ActionDeBarre::Clic{action, i}; }

// Holds what the bars read and what the clicks change; an empty model means no capture is open.
// The tests read outil, style and reglages back after a click, so the state handed out by etat()
// changes these very fields.
struct Editeur {
  std::optional<Modele> modele;
  Outil outil = Outil::Fleche;
  StyleOutil style;
  ReglagesCadre reglages;
  // The model pointer is null when no capture is open, which turns off the items that need one.
  VueDesBarres vue() const { return {modele ? &*modele : nullptr, outil, style, reglages, true}; }
  EtatDuStyle etat() { return {modele ? &*modele : nullptr, outil, style, reglages}; }
  BarreSecondaire style_bar() const { return barre_de_style(vue(), en()); }
};

TEST(Barres, ToolbarWithAndWithoutACapture) {
  Editeur e;
  BarreHaute b = barre_d_outils(e.vue(), en());
  EXPECT_EQ(element(b.gauche, "tiroir").choix[0].libelle, "Hide the library");
  EXPECT_EQ(element(b.gauche, "tiroir").choix[0].raccourci, "Ctrl+B");
  const ElementDeBarre::Choix& fichier = element(b.gauche, "fichier");
  EXPECT_TRUE(fichier.choix[0].actif);
  EXPECT_EQ(fichier.choix[0].raccourci, "Ctrl+O");
  EXPECT_FALSE(fichier.choix[1].actif) << "Save needs a capture";
  for (const ChoixDeBarre& c : element(b.gauche, "historique").choix) EXPECT_FALSE(c.actif);
  EXPECT_EQ(element(b.gauche, "historique").choix[1].raccourci, "Ctrl+Shift+Z");
  EXPECT_FALSE(element(b.droite, "exporter").choix[0].actif);
  // The copy button is fetched by position, as the last item on the right, not by action.
  const auto& copier = std::get<ElementDeBarre::Bouton>(b.droite.back().genre);
  EXPECT_EQ(copier.action, "copier");
  EXPECT_EQ(copier.cle_de_reussite, "copier-editeur");
  EXPECT_FALSE(copier.actif);

  const ElementDeBarre::Choix& outils = element(b.milieu, "outils");
  // Eleven tools in the same order as Outil: the shortcut letters joined below spell that order,
  // so the default Fleche is item 1 (F) and Cadre is item 10 (B).
  ASSERT_EQ(outils.choix.size(), 11u);
  std::string lettres;
  for (const ChoixDeBarre& c : outils.choix) lettres += *c.raccourci;
  EXPECT_EQ(lettres, "VFLRECSTMNB");
  EXPECT_TRUE(outils.choix[1].choisi) << "the Arrow is the first tool";
  EXPECT_EQ(outils.choix[10].libelle, "Frame");

  e.modele = essai::modele();
  // One annotation added gives one undo step and nothing undone, so below save, undo and copy turn
  // on while redo stays off.
  ajouter_annotation(*e.modele, essai::ligne({0, 0}, {5, 5}));
  b = barre_d_outils(e.vue(), en());
  EXPECT_TRUE(element(b.gauche, "fichier").choix[1].actif);
  EXPECT_TRUE(element(b.gauche, "historique").choix[0].actif);
  EXPECT_FALSE(element(b.gauche, "historique").choix[1].actif);
  EXPECT_TRUE(std::get<ElementDeBarre::Bouton>(b.droite.back().genre).actif);
}

TEST(Barres, StyleRowsOfToolsAndSelections) {
  struct Cas {
    const char* nom;
    Outil outil;
    std::vector<coeur::Annotation> annotations;
    std::vector<std::size_t> selection;
    MotifMasque motif = MotifMasque::Mosaique;
    std::vector<std::string> gauche;
  };
  const auto t = essai::texte({10, 10}, "a");
  const auto m = essai::masque({0, 0, 10, 10});
  const auto s = essai::etape(1);
  // With nothing selected the row follows the tool; with a selection it follows the selected
  // annotations whatever the tool, titled by their count. The Fill pattern drops the size group.
  // In the last case index 7 points past the single annotation and is not counted, so the title is
  // the one-annotation title.
  const Cas cas[] = {
      {"arrow", Outil::Fleche, {}, {}, MotifMasque::Mosaique, {"titre:Arrow", "couleur", "taille"}},
      {"select", Outil::Selection, {}, {}, MotifMasque::Mosaique, {"titre:Select", "zone"}},
      {"mask tool", Outil::Masque, {}, {}, MotifMasque::Mosaique, {"titre:Mask", "zone", "motif", "taille"}},
      {"mask tool, fill", Outil::Masque, {}, {}, MotifMasque::Aplat, {"titre:Mask", "zone", "motif"}},
      {"number", Outil::Numero, {}, {}, MotifMasque::Mosaique, {"titre:Number", "couleur", "forme-etape", "taille", "numero"}},
      {"one text", Outil::Selection, {t}, {0}, MotifMasque::Mosaique, {"titre:Selected annotation", "couleur", "taille"}},
      {"text and mask", Outil::Selection, {t, m}, {0, 1}, MotifMasque::Mosaique,
       {"titre:2 selected annotations", "couleur", "taille"}},
      {"only masks, fill", Outil::Fleche, {m, m}, {0, 1}, MotifMasque::Aplat, {"titre:2 selected annotations", "motif"}},
      {"frame tool with a selection", Outil::Cadre, {s}, {0}, MotifMasque::Mosaique,
       {"titre:Selected annotation", "couleur", "forme-etape", "taille", "numero"}},
      {"stale index", Outil::Fleche, {t}, {0, 7}, MotifMasque::Mosaique, {"titre:Selected annotation", "couleur", "taille"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Editeur e;
    e.outil = c.outil;
    e.style.motif_masque = c.motif;
    // The selection is set directly, without any selection call, so an index with no annotation
    // behind it reaches the bar.
    e.modele = essai::modele(c.annotations);
    e.modele->selection = c.selection;
    const BarreSecondaire b = e.style_bar();
    EXPECT_EQ(resume(b.gauche), c.gauche);
    // The right side holds only the delete group, and only when the selection list is non-empty,
    // even when one of its indices is stale.
    EXPECT_EQ(resume(b.droite), c.selection.empty() ? std::vector<std::string>{} : std::vector<std::string>{"supprimer"});
  }
}

TEST(Barres, StyleRowContents) {
  Editeur e;
  e.modele = essai::modele({essai::texte({10, 10}, "a"), essai::etape(4), essai::etape(9)});
  e.modele->selection = {0};
  BarreSecondaire b = e.style_bar();
  EXPECT_EQ(groupe<GroupeDeBarre::Boutons>(b.droite, "supprimer").choix[0].libelle, "Delete the annotation");
  EXPECT_EQ(groupe<GroupeDeBarre::Boutons>(b.droite, "supprimer").choix[0].raccourci, "Delete");
  EXPECT_EQ(groupe<GroupeDeBarre::Boutons>(b.gauche, "taille").choix[2].libelle, "Large text");
  // Swatch 0 is chosen for the default style colour; a colour that matches no swatch leaves none
  // chosen.
  EXPECT_EQ(groupe<GroupeDeBarre::Couleurs>(b.gauche, "couleur").choisie, 0u) << "red is the default";
  e.style.couleur = {1, 2, 3, 255};
  EXPECT_FALSE(groupe<GroupeDeBarre::Couleurs>(e.style_bar().gauche, "couleur").choisie);

  // One step selected: its number; two: the next one.
  e.modele->selection = {1};
  // Steps numbered 4 and 9: one selected step shows its own number, 4, labelled Number; two
  // selected show the next number, 10, labelled Next.
  const auto& un = groupe<GroupeDeBarre::Compteur>(e.style_bar().gauche, "numero");
  EXPECT_EQ(un.libelle, "Number");
  EXPECT_EQ(un.valeur, 4u);
  e.modele->selection = {1, 2};
  const auto& deux = groupe<GroupeDeBarre::Compteur>(e.style_bar().gauche, "numero");
  EXPECT_EQ(deux.libelle, "Next");
  EXPECT_EQ(deux.valeur, 10u);
  EXPECT_EQ(groupe<GroupeDeBarre::Boutons>(e.style_bar().droite, "supprimer").choix[0].libelle,
            "Delete the selected annotations");

  // The same zone option reads differently for the Mask and the Select tools.
  e.modele->selection.clear();
  // With nothing selected the row follows the tool, and the zone group's first option is labelled
  // for the tool in use.
  e.outil = Outil::Masque;
  EXPECT_EQ(groupe<GroupeDeBarre::Boutons>(e.style_bar().gauche, "zone").choix[0].libelle, "Rectangular mask");
  e.outil = Outil::Selection;
  EXPECT_EQ(groupe<GroupeDeBarre::Boutons>(e.style_bar().gauche, "zone").choix[0].libelle,
            "Select within a rectangle — what it fully encloses");
}

TEST(Barres, StyleClicks) {
  Editeur e;
  e.modele = essai::modele({essai::ligne({0, 0}, {50, 50}), essai::etape(3)});
  e.modele->selection = {0};
  // Swatch 4 is {0, 144, 255, 255}: the click sets the tool style and recolours the selected line,
  // leaving one undo step.
  ASSERT_TRUE(appliquer_clic_de_style(e.etat(), clic("couleur", 4)));
  EXPECT_EQ(e.style.couleur, (coeur::Couleur{0, 144, 255, 255}));
  EXPECT_EQ(std::get<coeur::Annotation::Ligne>(e.modele->document.annotations[0].variante).trace.couleur, e.style.couleur);
  EXPECT_EQ(e.modele->annulations.size(), 1u);
  appliquer_clic_de_style(e.etat(), clic("couleur", 7));  // past the palette
  EXPECT_EQ(e.style.couleur, (coeur::Couleur{0, 144, 255, 255}));
  // A row that is not a style row makes the call return false.
  EXPECT_FALSE(appliquer_clic_de_style(e.etat(), clic("outils", 0))) << "not a style row";

  // The number of the one selected step, else the next step's number.
  e.modele->selection = {1};
  // With one step selected the value renumbers that step; with nothing selected it becomes the
  // model's next step number.
  appliquer_clic_de_style(e.etat(), ActionDeBarre::Valeur{"numero", 7});
  EXPECT_EQ(std::get<coeur::Annotation::Etape>(e.modele->document.annotations[1].variante).numero, 7u);
  e.modele->selection.clear();
  appliquer_clic_de_style(e.etat(), ActionDeBarre::Valeur{"numero", 20});
  EXPECT_EQ(e.modele->numero_suivant, 20u);

  // The zone option already chosen keeps the gesture in progress; another one drops it.
  e.outil = Outil::Selection;
  // A press at (80, 80) with the Select tool starts a gesture in the model.
  appui_pointeur(*e.modele, Outil::Selection, 80, 80, 6, e.style);
  ASSERT_TRUE(e.modele->geste);
  appliquer_clic_de_style(e.etat(), clic("zone", 0));
  EXPECT_TRUE(e.modele->geste);
  // Item 2 is Lasso. Choosing it with the Select tool changes only zone_selection; the Mask tool's
  // zone_masque stays Rectangle.
  appliquer_clic_de_style(e.etat(), clic("zone", 2));
  EXPECT_FALSE(e.modele->geste);
  EXPECT_EQ(e.style.zone_selection, ModeZone::Lasso);
  EXPECT_EQ(e.style.zone_masque, ModeZone::Rectangle);

  // Delete the selection.
  e.modele->selection = {0, 1};
  // One click deletes every selected annotation.
  appliquer_clic_de_style(e.etat(), clic("supprimer", 0));
  EXPECT_TRUE(e.modele->document.annotations.empty());
}

TEST(Barres, FrameControls) {
  // No capture open: the record alone changes, and the kind sets its background colour.
  Editeur e;
  e.outil = Outil::Cadre;
  // With no capture, a record of no kind shows only the kind row; the colour and size rows appear
  // once a kind is chosen.
  EXPECT_EQ(resume(e.style_bar().gauche), (std::vector<std::string>{"titre:Frame", "style"}));
  appliquer_clic_de_style(e.etat(), clic("style", 5));  // mat
  // Picking a kind also sets its background colour: Cream for the mat, Wood for the bevel.
  EXPECT_EQ(e.reglages.genre, GenreDeCadre::PassePartout);
  EXPECT_EQ(e.reglages.couleur, reglage_de_couleur({244, 241, 234, 255})) << "Cream";
  EXPECT_EQ(resume(e.style_bar().gauche),
            (std::vector<std::string>{"titre:Frame", "style", "couleur-du-cadre", "taille-du-cadre"}));
  appliquer_clic_de_style(e.etat(), clic("style", 4));  // bevel
  EXPECT_EQ(e.reglages.couleur, reglage_de_couleur({138, 106, 79, 255})) << "Wood";
  appliquer_clic_de_style(e.etat(), clic("couleur-du-cadre", 5));
  appliquer_clic_de_style(e.etat(), clic("style", 4));  // the same kind again keeps the colour
  // Swatch 5 was picked after the bevel, and choosing the bevel again did not reset it to Wood.
  EXPECT_EQ(e.reglages.couleur, reglage_de_couleur({0, 144, 255, 255}));
  const auto& bascules = groupe<GroupeDeBarre::Boutons>(e.style_bar().gauche, "bascules-du-cadre");
  ASSERT_EQ(bascules.choix.size(), 2u) << "rounded corners and sunken";
  // Toggle 1 sets en_creux to 1 in the record.
  appliquer_clic_de_style(e.etat(), clic("bascules-du-cadre", 1));
  EXPECT_EQ(e.reglages.en_creux, 1);

  // A capture open: its document's frame, with an undo step per change; the record follows.
  e.modele = essai::modele();
  // Once a capture is open, the row reads the document's frame and not the record.
  EXPECT_EQ(groupe<GroupeDeBarre::Boutons>(e.style_bar().gauche, "style").choix[0].choisi, true)
      << "a document without a frame shows none, whatever the record";
  appliquer_clic_de_style(e.etat(), clic("style", 3));  // torn
  ASSERT_TRUE(e.modele->document.cadre);
  // A torn frame has no colour row; its rows are size, toggles and sides.
  EXPECT_EQ(resume(e.style_bar().gauche),
            (std::vector<std::string>{"titre:Frame", "style", "taille-du-cadre", "bascules-du-cadre", "cotes"}));
  // The torn frame starts on the bottom side alone. Side 0 adds the top, giving {haut, bas}, and
  // each of the two clicks leaves one undo step.
  appliquer_clic_de_style(e.etat(), clic("cotes", 0));
  const auto& bord = std::get<coeur::Bord::Dechire>(e.modele->document.cadre->bord.variante);
  EXPECT_EQ(bord.cotes, (std::vector<coeur::Cote>{coeur::Cote::haut, coeur::Cote::bas}));
  EXPECT_EQ(e.modele->annulations.size(), 2u);
  appliquer_clic_de_style(e.etat(), clic("cotes", 9));
  EXPECT_EQ(e.modele->annulations.size(), 2u) << "an index past the sides changes nothing";
  // Kind 0 removes the frame, and undoing that brings it back.
  appliquer_clic_de_style(e.etat(), clic("style", 0));
  EXPECT_FALSE(e.modele->document.cadre);
  annuler(*e.modele);
  EXPECT_TRUE(e.modele->document.cadre);
}

TEST(Barres, ChoosingATool) {
  Editeur e;
  e.modele = essai::modele({essai::ligne({0, 0}, {50, 50})});
  StyleOutil style;
  // Starts a text at (20, 20), typed through texte_en_cours.
  clic_outil_texte(*e.modele, 20, 20, style, 6);
  e.modele->texte_en_cours->texte = "bonjour";
  // Text again keeps it being typed and clears the selection.
  e.modele->selection = {0};
  // choisir_outil returns a reason only when a typed text is refused; here there is none.
  EXPECT_FALSE(choisir_outil(e.etat(), Outil::Texte));
  EXPECT_TRUE(e.modele->texte_en_cours);
  EXPECT_TRUE(e.modele->selection.empty());
  // Another tool commits it.
  EXPECT_FALSE(choisir_outil(e.etat(), Outil::Selection));
  EXPECT_EQ(e.outil, Outil::Selection);
  EXPECT_FALSE(e.modele->texte_en_cours);
  // The line plus the committed text.
  EXPECT_EQ(e.modele->document.annotations.size(), 2u);

  // A text the document refuses is dropped, with the reason.
  clic_outil_texte(*e.modele, 20, 80, style, 6);
  // The document refuses a control character: the reason is returned, the text is dropped and the
  // count stays at two.
  e.modele->texte_en_cours->texte = "a\x01";
  const std::optional<std::string> raison = choisir_outil(e.etat(), Outil::Fleche);
  EXPECT_TRUE(raison);
  EXPECT_FALSE(e.modele->texte_en_cours);
  EXPECT_EQ(e.modele->document.annotations.size(), 2u);

  // Without a capture only the tool changes.
  Editeur vide;
  EXPECT_FALSE(choisir_outil(vide.etat(), Outil::Masque));
  EXPECT_EQ(vide.outil, Outil::Masque);
}

}  // namespace
