// The English catalogue.
#include <algorithm>

#include <fmt/format.h>

#include "langue.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

// A field left out of the instance below must stop the build, not become an empty text.
#pragma GCC diagnostic error "-Wmissing-field-initializers"

namespace kestrani {

namespace {

// Puts "Key " before the key's label, which is inserted unchanged: "F5" becomes "Key F5". The
// catalogue stores a pointer to this function in nom_de_touche, so other code builds key names
// through the language in use.
std::string nom_de_touche(std::string_view a) { return fmt::format("Key {}", a); }

// The twelve full month names in calendar order, January at index 0. The mois field exposes this
// array, and the two formatters below index it with a month counted from 1, subtracting one first.
constexpr std::array<std::string_view, 12> MOIS{
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December"};

// The first number goes in front of the month name as it is. The last two are zero-padded to two
// digits by {:02}, so 7 prints as "07". Tracing a = 5, b = 3, c = 9, d = 7 when mois_borne(3)
// gives 3 yields "5 March · 09:07". The month is passed through mois_borne before the lookup. The
// index is that result minus one, so it relies on a value from 1 to 12 to stay inside the twelve
// entries.
std::string date_et_heure(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  return fmt::format("{} {} · {:02}:{:02}", a, MOIS[mois_borne(b) - 1], c, d);
}

// Month name first, then the second argument inserted verbatim after one space, with no parsing of
// it. The month is indexed through mois_borne minus one, as in date_et_heure, so the same 1 to 12
// range applies.
std::string mois_et_annee(std::uint16_t a, std::string_view b) {
  return fmt::format("{} {}", MOIS[mois_borne(a) - 1], b);
}

// Joins a label and its value with a colon and one space: ("Opacity", "40%") gives "Opacity: 40%".
// Both parts are inserted unchanged, so any punctuation at the end of the label is kept.
std::string libelle_et_valeur(std::string_view a, std::string_view b) { return fmt::format("{}: {}", a, b); }

// The em dash separates the failed action from the reason passed in. The reason is inserted
// unchanged, so its own capitalisation and punctuation decide how the sentence ends.
std::string copie_impossible(std::string_view a) { return fmt::format("Couldn't copy — {}", a); }

// Same shape as copie_impossible, for a drag that could not start. The fixed text
// fenetre_du_glisser_disparue is a reason phrase of the kind that fits in the slot.
std::string glisser_impossible(std::string_view a) { return fmt::format("Couldn't drag — {}", a); }

// Three forms. Zero gives "no annotations", one gives "1 annotation", and any other count gives
// the number with the plural noun, so 7 gives "7 annotations". The two fixed cases build their
// string directly, without going through fmt.
std::string nombre_d_annotations(std::uint64_t a) {
  if (a == 0) return std::string("no annotations");
  if (a == 1) return std::string("1 annotation");
  return fmt::format("{} annotations", a);
}

// Starts in lower case because it is a fragment set beside other text, as is the fixed
// avec_filigrane "with the watermark". The argument is appended after a colon and a space.
std::string sans_filigrane(std::string_view a) { return fmt::format("without a watermark: {}", a); }

// Asks decimales_fixes for exactly one decimal place. lire_nombre_decimal is the matching way to
// read such a number back from what the user types.
std::string nombre_decimal(float a) {
  return decimales_fixes(a, 1);
}

// The text first goes through sans_blancs, and only its result reaches lire_flottant. The optional
// returned is whatever lire_flottant yields, so an empty optional means no number was read.
std::optional<float> lire_nombre_decimal(std::string_view a) {
  return lire_flottant(sans_blancs(a));
}

// The percent sign follows the number with no space between. The digits come from
// afficher_flottant. The separate suffixe_pour_cent field holds the same "%" for places that show
// the sign apart from the number.
std::string pour_cent(float a) {
  return fmt::format("{}%", afficher_flottant(a));
}

// Has no zero or singular branch: the count is always printed as a number, followed by the plural
// phrase.
std::string nombre_d_annotations_choisies(std::uint64_t a) { return fmt::format("{} selected annotations", a); }

std::string ouvert(std::string_view a) { return fmt::format("Opened: {}", a); }

// Only an exact count of one takes the singular. Zero and anything larger use the plural form, so
// 3 gives "3 annotations restored" and 0 gives "0 annotations restored".
std::string annotations_reprises(std::uint64_t a) {
  if (a == 1) return std::string("1 annotation restored");
  return fmt::format("{} annotations restored", a);
}

// The reason after the em dash is inserted unchanged. The fixed phrases aucun_fichier_de_ce_nom
// and lecture_non_permise are lower-case fragments of the kind this slot takes.
std::string ouverture_impossible(std::string_view a) { return fmt::format("Couldn't open — {}", a); }

// Reports text still being typed that could not be written. The detail after the colon comes from
// the caller unchanged.
std::string texte_en_cours_non_ecrit(std::string_view a) { return fmt::format("The text being typed can't be written: {}", a); }

std::string enregistrement_impossible(std::string_view a) { return fmt::format("Couldn't save — {}", a); }

// The argument is placed after "Saved:" and followed by ", next to its image". The phrase matches
// the enregistrer_document tooltip, which saves the document beside its image.
std::string enregistre_a_cote(std::string_view a) { return fmt::format("Saved: {}, next to its image", a); }

// The argument opens the sentence, and the em dash clause reports that the missing original image
// was written back. Nothing is capitalised here, so the caller's text decides how the sentence
// begins.
std::string original_reecrit(std::string_view a) { return fmt::format("{} — its original image was gone and has been written back", a); }

// A lower-case fragment, so it can be joined into a longer message. The reason follows the em dash
// unchanged.
std::string original_pas_reecrit(std::string_view a) { return fmt::format("the capture's original image is gone and can't be written back — {}", a); }

// A long two-sentence message. The caller's reason sits between the em dash and the first full
// stop, so a reason that ends in its own full stop would give two stops in a row.
std::string place_de_l_original_prise(std::string_view a) { return fmt::format("a file already stands where the capture's original image goes — {}. Move it out of the library, then save again: the image opened here becomes its original.", a); }

// The reason sits between the em dash and the first full stop, and a fixed second sentence
// follows. The argument is not capitalised or trimmed.
std::string image_pas_enregistree(std::string_view a) { return fmt::format("The annotations are saved, not the picture — {}. The library draws it again from them once it can write it.", a); }

std::string rendu_echoue(std::string_view a) { return fmt::format("Rendering failed — {}", a); }

std::string export_impossible(std::string_view a) { return fmt::format("Couldn't export — {}", a); }

std::string texte_abandonne(std::string_view a) { return fmt::format("Text discarded: {}", a); }

// Reports that a pasted image could not be read, with the caller's reason after the em dash.
std::string image_collee_illisible(std::string_view a) { return fmt::format("Pasted image unreadable — {}", a); }
// The argument is a format name inserted in the middle of the sentence, for example "TIFF" giving
// "…in the TIFF format, which the editor can't open (PNG only)".
std::string presse_papiers_image_illisible(std::string_view a) { return fmt::format("The clipboard holds an image in the {} format, which the editor can't open (PNG only)", a); }
// The argument is placed in parentheses, so a system error string reads as an aside rather than a
// new clause. The next three clipboard formatters follow the same pattern.
std::string presse_papiers_sans_evenement(std::string_view a) { return fmt::format("no event descriptor for the clipboard ({})", a); }
std::string presse_papiers_sans_fil(std::string_view a) { return fmt::format("the clipboard's thread cannot start ({})", a); }
std::string image_du_presse_papiers_illisible(std::string_view a) { return fmt::format("the clipboard's image is unreadable — {}", a); }
std::string presse_papiers_illisible(std::string_view a) { return fmt::format("Nothing on the clipboard opens in the editor ({})", a); }

std::string texte_colle_illisible(std::string_view a) { return fmt::format("Text not pasted — {}", a); }

// The number is the timeout in seconds, printed as given, including a sign if it is negative. The
// phrase is always plural, so 1 prints "within 1 seconds".
std::string presse_papiers_trop_long(std::int64_t s) { return fmt::format("the program holding the clipboard didn't hand it over within {} seconds", s); }

// The limit is a count of megabytes printed as a plain integer: 64 gives "more than 64 MB".
std::string presse_papiers_trop_lourd(std::uint64_t mo) { return fmt::format("the clipboard holds more than {} MB", mo); }

// The argument is a byte count, printed without grouping, so 1048576 appears as "1048576 bytes".
std::string textes_au_plafond(std::uint64_t a) { return fmt::format("the texts of a capture hold at most {} bytes", a); }

// Curly quotes surround the name, and the second sentence is fixed. The name is inserted verbatim,
// quotes inside it included.
std::string annotations_non_enregistrees(std::string_view a) { return fmt::format("The annotations on “{}” haven't been saved. If you don't save, they'll be lost.", a); }

// Explains what each of the two buttons, remplacer and recharger, will do, so the caller passes
// only the capture's name.
std::string modifiee_ailleurs_depuis(std::string_view a) { return fmt::format("“{}” was changed by another window or program since you opened or last saved it here. Replacing it keeps only your version; reloading it drops your unsaved changes.", a); }

// Width and height around a multiplication sign with spaces: 800 and 600 give "framed: 800 × 600
// px".
std::string encadree(std::uint32_t a, std::uint32_t b) { return fmt::format("framed: {} × {} px", a, b); }

std::string texte_non_ecrit(std::string_view a) { return fmt::format("This text can't be written: {}", a); }

// The arguments are, in order, width, height and the per-side limit, as the sentence lays them
// out: (9000, 4000, 8192) gives "Image of 9000 × 4000 pixels: … (8192 pixels per side at most)".
std::string image_trop_grande(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return fmt::format("Image of {} × {} pixels: larger than this screen can display ({} pixels per side at most)", a, b, c); }
// The limit is printed as given. The sentence states that the annotation in question is not added.
std::string annotations_au_plafond(std::uint64_t a) { return fmt::format("A capture holds at most {} annotations: this one isn't added", a); }
// Covers the limit on a single stroke. points_au_plafond, just below, covers the shared total for
// a whole capture, so the two messages name different ceilings.
std::string trait_au_plafond(std::uint64_t a) { return fmt::format("This stroke stops here: it can hold at most {} points", a); }
std::string points_au_plafond(std::uint64_t a) { return fmt::format("This stroke stops here: the strokes and outlines of a capture hold at most {} points", a); }

// The name in curly quotes, followed by advice to save again, which replaces the file.
std::string remplacer_le_fichier(std::string_view a) { return fmt::format("“{}” already exists: save again to replace it", a); }
// The first argument is the name shown in quotes and the second is the reason after the colon, for
// example lien_vers_rien.
std::string ne_s_ouvre_pas(std::string_view a, std::string_view b) { return fmt::format("“{}” can't be opened: {}", a, b); }

// Prefixes the library location with "Library:". bibliotheque_introuvable, just below, reports a
// location that was not found.
std::string bibliotheque_dossier(std::string_view a) { return fmt::format("Library: {}", a); }

std::string bibliotheque_introuvable(std::string_view a) { return fmt::format("Library not found: {}", a); }

std::string configuration_illisible_sans_filigrane(std::string_view a) { return fmt::format("Configuration unreadable, no watermark is applied: {}", a); }

// When both flags are true the text reads "on copy and on save". When only the first is true it
// reads "on copy". In every other case it reads "on save", because the second flag is tested only
// inside the combined condition. So (true, false) gives "Watermark applied on copy" and (false,
// false) gives "Watermark applied on save".
std::string filigrane_pose(bool a, bool b) {
  return fmt::format("Watermark applied {}", a && b ? "on copy and on save"
                                   : a    ? "on copy"
                                          : "on save");
}

// The reason is in parentheses and is followed by a fixed sentence saying that closing the window
// quits the program. That sentence matches the separate fermer_quitte field.
std::string icone_barre_des_menus_indisponible(std::string_view a) { return fmt::format("Notification area icon unavailable ({}): closing this window quits Kestrani.", a); }
// Each of the icon formatters from here to icone_bus_perdu puts a system reason in parentheses
// after a lower-case clause. This lets the result fill the parenthesised slot of
// icone_barre_des_menus_indisponible.
std::string icone_sans_bus(std::string_view a) { return fmt::format("no session bus ({})", a); }
std::string icone_non_offerte(std::string_view a) { return fmt::format("the icon cannot be offered on the session bus ({})", a); }
std::string icone_sans_evenement(std::string_view a) { return fmt::format("no event descriptor for the icon ({})", a); }
std::string icone_non_inscrite(std::string_view a) { return fmt::format("the icon cannot be registered ({})", a); }
std::string icone_sans_fil(std::string_view a) { return fmt::format("the icon's thread cannot start ({})", a); }
std::string icone_refusee(std::string_view a) { return fmt::format("the notification area refused the icon ({})", a); }
std::string icone_bus_perdu(std::string_view a) { return fmt::format("the session bus connection ended ({})", a); }
// The two key-listener formatters follow the icon pattern: a lower-case clause, then the reason in
// parentheses.
std::string touche_sans_reveil(std::string_view a) { return fmt::format("the key listener's wake-up event cannot be made ({})", a); }
std::string touche_sans_fil(std::string_view a) { return fmt::format("the key listener's thread cannot start ({})", a); }
// The timeout is signed and printed as given, always with the plural "seconds".
std::string serveur_x_muet(std::int64_t s) { return fmt::format("the X server did not answer within {} seconds", s); }
// The display name always appears in straight double quotes. When the reason is empty, the
// trailing parenthesis is left out, so ("", "") gives `cannot connect to the X display ""` rather
// than ending in "()".
std::string connexion_x_impossible(std::string_view ecran, std::string_view raison) {
  if (raison.empty()) return fmt::format("cannot connect to the X display \"{}\"", ecran);
  return fmt::format("cannot connect to the X display \"{}\" ({})", ecran, raison);
}

// Names the capture source after "Capture:". source_x11 and the simulated-source fields are fixed
// names that fit this slot.
std::string source_de_capture(std::string_view a) { return fmt::format("Capture: {}", a); }

std::string densite_refusee(std::string_view a) { return fmt::format("per-monitor scaling refused by the system: {}", a); }

std::string aucun_ecran_capture(std::string_view a) { return fmt::format("No screen could be captured — {}", a); }

// The first argument goes in parentheses inside the first sentence. The second is appended after
// the fixed third sentence, separated by a space, so it can carry further advice or be empty.
std::string images_unies(std::string_view a, std::string_view b) { return fmt::format("The system only returned blank images ({}): it is probably refusing the capture without saying so. No image was kept. {}", a, b); }

// A lower-case fragment, so a caller can place it after a screen's name.
std::string non_capture(std::string_view a) { return fmt::format("not captured — {}", a); }

// The reason follows the em dash. encore_dans_la_bibliotheque, next, can extend such a reason with
// what is left.
std::string capture_non_rangee(std::string_view a) { return fmt::format("The capture couldn't be filed — {}", a); }

// Joins a message and a list of what is left with "; still in the library:". The list is inserted
// as given, for example items joined with separateur_de_liste.
std::string encore_dans_la_bibliotheque(std::string_view a, std::string_view b) { return fmt::format("{}; still in the library: {}", a, b); }

// Reports operations left unfinished at startup. operations_en_echec, next, covers earlier failed
// operations, and its "either" assumes it is shown alongside this one.
std::string operations_inachevees(std::string_view a) { return fmt::format("Kestrani stopped while filing captures or moving them to the bin, and couldn't finish at this start — {}", a); }

std::string operations_en_echec(std::string_view a) { return fmt::format("Filings or moves to the bin that had failed couldn't be finished at this start either — {}", a); }

std::string vignette_non_relue(std::string_view a) { return fmt::format("The thumbnail couldn't reload the image — {}", a); }

std::string bibliotheque_ne_s_ouvre_pas_car(std::string_view a) { return fmt::format("The library won't open — {}", a); }

std::string bibliotheque_non_relue(std::string_view a) { return fmt::format("The library can't be reloaded — {}", a); }

std::string dossier_ne_s_ouvre_pas(std::string_view a) { return fmt::format("The folder won't open — {}", a); }

std::string capture_illisible(std::string_view a) { return fmt::format("The capture can't be read — {}", a); }

// The capture's name in curly quotes. The three formatters that follow describe moves to the bin
// that went only part of the way or found nothing.
std::string dans_la_corbeille(std::string_view a) { return fmt::format("“{}” is in the bin", a); }

std::string pas_entierement_dans_la_corbeille(std::string_view a, std::string_view b) { return fmt::format("“{}” isn't wholly in the bin — still in the library: {}", a, b); }

std::string n_etait_plus_la(std::string_view a) { return fmt::format("“{}” was no longer there: nothing was moved to the bin", a); }

// An empty second argument gives the short form, which ends right after the reason. Otherwise the
// list of what is left and an invitation to try again are added. Both forms end with a full stop,
// so the reason should not bring its own.
std::string corbeille_interrompue(std::string_view a, std::string_view b) {
  if (b.empty()) return fmt::format("Moving to the bin was interrupted — {}.", a);
  return fmt::format("Moving to the bin was interrupted — {}. Still in the library: {}; try again to throw away what's left of the capture.", a, b);
}

// The arguments are, in order, the first message, the reason nothing could be put back, and what
// ended up in the bin, joined by semicolons.
std::string non_remis(std::string_view a, std::string_view b, std::string_view c) { return fmt::format("{}; what had gone couldn't be put back — {}; in the bin: {}", a, b, c); }

// Only a count of one drops the number and reads "Visible image restored". Zero or more than one
// prints the count with the plural, so 4 gives "4 visible images restored".
std::string images_restaurees(std::uint64_t a) {
  if (a == 1) return std::string("Visible image restored");
  return fmt::format("{} visible images restored", a);
}

std::string restauration_incomplete(std::string_view a) { return fmt::format("Restoring incomplete — {}", a); }

std::string corbeille_incomplete(std::string_view a) { return fmt::format("Moving to the bin incomplete — {}", a); }

std::string corbeille_rien_deplace(std::string_view a) { return fmt::format("Nothing was moved to the bin — {}", a); }

// Wraps any text in curly double quotes. Quotes already inside the text are not escaped.
std::string guillemets(std::string_view a) { return fmt::format("“{}”", a); }

// The count is printed as a bare number with no noun: ("a.png", 3) gives "a.png and 3 more". The
// two next-but-one formatters add the noun and handle the singular.
std::string et_n_autres(std::string_view a, std::uint64_t b) { return fmt::format("{} and {} more", a, b); }

// The arguments are the reason, the number of captures, and their list inside the parentheses:
// ("locked", 2, "a; b") gives "locked (2 captures: a; b)". The plural is fixed.
std::string raison_de_plusieurs(std::string_view a, std::uint64_t b, std::string_view c) { return fmt::format("{} ({} captures: {})", a, b, c); }

// Same layout as raison_de_plusieurs, with folders as the noun.
std::string raison_de_plusieurs_dossiers(std::string_view a, std::uint64_t b, std::string_view c) { return fmt::format("{} ({} folders: {})", a, b, c); }

// A count of exactly one gives the singular "1 more capture". Every other count, zero included,
// takes the plural.
std::string et_n_autres_captures(std::string_view a, std::uint64_t b) {
  if (b == 1) return fmt::format("{} and 1 more capture", a);
  return fmt::format("{} and {} more captures", a, b);
}

// The folder version of et_n_autres_captures, with the same singular test on exactly one.
std::string et_n_autres_dossiers(std::string_view a, std::uint64_t b) {
  if (b == 1) return fmt::format("{} and 1 more folder", a);
  return fmt::format("{} and {} more folders", a, b);
}

// Zero gives "No captures", with a capital because it stands alone. One gives "1 capture", and
// larger counts give the number with the plural. aucune_capture is a different fixed text.
std::string nombre_de_captures(std::uint64_t a) {
  if (a == 0) return std::string("No captures");
  if (a == 1) return std::string("1 capture");
  return fmt::format("{} captures", a);
}

// Begins with a comma and a space, so it reads as a continuation: placed after "12 captures" it
// gives "12 captures, 3 shown".
std::string nombre_affichees(std::uint64_t a) { return fmt::format(", {} shown", a); }

// The argument is inserted at the very start of the sentence, for example a key name from
// impr_ecran.
std::string accueil_bibliotheque(std::string_view a) { return fmt::format("{} freezes the screens; what you capture lands here, by month.", a); }

// The search text in curly quotes, inserted as typed.
std::string rien_ne_repond(std::string_view a) { return fmt::format("Nothing matches “{}”", a); }

// The singular case spells out "One". Other counts print the number with plural verbs and
// pronouns.
std::string originaux_sans_image(std::uint64_t a) {
  if (a == 1) return std::string("One original remains without its visible image, unmasked, in the hidden folder.");
  return fmt::format("{} originals remain without their visible image, unmasked, in the hidden folder.", a);
}

// Both forms name the hidden folder .originaux literally. The plural switches the pronouns to
// "their", and the count is printed as a number.
std::string captures_sans_image(std::uint64_t a) {
  if (a == 1) return std::string("A capture no longer has a visible image — deleted outside Kestrani? Its original, with what its masks hid, remains in the hidden folder .originaux.");
  return fmt::format("{} captures no longer have a visible image — deleted outside Kestrani? Their originals, with what their masks hid, remain in the hidden folder .originaux.", a);
}

std::string illisible(std::string_view a) { return fmt::format("Can't be read: {}", a); }

// Three-letter month abbreviations in calendar order, January at index 0, in parallel with MOIS.
// They are exposed through mois_abreges.
constexpr std::array<std::string_view, 12> MOIS_ABREGES{
    "Jan",
    "Feb",
    "Mar",
    "Apr",
    "May",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Oct",
    "Nov",
    "Dec"};

// The leading line break moves the message onto its own line when it is appended to other text.
std::string apercu_illisible(std::string_view a) {
  return fmt::format("\nPreview unreadable — {}", a);
}

// The name under which the old configuration is kept appears in curly quotes.
std::string configuration_gardee_sous(std::string_view a) { return fmt::format("The old, unreadable configuration is kept as “{}”", a); }

// Both numbers are sizes in KiB. The first is the logo's size and the second the ceiling: (900,
// 512) gives "900 KiB: a logo is 512 at most".
std::string logo_trop_lourd(std::uint64_t a, std::uint64_t b) { return fmt::format("{} KiB: a logo is {} at most", a, b); }

std::string logo_inutilisable(std::string_view a, std::string_view b) { return fmt::format("{} can't be used as a logo — {}", a, b); }

// Langue::Anglais gives "English", and every other Langue value gives "French". The views point at
// string literals, which live for the whole program, so callers may keep them.
std::string_view nom_de_langue(Langue a) {
  return a == Langue::Anglais ? "English" : "French";
}

// The language name is passed in. Callers can obtain it from nom_de_langue.
std::string langue_du_systeme(std::string_view a) { return fmt::format("Kestrani speaks the system's language: {} for now.", a); }

std::string langue_par_defaut(std::string_view a) { return fmt::format("The system asks for no language that Kestrani speaks: it uses {}.", a); }

// The first argument is the language code read from the configuration, in curly quotes. The second
// names the language the program falls back to.
std::string langue_inconnue(std::string_view a, std::string_view b) { return fmt::format("The configuration asks for the language “{}”, which this version doesn't speak: Kestrani follows the system, in {}.", a, b); }

// The two messages that follow use the same layout: the reason between an em dash and a full stop,
// then a fixed consequence.
std::string reglage_non_applique(std::string_view a) { return fmt::format("This setting doesn't apply — {}. The previous watermark stays in effect.", a); }

std::string applique_non_enregistre(std::string_view a) { return fmt::format("Applied, but not saved — {}. It will be lost on quitting.", a); }

std::string rien_d_applique(std::string_view a) { return fmt::format("Nothing is applied: {}. The first change sets it aside.", a); }

std::string enregistres_dans(std::string_view a) { return fmt::format("Saved in {}", a); }

std::string nulle_part_ou_enregistrer(std::string_view a) { return fmt::format("Nowhere to save them: {}", a); }

std::string couleur_du_fichier(std::string_view a) { return fmt::format("Colour from the file: {}", a); }

std::string lisere_du_fichier(std::string_view a) { return fmt::format("Outline from the file: {}", a); }

// There are four cases. Both flags give "applied on copy and on save". The first flag alone gives
// "copy only", the second alone gives "save only", and neither gives "applied nowhere for now".
// Tracing (1200, 800, false, true) yields "Preview on a made-up 1200 × 800 pixel capture — applied
// on save only".
std::string apercu_du_filigrane(std::uint32_t a, std::uint32_t b, bool c, bool d) {
  return fmt::format("Preview on a made-up {} × {} pixel capture — {}", a, b,
                     c && d ? "applied on copy and on save"
                     : c    ? "applied on copy only"
                     : d    ? "applied on save only"
                            : "applied nowhere for now");
}

std::string ne_s_applique_pas(std::string_view a) { return fmt::format("Doesn't apply: {}", a); }

std::string capture_une_zone(std::string_view a) { return fmt::format("{} captures a region of the screen.", a); }

// The first argument is the key's name and the second is the advice after "To free it:".
// conseil_touche_impr_ecran is a fixed text of the kind that fits, and the formatter adds the
// final full stop.
std::string touche_prise_par_le_systeme(std::string_view a, std::string_view b) { return fmt::format("{} is still taken by the system: its own screenshot runs, not Kestrani's. To free it: {}.", a, b); }

// The arguments are the key, the reason in parentheses, and advice appended with a full stop.
// touche_non_enregistree, next, is the same message without advice.
std::string touche_non_enregistree_conseil(std::string_view a, std::string_view b, std::string_view c) { return fmt::format("{} couldn't be registered ({}). {}.", a, b, c); }

std::string touche_non_enregistree(std::string_view a, std::string_view b) { return fmt::format("{} couldn't be registered ({}).", a, b); }

// Joins the key's name with a lower-case clause and a closing full stop. The clause should
// therefore not bring its own capital or stop.
std::string touche_enregistree_mais(std::string_view a, std::string_view b) { return fmt::format("{} is registered, but {}.", a, b); }

// The advice after the colon is inserted as given, so a caller can pass one of the fixed conseil
// texts.
std::string outil_capture_windows(std::string_view a) { return fmt::format("Windows may also open the Snipping Tool; if it does: {}", a); }

// Prints a signed system code, so a negative code keeps its minus sign.
std::string code(std::int64_t a) { return fmt::format("code {}", a); }

// The screen's label is taken as text, not as a number, so any identifier fits.
std::string ecran_n(std::string_view a) { return fmt::format("screen {}", a); }

std::string aucune_image_en_secondes(std::uint64_t a) { return fmt::format("no image received in {} seconds", a); }

std::string session_echouee(std::string_view a) { return fmt::format("the capture session failed: {}", a); }

// The region is passed already written as text. The width and height are joined by "×" with no
// spaces around it, unlike encadree.
std::string zone_hors_image(std::string_view a, std::uint32_t b, std::uint32_t c) { return fmt::format("region {} outside the {}×{} image", a, b, c); }

// Both numbers are byte counts, with the stride first and the useful width second.
std::string pas_de_ligne_trop_petit(std::uint64_t a, std::uint64_t b) { return fmt::format("row stride {} below the useful width {}", a, b); }

// The size received comes first and the size expected second.
std::string tampon_mauvaise_taille(std::uint64_t a, std::uint64_t b) { return fmt::format("buffer of {} bytes, {} expected", a, b); }

// The arguments are the bytes received, the width, the height, and the bytes expected, in that
// order.
std::string demi_flottants_mauvaise_taille(std::uint64_t a, std::uint32_t b, std::uint32_t c, std::uint64_t d) { return fmt::format("{} bytes received for {}×{} half-float pixels, {} expected", a, b, c, d); }

// The value is written through afficher_flottant, so it uses the same digits as pour_cent.
std::string blanc_sdr_invalide(float a) {
  return fmt::format("invalid SDR white level: {}", afficher_flottant(a));
}

// Appends a signed code in parentheses to a description, which may be erreur_sans_description when
// the system gives none.
std::string avec_code(std::string_view a, std::int64_t b) { return fmt::format("{} (code {})", a, b); }

std::string lecture_image(std::string_view a) { return fmt::format("reading the image: {}", a); }

std::string enumeration_ecrans(std::string_view a) { return fmt::format("listing the screens: {}", a); }

std::string etat_hdr_inconnu(std::string_view a) { return fmt::format("unknown HDR state of the screen ({}): captured as an ordinary screen; if the colours look washed out, that's why", a); }

std::string bordure_jaune_imposee(std::string_view a) { return fmt::format("Windows refuses to capture without the yellow border ({}): it showed for a moment", a); }

// decimales_fixes with zero places prints the level as a whole number of nits.
std::string ecran_hdr_ramene(float a) {
  return fmt::format("HDR screen: brought down to the SDR white of {} nits", decimales_fixes(a, 0));
}

std::string taille_configuration_affichage(std::string_view a) { return fmt::format("size of the display configuration: {}", a); }

std::string configuration_affichage(std::string_view a) { return fmt::format("display configuration: {}", a); }

// Both this and blanc_sdr_illisible take a signed 32-bit code and print it as is in parentheses.
std::string couleur_avancee_illisible(std::int32_t a) { return fmt::format("advanced colour state unreadable (code {})", a); }

std::string blanc_sdr_illisible(std::int32_t a) { return fmt::format("SDR white level unreadable (code {})", a); }

// The missing item's name comes first and is inserted unchanged.
std::string absent_configuration_affichage(std::string_view a) { return fmt::format("{} missing from the display configuration", a); }

std::string fenetre_introuvable(std::string_view a) { return fmt::format("window “{}” not found", a); }

std::string fenetre_sans_contenu(std::string_view a) { return fmt::format("window “{}” has no content", a); }

// The first argument is the window title in curly quotes, and the second is the reason after the
// colon.
std::string fenetre_introuvable_car(std::string_view a, std::string_view b) { return fmt::format("window “{}” not found: {}", a, b); }

std::string image_annotee_illisible(std::string_view a) { return fmt::format("the image this document annotates is unreadable — {}", a); }

std::string nom_de_fichier_illisible(std::string_view a) { return fmt::format("{}: unreadable file name", a); }

std::string filigrane_impossible(std::string_view a) { return fmt::format("the watermark can't be applied — {}", a); }

std::string configuration_illisible(std::string_view a) { return fmt::format("the configuration is unreadable — {}", a); }

// The arguments are the configuration's name and the reason it could not be set aside. The fixed
// tail says that the configuration is not replaced.
std::string configuration_non_mise_de_cote(std::string_view a, std::string_view b) { return fmt::format("{} is unreadable and couldn't be set aside — {}; it isn't replaced", a, b); }

std::string version_installee(std::string_view a) { return fmt::format("Installed version: {}", a); }

// Used for a test build. version_d_essai_deguisee covers a test build that carries a published
// version number, and takes both numbers.
std::string version_d_essai(std::string_view a) { return fmt::format("Version {}, a test build: it doesn't update itself. Only published versions do.", a); }

std::string version_d_essai_deguisee(std::string_view a, std::string_view b) { return fmt::format("Version {}, a test build posing as published version {}.", a, b); }

std::string version_non_publiee(std::string_view a) { return fmt::format("Version {}: no version is published for this system, so it doesn't update.", a); }

// The argument is a moment of checking, such as the text returned by moment_de_recherche.
std::string a_jour(std::string_view a) { return fmt::format("Up to date — last checked {}.", a); }

std::string version_disponible(std::string_view a) { return fmt::format("Version {} is available.", a); }

std::string telechargement_en_cours(std::string_view a) { return fmt::format("Downloading and installing version {}…", a); }

std::string autre_copie_installe(std::string_view a) { return fmt::format("Another copy of Kestrani is installing version {}…", a); }

std::string version_installee_au_relancement(std::string_view a) { return fmt::format("Version {} is installed: it takes effect when Kestrani relaunches.", a); }

// The arguments are used in reverse order. The second, a moment, comes after "Update failed," and
// the first, the reason, goes through terminer_phrase and is placed after the colon.
std::string echec_mise_a_jour(std::string_view a, std::string_view b) {
  return fmt::format("Update failed, {}: {}", b, terminer_phrase(a));
}

// When the flag is true the result is "at {c}" and the second argument is not used. When it is
// false, the second argument is added: (false, "Monday", "14:05") gives "on Monday at 14:05".
std::string moment_de_recherche(bool a, std::string_view b, std::string_view c) {
  return a ? fmt::format("at {}", c) : fmt::format("on {} at {}", b, c);
}

std::string nouvelle_version_disponible(std::string_view a) { return fmt::format("Kestrani version {} is available.", a); }

std::string version_installee_relancer(std::string_view a) { return fmt::format("Version {} is installed: relaunch Kestrani to use it.", a); }

// Like echec_mise_a_jour but without a moment. The reason is passed through terminer_phrase before
// it is inserted.
std::string mise_a_jour_echouee(std::string_view a) {
  return fmt::format("The update failed: {}", terminer_phrase(a));
}

// A menu label: the version is inserted and an ellipsis follows, matching other labels that open a
// further step.
std::string installer_la_version(std::string_view a) { return fmt::format("Install Version {}…", a); }

std::string relancer_pour_la_version(std::string_view a) { return fmt::format("Relaunch to Update to {}", a); }

std::string outil_introuvable(std::string_view a) { return fmt::format("{} not found: updating needs it", a); }

std::string commande_echouee(std::string_view a, std::string_view b) { return fmt::format("{} failed — {}", a, b); }

std::string release_illisible(std::string_view a) { return fmt::format("the release read from the server is unreadable — {}", a); }

std::string numero_de_version_invalide(std::string_view a) { return fmt::format("“{}” isn't a version number", a); }

std::string release_sans_fichier(std::string_view a) { return fmt::format("the release doesn't offer {}", a); }

std::string lien_refuse(std::string_view a) { return fmt::format("link refused, outside the release server: {}", a); }

// The file name is inserted before a fixed reference to the SHA256SUMS list. The next two
// formatters report a conflicting checksum and a failed match.
std::string sans_empreinte(std::string_view a) { return fmt::format("{} has no checksum in SHA256SUMS", a); }

std::string empreintes_contradictoires(std::string_view a) { return fmt::format("{} has two different checksums in SHA256SUMS", a); }

std::string empreinte_differente(std::string_view a) { return fmt::format("{} doesn't match its checksum: damaged or substituted download, nothing installed", a); }

std::string archive_sans_fichier(std::string_view a) { return fmt::format("the archive doesn't contain {}", a); }

// The limit is in megabytes, printed as given.
std::string archive_trop_grande(std::uint64_t mo) { return fmt::format("the archive unpacks to more than {} MB: nothing installed", mo); }

// The limit is a count of files and folders, printed as given.
std::string archive_trop_d_entrees(std::uint64_t n) { return fmt::format("the archive holds more than {} files and folders: nothing installed", n); }

std::string archive_entree_refusee(std::string_view a) { return fmt::format("the archive holds {}, which is neither a file nor a folder: nothing installed", a); }

std::string archive_chemin_refuse(std::string_view a) { return fmt::format("the archive holds {}, whose path isn't allowed: nothing installed", a); }

std::string archive_illisible(std::string_view a, std::string_view b) { return fmt::format("the archive {} is unreadable — {}", a, b); }

std::string archive_fichier_creux(std::string_view a) { return fmt::format("the archive holds {}, a sparse file: nothing installed", a); }

// Reports a memory limit in megabytes. archive_refusee_duree is the fixed text for the case where
// unpacking takes too long.
std::string archive_refusee_memoire(std::uint64_t mo) { return fmt::format("the archive was refused, unpacking it takes more than {} MB of memory: nothing installed", mo); }

std::string archive_refusee_arret(std::string_view a) { return fmt::format("the archive was refused, unpacking it stopped — {}: nothing installed", a); }

// The version found in the archive comes first and the version announced by the release second.
std::string version_de_l_archive_differente(std::string_view a, std::string_view b) { return fmt::format("the archive contains version {}, the release announces {}", a, b); }

std::string emplacement_du_programme_inconnu(std::string_view a) { return fmt::format("the system doesn't say where Kestrani runs from — {}", a); }

std::string mise_a_jour_inverifiable(std::string_view a) { return fmt::format("{}; Kestrani can't install updates, nor check that the last one ended", a); }

// The arguments are the folder and the reason. The fixed advice that follows offers a manual
// install or a writable folder.
std::string ecriture_impossible(std::string_view a, std::string_view b) { return fmt::format("Kestrani can't write in {} — {}. Install the new version by hand, or keep Kestrani in a folder you can write to", a, b); }

std::string lecture_impossible(std::string_view a, std::string_view b) { return fmt::format("Kestrani can't read the folder {} — {}. Install the new version by hand, or keep Kestrani in a folder you can read and write to", a, b); }

std::string remplacement_impossible(std::string_view a, std::string_view b) { return fmt::format("{} couldn't be replaced — {}; the installed version stays", a, b); }

std::string nouvelle_version_non_lancee(std::string_view a) { return fmt::format("the new version didn't start — {}", a); }

// Exactly one second gives the singular text without formatting. Every other value is printed with
// "seconds", so 30 gives "no answer within 30 seconds".
std::string sans_reponse_dans_le_delai(std::uint64_t secondes) {
  return secondes == 1 ? std::string("no answer within 1 second") : fmt::format("no answer within {} seconds", secondes);
}

// The same singular test as sans_reponse_dans_le_delai, for a command that answered but was still
// running.
std::string repondu_sans_finir(std::uint64_t secondes) {
  return secondes == 1 ? std::string("it answered, but was still running after 1 second")
                       : fmt::format("it answered, but was still running after {} seconds", secondes);
}

// The byte limit is printed as a plain integer, always with the plural.
std::string sortie_trop_longue(std::uint64_t octets) {
  return fmt::format("it wrote more than {} bytes on its output and was stopped", octets);
}

std::string version_plus_recente_installee(std::string_view a, std::string_view b) { return fmt::format("version {} is installed already, newer than {}", a, b); }

// The reason and the list of what is in place sit in separate slots. Each is followed by its own
// full stop, which the formatter adds.
std::string remise_en_place_impossible(std::string_view a, std::string_view b) { return fmt::format("the last update stopped before its end, and the programs it replaced couldn't be put back — {}. In place: {}. Install the update again, or Kestrani by hand", a, b); }

std::string releve_nom_refuse(std::string_view a) { return fmt::format("it names “{}”, which isn't a file of Kestrani's folder", a); }

std::string programme_installe_inconnu(std::string_view a, std::string_view b) { return fmt::format("{} doesn't answer as Kestrani does — {}: nothing is replaced", a, b); }

std::string programmes_en_desaccord(std::string_view a) { return fmt::format("Kestrani's programs answer different versions — {}. Install the update again, or Kestrani by hand", a); }

std::string programme_change(std::string_view a) { return fmt::format("{} changed while the update was being prepared: nothing is replaced", a); }

std::string ne_repond_pas_comme_kestrani(std::string_view a) { return fmt::format("{} doesn't answer as Kestrani does", a); }

// The arguments are two reasons joined by a semicolon, and a fixed instruction follows.
std::string programmes_sans_remede(std::string_view a, std::string_view b) { return fmt::format("installing the update can't put Kestrani's programs right — {}; {}. Install Kestrani by hand", a, b); }

}  // namespace

// constinit makes the build fail unless this object is initialised at compile time, so other files
// can read it during their own static initialisation without depending on initialisation order.
// C++ requires designated initialisers to follow the declaration order of Textes. The groups below
// must therefore keep that order, or the build fails.
constinit const Textes TEXTES_ANGLAIS{
    // Common words and buttons.
    .copier = "Copy",
    .copier_infobulle = "Copy the annotated image, to paste elsewhere",
    .annoter = "Annotate",
    .fermer = "Close",
    .annuler = "Cancel",
    .enregistrer = "Save",
    .ne_pas_enregistrer = "Don't Save",
    .glisser_vers_une_appli = "Drag into another app",
    .glisser_infobulle = "Drag this button, or the image, into another app",
    .ouvrir_bibliotheque = "Open Library",
    .ouvrir_editeur = "Open Editor",
    .capturer_une_zone = "Capture a Region",
    .touche_echap = "Esc",
    .touche_suppr = "Delete",
    .image_png = "PNG image",
    .separateur_de_liste = "; ",
    .un_de_moins = "One less",
    .un_de_plus = "One more",
    .effacer_recherche = "Clear search",
    .nom_de_touche = nom_de_touche,
    .aucun = "None",

    // Month names, formatters, common messages.
    .mois = MOIS,
    .date_et_heure = date_et_heure,
    .mois_et_annee = mois_et_annee,
    .libelle_et_valeur = libelle_et_valeur,
    .copie_impossible = copie_impossible,
    .glisser_impossible = glisser_impossible,
    .fenetre_du_glisser_disparue = "the window to drag from is gone",
    .nombre_d_annotations = nombre_d_annotations,
    .avec_filigrane = "with the watermark",
    .sans_filigrane = sans_filigrane,
    .nombre_decimal = nombre_decimal,
    .lire_nombre_decimal = lire_nombre_decimal,
    .pour_cent = pour_cent,
    .suffixe_pour_cent = "%",

    // Editor vocabulary, read by position in groups (see textes.hpp).
    .rouge = "Red",
    .orange = "Orange",
    .jaune = "Yellow",
    .vert = "Green",
    .bleu = "Blue",
    .noir = "Black",
    .blanc = "White",
    .gris = "Grey",
    .creme = "Cream",
    .bois = "Wood",
    .outil_selection = "Select",
    .outil_fleche = "Arrow",
    .outil_ligne = "Line",
    .outil_rectangle = "Rectangle",
    .outil_ellipse = "Ellipse",
    .outil_crayon = "Pencil",
    .outil_surligneur = "Highlighter",
    .outil_texte = "Text",
    .outil_masque = "Mask",
    .outil_numero = "Number",
    .outil_cadre = "Frame",
    .trait_fin = "Thin stroke",
    .trait_moyen = "Medium stroke",
    .trait_epais = "Thick stroke",
    .petite_etape = "Small step",
    .etape_moyenne = "Medium step",
    .grande_etape = "Large step",
    .petit_texte = "Small text",
    .texte_moyen = "Medium text",
    .grand_texte = "Large text",
    .grain_fin = "Fine grain",
    .grain_moyen = "Medium grain",
    .gros_grain = "Coarse grain",
    .etape_ronde = "Round step",
    .etape_carree = "Square step",
    .motif_mosaique = "Mosaic — keeps nothing of what it covers",
    .motif_aplat = "Black fill — keeps nothing of what it covers",
    .motif_pixelisation = "Pixelation — keeps the colours of the region; short text can be reconstructed: for a secret, use the mosaic or the fill",
    .masque_rectangulaire = "Rectangular mask",
    .masque_en_ellipse = "Elliptical mask",
    .choix_rectangle = "Select within a rectangle — what it fully encloses",
    .choix_ellipse = "Select within an ellipse — what it fully encloses",
    .choix_lasso = "Lasso — one click per point; double-click, Enter or click the first point to close it; ⌫ removes the last one",
    .choix_main_levee = "Freehand — the outline closes when you let go",
    .bord_haut_dechire = "Torn top edge",
    .bord_droit_dechire = "Torn right edge",
    .bord_bas_dechire = "Torn bottom edge",
    .bord_gauche_dechire = "Torn left edge",
    .coins_arrondis = "Rounded corners",
    .fond_blanc = "White background — otherwise transparent, to sit on any page",
    .en_creux = "Sunken — otherwise raised",
    .numero_etape_choisie = "The number of the selected step",
    .suivant = "Next",
    .numero_prochaine_etape = "The number of the next step — the following ones carry on from it",
    .cadre_aucun = "No frame: the capture as annotated",
    .cadre_filet = "Rule: a line around it, so that a light capture stands out from a white page",
    .cadre_ombre = "Shadow: the capture floats above the page",
    .cadre_dechire = "Torn: ripped edges, for an excerpt of a larger screen",
    .cadre_relief = "Bevel: a bevelled frame, raised or sunken",
    .cadre_passe_partout = "Mat: a wide coloured margin, with the capture laid on it",
    .filet_fin = "Thin rule",
    .filet_moyen = "Medium rule",
    .filet_epais = "Thick rule",
    .ombre_legere = "Light shadow",
    .ombre_moyenne = "Medium shadow",
    .ombre_forte = "Strong shadow",
    .dechirure_fine = "Shallow tear",
    .dechirure_moyenne = "Medium tear",
    .dechirure_profonde = "Deep tear",
    .cadre_etroit = "Narrow frame",
    .cadre_moyen = "Medium frame",
    .cadre_large = "Wide frame",
    .marge_etroite = "Narrow mat",
    .marge_moyenne = "Medium mat",
    .marge_large = "Wide mat",

    // Editor window.
    .editeur = "Editor",
    .titre_ouvrir_capture = "Open a Capture",
    .filtre_capture_ou_document = "Capture or document",
    .titre_enregistrer_capture = "Save the Capture",
    .titre_exporter_image = "Export the Annotated Image",
    .masquer_bibliotheque = "Hide the library",
    .afficher_bibliotheque = "Show the library",
    .ouvrir_une_capture = "Open a capture…",
    .enregistrer_document = "Save the document, still editable, next to its image",
    .annuler_modification = "Undo",
    .retablir = "Redo",
    .exporter_en_png = "Export the annotated image as PNG…",
    .supprimer_annotations_choisies = "Delete the selected annotations",
    .supprimer_annotation = "Delete the annotation",
    .annotation_choisie = "Selected annotation",
    .nombre_d_annotations_choisies = nombre_d_annotations_choisies,
    .ouvert = ouvert,
    .annotations_reprises = annotations_reprises,
    .ouverture_impossible = ouverture_impossible,
    .texte_en_cours_non_ecrit = texte_en_cours_non_ecrit,
    .enregistrement_impossible = enregistrement_impossible,
    .enregistre_dans_bibliotheque = "Saved in the library",
    .enregistre_a_cote = enregistre_a_cote,
    .original_reecrit = original_reecrit,
    .original_pas_reecrit = original_pas_reecrit,
    .place_de_l_original_prise = place_de_l_original_prise,
    .original_hors_de_sa_place = "not where the library keeps this capture's original",
    .image_pas_enregistree = image_pas_enregistree,
    .rendu_echoue = rendu_echoue,
    .exporte = "Exported",
    .export_impossible = export_impossible,
    .image_annotee_copiee = "Annotated image copied",
    .colle_ou_tu_veux = ": paste it wherever you like",
    .texte_abandonne = texte_abandonne,
    .rien_a_annuler = "Nothing to undo",
    .rien_a_retablir = "Nothing to redo",
    .image_collee_illisible = image_collee_illisible,
    .presse_papiers_texte = "The clipboard holds text, not an image",
    .presse_papiers_vide = "The clipboard is empty",
    .presse_papiers_image_illisible = presse_papiers_image_illisible,
    .presse_papiers_illisible = presse_papiers_illisible,
    .presse_papiers_muet = "the program holding the clipboard stopped answering",
    .presse_papiers_trop_long = presse_papiers_trop_long,
    .presse_papiers_trop_lourd = presse_papiers_trop_lourd,
    .textes_au_plafond = textes_au_plafond,
    .lecture_du_presse_papiers = "Reading the clipboard…",
    .sans_affichage_x = "no X display",
    .presse_papiers_sans_evenement = presse_papiers_sans_evenement,
    .presse_papiers_sans_fil = presse_papiers_sans_fil,
    .presse_papiers_sans_reponse = "the clipboard's thread did not answer",
    .presse_papiers_non_obtenu = "the X server did not give us the clipboard",
    .image_du_presse_papiers_illisible = image_du_presse_papiers_illisible,
    .echap_pour_annuler = "Esc to cancel",
    .texte_colle_illisible = texte_colle_illisible,
    .enregistrer_avant_fermer = "Save before closing?",
    .enregistrer_avant_ouvrir = "Save before opening the other capture?",
    .annotations_non_enregistrees = annotations_non_enregistrees,
    .modifiee_ailleurs = "This capture was changed elsewhere",
    .modifiee_ailleurs_depuis = modifiee_ailleurs_depuis,
    .remplacer = "Replace",
    .recharger = "Reload",
    .taille_affichage_infobulle = "Display size of the image: at 100%, one pixel of the image takes one pixel of the screen",
    .non_enregistre = "Not saved",
    .encadree = encadree,
    .depose_ta_capture = "Drop your capture",
    .ouvre_une_capture = "Open a capture",
    .glisse_un_fichier_ici = "Drag a PNG file or a document here, or paste an image.",
    .ouvrir_une_image = "Open an Image…",
    .ou_coller = "or paste",
    .texte_non_ecrit = texte_non_ecrit,
    .depose_pour_ouvrir = "Drop to open this capture",
    .ton_texte = "Your text",
    .aide_saisie_texte = "Enter: confirm · Shift+Enter: new line · Esc: cancel",
    .image_trop_grande = image_trop_grande,
    .annotations_au_plafond = annotations_au_plafond,
    .trait_au_plafond = trait_au_plafond,
    .points_au_plafond = points_au_plafond,
    .bibliotheque_ne_s_ouvre_pas = "The library won't open",
    .ouvrir = "Open",
    .dossier_parent = "Parent folder",
    .nom_du_fichier = "File name",
    .remplacer_le_fichier = remplacer_le_fichier,
    .ne_s_ouvre_pas = ne_s_ouvre_pas,
    .aucun_fichier_de_ce_nom = "no such file or folder",
    .lecture_non_permise = "you aren't allowed to read it",
    .lien_vers_rien = "a link that leads nowhere",
    .lien_vers_lui_meme = "a link that leads back to itself",

    // Selection overlay.
    .mode_zone = "Region",
    .mode_fenetre = "Window",
    .aide_mode_zone = "Draw a region · F: a window · Esc to cancel",
    .aide_mode_fenetre = "Click a window · F: a region · Esc to cancel",

    // Home window, capture chain and thumbnail popup.
    .devise = "Capture, annotate, keep, find.",
    .reessayer = "Try Again",
    .bibliotheque_dossier = bibliotheque_dossier,
    .bibliotheque_introuvable = bibliotheque_introuvable,
    .configuration_illisible_sans_filigrane = configuration_illisible_sans_filigrane,
    .filigrane_pose = filigrane_pose,
    .icone_barre_des_menus_indisponible = icone_barre_des_menus_indisponible,
    .icone_image_fausse = "the icon's image does not match its size",
    .icone_sans_bus = icone_sans_bus,
    .icone_non_offerte = icone_non_offerte,
    .icone_sans_evenement = icone_sans_evenement,
    .icone_non_inscrite = icone_non_inscrite,
    .icone_sans_fil = icone_sans_fil,
    .icone_sans_reponse = "the notification area did not answer",
    .icone_sans_zone = "no notification area on the session bus (no StatusNotifierWatcher)",
    .icone_refusee = icone_refusee,
    .icone_zone_partie = "the notification area left the session bus",
    .icone_bus_perdu = icone_bus_perdu,
    .reste_dans_zone_de_notification = "Kestrani stays in the notification area: closing this window doesn't quit it.",
    .fermer_quitte = "Closing this window quits Kestrani.",
    .source_de_capture = source_de_capture,
    .densite_refusee = densite_refusee,
    .aucun_ecran_capture = aucun_ecran_capture,
    .images_unies = images_unies,
    .non_capture = non_capture,
    .ecran_inconnu = "unknown screen",

    // Capture library.
    .rangee = "Filed",
    .rangement_en_cours = "Filing…",
    .capture_non_rangee = capture_non_rangee,
    .encore_dans_la_bibliotheque = encore_dans_la_bibliotheque,
    .operations_inachevees = operations_inachevees,
    .operations_en_echec = operations_en_echec,
    .rien_a_glisser = "Nothing to drag: the capture couldn't be filed",
    .vignette_non_relue = vignette_non_relue,
    .bibliotheque_ne_s_ouvre_pas_car = bibliotheque_ne_s_ouvre_pas_car,
    .glisser_image_vers_une_appli = "Drag the image into another app",
    .copiee = "Copied",
    .bibliotheque = "Library",
    .bibliotheque_non_relue = bibliotheque_non_relue,
    .lecture_arretee = "Reading the library stopped without returning anything",
    .dossier_ne_s_ouvre_pas = dossier_ne_s_ouvre_pas,
    .capture_illisible = capture_illisible,
    .dans_la_corbeille = dans_la_corbeille,
    .pas_entierement_dans_la_corbeille = pas_entierement_dans_la_corbeille,
    .n_etait_plus_la = n_etait_plus_la,
    .corbeille_interrompue = corbeille_interrompue,
    .non_remis = non_remis,
    .images_restaurees = images_restaurees,
    .restauration_incomplete = restauration_incomplete,
    .originaux_mis_a_la_corbeille = "The originals without a visible image are in the bin",
    .corbeille_incomplete = corbeille_incomplete,
    .corbeille_rien_deplace = corbeille_rien_deplace,
    .guillemets = guillemets,
    .et_n_autres = et_n_autres,
    .raison_de_plusieurs = raison_de_plusieurs,
    .raison_de_plusieurs_dossiers = raison_de_plusieurs_dossiers,
    .et_n_autres_captures = et_n_autres_captures,
    .et_n_autres_dossiers = et_n_autres_dossiers,
    .aucun_original_sans_image = "no original is left without its visible image",
    .aide_recherche = "Search: app, window, date",
    .mettre_a_la_corbeille = "Move to Bin",
    .annoter_dans_editeur = "Annotate in the editor",
    .ouvrir_dans_editeur = "Open in Editor",
    .ouvrir_fenetre_bibliotheque = "Open the library window — the bin is there",
    .chercher = "Search",
    .lecture_en_cours = "Reading…",
    .sans_document_infobulle = "no document: its annotations can no longer be edited",
    .sans_original_infobulle = "original missing: it can no longer be opened",
    .nombre_de_captures = nombre_de_captures,
    .nombre_affichees = nombre_affichees,
    .lecture_bibliotheque = "Reading the library…",
    .aucune_capture = "No captures yet",
    .accueil_bibliotheque = accueil_bibliotheque,
    .rien_ne_repond = rien_ne_repond,
    .portee_recherche = "The search looks at the app, the window title and the date.",
    .afficher_dans_explorateur = "Show in File Manager",
    .originaux_sans_image = originaux_sans_image,
    .captures_sans_image = captures_sans_image,
    .illisible = illisible,
    .restaurer_images = "Restore the Images",
    .mettre_originaux_a_la_corbeille = "Move the Originals to the Bin",
    .mois_abreges = MOIS_ABREGES,
    .apercu_illisible = apercu_illisible,
    .document_illisible = "unreadable document",
    .sans_document = "no document",
    .sans_original = "original missing",
    .dossier_images_inconnu = "the system doesn't say where the user's Pictures folder is",
    .aucun_nom_libre = "ten thousand captures under the same name: no free name",
    .lien_non_suivi = "a link, and the library doesn't follow links inside it",
    .lien_dans_la_corbeille = "a link, and nothing is moved to the bin through a link",

    // Settings window, language, watermark.
    .parametres = "Settings",
    .configuration_gardee_sous = configuration_gardee_sous,
    .titre_choisir_logo = "Choose the Watermark Logo",
    .logo_trop_lourd = logo_trop_lourd,
    .logo_inutilisable = logo_inutilisable,
    .langue = "Language",
    .systeme = "System",
    .nom_de_langue = nom_de_langue,
    .langue_du_systeme = langue_du_systeme,
    .langue_par_defaut = langue_par_defaut,
    .langue_inconnue = langue_inconnue,
    .langue_au_prochain_lancement = "The language changes the next time Kestrani starts.",
    .filigrane = "Watermark",
    .filigrane_sous_titre = "applied to the image that leaves Kestrani",
    .reglage_non_applique = reglage_non_applique,
    .applique_non_enregistre = applique_non_enregistre,
    .rien_d_applique = rien_d_applique,
    .applique_enregistrement = "Applied; saving…",
    .enregistres_dans = enregistres_dans,
    .nulle_part_ou_enregistrer = nulle_part_ou_enregistrer,
    .ou_le_poser = "Where to apply it",
    .a_la_copie = "On copy",
    .a_la_copie_aide = "The image copied from the thumbnail, the library and the editor.",
    .a_l_enregistrement = "On save",
    .a_l_enregistrement_aide = "The library image — the one carried off by drag and drop and by the file manager — and the exported image. An image already filed takes it when it is rewritten: saved, copied or dragged.",
    .filigrane_pose_nulle_part = "The watermark isn't applied anywhere.",
    .filigrane_vide = "The watermark has neither text nor logo: nothing is applied.",
    .ce_qu_il_dit = "What it says",
    .texte_exemple = "© 2026 Your name — one or more lines",
    .graisse = "Weight",
    .normale = "Regular",
    .grasse = "Bold",
    .couleur = "Colour",
    .couleur_du_fichier = couleur_du_fichier,
    .lisere = "Outline",
    .lisere_du_fichier = lisere_du_fichier,
    .logo = "Logo",
    .retirer = "Remove",
    .changer = "Change…",
    .choisir_image_png = "Choose a PNG Image…",
    .logo_aide = "Left of the text, at its height. It is copied into the configuration: the original file can then move or disappear.",
    .son_allure = "Its look",
    .opacite = "Opacity",
    .hauteur = "Height",
    .selon_l_image = "By image",
    .en_pixels = "In pixels",
    .selon_l_image_aide = "By image, as a % of its shorter side: it keeps its place from a small capture to a whole screen, Retina or not. Too large for the image, it is shrunk until it fits.",
    .angle = "Angle",
    .droit = "Level",
    .sa_place = "Its place",
    .un_seul = "Single",
    .en_mosaique = "Tiled",
    .coin = "Corner",
    .marge = "Margin",
    .marge_aide = "The margin is a % of the image's shorter side.",
    .ecart = "Gap",
    .mosaique_aide = "Repeated in a staggered pattern over the whole image, tilted by the chosen angle. The gap is a % of the image's shorter side.",
    .capture_encadree_aide = "On a framed capture, it sits on the capture, under the frame: sizes and position are measured on the capture, and the margin, shadow or tear stay clean.",
    .apercu_du_filigrane = apercu_du_filigrane,
    .ne_s_applique_pas = ne_s_applique_pas,
    .en_haut_a_gauche = "top left",
    .en_haut = "top",
    .en_haut_a_droite = "top right",
    .a_gauche = "left",
    .au_centre = "centre",
    .a_droite = "right",
    .en_bas_a_gauche = "bottom left",
    .en_bas = "bottom",
    .en_bas_a_droite = "bottom right",

    // Print Screen key.
    .impr_ecran = "Print Screen",
    .conseil_touche_impr_ecran = "Settings › Accessibility › Keyboard: turn off “Use the Print screen key to open screen capture”, then Try Again",
    .capture_une_zone = capture_une_zone,
    .touche_prise_par_le_systeme = touche_prise_par_le_systeme,
    .touche_non_enregistree_conseil = touche_non_enregistree_conseil,
    .touche_non_enregistree = touche_non_enregistree,
    .touche_sans_reveil = touche_sans_reveil,
    .touche_sans_fil = touche_sans_fil,
    .touche_absente_du_clavier = "the keyboard map has no Print Screen key",
    .touche_tenue = "BadAccess: another X client already holds this key",
    .connexion_x_perdue = "the connection to the X server was lost",
    .serveur_x_muet = serveur_x_muet,
    .connexion_x_impossible = connexion_x_impossible,
    .nom_d_affichage_mal_forme = "malformed display name",
    .ecran_x_absent = "no such screen",
    .memoire_x_insuffisante = "out of memory",
    .touche_enregistree_mais = touche_enregistree_mais,
    .conseil_autre_application = "The desktop's own screenshot shortcut (in its keyboard settings) or another screenshot tool, such as Flameshot or Spectacle, may already hold it: free the key there, then Try Again",
    .outil_capture_windows = outil_capture_windows,
    .code = code,

    // Tray menu.
    .quitter = "Quit Kestrani",

    // Capture sources, shell and configuration errors.
    .capture_factice = "simulated capture",
    .capture_factice_deux_ecrans = "simulated capture: two made-up screens",
    .capture_factice_refusee = "simulated capture refused",
    .factice_a = "Simulated A — scale 1",
    .factice_b = "Simulated B — scale 2",
    .mire = "Test Card",
    .mire_ecran_a = "Test card of screen A",
    .bureau_factice = "Simulated Desktop",
    .ecran_n = ecran_n,
    .aucune_image_en_secondes = aucune_image_en_secondes,
    .session_interrompue = "the capture session stopped without returning an image or a reason",
    .session_echouee = session_echouee,
    .session_terminee_sans_image = "the capture session ended without returning an image",
    .fil_de_capture_panique = "the capture thread stopped on a panic",
    .zone_vide = "empty region",
    .zone_hors_image = zone_hors_image,
    .image_vide = "empty image",
    .pas_de_ligne_trop_petit = pas_de_ligne_trop_petit,
    .tampon_mauvaise_taille = tampon_mauvaise_taille,
    .demi_flottants_mauvaise_taille = demi_flottants_mauvaise_taille,
    .blanc_sdr_invalide = blanc_sdr_invalide,
    .erreur_sans_description = "error without a description",
    .avec_code = avec_code,
    .aucun_ecran_liste = "the system lists no screen",
    .lecture_image = lecture_image,
    .windows_sans_autorisation = "Windows asks for no permission to capture the screen",
    .source_x11 = "X11",
    .x11_sans_autorisation = "X11 asks for no permission to capture the screen",
    .enumeration_ecrans = enumeration_ecrans,
    .etat_hdr_inconnu = etat_hdr_inconnu,
    .bordure_jaune_imposee = bordure_jaune_imposee,
    .ecran_hdr_ramene = ecran_hdr_ramene,
    .taille_configuration_affichage = taille_configuration_affichage,
    .configuration_affichage = configuration_affichage,
    .couleur_avancee_illisible = couleur_avancee_illisible,
    .blanc_sdr_illisible = blanc_sdr_illisible,
    .absent_configuration_affichage = absent_configuration_affichage,
    .presse_papiers_refuse = "the clipboard refused the image",
    .fenetre_introuvable = fenetre_introuvable,
    .fenetre_sans_contenu = fenetre_sans_contenu,
    .fenetre_introuvable_car = fenetre_introuvable_car,
    .image_annotee_illisible = image_annotee_illisible,
    .nom_de_fichier_illisible = nom_de_fichier_illisible,
    .aucun_emplacement = "no location chosen for this document",
    .filigrane_impossible = filigrane_impossible,
    .dossier_configuration_inconnu = "the system doesn't say where to keep the user's configuration",
    .configuration_illisible = configuration_illisible,
    .configuration_non_mise_de_cote = configuration_non_mise_de_cote,
    .en_lecture_seule = "read-only",
    .fichier_et_non_dossier = "a file, not a folder",
    .pas_un_fichier_ordinaire = "not a regular file",

    // Updates.
    .mises_a_jour = "Updates",
    .origine_des_versions = "New versions come from the project's releases, on gitlab.com.",
    .mode_automatique = "Automatic",
    .mode_propose = "Ask first",
    .mode_a_la_demande = "Manual",
    .aide_mode_automatique = "Kestrani looks for a new version at launch, then every day, and installs it. It takes effect when you relaunch.",
    .aide_mode_propose = "Kestrani looks for a new version at launch, then every day, and asks you before installing it.",
    .aide_mode_a_la_demande = "Kestrani contacts no server on its own: check from here whenever you like.",
    .version_installee = version_installee,
    .version_d_essai = version_d_essai,
    .version_d_essai_deguisee = version_d_essai_deguisee,
    .version_non_publiee = version_non_publiee,
    .mode_inconnu = "The configuration is unreadable: Kestrani doesn't know which mode you chose, and doesn't check on its own.",
    .pas_encore_cherche = "Not checked yet.",
    .recherche_en_cours = "Looking for a new version…",
    .a_jour = a_jour,
    .version_disponible = version_disponible,
    .telechargement_en_cours = telechargement_en_cours,
    .autre_copie_installe = autre_copie_installe,
    .version_installee_au_relancement = version_installee_au_relancement,
    .echec_mise_a_jour = echec_mise_a_jour,
    .moment_de_recherche = moment_de_recherche,
    .rechercher_maintenant = "Check now",
    .installer = "Install",
    .relancer = "Relaunch",
    .nouvelle_version_disponible = nouvelle_version_disponible,
    .version_installee_relancer = version_installee_relancer,
    .mise_a_jour_echouee = mise_a_jour_echouee,
    .installer_la_version = installer_la_version,
    .relancer_pour_la_version = relancer_pour_la_version,
    .outil_introuvable = outil_introuvable,
    .commande_echouee = commande_echouee,
    .release_illisible = release_illisible,
    .release_non_publiee = "the latest release isn't published yet",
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
    .archive_refusee_duree = "the archive was refused, unpacking it takes too long: nothing installed",
    .archive_refusee_arret = archive_refusee_arret,
    .version_de_l_archive_differente = version_de_l_archive_differente,
    .emplacement_du_programme_inconnu = emplacement_du_programme_inconnu,
    .mise_a_jour_inverifiable = mise_a_jour_inverifiable,
    .ecriture_impossible = ecriture_impossible,
    .lecture_impossible = lecture_impossible,
    .remplacement_impossible = remplacement_impossible,
    .mise_a_jour_defaite = "the last update stopped before its end and was undone: nothing installed",
    .installation_arretee = "Kestrani is ending: the update stops here, nothing installed",
    .autre_copie_installe_encore = "another copy of Kestrani is still installing the update",
    .nouvelle_version_non_lancee = nouvelle_version_non_lancee,
    .sans_reponse_dans_le_delai = sans_reponse_dans_le_delai,
    .repondu_sans_finir = repondu_sans_finir,
    .parti_sans_repondre = "it ended without answering and left a process running",
    .sortie_trop_longue = sortie_trop_longue,
    .version_plus_recente_installee = version_plus_recente_installee,
    .remise_en_place_impossible = remise_en_place_impossible,
    .lien_non_suivi_par_la_mise_a_jour = "a link, and updates don't follow links in Kestrani's folder",
    .releve_nom_refuse = releve_nom_refuse,
    .releve_inconnu = "it isn't a record that Kestrani writes",
    .programme_installe_inconnu = programme_installe_inconnu,
    .rien_remis_en_place = "the last update stopped before its end, and nothing was put back: the programs in place can't be shown to be the ones it left",
    .programmes_en_desaccord = programmes_en_desaccord,
    .programmes_non_reconnus = "the programs in place can't be shown to be the ones it left",
    .programme_change = programme_change,
    .ne_repond_pas_comme_kestrani = ne_repond_pas_comme_kestrani,
    .programmes_sans_remede = programmes_sans_remede,
};

}  // namespace kestrani
