// Typing and committing texts, numbering steps, and the tool vocabulary.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annotations_de_test.hpp"
#include "editeur/etapes.hpp"
#include "editeur/saisie_de_texte.hpp"
#include "editeur/vocabulaire.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
using namespace essai;

namespace {

// Builds an in-progress text with a fixed anchor {10, 20}, size 24 and red colour, so every
// expected annotation below repeats those three values; the target defaults to a new text.
TexteEnCours saisie(std::string texte, CibleDuTexte cible = {CibleDuTexte::Nouveau{}}) {
  return {cible, std::move(texte), {10, 20}, 24, ROUGE};
}

// The outline a committed red size-24 text is expected to receive: white, width 1.9. The commit
// tests compare against it for both new and edited texts.
const Trace CONTOUR_ROUGE_24{BLANC, 1.9f};

TEST(Texte, NormalisedText) {
  struct Cas {
    std::string tape;
    std::optional<std::string> texte;
  };
  // Windows and lone carriage returns become line feeds and tabs become spaces. A text made only
  // of blanks, including no-break and em spaces, or an empty one, yields no annotation. Spaces and
  // newlines around visible words are kept as typed.
  const Cas cas[] = {
      {"un\r\ndeux\r", "un\ndeux\n"},
      {"a\tb", "a b"},
      {"\r\r\n", std::nullopt},
      {" \n\t \r\n", std::nullopt},
      {"\xC2\xA0\xE2\x80\x83", std::nullopt},  // no-break space, em space
      {"", std::nullopt},
      {"  gardé  \n", "  gardé  \n"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(testing::PrintToString(c.tape));
    Modele m = modele();
    m.texte_en_cours = saisie(c.tape);
    // normaliser_texte reads only m.texte_en_cours and gives nullopt when nothing visible remains.
    const std::optional<Annotation> a = normaliser_texte(m);
    if (!c.texte) {
      EXPECT_FALSE(a);
      continue;
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, texte({10, 20}, *c.texte, 24, ROUGE, CONTOUR_ROUGE_24));
  }
}

TEST(Texte, ClickOfTheTextTool) {
  StyleOutil style;
  style.couleur = BLEU;
  style.facteur_taille = 2;
  // A text, and a rectangle drawn over its right part.
  Modele m = modele({texte({10, 10}, "Bonjour tout le monde", 24, NOIR),
                     rectangle({100, 0, 80, 60}, std::nullopt, BLANC)});
  // A selection is set first so the click can be seen to clear it.
  m.selection = {1};
  // The point (20.04, 20.06) lies on the text and left of the rectangle, which starts at x = 100.
  // So the click opens an edit of annotation 0 with that text's own words, anchor, size and colour
  // rather than the style's.
  clic_outil_texte(m, 20.04f, 20.06f, style, 6);
  ASSERT_TRUE(m.texte_en_cours);
  EXPECT_EQ(*m.texte_en_cours,
            (TexteEnCours{{CibleDuTexte::Existant{0}}, "Bonjour tout le monde", {10, 10}, 24, NOIR}));
  EXPECT_TRUE(m.selection.empty());

  // On the rectangle over the text: a new text, not the one underneath.
  clic_outil_texte(m, 120.04f, 20.06f, style, 6);
  // At x = 120 the rectangle is the topmost annotation under the point, so a new empty text starts
  // there. The anchor is rounded to a tenth, so 20.06 becomes 20.1. The size (48) and colour come
  // from the style, with facteur_taille 2.
  EXPECT_EQ(*m.texte_en_cours,
            (TexteEnCours{{CibleDuTexte::Nouveau{}}, "", {120, 20.1f}, 48, BLEU}));

  // Index 1 is the rectangle and index 5 is past the end. Neither call replaces the target of the
  // text in progress.
  editer_texte(m, 1);  // not a text: nothing
  EXPECT_EQ(m.texte_en_cours->cible, CibleDuTexte{CibleDuTexte::Nouveau{}});
  editer_texte(m, 5);
  EXPECT_EQ(m.texte_en_cours->cible, CibleDuTexte{CibleDuTexte::Nouveau{}});
  abandonner_texte(m);
  EXPECT_FALSE(m.texte_en_cours);
}

TEST(Texte, CommittingNewAndEditedTexts) {
  Modele m = modele({texte({10, 10}, "Avant", 24, ROUGE, std::nullopt, coeur::Graisse::normale)});
  // With no text in progress the commit reports false.
  EXPECT_EQ(valider_texte(m), false);  // nothing typed

  // A blank new text is dropped: the edit closes and no undo step is recorded.
  m.texte_en_cours = saisie(" \n ");
  EXPECT_EQ(valider_texte(m), false);
  EXPECT_FALSE(m.texte_en_cours);
  EXPECT_TRUE(m.annulations.empty());

  m.texte_en_cours = saisie("Nouveau");
  EXPECT_EQ(valider_texte(m), true);
  EXPECT_EQ(m.document.annotations.back(), texte({10, 20}, "Nouveau", 24, ROUGE, CONTOUR_ROUGE_24));

  // An edit of a text without outline, its words unchanged: it turns bold with an outline.
  editer_texte(m, 0);
  // Even with its words unchanged, committing the edit rewrites annotation 0 with the outline, so
  // it counts as a change.
  EXPECT_EQ(valider_texte(m), true);
  EXPECT_EQ(m.document.annotations[0], texte({10, 10}, "Avant", 24, ROUGE, CONTOUR_ROUGE_24));
  // The same edit again changes nothing and records nothing.
  const std::size_t pas = m.annulations.size();
  editer_texte(m, 0);
  // A second identical edit leaves the annotation equal, so it returns false, closes the edit and
  // leaves the undo history as it was.
  EXPECT_EQ(valider_texte(m), false);
  EXPECT_FALSE(m.texte_en_cours);
  EXPECT_EQ(m.annulations.size(), pas);
}

TEST(Texte, ABlankEditDeletesTheTextAndUndoBringsItBack) {
  const Annotation t = texte({10, 10}, "Effacé", 24, ROUGE, CONTOUR_ROUGE_24);
  Modele m = modele({etape(1), t, etape(2)});
  editer_texte(m, 1);
  // A tab alone normalises to nothing, so the commit deletes the edited text.
  m.texte_en_cours->texte = "\t";
  EXPECT_EQ(valider_texte(m), true);
  EXPECT_EQ(m.document.annotations, (std::vector<Annotation>{etape(1), etape(2)}));
  ASSERT_TRUE(annuler(m));
  // Undo puts the text back at its old index, between the two steps.
  EXPECT_EQ(m.document.annotations, (std::vector<Annotation>{etape(1), t, etape(2)}));
}

// The selection may hold indices past the removed text: they follow their annotations down, so
// the setters and the deletion that come next touch the right ones.
TEST(Texte, ABlankEditKeepsTheSelectionOnItsAnnotations) {
  Modele m = modele({etape(1), texte({10, 10}, "x"), etape(2), etape(3)});
  editer_texte(m, 1);
  // Index 1 is the text about to be removed and index 3 is etape(3). After the removal, 1 is
  // dropped and 3 shifts to 2, giving {2}.
  m.selection = {1, 3};
  m.texte_en_cours->texte.clear();
  ASSERT_EQ(valider_texte(m), true);
  EXPECT_EQ(m.selection, std::vector<std::size_t>{2});
  // Only etape(3), now at index 2, turns blue.
  ASSERT_TRUE(changer_couleur(m, BLEU));
  EXPECT_EQ(m.document.annotations,
            (std::vector<Annotation>{etape(1), etape(2),
                                     etape(3, {50, 50}, 30, coeur::FormeEtape::cercle, BLEU)}));
  m.selection = {2};
  ASSERT_TRUE(supprimer_selection(m));
  EXPECT_EQ(m.document.annotations, (std::vector<Annotation>{etape(1), etape(2)}));
}

// An edit whose target is no longer a text annotation never writes into another annotation.
TEST(Texte, AStaleTargetIsCommittedAsANewText) {
  struct Cas {
    const char* nom;
    std::size_t index;
    std::string tape;
    std::vector<Annotation> apres;
  };
  const Annotation l = ligne({0, 0}, {50, 50});
  const Annotation nouveau = texte({10, 20}, "Salut", 24, ROUGE, CONTOUR_ROUGE_24);
  // A target index holding a line, or one past the end, is committed as a new text appended after
  // the line. A blank text with a stale target writes nothing.
  const Cas cas[] = {
      {"target replaced by a line", 0, "Salut", {l, nouveau}},
      {"target past the end", 4, "Salut", {l, nouveau}},
      {"blank, target replaced", 0, "", {l}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Modele m = modele({l});
    m.texte_en_cours = saisie(c.tape, {CibleDuTexte::Existant{c.index}});
    // has_value only checks that no error came back, whether the result is true or false.
    ASSERT_TRUE(valider_texte(m).has_value());
    EXPECT_EQ(m.document.annotations, c.apres);
  }
  // Deleting the text being edited turns the edit into a new text.
  Modele m = modele({texte({0, 0}, "a"), l});
  editer_texte(m, 0);
  m.selection = {0};
  // Deleting annotation 0 while it is being edited moves the line to index 0.
  supprimer_selection(m);
  m.texte_en_cours->texte = "b";
  // The edit becomes a new text appended after the line, keeping the edit's anchor, size and
  // colour.
  ASSERT_EQ(valider_texte(m), true);
  EXPECT_EQ(m.document.annotations,
            (std::vector<Annotation>{l, texte({0, 0}, "b", 24, ROUGE, CONTOUR_ROUGE_24)}));
}

TEST(Texte, ARefusedTextStaysInProgress) {
  Modele m = modele({etape(1)});
  // The control character U+0001 makes the commit fail.
  m.texte_en_cours = saisie("a\x01");
  const auto r = valider_texte(m);
  ASSERT_FALSE(r);
  // The refused text is not in the document yet, so the message names the offending code point but
  // no annotation number.
  EXPECT_EQ(r.error().find("annotation n°"), std::string::npos);
  EXPECT_NE(r.error().find("U+0001"), std::string::npos);
  // On refusal the text stays open for correction, and the document and undo history are
  // untouched.
  EXPECT_TRUE(m.texte_en_cours);
  EXPECT_EQ(m.document.annotations.size(), 1u);
  EXPECT_TRUE(m.annulations.empty());
}

TEST(Texte, FaultyAnnotationMessage) {
  struct Cas {
    std::string message;
    std::string detail;
  };
  // Only a message naming "annotation n° N (kind) : " is cut down to what follows that prefix.
  // Messages about the frame, messages with a parenthesis but no annotation number, and the empty
  // string come back whole.
  const Cas cas[] = {
      {"document invalide : annotation n° 3 (texte) : le caractère manque (U+1F600) : fin",
       "le caractère manque (U+1F600) : fin"},
      {"document invalide : cadre : l'ombre (flou 2000) : au plus 1000",
       "document invalide : cadre : l'ombre (flou 2000) : au plus 1000"},
      {"x (y) : z", "x (y) : z"},  // no annotation named before the separator
      {"", ""},
  };
  for (const Cas& c : cas) EXPECT_EQ(message_annotation_fautive(c.message), c.detail);
}

TEST(Etapes, NumberingFollowsTheTopmostStep) {
  Modele m = modele({etape(1), etape(2), ligne({0, 0}, {5, 5})});
  // An empty model starts at 1. Otherwise the next number is the topmost step's number plus one,
  // and lines are skipped.
  EXPECT_EQ(prochain_numero_etape(modele()), 1u);
  EXPECT_EQ(prochain_numero_etape(m), 3u);
  // A step 7 added on top makes the next number 8, regardless of the gap.
  ajouter_annotation(m, etape(7));
  EXPECT_EQ(prochain_numero_etape(m), 8u);

  // fixer_numero_suivant returns the number that was next before the call, here 8, and sets the
  // choice.
  EXPECT_EQ(fixer_numero_suivant(m, 3), 8u);
  EXPECT_EQ(prochain_numero_etape(m), 3u);
  StyleOutil style;
  // The new step takes the chosen 3, after which numbering follows it to 4.
  ASSERT_TRUE(ajouter_etape(m, 10, 10, style));
  EXPECT_EQ(std::get<Annotation::Etape>(m.document.annotations.back().variante).numero, 3u);
  EXPECT_EQ(prochain_numero_etape(m), 4u);

  EXPECT_EQ(fixer_numero_suivant(m, 9), 4u);
  EXPECT_EQ(m.numero_suivant, 9u);
  // Choosing the number that would come anyway clears numero_suivant.
  fixer_numero_suivant(m, 4);  // the automatic number: the choice is forgotten
  EXPECT_FALSE(m.numero_suivant);

  // With the largest 32-bit number on top, the next number stays there instead of wrapping to 0.
  ajouter_annotation(m, etape(0xFFFFFFFF));
  EXPECT_EQ(prochain_numero_etape(m), 0xFFFFFFFFu);
}

TEST(Etapes, NumberingAfterDeletionAndUndo) {
  Modele m = modele({etape(1), etape(2), etape(3)});
  m.selection = {2};
  supprimer_selection(m);
  EXPECT_EQ(prochain_numero_etape(m), 3u);
  m.selection = {0};
  supprimer_selection(m);
  // Deleting step 1 leaves step 2 topmost, so the next number is still 3.
  EXPECT_EQ(prochain_numero_etape(m), 3u);  // the topmost step is still 2
  annuler(m);
  annuler(m);
  // Two undos restore all three steps, so the next number is 4.
  EXPECT_EQ(prochain_numero_etape(m), 4u);

  // A chosen number comes back with the state an undo returns to.
  fixer_numero_suivant(m, 10);
  // The chosen 10 is used, so the next number becomes 11.
  ajouter_etape(m, 5, 5, StyleOutil{});
  EXPECT_EQ(prochain_numero_etape(m), 11u);
  // Undo removes step 10 and restores the chosen 10 as the next number. Redo brings back 11.
  annuler(m);
  EXPECT_EQ(prochain_numero_etape(m), 10u);
  retablir(m);
  EXPECT_EQ(prochain_numero_etape(m), 11u);
}

TEST(Etapes, AStepIsPlacedInTheImage) {
  StyleOutil style;
  style.facteur_taille = 1.5f;
  style.forme_etape = coeur::FormeEtape::carre;
  style.couleur = BLEU;
  struct Cas {
    float x;
    float y;
    Point centre;
  };
  // A click is rounded to a tenth, as 30.05 becomes 30.1. It is clamped into the image, so (250,
  // −4) becomes (200, 0). A NaN coordinate becomes 0.
  const Cas cas[] = {
      {20.04f, 30.05f, {20, 30.1f}},
      {250, -4, {200, 0}},
      {std::nanf(""), 50, {0, 50}},
  };
  for (const Cas& c : cas) {
    Modele m = modele({ligne({0, 0}, {5, 5})});
    m.selection = {0};
    ASSERT_TRUE(ajouter_etape(m, c.x, c.y, style));
    EXPECT_TRUE(m.selection.empty());
    // The step is numbered 1 and takes the style's square shape and blue colour. Its size is 45
    // under facteur_taille 1.5.
    EXPECT_EQ(m.document.annotations.back(), etape(1, c.centre, 45, coeur::FormeEtape::carre, BLEU));
  }
}

TEST(Vocabulaire, ToolLetters) {
  struct Cas {
    char32_t c;
    std::optional<Outil> outil;
  };
  // Letters map to tools in either case, but only ASCII letters do. Accented letters, digits, NUL
  // and the code point 0x100 above 'v' give no tool, so the lookup does not keep only the low
  // byte.
  const Cas cas[] = {
      {U'v', Outil::Selection}, {U'V', Outil::Selection}, {U'f', Outil::Fleche},
      {U'l', Outil::Ligne},     {U'R', Outil::Rectangle}, {U'e', Outil::Ellipse},
      {U'c', Outil::Crayon},    {U's', Outil::Surligneur}, {U't', Outil::Texte},
      {U'm', Outil::Masque},    {U'n', Outil::Numero},    {U'b', Outil::Cadre},
      {U'B', Outil::Cadre},     {U'a', std::nullopt},     {U'é', std::nullopt},
      {U'É', std::nullopt},     {U'1', std::nullopt},     {U'\0', std::nullopt},
      {U'v' + 0x100, std::nullopt},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    EXPECT_EQ(outil_par_lettre(c.c), c.outil);
  }
}

TEST(Vocabulaire, NamesAndPaletteOfTheCurrentLanguage) {
  // Tool and line-width names come from textes(), so they follow the current language.
  EXPECT_EQ(nom_outil(Outil::Selection), textes().outil_selection);
  EXPECT_EQ(nom_outil(Outil::Cadre), textes().outil_cadre);
  EXPECT_EQ(nom_calibre_trait(Calibre::Grand), textes().trait_epais);
  const auto palette = palette_annotations();
  // Palette entry 0 is red, the default style colour, and entry 6 is white.
  EXPECT_EQ(palette[0].nom, textes().rouge);
  EXPECT_EQ(palette[0].couleur, StyleOutil{}.couleur);
  EXPECT_EQ(palette[6].nom, textes().blanc);
  EXPECT_EQ(palette[6].couleur, BLANC);
}

}  // namespace
