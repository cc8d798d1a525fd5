// The French catalogue.
#include <algorithm>

#include <fmt/format.h>

#include "langue.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

// A field left out of the instance below must stop the build, not become an empty text.
#pragma GCC diagnostic error "-Wmissing-field-initializers"

namespace kestrani {

namespace {

// Wraps a key's display name in the French prefix: "Échap" becomes "Touche Échap". The key name is
// inserted exactly as given, so the caller is responsible for any translation of the key itself.
std::string nom_de_touche(std::string_view a) { return fmt::format("Touche {}", a); }

// Full month names, January at index 0. The two date formatters below read it with a month number
// minus one, so month 1 lands on "janvier" and month 12 on "décembre". The same array is also
// handed to the catalogue as its month list.
constexpr std::array<std::string_view, 12> MOIS{
    "janvier",
    "février",
    "mars",
    "avril",
    "mai",
    "juin",
    "juillet",
    "août",
    "septembre",
    "octobre",
    "novembre",
    "décembre"};

// Builds "<a> <month> · <c>:<d>". The month goes through mois_borne first and the result minus one
// indexes MOIS. The two time parts use {:02}, which zero-pads to two digits. For example, with a =
// 5, b = 3, c = 9 and d = 7, and mois_borne returning 3, the output is "5 mars · 09:07".
std::string date_et_heure(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  return fmt::format("{} {} · {:02}:{:02}", a, MOIS[mois_borne(b) - 1], c, d);
}

// The month number is turned into a name in the same way as in date_et_heure. The second argument
// is already text and is appended unchanged after one space. For example, with a = 8 and b =
// "2025", and mois_borne returning 8, the output is "août 2025".
std::string mois_et_annee(std::uint16_t a, std::string_view b) {
  return fmt::format("{} {}", MOIS[mois_borne(a) - 1], b);
}

// Joins a label and its value with a space on each side of the colon, following the French spacing
// used throughout this catalogue: ("Taille", "12") gives "Taille : 12".
std::string libelle_et_valeur(std::string_view a, std::string_view b) { return fmt::format("{} : {}", a, b); }

// This and the following "impossible — reason" builders share one shape. A fixed French lead-in is
// followed by an em dash and the caller's reason, which is inserted verbatim with no added final
// punctuation.
std::string copie_impossible(std::string_view a) { return fmt::format("Impossible de copier — {}", a); }

std::string glisser_impossible(std::string_view a) { return fmt::format("Glisser impossible — {}", a); }

// Picks the wording by count. Zero gives "aucune annotation" rather than a number, one gives the
// singular, and every larger value gives "<n> annotations". The returned text is reused as the
// head of annotations_reprises, so its singular/plural choice must stay in step with that
// function.
std::string nombre_d_annotations(std::uint64_t a) {
  if (a == 0) return std::string("aucune annotation");
  if (a == 1) return std::string("1 annotation");
  return fmt::format("{} annotations", a);
}

// The caller's text follows a colon with a space on both sides: "sans filigrane : <a>". It pairs
// with the fixed avec_filigrane text in the catalogue.
std::string sans_filigrane(std::string_view a) { return fmt::format("sans filigrane : {}", a); }

// Formats with one decimal through decimales_fixes, then swaps every '.' for the French decimal
// comma. If decimales_fixes yields "2.5", the result shown is "2,5". Any other character is left
// untouched.
std::string nombre_decimal(float a) {
  std::string s = decimales_fixes(a, 1);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// The reverse of nombre_decimal. The input goes through sans_blancs, then every ',' becomes '.'
// before lire_flottant parses it. As a result, "2,5" and "2.5" both reach the parser as "2.5".
// Whatever lire_flottant returns, including an empty optional, is passed straight back.
std::optional<float> lire_nombre_decimal(std::string_view a) {
  std::string s(sans_blancs(a));
  std::replace(s.begin(), s.end(), ',', '.');
  return lire_flottant(s);
}

// Places a narrow no-break space (U+202F) between the number and the percent sign. This keeps "%"
// on the same line as the value, as French typography expects. The number text comes from
// afficher_flottant.
std::string pour_cent(float a) {
  return fmt::format("{}\u202f%", afficher_flottant(a));
}

std::string nombre_d_annotations_choisies(std::uint64_t a) { return fmt::format("{} annotations choisies", a); }

std::string ouvert(std::string_view a) { return fmt::format("Ouvert : {}", a); }

// Reuses nombre_d_annotations and then adds "reprise", plural only above one. For example, 0 gives
// "aucune annotation reprise", 1 gives "1 annotation reprise" and 3 gives "3 annotations
// reprises". Zero and one both stay singular, matching the noun chosen by nombre_d_annotations.
std::string annotations_reprises(std::uint64_t a) {
  return fmt::format("{} reprise{}", nombre_d_annotations(a), a > 1 ? "s" : "");
}

std::string ouverture_impossible(std::string_view a) { return fmt::format("Impossible d'ouvrir — {}", a); }

std::string texte_en_cours_non_ecrit(std::string_view a) { return fmt::format("Le texte en cours ne s'écrit pas : {}", a); }

std::string enregistrement_impossible(std::string_view a) { return fmt::format("Impossible d'enregistrer — {}", a); }

// The file name or path goes first, followed by the note that it was saved beside its image,
// matching the enregistrer_document button text.
std::string enregistre_a_cote(std::string_view a) { return fmt::format("Enregistré : {}, à côté de son image", a); }

// The caller's message leads, and the em-dash clause explaining that the original image was
// missing and rewritten is added after it.
std::string original_reecrit(std::string_view a) { return fmt::format("{} — son image d'origine avait disparu et a été réécrite", a); }

std::string original_pas_reecrit(std::string_view a) { return fmt::format("l'image d'origine de la capture a disparu et ne peut pas être réécrite — {}", a); }

// Unlike most messages here, the reason sits in the middle. It is followed by two sentences
// telling the user to move the blocking file out of the library and then save again. The lead-in
// starts lowercase, so it reads as a continuation of some other message.
std::string place_de_l_original_prise(std::string_view a) { return fmt::format("un fichier occupe déjà la place de l'image d'origine de la capture — {}. Sors-le de la bibliothèque, puis enregistre de nouveau : l'image ouverte ici devient son image d'origine.", a); }

// The reason is framed by a first sentence saying only the annotations were saved, and a second
// saying the library will redraw the image from them once it can write it.
std::string image_pas_enregistree(std::string_view a) { return fmt::format("Les annotations sont enregistrées, pas l'image — {}. La bibliothèque la redessine à partir d'elles dès qu'elle peut l'écrire.", a); }

std::string rendu_echoue(std::string_view a) { return fmt::format("Le rendu a échoué — {}", a); }

std::string export_impossible(std::string_view a) { return fmt::format("Impossible d'exporter — {}", a); }

std::string texte_abandonne(std::string_view a) { return fmt::format("Texte abandonné : {}", a); }

// This group reports clipboard failures, and each puts the caller's reason inside the sentence.
// Some start with a capital and read as whole messages; the lowercase ones read as the reason part
// of another message.
std::string image_collee_illisible(std::string_view a) { return fmt::format("Image collée illisible — {}", a); }
// Here a is the clipboard image's format name, not a reason. The sentence tells the user that only
// PNG opens in the editor.
std::string presse_papiers_image_illisible(std::string_view a) { return fmt::format("Le presse-papiers contient une image au format {}, que l'éditeur n'ouvre pas (PNG seulement)", a); }
std::string presse_papiers_sans_evenement(std::string_view a) { return fmt::format("pas de descripteur d'évènement pour le presse-papiers ({})", a); }
std::string presse_papiers_sans_fil(std::string_view a) { return fmt::format("le fil du presse-papiers ne démarre pas ({})", a); }
std::string image_du_presse_papiers_illisible(std::string_view a) { return fmt::format("l'image du presse-papiers est illisible — {}", a); }
std::string presse_papiers_illisible(std::string_view a) { return fmt::format("Rien dans le presse-papiers ne s'ouvre dans l'éditeur ({})", a); }

std::string texte_colle_illisible(std::string_view a) { return fmt::format("Texte non collé — {}", a); }

// s is a number of seconds, signed because it arrives as int64. The value is printed as given with
// no plural logic, since "secondes" is always plural.
std::string presse_papiers_trop_long(std::int64_t s) { return fmt::format("le programme qui tient le presse-papiers ne l'a pas remis en {} secondes", s); }

// mo is a size limit in megabytes, inserted as a plain integer ahead of "Mo".
std::string presse_papiers_trop_lourd(std::uint64_t mo) { return fmt::format("le presse-papiers contient plus de {} Mo", mo); }

// a is a byte ceiling for all texts of one capture, printed as a raw count of "octets".
std::string textes_au_plafond(std::uint64_t a) { return fmt::format("les textes d'une capture comptent au plus {} octets", a); }

// No-break spaces (U+00A0) sit inside the guillemets so the quotes stay on the same line as the
// capture name. The second sentence warns that the annotations are lost without saving, which
// suits an unsaved-changes prompt.
std::string annotations_non_enregistrees(std::string_view a) { return fmt::format("Les annotations de «\u00a0{}\u00a0» ne sont pas enregistrées. Sans enregistrer, elles sont perdues.", a); }

std::string modifiee_ailleurs_depuis(std::string_view a) { return fmt::format("« {} » a été modifiée par une autre fenêtre ou un autre programme depuis que tu l'as ouverte ou enregistrée ici. La remplacer ne garde que ta version ; la recharger abandonne tes modifications non enregistrées.", a); }

// Width and height in pixels joined by "×": (800, 600) gives "encadrée : 800 × 600 px".
std::string encadree(std::uint32_t a, std::uint32_t b) { return fmt::format("encadrée : {} × {} px", a, b); }

std::string texte_non_ecrit(std::string_view a) { return fmt::format("Ce texte ne s'écrit pas : {}", a); }

// a and b are the image's width and height, and c is the largest side the screen can show. (9000,
// 4000, 8192) gives "Image de 9000 × 4000 pixels : plus grande que ce que cet écran affiche (8192
// pixels de côté au plus)".
std::string image_trop_grande(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return fmt::format("Image de {} × {} pixels : plus grande que ce que cet écran affiche ({} pixels de côté au plus)", a, b, c); }
// annotations_au_plafond and the next two messages each report a numeric ceiling as a plain
// integer. The last two share the lead "Ce trait s'arrête là". They differ in what the limit
// covers: one stroke, or all strokes and outlines of a capture.
std::string annotations_au_plafond(std::uint64_t a) { return fmt::format("Une capture porte au plus {} annotations : celle-ci ne s'ajoute pas", a); }
std::string trait_au_plafond(std::uint64_t a) { return fmt::format("Ce trait s'arrête là : il compte au plus {} points", a); }
std::string points_au_plafond(std::uint64_t a) { return fmt::format("Ce trait s'arrête là : les traits et contours d'une capture comptent au plus {} points", a); }

// Both file-dialog messages quote the name with no-break spaces inside the guillemets.
// ne_s_ouvre_pas then adds the reason after a colon.
std::string remplacer_le_fichier(std::string_view a) { return fmt::format("«\u00a0{}\u00a0» existe déjà : enregistre à nouveau pour le remplacer", a); }
std::string ne_s_ouvre_pas(std::string_view a, std::string_view b) { return fmt::format("«\u00a0{}\u00a0» ne s'ouvre pas : {}", a, b); }

std::string bibliotheque_dossier(std::string_view a) { return fmt::format("Bibliothèque : {}", a); }

std::string bibliotheque_introuvable(std::string_view a) { return fmt::format("Bibliothèque introuvable : {}", a); }

std::string configuration_illisible_sans_filigrane(std::string_view a) { return fmt::format("Configuration illisible, aucun filigrane n'est posé : {}", a); }

// b is read only when a is true. Both true gives "à la copie et à l'enregistrement" and a alone
// gives "à la copie". Any call with a false falls to the last branch and yields "à
// l'enregistrement", whatever b is.
std::string filigrane_pose(bool a, bool b) {
  return fmt::format("Filigrane posé {}", a && b ? "à la copie et à l'enregistrement"
                                   : a    ? "à la copie"
                                          : "à l'enregistrement");
}

// Head message for a failed notification-area icon. It puts the reason in parentheses and tells
// the user that closing the window quits the program. The lowercase icone_* messages that follow
// read as its reasons, each with the system's detail in parentheses.
std::string icone_barre_des_menus_indisponible(std::string_view a) { return fmt::format("Icône de la zone de notification indisponible ({}) : fermer cette fenêtre quitte Kestrani.", a); }
std::string icone_sans_bus(std::string_view a) { return fmt::format("pas de bus de session ({})", a); }
std::string icone_non_offerte(std::string_view a) { return fmt::format("l'icône ne peut pas être proposée sur le bus de session ({})", a); }
std::string icone_sans_evenement(std::string_view a) { return fmt::format("pas de descripteur d'évènement pour l'icône ({})", a); }
std::string icone_non_inscrite(std::string_view a) { return fmt::format("l'icône ne peut pas être inscrite ({})", a); }
std::string icone_sans_fil(std::string_view a) { return fmt::format("le fil de l'icône ne démarre pas ({})", a); }
std::string icone_refusee(std::string_view a) { return fmt::format("la zone de notification a refusé l'icône ({})", a); }
std::string icone_bus_perdu(std::string_view a) { return fmt::format("la connexion au bus de session a pris fin ({})", a); }
// These two messages report failures to start the key-listening machinery. The reason is in
// parentheses, in the same shape as the icon messages above.
std::string touche_sans_reveil(std::string_view a) { return fmt::format("l'évènement de réveil de l'écoute des touches ne peut pas être créé ({})", a); }
std::string touche_sans_fil(std::string_view a) { return fmt::format("le fil d'écoute des touches ne démarre pas ({})", a); }
// s is the timeout in seconds, printed as given.
std::string serveur_x_muet(std::int64_t s) { return fmt::format("le serveur X n'a pas répondu en {} secondes", s); }
// An empty raison drops the parenthesised part entirely. As a result, (":0", "") gives "connexion
// impossible à l'affichage X « :0 »" with no empty "()" at the end. The screen name is always
// quoted, with no-break spaces inside the guillemets.
std::string connexion_x_impossible(std::string_view ecran, std::string_view raison) {
  if (raison.empty()) return fmt::format("connexion impossible à l'affichage X «\u00a0{}\u00a0»", ecran);
  return fmt::format("connexion impossible à l'affichage X «\u00a0{}\u00a0» ({})", ecran, raison);
}

std::string source_de_capture(std::string_view a) { return fmt::format("Capture : {}", a); }

std::string densite_refusee(std::string_view a) { return fmt::format("densité par écran refusée par le système : {}", a); }

std::string aucun_ecran_capture(std::string_view a) { return fmt::format("Aucun écran n'a pu être capturé — {}", a); }

// a is placed in parentheses after the statement that only uniform images came back. b is appended
// after a full stop as a separate sentence, so it should be a complete sentence of its own.
std::string images_unies(std::string_view a, std::string_view b) { return fmt::format("Le système n'a rendu que des images unies ({}) : il refuse sans doute la capture sans le dire. Aucune image n'a été gardée. {}", a, b); }

std::string non_capture(std::string_view a) { return fmt::format("non capturé — {}", a); }

std::string capture_non_rangee(std::string_view a) { return fmt::format("La capture n'a pas pu être rangée — {}", a); }

// Appends what is still in the library after a semicolon: ("échec", "x.png") gives "échec ; encore
// dans la bibliothèque : x.png".
std::string encore_dans_la_bibliotheque(std::string_view a, std::string_view b) { return fmt::format("{} ; encore dans la bibliothèque : {}", a, b); }

// operations_inachevees and operations_en_echec both report leftover library moves or trash
// operations that could not be finished at startup. The second adds "non plus", so it reads as a
// follow-on to the first.
std::string operations_inachevees(std::string_view a) { return fmt::format("Kestrani s'est arrêté en rangeant des captures ou en les mettant à la corbeille, et n'a pas pu finir à ce démarrage — {}", a); }

std::string operations_en_echec(std::string_view a) { return fmt::format("Des rangements ou des mises à la corbeille qui avaient échoué n'ont pas pu être terminés à ce démarrage non plus — {}", a); }

std::string vignette_non_relue(std::string_view a) { return fmt::format("La vignette n'a pas pu relire l'image — {}", a); }

std::string bibliotheque_ne_s_ouvre_pas_car(std::string_view a) { return fmt::format("La bibliothèque ne s'ouvre pas — {}", a); }

std::string bibliotheque_non_relue(std::string_view a) { return fmt::format("La bibliothèque ne se relit pas — {}", a); }

std::string dossier_ne_s_ouvre_pas(std::string_view a) { return fmt::format("Le dossier ne s'ouvre pas — {}", a); }

std::string capture_illisible(std::string_view a) { return fmt::format("La capture ne se lit pas — {}", a); }

// dans_la_corbeille, pas_entierement_dans_la_corbeille and n_etait_plus_la cover the three
// outcomes of trashing one capture. Each quotes its name between guillemets.
std::string dans_la_corbeille(std::string_view a) { return fmt::format("« {} » est dans la corbeille", a); }

std::string pas_entierement_dans_la_corbeille(std::string_view a, std::string_view b) { return fmt::format("« {} » n'est pas entièrement dans la corbeille — encore dans la bibliothèque : {}", a, b); }

std::string n_etait_plus_la(std::string_view a) { return fmt::format("« {} » n'était plus là : rien n'a été mis à la corbeille", a); }

// An empty b means nothing is left behind, so the message stops after the reason with a full stop.
// Otherwise it lists the remaining items and asks the user to retry. For example, ("disque plein",
// "") gives "Mise à la corbeille interrompue — disque plein.".
std::string corbeille_interrompue(std::string_view a, std::string_view b) {
  if (b.empty()) return fmt::format("Mise à la corbeille interrompue — {}.", a);
  return fmt::format("Mise à la corbeille interrompue — {}. Encore dans la bibliothèque : {} ; réessaie pour jeter ce qui reste de la capture.", a, b);
}

// Three parts in order: the caller's main message, the reason the removed items could not be put
// back, and what is now in the trash.
std::string non_remis(std::string_view a, std::string_view b, std::string_view c) { return fmt::format("{} ; ce qui était parti n'a pas pu être remis — {} ; dans la corbeille : {}", a, b, c); }

// Only exactly one restored image gets the singular sentence. Any other count, zero included,
// gives "<n> images visibles restaurées".
std::string images_restaurees(std::uint64_t a) {
  if (a == 1) return std::string("Image visible restaurée");
  return fmt::format("{} images visibles restaurées", a);
}

std::string restauration_incomplete(std::string_view a) { return fmt::format("Restauration incomplète — {}", a); }

std::string corbeille_incomplete(std::string_view a) { return fmt::format("Mise à la corbeille incomplète — {}", a); }

std::string corbeille_rien_deplace(std::string_view a) { return fmt::format("Rien n'a été mis à la corbeille — {}", a); }

// Wraps any text in French guillemets with a space on each side. It is handed to the catalogue on
// its own, so callers can quote names without building the format themselves.
std::string guillemets(std::string_view a) { return fmt::format("« {} »", a); }

// Singular "autre" only when b is 1; every other count is plural. ("a.png", 1) gives "a.png et 1
// autre" and ("a.png", 4) gives "a.png et 4 autres".
std::string et_n_autres(std::string_view a, std::uint64_t b) {
  if (b == 1) return fmt::format("{} et 1 autre", a);
  return fmt::format("{} et {} autres", a, b);
}

// a reason, then in parentheses how many captures share it and which ones: ("disque plein", 3,
// "a.png ; b.png ; c.png") gives "disque plein (3 captures : a.png ; b.png ; c.png)". The folder
// variant below has the same shape.
std::string raison_de_plusieurs(std::string_view a, std::uint64_t b, std::string_view c) { return fmt::format("{} ({} captures : {})", a, b, c); }

std::string raison_de_plusieurs_dossiers(std::string_view a, std::uint64_t b, std::string_view c) { return fmt::format("{} ({} dossiers : {})", a, b, c); }

// Same singular-at-one rule as et_n_autres, with the noun "capture" added. et_n_autres_dossiers
// below does the same with "dossier".
std::string et_n_autres_captures(std::string_view a, std::uint64_t b) {
  if (b == 1) return fmt::format("{} et 1 autre capture", a);
  return fmt::format("{} et {} autres captures", a, b);
}

std::string et_n_autres_dossiers(std::string_view a, std::uint64_t b) {
  if (b == 1) return fmt::format("{} et 1 autre dossier", a);
  return fmt::format("{} et {} autres dossiers", a, b);
}

// Zero gives "Aucune capture", capitalised because it can start a line, and one gives "1 capture".
// Larger counts print the number before "captures".
std::string nombre_de_captures(std::uint64_t a) {
  if (a == 0) return std::string("Aucune capture");
  if (a == 1) return std::string("1 capture");
  return fmt::format("{} captures", a);
}

// Starts with a comma and space so it can follow a count. nombre_de_captures(12) followed by
// nombre_affichees(3) reads "12 captures, 3 affichées". The word is always plural.
std::string nombre_affichees(std::uint64_t a) { return fmt::format(", {} affichées", a); }

// a is put at the start of the welcome sentence as its subject.
std::string accueil_bibliotheque(std::string_view a) { return fmt::format("{} fige les écrans ; ce que tu captures vient ici, rangé par mois.", a); }

std::string rien_ne_repond(std::string_view a) { return fmt::format("Rien ne répond à « {} »", a); }

// Singular sentence for exactly one original; every other count uses the plural sentence with the
// number in front.
std::string originaux_sans_image(std::uint64_t a) {
  if (a == 1) return std::string("Un original reste sans son image visible, masques ôtés, dans le dossier caché.");
  return fmt::format("{} originaux restent sans leur image visible, masques ôtés, dans le dossier caché.", a);
}

// Same count rule as originaux_sans_image. The fixed text names the hidden folder .originaux as
// where the originals, with what their masks hid, remain.
std::string captures_sans_image(std::uint64_t a) {
  if (a == 1) return std::string("Une capture n'a plus d'image visible — effacée hors de Kestrani ? Son original, avec ce que cachaient ses masques, reste dans le dossier caché .originaux.");
  return fmt::format("{} captures n'ont plus d'image visible — effacées hors de Kestrani ? Leurs originaux, avec ce que cachaient leurs masques, restent dans le dossier caché .originaux.", a);
}

std::string illisible(std::string_view a) { return fmt::format("Ne se lit pas : {}", a); }

// Short month names in calendar order, January at index 0, given to the catalogue as mois_abreges.
// Names that are already short (mars, mai, juin, août) keep no trailing period, while the others
// end with one.
constexpr std::array<std::string_view, 12> MOIS_ABREGES{
    "janv.",
    "févr.",
    "mars",
    "avr.",
    "mai",
    "juin",
    "juil.",
    "août",
    "sept.",
    "oct.",
    "nov.",
    "déc."};

// The leading newline makes the message start on its own line when appended after other text.
std::string apercu_illisible(std::string_view a) {
  return fmt::format("\nAperçu illisible — {}", a);
}

// The kept file name or path is quoted in guillemets after the explanation that the old,
// unreadable configuration was set aside.
std::string configuration_gardee_sous(std::string_view a) { return fmt::format("L'ancienne configuration, illisible, est gardée sous « {} »", a); }

// a is the logo's size and b the ceiling, both in Kio: (512, 256) gives "512 Kio : un logo en fait
// 256 au plus".
std::string logo_trop_lourd(std::uint64_t a, std::uint64_t b) { return fmt::format("{} Kio : un logo en fait {} au plus", a, b); }

std::string logo_inutilisable(std::string_view a, std::string_view b) { return fmt::format("{} ne sert pas de logo — {}", a, b); }

// Returns a fixed view into a string literal, so the result stays valid for the whole run.
// Langue::Anglais maps to "l'anglais", and every other value maps to "le français". The article is
// included so the name fits into langue_du_systeme and its siblings unchanged.
std::string_view nom_de_langue(Langue a) {
  return a == Langue::Anglais ? "l'anglais" : "le français";
}

// The three language messages take a name from nom_de_langue, article included: with "le français"
// this gives "…aujourd'hui le français.". langue_inconnue also quotes the unknown requested code
// first.
std::string langue_du_systeme(std::string_view a) { return fmt::format("Kestrani parle la langue du système : aujourd'hui {}.", a); }

std::string langue_par_defaut(std::string_view a) { return fmt::format("Le système ne demande aucune langue que Kestrani parle : Kestrani prend {}.", a); }

std::string langue_inconnue(std::string_view a, std::string_view b) { return fmt::format("La configuration demande la langue « {} », que cette version ne parle pas : Kestrani suit le système, et prend {}.", a, b); }

// reglage_non_applique, applique_non_enregistre and rien_d_applique cover three results of
// changing a setting: not applied, applied but not saved, and nothing applied. Each embeds its
// reason mid-sentence and closes with a consequence sentence.
std::string reglage_non_applique(std::string_view a) { return fmt::format("Ce réglage ne s'applique pas — {}. Le filigrane d'avant reste en vigueur.", a); }

std::string applique_non_enregistre(std::string_view a) { return fmt::format("Appliqué, mais pas enregistré — {}. Il sera perdu en quittant.", a); }

std::string rien_d_applique(std::string_view a) { return fmt::format("Rien n'est appliqué : {}. Le premier réglage la met de côté.", a); }

std::string enregistres_dans(std::string_view a) { return fmt::format("Enregistrés dans {}", a); }

std::string nulle_part_ou_enregistrer(std::string_view a) { return fmt::format("Nulle part où les enregistrer : {}", a); }

std::string couleur_du_fichier(std::string_view a) { return fmt::format("Couleur du fichier : {}", a); }

std::string lisere_du_fichier(std::string_view a) { return fmt::format("Liseré du fichier : {}", a); }

// a and b are the preview capture's width and height. The two flags choose among four endings, one
// for each combination. c alone gives "posé à la copie seulement", d alone gives "posé à
// l'enregistrement seulement", and neither gives "posé nulle part pour l'instant".
std::string apercu_du_filigrane(std::uint32_t a, std::uint32_t b, bool c, bool d) {
  return fmt::format("Aperçu sur une capture inventée de {} × {} pixels — {}", a, b,
                     c && d ? "posé à la copie et à l'enregistrement"
                     : c    ? "posé à la copie seulement"
                     : d    ? "posé à l'enregistrement seulement"
                            : "posé nulle part pour l'instant");
}

std::string ne_s_applique_pas(std::string_view a) { return fmt::format("Ne s'applique pas : {}", a); }

// The key's display name is inserted as the subject of the sentence, for example a value built by
// nom_de_touche.
std::string capture_une_zone(std::string_view a) { return fmt::format("{} capture une zone de l'écran.", a); }

// a is the key name and b the steps to free it. The steps land after "Pour le rendre :" with a
// full stop added, so b should not end with its own period. The conseil_touche_impr_ecran text in
// the catalogue fits this slot.
std::string touche_prise_par_le_systeme(std::string_view a, std::string_view b) { return fmt::format("{} est encore pris par le système : c'est sa capture qui part, pas celle de Kestrani. Pour le rendre : {}.", a, b); }

// a is the key, b the reason in parentheses and c advice appended as its own sentence, with a full
// stop added. touche_non_enregistree below is the same message without advice.
std::string touche_non_enregistree_conseil(std::string_view a, std::string_view b, std::string_view c) { return fmt::format("{} n'a pas pu être enregistré ({}). {}.", a, b, c); }

std::string touche_non_enregistree(std::string_view a, std::string_view b) { return fmt::format("{} n'a pas pu être enregistré ({}).", a, b); }

std::string touche_enregistree_mais(std::string_view a, std::string_view b) { return fmt::format("{} est enregistré, mais {}.", a, b); }

// Adds a further instruction after a colon. The caller passes the steps to apply if the system's
// own snipping tool also opens.
std::string outil_capture_windows(std::string_view a) { return fmt::format("Windows peut ouvrir aussi l'Outil Capture ; si c'est le cas : {}", a); }

// Plain "code <n>" for a numeric error code. avec_code further down attaches the same code to a
// message in parentheses instead.
std::string code(std::int64_t a) { return fmt::format("code {}", a); }

std::string ecran_n(std::string_view a) { return fmt::format("écran {}", a); }

std::string aucune_image_en_secondes(std::uint64_t a) { return fmt::format("aucune image reçue en {} secondes", a); }

std::string session_echouee(std::string_view a) { return fmt::format("la session de capture a échoué : {}", a); }

// a describes the zone and is inserted as given. b and c are the image width and height, joined by
// "×" with no spaces.
std::string zone_hors_image(std::string_view a, std::uint32_t b, std::uint32_t c) { return fmt::format("zone {} hors de l'image {}×{}", a, b, c); }

// a is the row stride and b the useful width, both raw integers. The message states the stride is
// smaller than the width.
std::string pas_de_ligne_trop_petit(std::uint64_t a, std::uint64_t b) { return fmt::format("pas de ligne {} inférieur à la largeur utile {}", a, b); }

std::string tampon_mauvaise_taille(std::uint64_t a, std::uint64_t b) { return fmt::format("tampon de {} octets, {} attendus", a, b); }

// a is the number of bytes received, b×c the pixel size and d the expected byte count, in that
// order in the sentence.
std::string demi_flottants_mauvaise_taille(std::uint64_t a, std::uint32_t b, std::uint32_t c, std::uint64_t d) { return fmt::format("{} octets reçus pour {}×{} pixels en demi-flottants, {} attendus", a, b, c, d); }

// The float is rendered through afficher_flottant, unlike ecran_hdr_ramene, which forces zero
// decimals.
std::string blanc_sdr_invalide(float a) {
  return fmt::format("niveau du blanc SDR invalide : {}", afficher_flottant(a));
}

std::string avec_code(std::string_view a, std::int64_t b) { return fmt::format("{} (code {})", a, b); }

std::string lecture_image(std::string_view a) { return fmt::format("lecture de l'image : {}", a); }

std::string enumeration_ecrans(std::string_view a) { return fmt::format("énumération des écrans : {}", a); }

// The reason is in parentheses, and the fixed text says the screen was captured as an ordinary one
// and may look washed out.
std::string etat_hdr_inconnu(std::string_view a) { return fmt::format("état HDR de l'écran inconnu ({}) : capturé comme un écran ordinaire ; si les couleurs sont délavées, c'est lui", a); }

std::string bordure_jaune_imposee(std::string_view a) { return fmt::format("Windows refuse de capturer sans la bordure jaune ({}) : elle a paru un instant", a); }

// decimales_fixes with 0 drops the fraction, so a white level of 203.4 is shown as a whole number
// of nits.
std::string ecran_hdr_ramene(float a) {
  return fmt::format("écran HDR : ramené au blanc SDR de {} nits", decimales_fixes(a, 0));
}

std::string taille_configuration_affichage(std::string_view a) { return fmt::format("taille de la configuration d'affichage : {}", a); }

std::string configuration_affichage(std::string_view a) { return fmt::format("configuration d'affichage : {}", a); }

// couleur_avancee_illisible and blanc_sdr_illisible take a signed 32-bit system status code and
// print it after "code".
std::string couleur_avancee_illisible(std::int32_t a) { return fmt::format("état de la couleur avancée illisible (code {})", a); }

std::string blanc_sdr_illisible(std::int32_t a) { return fmt::format("niveau du blanc SDR illisible (code {})", a); }

std::string absent_configuration_affichage(std::string_view a) { return fmt::format("{} absent de la configuration d'affichage", a); }

std::string fenetre_introuvable(std::string_view a) { return fmt::format("fenêtre « {} » introuvable", a); }

std::string fenetre_sans_contenu(std::string_view a) { return fmt::format("fenêtre « {} » sans contenu", a); }

std::string fenetre_introuvable_car(std::string_view a, std::string_view b) { return fmt::format("fenêtre « {} » introuvable : {}", a, b); }

std::string image_annotee_illisible(std::string_view a) { return fmt::format("l'image que ce document annote est illisible — {}", a); }

std::string nom_de_fichier_illisible(std::string_view a) { return fmt::format("{} : nom de fichier illisible", a); }

std::string filigrane_impossible(std::string_view a) { return fmt::format("le filigrane ne se pose pas — {}", a); }

std::string configuration_illisible(std::string_view a) { return fmt::format("la configuration est illisible — {}", a); }

// a names the unreadable file and b the reason it could not be set aside. The sentence ends by
// saying the file is not replaced.
std::string configuration_non_mise_de_cote(std::string_view a, std::string_view b) { return fmt::format("{} est illisible et n'a pas pu être mis de côté — {} ; il n'est pas remplacé", a, b); }

std::string version_installee(std::string_view a) { return fmt::format("Version installée : {}", a); }

// The three version-status lines take the running version string. version_d_essai_deguisee also
// takes the published version it resembles, placed second.
std::string version_d_essai(std::string_view a) { return fmt::format("Version {}, d'essai : elle ne se met pas à jour. Seules les versions publiées le font.", a); }

std::string version_d_essai_deguisee(std::string_view a, std::string_view b) { return fmt::format("Version {}, d'essai, qui se fait passer pour la {} publiée.", a, b); }

std::string version_non_publiee(std::string_view a) { return fmt::format("Version {} : aucune version n'est publiée pour ce système, elle ne se met pas à jour.", a); }

std::string a_jour(std::string_view a) { return fmt::format("À jour — dernière recherche {}.", a); }

std::string version_disponible(std::string_view a) { return fmt::format("La version {} est disponible.", a); }

std::string telechargement_en_cours(std::string_view a) { return fmt::format("Téléchargement et installation de la version {}…", a); }

std::string autre_copie_installe(std::string_view a) { return fmt::format("Une autre copie de Kestrani installe la version {}…", a); }

std::string version_installee_au_relancement(std::string_view a) { return fmt::format("La version {} est installée : elle prend effet quand Kestrani se relance.", a); }

// The arguments appear in reverse order: b, the context, comes first, and a, the error, comes
// after the colon. The error is passed through terminer_phrase before insertion, which
// mise_a_jour_echouee also does.
std::string echec_mise_a_jour(std::string_view a, std::string_view b) {
  return fmt::format("Échec de la mise à jour, {} : {}", b, terminer_phrase(a));
}

// When a is true, only the time c is shown ("à 14:05"). Otherwise the day b is added ("le 3 mars à
// 14:05"). The result is meant for the slot in a_jour.
std::string moment_de_recherche(bool a, std::string_view b, std::string_view c) {
  return a ? fmt::format("à {}", c) : fmt::format("le {} à {}", b, c);
}

std::string nouvelle_version_disponible(std::string_view a) { return fmt::format("La version {} de Kestrani est disponible.", a); }

std::string version_installee_relancer(std::string_view a) { return fmt::format("La version {} est installée : relance Kestrani pour la prendre.", a); }

std::string mise_a_jour_echouee(std::string_view a) {
  return fmt::format("La mise à jour a échoué : {}", terminer_phrase(a));
}

std::string installer_la_version(std::string_view a) { return fmt::format("Installer la version {}…", a); }

std::string relancer_pour_la_version(std::string_view a) { return fmt::format("Relancer pour passer à la version {}", a); }

std::string outil_introuvable(std::string_view a) { return fmt::format("{} introuvable : la mise à jour s'en sert", a); }

std::string commande_echouee(std::string_view a, std::string_view b) { return fmt::format("{} a échoué — {}", a, b); }

std::string release_illisible(std::string_view a) { return fmt::format("la release lue sur le serveur est illisible — {}", a); }

std::string numero_de_version_invalide(std::string_view a) { return fmt::format("« {} » n'est pas un numéro de version", a); }

std::string release_sans_fichier(std::string_view a) { return fmt::format("la release ne propose pas {}", a); }

std::string lien_refuse(std::string_view a) { return fmt::format("lien refusé, hors du serveur des versions : {}", a); }

// sans_empreinte, empreintes_contradictoires and empreinte_differente cover the checksum checks
// against the SHA256SUMS list: a missing entry, two differing entries, and a mismatch. Only the
// last says outright that nothing is installed.
std::string sans_empreinte(std::string_view a) { return fmt::format("{} n'a pas d'empreinte dans SHA256SUMS", a); }

std::string empreintes_contradictoires(std::string_view a) { return fmt::format("{} a deux empreintes différentes dans SHA256SUMS", a); }

std::string empreinte_differente(std::string_view a) { return fmt::format("{} ne correspond pas à son empreinte : téléchargement abîmé ou substitué, rien n'est installé", a); }

std::string archive_sans_fichier(std::string_view a) { return fmt::format("l'archive ne contient pas {}", a); }

// Each archive refusal below ends with "rien n'est installé". The numeric variants print their
// limit as a plain integer: megabytes here and for memory, an entry count for
// archive_trop_d_entrees.
std::string archive_trop_grande(std::uint64_t mo) { return fmt::format("l'archive occupe plus de {} Mo une fois décompressée : rien n'est installé", mo); }

std::string archive_trop_d_entrees(std::uint64_t n) { return fmt::format("l'archive contient plus de {} fichiers et dossiers : rien n'est installé", n); }

std::string archive_entree_refusee(std::string_view a) { return fmt::format("l'archive contient {}, qui n'est ni un fichier ni un dossier : rien n'est installé", a); }

std::string archive_chemin_refuse(std::string_view a) { return fmt::format("l'archive contient {}, dont le chemin n'est pas admis : rien n'est installé", a); }

// a names the archive and b gives the reason, after an em dash.
std::string archive_illisible(std::string_view a, std::string_view b) { return fmt::format("l'archive {} est illisible — {}", a, b); }

std::string archive_fichier_creux(std::string_view a) { return fmt::format("l'archive contient {}, un fichier creux : rien n'est installé", a); }

std::string archive_refusee_memoire(std::uint64_t mo) { return fmt::format("l'archive est refusée, la déballer prend plus de {} Mo de mémoire : rien n'est installé", mo); }

std::string archive_refusee_arret(std::string_view a) { return fmt::format("l'archive est refusée, son déballage s'est arrêté — {} : rien n'est installé", a); }

std::string version_de_l_archive_differente(std::string_view a, std::string_view b) { return fmt::format("l'archive contient la version {}, la release annonce la {}", a, b); }

std::string emplacement_du_programme_inconnu(std::string_view a) { return fmt::format("le système ne dit pas d'où Kestrani est lancé — {}", a); }

std::string mise_a_jour_inverifiable(std::string_view a) { return fmt::format("{} ; Kestrani ne peut ni installer de mise à jour, ni vérifier que la dernière est allée jusqu'au bout", a); }

// ecriture_impossible and lecture_impossible both take a folder path and a reason. They end by
// suggesting a manual install or moving the program to a folder the user can use.
std::string ecriture_impossible(std::string_view a, std::string_view b) { return fmt::format("Kestrani ne peut pas écrire dans {} — {}. Installe la nouvelle version à la main, ou range Kestrani dans un dossier où tu écris", a, b); }

std::string lecture_impossible(std::string_view a, std::string_view b) { return fmt::format("Kestrani ne peut pas lire le dossier {} — {}. Installe la nouvelle version à la main, ou range Kestrani dans un dossier que tu lis et où tu écris", a, b); }

std::string remplacement_impossible(std::string_view a, std::string_view b) { return fmt::format("{} n'a pas pu être remplacé — {} ; la version installée reste", a, b); }

std::string nouvelle_version_non_lancee(std::string_view a) { return fmt::format("la nouvelle version ne s'est pas lancée — {}", a); }

// Adds "s" only above one second, so 1 gives "pas de réponse en 1 seconde" and 30 gives "pas de
// réponse en 30 secondes". Zero therefore stays singular.
std::string sans_reponse_dans_le_delai(std::uint64_t secondes) {
  return fmt::format("pas de réponse en {} seconde{}", secondes, secondes > 1 ? "s" : "");
}

// Same plural rule as sans_reponse_dans_le_delai. The subject "elle" is implicit, so the text
// reads as a clause about the program being checked.
std::string repondu_sans_finir(std::uint64_t secondes) {
  return fmt::format("elle a répondu, mais tournait encore après {} seconde{}", secondes, secondes > 1 ? "s" : "");
}

// octets is the output ceiling in bytes, printed as a raw integer.
std::string sortie_trop_longue(std::uint64_t octets) {
  return fmt::format("elle a écrit plus de {} octets sur sa sortie et a été arrêtée", octets);
}

std::string version_plus_recente_installee(std::string_view a, std::string_view b) { return fmt::format("la version {} est déjà installée, plus récente que la {}", a, b); }

// a is the reason and b what is in place now. The sentence ends with an instruction and no final
// full stop.
std::string remise_en_place_impossible(std::string_view a, std::string_view b) { return fmt::format("la dernière mise à jour s'est arrêtée avant la fin, et les programmes qu'elle remplaçait n'ont pas pu être remis en place — {}. En place : {}. Installe à nouveau la mise à jour, ou Kestrani à la main", a, b); }

std::string releve_nom_refuse(std::string_view a) { return fmt::format("il nomme « {} », qui n'est pas un fichier du dossier de Kestrani", a); }

// a names the installed program and b the reason. Both are inserted before the closing note that
// nothing is replaced.
std::string programme_installe_inconnu(std::string_view a, std::string_view b) { return fmt::format("{} ne répond pas comme Kestrani — {} : rien n'est remplacé", a, b); }

std::string programmes_en_desaccord(std::string_view a) { return fmt::format("les programmes de Kestrani répondent des versions différentes — {}. Installe à nouveau la mise à jour, ou Kestrani à la main", a); }

std::string programme_change(std::string_view a) { return fmt::format("{} a changé pendant que la mise à jour se préparait : rien n'est remplacé", a); }

std::string ne_repond_pas_comme_kestrani(std::string_view a) { return fmt::format("{} ne répond pas comme Kestrani", a); }

// a and b are joined by a semicolon in the middle, after the lead-in that installing cannot fix
// the programs. A final instruction to install by hand follows.
std::string programmes_sans_remede(std::string_view a, std::string_view b) { return fmt::format("installer la mise à jour ne peut pas remettre en ordre les programmes de Kestrani — {} ; {}. Installe Kestrani à la main", a, b); }

}  // namespace

// C++20 designated initializers must follow the declaration order of Textes, so moving a line here
// out of that order stops the build. constinit requires constant initialization: every value is a
// string literal, a constexpr array or a function from the anonymous namespace above. The object
// is therefore built before any code runs, with no dependence on the initialization order of other
// globals. Some fields keep leading spaces (" ; ", " %", " : colle-la où tu veux") because callers
// join them directly onto other text.
constinit const Textes TEXTES_FRANCAIS{
    // Common words and buttons.
    .copier = "Copier",
    .copier_infobulle = "Copier l'image annotée, à coller ailleurs",
    .annoter = "Annoter",
    .fermer = "Fermer",
    .annuler = "Annuler",
    .enregistrer = "Enregistrer",
    .ne_pas_enregistrer = "Ne pas enregistrer",
    .glisser_vers_une_appli = "Glisser vers une autre application",
    .glisser_infobulle = "Glisse ce bouton, ou l'image, vers une autre application",
    .ouvrir_bibliotheque = "Ouvrir la bibliothèque",
    .ouvrir_editeur = "Ouvrir l'éditeur",
    .capturer_une_zone = "Capturer une zone",
    .touche_echap = "Échap",
    .touche_suppr = "Suppr",
    .image_png = "Image PNG",
    .separateur_de_liste = " ; ",
    .un_de_moins = "Un de moins",
    .un_de_plus = "Un de plus",
    .effacer_recherche = "Effacer la recherche",
    .nom_de_touche = nom_de_touche,
    .aucun = "Aucun",

    // Month names, formatters, common messages.
    .mois = MOIS,
    .date_et_heure = date_et_heure,
    .mois_et_annee = mois_et_annee,
    .libelle_et_valeur = libelle_et_valeur,
    .copie_impossible = copie_impossible,
    .glisser_impossible = glisser_impossible,
    .fenetre_du_glisser_disparue = "la fenêtre d'où glisser a disparu",
    .nombre_d_annotations = nombre_d_annotations,
    .avec_filigrane = "avec le filigrane",
    .sans_filigrane = sans_filigrane,
    .nombre_decimal = nombre_decimal,
    .lire_nombre_decimal = lire_nombre_decimal,
    .pour_cent = pour_cent,
    .suffixe_pour_cent = " %",

    // Editor vocabulary, read by position in groups (see textes.hpp).
    .rouge = "Rouge",
    .orange = "Orange",
    .jaune = "Jaune",
    .vert = "Vert",
    .bleu = "Bleu",
    .noir = "Noir",
    .blanc = "Blanc",
    .gris = "Gris",
    .creme = "Crème",
    .bois = "Bois",
    .outil_selection = "Sélection",
    .outil_fleche = "Flèche",
    .outil_ligne = "Ligne",
    .outil_rectangle = "Rectangle",
    .outil_ellipse = "Ellipse",
    .outil_crayon = "Crayon",
    .outil_surligneur = "Surligneur",
    .outil_texte = "Texte",
    .outil_masque = "Masque",
    .outil_numero = "Numéro",
    .outil_cadre = "Cadre",
    .trait_fin = "Trait fin",
    .trait_moyen = "Trait moyen",
    .trait_epais = "Trait épais",
    .petite_etape = "Petite étape",
    .etape_moyenne = "Étape moyenne",
    .grande_etape = "Grande étape",
    .petit_texte = "Petit texte",
    .texte_moyen = "Texte moyen",
    .grand_texte = "Grand texte",
    .grain_fin = "Grain fin",
    .grain_moyen = "Grain moyen",
    .gros_grain = "Gros grain",
    .etape_ronde = "Étape ronde",
    .etape_carree = "Étape carrée",
    .motif_mosaique = "Mosaïque — ne garde rien de ce qu'elle couvre",
    .motif_aplat = "Aplat noir — ne garde rien de ce qu'il couvre",
    .motif_pixelisation = "Pixelisation — garde la teinte de la zone ; un texte court se reconstitue : pour un secret, la mosaïque ou l'aplat",
    .masque_rectangulaire = "Masque rectangulaire",
    .masque_en_ellipse = "Masque en ellipse",
    .choix_rectangle = "Choisir dans un rectangle — ce qu'il entoure entièrement",
    .choix_ellipse = "Choisir dans une ellipse — ce qu'elle entoure entièrement",
    .choix_lasso = "Lasso — un clic par sommet ; double-clic, Entrée ou clic sur le premier sommet pour le fermer ; ⌫ retire le dernier",
    .choix_main_levee = "Main levée — le tracé se referme au relâché",
    .bord_haut_dechire = "Bord du haut déchiré",
    .bord_droit_dechire = "Bord droit déchiré",
    .bord_bas_dechire = "Bord du bas déchiré",
    .bord_gauche_dechire = "Bord gauche déchiré",
    .coins_arrondis = "Coins arrondis",
    .fond_blanc = "Fond blanc — sinon transparent, pour se poser sur toute page",
    .en_creux = "En creux — sinon saillant",
    .numero_etape_choisie = "Le numéro de l'étape choisie",
    .suivant = "Suivant",
    .numero_prochaine_etape = "Le numéro de la prochaine étape — les suivantes continuent après lui",
    .cadre_aucun = "Sans cadre : la capture telle qu'annotée",
    .cadre_filet = "Filet : un trait autour, pour qu'une capture claire se détache d'une page blanche",
    .cadre_ombre = "Ombre : la capture flotte au-dessus de la page",
    .cadre_dechire = "Déchiré : des bords arrachés, pour un extrait d'un écran plus grand",
    .cadre_relief = "Relief : un cadre en biseau, saillant ou en creux",
    .cadre_passe_partout = "Passe-partout : une large marge colorée, la capture posée dessus",
    .filet_fin = "Filet fin",
    .filet_moyen = "Filet moyen",
    .filet_epais = "Filet épais",
    .ombre_legere = "Ombre légère",
    .ombre_moyenne = "Ombre moyenne",
    .ombre_forte = "Ombre forte",
    .dechirure_fine = "Déchirure fine",
    .dechirure_moyenne = "Déchirure moyenne",
    .dechirure_profonde = "Déchirure profonde",
    .cadre_etroit = "Cadre étroit",
    .cadre_moyen = "Cadre moyen",
    .cadre_large = "Cadre large",
    .marge_etroite = "Marge étroite",
    .marge_moyenne = "Marge moyenne",
    .marge_large = "Marge large",

    // Editor window.
    .editeur = "Éditeur",
    .titre_ouvrir_capture = "Ouvrir une capture",
    .filtre_capture_ou_document = "Capture ou document",
    .titre_enregistrer_capture = "Enregistrer la capture",
    .titre_exporter_image = "Exporter l'image annotée",
    .masquer_bibliotheque = "Masquer la bibliothèque",
    .afficher_bibliotheque = "Afficher la bibliothèque",
    .ouvrir_une_capture = "Ouvrir une capture…",
    .enregistrer_document = "Enregistrer le document, modifiable, à côté de son image",
    .annuler_modification = "Annuler",
    .retablir = "Rétablir",
    .exporter_en_png = "Exporter l'image annotée en PNG…",
    .supprimer_annotations_choisies = "Supprimer les annotations choisies",
    .supprimer_annotation = "Supprimer l'annotation",
    .annotation_choisie = "Annotation choisie",
    .nombre_d_annotations_choisies = nombre_d_annotations_choisies,
    .ouvert = ouvert,
    .annotations_reprises = annotations_reprises,
    .ouverture_impossible = ouverture_impossible,
    .texte_en_cours_non_ecrit = texte_en_cours_non_ecrit,
    .enregistrement_impossible = enregistrement_impossible,
    .enregistre_dans_bibliotheque = "Enregistré dans la bibliothèque",
    .enregistre_a_cote = enregistre_a_cote,
    .original_reecrit = original_reecrit,
    .original_pas_reecrit = original_pas_reecrit,
    .place_de_l_original_prise = place_de_l_original_prise,
    .original_hors_de_sa_place = "ce n'est pas là que la bibliothèque garde l'original de cette capture",
    .image_pas_enregistree = image_pas_enregistree,
    .rendu_echoue = rendu_echoue,
    .exporte = "Exporté",
    .export_impossible = export_impossible,
    .image_annotee_copiee = "Image annotée copiée",
    .colle_ou_tu_veux = " : colle-la où tu veux",
    .texte_abandonne = texte_abandonne,
    .rien_a_annuler = "Rien à annuler",
    .rien_a_retablir = "Rien à rétablir",
    .image_collee_illisible = image_collee_illisible,
    .presse_papiers_texte = "Le presse-papiers contient du texte, pas une image",
    .presse_papiers_vide = "Le presse-papiers est vide",
    .presse_papiers_image_illisible = presse_papiers_image_illisible,
    .presse_papiers_illisible = presse_papiers_illisible,
    .presse_papiers_muet = "le programme qui tient le presse-papiers ne répond plus",
    .presse_papiers_trop_long = presse_papiers_trop_long,
    .presse_papiers_trop_lourd = presse_papiers_trop_lourd,
    .textes_au_plafond = textes_au_plafond,
    .lecture_du_presse_papiers = "Lecture du presse-papiers…",
    .sans_affichage_x = "pas d'affichage X",
    .presse_papiers_sans_evenement = presse_papiers_sans_evenement,
    .presse_papiers_sans_fil = presse_papiers_sans_fil,
    .presse_papiers_sans_reponse = "le fil du presse-papiers n'a pas répondu",
    .presse_papiers_non_obtenu = "le serveur X ne nous a pas donné le presse-papiers",
    .image_du_presse_papiers_illisible = image_du_presse_papiers_illisible,
    .echap_pour_annuler = "Échap pour annuler",
    .texte_colle_illisible = texte_colle_illisible,
    .enregistrer_avant_fermer = "Enregistrer avant de fermer ?",
    .enregistrer_avant_ouvrir = "Enregistrer avant d'ouvrir l'autre capture ?",
    .annotations_non_enregistrees = annotations_non_enregistrees,
    .modifiee_ailleurs = "Cette capture a été modifiée ailleurs",
    .modifiee_ailleurs_depuis = modifiee_ailleurs_depuis,
    .remplacer = "Remplacer",
    .recharger = "Recharger",
    .taille_affichage_infobulle = "Taille d'affichage de l'image : à 100 %, un pixel de l'image occupe un pixel de l'écran",
    .non_enregistre = "Non enregistré",
    .encadree = encadree,
    .depose_ta_capture = "Dépose ta capture",
    .ouvre_une_capture = "Ouvre une capture",
    .glisse_un_fichier_ici = "Glisse un fichier PNG ou un document ici, ou colle une image.",
    .ouvrir_une_image = "Ouvrir une image…",
    .ou_coller = "ou coller",
    .texte_non_ecrit = texte_non_ecrit,
    .depose_pour_ouvrir = "Dépose pour ouvrir cette capture",
    .ton_texte = "Ton texte",
    .aide_saisie_texte = "Entrée : valider · Maj+Entrée : à la ligne · Échap : annuler",
    .image_trop_grande = image_trop_grande,
    .annotations_au_plafond = annotations_au_plafond,
    .trait_au_plafond = trait_au_plafond,
    .points_au_plafond = points_au_plafond,
    .bibliotheque_ne_s_ouvre_pas = "La bibliothèque ne s'ouvre pas",
    .ouvrir = "Ouvrir",
    .dossier_parent = "Dossier parent",
    .nom_du_fichier = "Nom du fichier",
    .remplacer_le_fichier = remplacer_le_fichier,
    .ne_s_ouvre_pas = ne_s_ouvre_pas,
    .aucun_fichier_de_ce_nom = "aucun fichier ni dossier de ce nom",
    .lecture_non_permise = "tu n'as pas le droit de le lire",
    .lien_vers_rien = "un lien qui ne mène nulle part",
    .lien_vers_lui_meme = "un lien qui revient sur lui-même",

    // Selection overlay.
    .mode_zone = "Zone",
    .mode_fenetre = "Fenêtre",
    .aide_mode_zone = "Trace une zone · F : une fenêtre · Échap pour annuler",
    .aide_mode_fenetre = "Clique une fenêtre · F : une zone · Échap pour annuler",

    // Home window, capture chain and thumbnail popup.
    .devise = "Capturer, annoter, conserver, retrouver.",
    .reessayer = "Réessayer",
    .bibliotheque_dossier = bibliotheque_dossier,
    .bibliotheque_introuvable = bibliotheque_introuvable,
    .configuration_illisible_sans_filigrane = configuration_illisible_sans_filigrane,
    .filigrane_pose = filigrane_pose,
    .icone_barre_des_menus_indisponible = icone_barre_des_menus_indisponible,
    .icone_image_fausse = "l'image de l'icône ne correspond pas à sa taille",
    .icone_sans_bus = icone_sans_bus,
    .icone_non_offerte = icone_non_offerte,
    .icone_sans_evenement = icone_sans_evenement,
    .icone_non_inscrite = icone_non_inscrite,
    .icone_sans_fil = icone_sans_fil,
    .icone_sans_reponse = "la zone de notification n'a pas répondu",
    .icone_sans_zone = "pas de zone de notification sur le bus de session (aucun StatusNotifierWatcher)",
    .icone_refusee = icone_refusee,
    .icone_zone_partie = "la zone de notification a quitté le bus de session",
    .icone_bus_perdu = icone_bus_perdu,
    .reste_dans_zone_de_notification = "Kestrani reste dans la zone de notification : fermer cette fenêtre ne le quitte pas.",
    .fermer_quitte = "Fermer cette fenêtre quitte Kestrani.",
    .source_de_capture = source_de_capture,
    .densite_refusee = densite_refusee,
    .aucun_ecran_capture = aucun_ecran_capture,
    .images_unies = images_unies,
    .non_capture = non_capture,
    .ecran_inconnu = "écran inconnu",

    // Capture library.
    .rangee = "Rangée",
    .rangement_en_cours = "Rangement…",
    .capture_non_rangee = capture_non_rangee,
    .encore_dans_la_bibliotheque = encore_dans_la_bibliotheque,
    .operations_inachevees = operations_inachevees,
    .operations_en_echec = operations_en_echec,
    .rien_a_glisser = "Rien à glisser : la capture n'a pas pu être rangée",
    .vignette_non_relue = vignette_non_relue,
    .bibliotheque_ne_s_ouvre_pas_car = bibliotheque_ne_s_ouvre_pas_car,
    .glisser_image_vers_une_appli = "Glisse l'image vers une autre application",
    .copiee = "Copiée",
    .bibliotheque = "Bibliothèque",
    .bibliotheque_non_relue = bibliotheque_non_relue,
    .lecture_arretee = "La lecture de la bibliothèque s'est arrêtée sans rien rendre",
    .dossier_ne_s_ouvre_pas = dossier_ne_s_ouvre_pas,
    .capture_illisible = capture_illisible,
    .dans_la_corbeille = dans_la_corbeille,
    .pas_entierement_dans_la_corbeille = pas_entierement_dans_la_corbeille,
    .n_etait_plus_la = n_etait_plus_la,
    .corbeille_interrompue = corbeille_interrompue,
    .non_remis = non_remis,
    .images_restaurees = images_restaurees,
    .restauration_incomplete = restauration_incomplete,
    .originaux_mis_a_la_corbeille = "Les originaux sans image visible sont dans la corbeille",
    .corbeille_incomplete = corbeille_incomplete,
    .corbeille_rien_deplace = corbeille_rien_deplace,
    .guillemets = guillemets,
    .et_n_autres = et_n_autres,
    .raison_de_plusieurs = raison_de_plusieurs,
    .raison_de_plusieurs_dossiers = raison_de_plusieurs_dossiers,
    .et_n_autres_captures = et_n_autres_captures,
    .et_n_autres_dossiers = et_n_autres_dossiers,
    .aucun_original_sans_image = "plus aucun original n'est sans image visible",
    .aide_recherche = "Chercher : application, fenêtre, date",
    .mettre_a_la_corbeille = "Mettre à la corbeille",
    .annoter_dans_editeur = "Annoter dans l'éditeur",
    .ouvrir_dans_editeur = "Ouvrir dans l'éditeur",
    .ouvrir_fenetre_bibliotheque = "Ouvrir la fenêtre de la bibliothèque — la corbeille y est",
    .chercher = "Chercher",
    .lecture_en_cours = "Lecture…",
    .sans_document_infobulle = "sans document : ses annotations ne se modifient plus",
    .sans_original_infobulle = "original manquant : elle ne s'ouvre plus",
    .nombre_de_captures = nombre_de_captures,
    .nombre_affichees = nombre_affichees,
    .lecture_bibliotheque = "Lecture de la bibliothèque…",
    .aucune_capture = "Aucune capture pour l'instant",
    .accueil_bibliotheque = accueil_bibliotheque,
    .rien_ne_repond = rien_ne_repond,
    .portee_recherche = "La recherche porte sur l'application, le titre de la fenêtre et la date.",
    .afficher_dans_explorateur = "Afficher dans le gestionnaire de fichiers",
    .originaux_sans_image = originaux_sans_image,
    .captures_sans_image = captures_sans_image,
    .illisible = illisible,
    .restaurer_images = "Restaurer les images",
    .mettre_originaux_a_la_corbeille = "Mettre les originaux à la corbeille",
    .mois_abreges = MOIS_ABREGES,
    .apercu_illisible = apercu_illisible,
    .document_illisible = "document illisible",
    .sans_document = "sans document",
    .sans_original = "original manquant",
    .dossier_images_inconnu = "le système ne dit pas où est le dossier Images de l'utilisateur",
    .aucun_nom_libre = "dix mille captures sous le même nom : aucun nom libre",
    .lien_non_suivi = "un lien, et la bibliothèque ne suit pas les liens qu'elle contient",
    .lien_dans_la_corbeille = "un lien, et rien n'est mis à la corbeille à travers un lien",

    // Settings window, language, watermark.
    .parametres = "Paramètres",
    .configuration_gardee_sous = configuration_gardee_sous,
    .titre_choisir_logo = "Choisir le logo du filigrane",
    .logo_trop_lourd = logo_trop_lourd,
    .logo_inutilisable = logo_inutilisable,
    .langue = "Langue",
    .systeme = "Système",
    .nom_de_langue = nom_de_langue,
    .langue_du_systeme = langue_du_systeme,
    .langue_par_defaut = langue_par_defaut,
    .langue_inconnue = langue_inconnue,
    .langue_au_prochain_lancement = "La langue change au prochain lancement de Kestrani.",
    .filigrane = "Filigrane",
    .filigrane_sous_titre = "posé sur l'image qui sort de Kestrani",
    .reglage_non_applique = reglage_non_applique,
    .applique_non_enregistre = applique_non_enregistre,
    .rien_d_applique = rien_d_applique,
    .applique_enregistrement = "Appliqué ; enregistrement…",
    .enregistres_dans = enregistres_dans,
    .nulle_part_ou_enregistrer = nulle_part_ou_enregistrer,
    .ou_le_poser = "Où le poser",
    .a_la_copie = "À la copie",
    .a_la_copie_aide = "L'image copiée depuis la vignette, la bibliothèque et l'éditeur.",
    .a_l_enregistrement = "À l'enregistrement",
    .a_l_enregistrement_aide = "L'image de la bibliothèque — celle qu'emportent le glisser-déposer et le gestionnaire de fichiers — et l'image exportée. Une image déjà rangée le prend quand elle est réécrite : enregistrée, copiée ou glissée.",
    .filigrane_pose_nulle_part = "Le filigrane n'est posé nulle part.",
    .filigrane_vide = "Le filigrane n'a ni texte ni logo : rien n'est posé.",
    .ce_qu_il_dit = "Ce qu'il dit",
    .texte_exemple = "© 2026 Ton nom — une ou plusieurs lignes",
    .graisse = "Graisse",
    .normale = "Normale",
    .grasse = "Grasse",
    .couleur = "Couleur",
    .couleur_du_fichier = couleur_du_fichier,
    .lisere = "Liseré",
    .lisere_du_fichier = lisere_du_fichier,
    .logo = "Logo",
    .retirer = "Retirer",
    .changer = "Changer…",
    .choisir_image_png = "Choisir une image PNG…",
    .logo_aide = "À gauche du texte, à sa hauteur. Il est copié dans la configuration : le fichier d'origine peut ensuite bouger ou disparaître.",
    .son_allure = "Son allure",
    .opacite = "Opacité",
    .hauteur = "Hauteur",
    .selon_l_image = "Selon l'image",
    .en_pixels = "En pixels",
    .selon_l_image_aide = "Selon l'image, en % de son petit côté : il garde sa place d'une petite capture à un écran entier, Retina ou non. Trop grand pour l'image, il est réduit jusqu'à y tenir.",
    .angle = "Angle",
    .droit = "Droit",
    .sa_place = "Sa place",
    .un_seul = "Un seul",
    .en_mosaique = "En mosaïque",
    .coin = "Coin",
    .marge = "Marge",
    .marge_aide = "La marge est en % du petit côté de l'image.",
    .ecart = "Écart",
    .mosaique_aide = "Répété en quinconce sur toute l'image, incliné de l'angle choisi. L'écart est en % du petit côté de l'image.",
    .capture_encadree_aide = "Sur une capture encadrée, il se pose sur la capture, sous le cadre : tailles et place se mesurent sur elle, et la marge, l'ombre ou la déchirure restent nettes.",
    .apercu_du_filigrane = apercu_du_filigrane,
    .ne_s_applique_pas = ne_s_applique_pas,
    .en_haut_a_gauche = "en haut à gauche",
    .en_haut = "en haut",
    .en_haut_a_droite = "en haut à droite",
    .a_gauche = "à gauche",
    .au_centre = "au centre",
    .a_droite = "à droite",
    .en_bas_a_gauche = "en bas à gauche",
    .en_bas = "en bas",
    .en_bas_a_droite = "en bas à droite",

    // Print Screen key.
    .impr_ecran = "Impr. écran",
    .conseil_touche_impr_ecran = "Paramètres › Accessibilité › Clavier : désactiver « Utiliser la touche Impr. écran pour ouvrir la capture d'écran », puis Réessayer",
    .capture_une_zone = capture_une_zone,
    .touche_prise_par_le_systeme = touche_prise_par_le_systeme,
    .touche_non_enregistree_conseil = touche_non_enregistree_conseil,
    .touche_non_enregistree = touche_non_enregistree,
    .touche_sans_reveil = touche_sans_reveil,
    .touche_sans_fil = touche_sans_fil,
    .touche_absente_du_clavier = "la disposition du clavier n'a pas de touche Impr. écran",
    .touche_tenue = "BadAccess : un autre client X tient déjà cette touche",
    .connexion_x_perdue = "la connexion au serveur X est perdue",
    .serveur_x_muet = serveur_x_muet,
    .connexion_x_impossible = connexion_x_impossible,
    .nom_d_affichage_mal_forme = "nom d'affichage mal formé",
    .ecran_x_absent = "écran inexistant",
    .memoire_x_insuffisante = "mémoire insuffisante",
    .touche_enregistree_mais = touche_enregistree_mais,
    .conseil_autre_application = "Le raccourci de capture d'écran du bureau (dans ses réglages du clavier) ou un autre outil de capture, comme Flameshot ou Spectacle, la garde peut-être déjà : y libérer la touche, puis Réessayer",
    .outil_capture_windows = outil_capture_windows,
    .code = code,

    // Tray menu.
    .quitter = "Quitter Kestrani",

    // Capture sources, shell and configuration errors.
    .capture_factice = "capture factice",
    .capture_factice_deux_ecrans = "capture factice : deux écrans inventés",
    .capture_factice_refusee = "capture factice refusée",
    .factice_a = "Factice A — densité 1",
    .factice_b = "Factice B — densité 2",
    .mire = "Mire",
    .mire_ecran_a = "Mire de l'écran A",
    .bureau_factice = "Bureau factice",
    .ecran_n = ecran_n,
    .aucune_image_en_secondes = aucune_image_en_secondes,
    .session_interrompue = "la session de capture s'est interrompue sans rendre d'image ni de raison",
    .session_echouee = session_echouee,
    .session_terminee_sans_image = "la session de capture s'est terminée sans rendre d'image",
    .fil_de_capture_panique = "le fil de capture s'est arrêté sur une panique",
    .zone_vide = "zone vide",
    .zone_hors_image = zone_hors_image,
    .image_vide = "image vide",
    .pas_de_ligne_trop_petit = pas_de_ligne_trop_petit,
    .tampon_mauvaise_taille = tampon_mauvaise_taille,
    .demi_flottants_mauvaise_taille = demi_flottants_mauvaise_taille,
    .blanc_sdr_invalide = blanc_sdr_invalide,
    .erreur_sans_description = "erreur sans description",
    .avec_code = avec_code,
    .aucun_ecran_liste = "le système ne liste aucun écran",
    .lecture_image = lecture_image,
    .windows_sans_autorisation = "Windows ne demande pas d'autorisation pour capturer l'écran",
    .source_x11 = "X11",
    .x11_sans_autorisation = "X11 ne demande pas d'autorisation pour capturer l'écran",
    .enumeration_ecrans = enumeration_ecrans,
    .etat_hdr_inconnu = etat_hdr_inconnu,
    .bordure_jaune_imposee = bordure_jaune_imposee,
    .ecran_hdr_ramene = ecran_hdr_ramene,
    .taille_configuration_affichage = taille_configuration_affichage,
    .configuration_affichage = configuration_affichage,
    .couleur_avancee_illisible = couleur_avancee_illisible,
    .blanc_sdr_illisible = blanc_sdr_illisible,
    .absent_configuration_affichage = absent_configuration_affichage,
    .presse_papiers_refuse = "le presse-papiers a refusé l'image",
    .fenetre_introuvable = fenetre_introuvable,
    .fenetre_sans_contenu = fenetre_sans_contenu,
    .fenetre_introuvable_car = fenetre_introuvable_car,
    .image_annotee_illisible = image_annotee_illisible,
    .nom_de_fichier_illisible = nom_de_fichier_illisible,
    .aucun_emplacement = "aucun emplacement choisi pour ce document",
    .filigrane_impossible = filigrane_impossible,
    .dossier_configuration_inconnu = "le système ne dit pas où ranger la configuration de l'utilisateur",
    .configuration_illisible = configuration_illisible,
    .configuration_non_mise_de_cote = configuration_non_mise_de_cote,
    .en_lecture_seule = "en lecture seule",
    .fichier_et_non_dossier = "un fichier, pas un dossier",
    .pas_un_fichier_ordinaire = "pas un fichier ordinaire",

    // Updates.
    .mises_a_jour = "Mises à jour",
    .origine_des_versions = "Les nouvelles versions viennent des releases du projet, sur gitlab.com.",
    .mode_automatique = "Automatiques",
    .mode_propose = "Proposées",
    .mode_a_la_demande = "À la demande",
    .aide_mode_automatique = "Kestrani cherche une nouvelle version au lancement, puis chaque jour, et l'installe. Elle prend effet quand tu le relances.",
    .aide_mode_propose = "Kestrani cherche une nouvelle version au lancement, puis chaque jour, et te demande avant de l'installer.",
    .aide_mode_a_la_demande = "Kestrani ne contacte aucun serveur de lui-même : cherche d'ici quand tu veux.",
    .version_installee = version_installee,
    .version_d_essai = version_d_essai,
    .version_d_essai_deguisee = version_d_essai_deguisee,
    .version_non_publiee = version_non_publiee,
    .mode_inconnu = "La configuration est illisible : Kestrani ne sait pas quel mode tu as choisi, et ne cherche pas de lui-même.",
    .pas_encore_cherche = "Aucune recherche encore.",
    .recherche_en_cours = "Recherche d'une nouvelle version…",
    .a_jour = a_jour,
    .version_disponible = version_disponible,
    .telechargement_en_cours = telechargement_en_cours,
    .autre_copie_installe = autre_copie_installe,
    .version_installee_au_relancement = version_installee_au_relancement,
    .echec_mise_a_jour = echec_mise_a_jour,
    .moment_de_recherche = moment_de_recherche,
    .rechercher_maintenant = "Rechercher maintenant",
    .installer = "Installer",
    .relancer = "Relancer",
    .nouvelle_version_disponible = nouvelle_version_disponible,
    .version_installee_relancer = version_installee_relancer,
    .mise_a_jour_echouee = mise_a_jour_echouee,
    .installer_la_version = installer_la_version,
    .relancer_pour_la_version = relancer_pour_la_version,
    .outil_introuvable = outil_introuvable,
    .commande_echouee = commande_echouee,
    .release_illisible = release_illisible,
    .release_non_publiee = "la dernière release n'est pas encore publiée",
    .numero_de_version_invalide = numero_de_version_invalide,
    .release_sans_fichier = release_sans_fichier,
    .lien_refuse = lien_refuse,
    .sans_empreinte = sans_empreinte,
    .empreintes_contradictoires = empreintes_contradictoires,
    .empreinte_differente = empreinte_differente,
    .archive_sans_fichier = archive_sans_fichier,
    .archive_trop_grande = archive_trop_grande,
    .archive_trop_d_entrees = archive_trop_d_entrees,
    .archive_entree_refusee = archive_entree_refusee,
    .archive_chemin_refuse = archive_chemin_refuse,
    .archive_illisible = archive_illisible,
    .archive_fichier_creux = archive_fichier_creux,
    .archive_refusee_memoire = archive_refusee_memoire,
    .archive_refusee_duree = "l'archive est refusée, la déballer prend trop de temps : rien n'est installé",
    .archive_refusee_arret = archive_refusee_arret,
    .version_de_l_archive_differente = version_de_l_archive_differente,
    .emplacement_du_programme_inconnu = emplacement_du_programme_inconnu,
    .mise_a_jour_inverifiable = mise_a_jour_inverifiable,
    .ecriture_impossible = ecriture_impossible,
    .lecture_impossible = lecture_impossible,
    .remplacement_impossible = remplacement_impossible,
    .mise_a_jour_defaite = "la dernière mise à jour s'est arrêtée avant la fin et a été défaite : rien n'est installé",
    .installation_arretee = "Kestrani se termine : la mise à jour s'arrête là, rien n'est installé",
    .autre_copie_installe_encore = "une autre copie de Kestrani installe encore la mise à jour",
    .nouvelle_version_non_lancee = nouvelle_version_non_lancee,
    .sans_reponse_dans_le_delai = sans_reponse_dans_le_delai,
    .repondu_sans_finir = repondu_sans_finir,
    .parti_sans_repondre = "elle s'est arrêtée sans répondre en laissant un processus en marche",
    .sortie_trop_longue = sortie_trop_longue,
    .version_plus_recente_installee = version_plus_recente_installee,
    .remise_en_place_impossible = remise_en_place_impossible,
    .lien_non_suivi_par_la_mise_a_jour = "un lien, et la mise à jour ne suit pas les liens du dossier de Kestrani",
    .releve_nom_refuse = releve_nom_refuse,
    .releve_inconnu = "ce n'est pas un relevé que Kestrani écrit",
    .programme_installe_inconnu = programme_installe_inconnu,
    .rien_remis_en_place = "la dernière mise à jour s'est arrêtée avant la fin, et rien n'a été remis en place : rien ne montre que les programmes en place sont ceux qu'elle a laissés",
    .programmes_en_desaccord = programmes_en_desaccord,
    .programmes_non_reconnus = "rien ne montre que les programmes en place sont ceux qu'elle a laissés",
    .programme_change = programme_change,
    .ne_repond_pas_comme_kestrani = ne_repond_pas_comme_kestrani,
    .programmes_sans_remede = programmes_sans_remede,
};

}  // namespace kestrani
