// The editor window's state: the record the shell keeps behind its mutex, the part that belongs
// to the open capture, the action held back by the question about unsaved changes, the operations
// the shell calls, and the steps of a frame that decide without drawing (render results, render
// jobs, the title, closing).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "bibliotheque/gestionnaire.hpp"
#include "boite/boite.hpp"
#include "composants/alerte.hpp"
#include "composants/bandeau.hpp"
#include "editeur/cadres.hpp"
#include "editeur/choix_de_fichier.hpp"
#include "editeur/collage.hpp"
#include "editeur/fil_de_rendu.hpp"
#include "editeur/modele.hpp"
#include "editeur/ouverture.hpp"
#include "langue.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

inline constexpr boite::IdFenetre ID_FENETRE_EDITEUR = boite::Id::de("editeur");
// The GUI's temporary flag that remembers, for the run, whether the drawer is shown.
inline constexpr std::string_view DRAPEAU_TIROIR_OUVERT = "tiroir-de-la-bibliotheque-ouvert";

// What is kept of a decoded original let go while the picture on screen is that original itself
// (editeur/original.hpp): enough to take it back.
struct OriginalLache {
  std::weak_ptr<const coeur::OriginalCharge> encore;  // while another holder (the popup) keeps it
  std::string empreinte;
  std::vector<coeur::Avertissement> avertissements;
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
};

// The open capture: its model and what the canvas shows of it.
struct SessionEditeur {
  Modele modele;
  // The texture "capture" holding the last render accepted.
  std::optional<boite::Texture> texture_rendu;
  CaptureOuverte capture_ouverte;
  // The path the user opened (none for a pasted image).
  std::optional<std::filesystem::path> chemin_ouvert;
  // The document of the last render job sent; the canvas outlines the selection from it.
  std::optional<coeur::Document> dernier_envoye;
  // Why the text being typed cannot be drawn.
  std::optional<std::string> erreur_du_texte;
  // Where the canvas drew the capture this frame, and its points per image pixel.
  std::optional<boite::Rect> zone_image;
  float echelle = 1;
  // The number of this capture's first render job, and of the job whose result is shown.
  std::uint64_t premier_travail = 0;
  std::uint64_t dernier_affiche = 0;
  // The last rendered picture's size, where the capture's pixel (0, 0) lies in it, and whether
  // its document had a frame.
  std::array<std::uint32_t, 2> taille_rendue{0, 0};
  std::array<std::uint32_t, 2> origine_dans_le_rendu{0, 0};
  bool avec_cadre = false;
  // Why no picture of the capture could be shown yet: the canvas says so in the spinner's place.
  std::optional<std::string> rendu_impossible;
  // Set while capture_ouverte.original is let go.
  std::optional<OriginalLache> original_lache;
  // The original could not be taken back: the frames no longer try (a full read of the texture
  // each), and only a save, a copy or an export tries again.
  bool reprise_impossible = false;
};

// What waits for the answer to the question about unsaved changes.
struct ActionEnAttente {
  struct Ouvrir {
    SourceOuverture source;
  };
  struct Fermer {};
  std::variant<Ouvrir, Fermer> genre;
};

// A save found the capture's document changed elsewhere: the question stands, and what was to
// follow the save waits for the answer.
struct ConflitDEnregistrement {
  std::function<void(EtatEditeur&)> apres;
};

struct EtatEditeur {
  boite::Contexte contexte;
  FilDeRendu fil_de_rendu;
  // The canvas's checkerboard.
  std::optional<boite::Texture> texture_damier;
  std::optional<SessionEditeur> edition;
  std::optional<ActionEnAttente> action_en_attente;
  // The action answered Save for, while its save waits for a place in a chooser or for the
  // question about a document changed elsewhere. Only the save's continuation owns it: it is gone
  // once the save is done (the action carried out) or given up (the action dropped).
  std::weak_ptr<const ActionEnAttente> action_apres_enregistrement;
  std::optional<ConflitDEnregistrement> modifie_ailleurs;
  // A file being asked for (with the desktop's chooser or ours) and what follows the answer.
  std::optional<DialogueDeFichier> dialogue;
  // The paste waiting for the clipboard, and the limits it is read within (tests lower them).
  std::optional<CollageEnCours> collage;
  plateforme::LimitesDuCollage limites_du_collage;
  // The library drawer's view, or why the library folder is unavailable.
  std::variant<std::string, Gestionnaire> tiroir;
  // The window title last sent.
  std::string titre;
  std::optional<MessageHorodate> message;
  // The capture last saved into the library; the shell takes it every frame.
  std::optional<std::filesystem::path> capture_enregistree;
  StyleOutil style;
  Magasin magasin_configuration;
  // The canvas area of the last frame.
  std::optional<boite::Rect> zone_toile;
  // The frame choices last made with the frame controls.
  ReglagesCadre reglages_cadre;
  // The user already answered Save or Don't Save to the close question.
  bool fermeture_confirmee = false;
  // A text edit starts: the text-entry popup's field takes the keyboard afresh, its caret after the
  // text's last character. It keeps it while the text is typed.
  bool focaliser_saisie = false;
  // The window may close; editeur_ui returns its negation.
  bool fermeture_permise = false;
  bool tiroir_ouvert = true;
  // The drawer asked for the library window; the shell takes it every frame.
  bool demande_fenetre_bibliotheque = false;
  Outil outil = Outil::Fleche;
};

// ---- What the shell calls ----

// A new editor: its render thread, its drawer (the library view, or the reason why there is none),
// the drawer flag of the run, and the capture opened at once when one is given. The drawer starts
// from what the memory holds of the library and leaves its own there.
EtatEditeur nouvel_editeur(const boite::Contexte& ctx, std::optional<SourceOuverture> source,
                           tl::expected<std::filesystem::path, std::string> dossier, Magasin magasin,
                           std::shared_ptr<SouvenirBibliotheque> souvenir = nullptr);
// Opens the capture (a path, or an image without a place) now, or once the user answered the
// question about unsaved changes.
void ouvrir_dans_editeur(EtatEditeur& etat, const std::filesystem::path& chemin);
void ouvrir_dans_editeur(EtatEditeur& etat, SourceOuverture source);
// One frame of the editor window; false once the window may close (editeur/fenetre.cpp).
bool editeur_ui(EtatEditeur& etat, boite::Ui& ui);
// The program quits: the window may close at once when nothing is unsaved, else the close waits
// for the question. A file being asked for is given up (its chooser closed) first.
void demander_fermeture(EtatEditeur& etat);
// Whether a close waits for the user's answer about unsaved changes, or, answered Save, for its
// save (a place asked for, or the question about a document changed elsewhere).
bool fermeture_en_attente(const EtatEditeur& etat);
// Title "Editor — Kestrani", 1280 × 820, at least the theme's editor width × 420.
boite::DescriptionFenetre constructeur_editeur();

// ---- Within the editor ----

// Opens the source now when no capture is open or the document is unchanged, else holds it
// behind the question (replacing any action held before).
void ouvrir_ou_differer(EtatEditeur& etat, SourceOuverture source);
// The open document differs from its saved copy.
bool document_modifie(const EtatEditeur& etat);
// The editor's message, as a success or as a failure, stamped now.
void informer(EtatEditeur& etat, std::string texte);
void annoncer_echec(EtatEditeur& etat, std::string texte);
// Replaces the open capture by a new session over this capture; its first render job is the next
// one the render thread gets.
void installer_capture(EtatEditeur& etat, CaptureOuverte capture, std::optional<std::filesystem::path> chemin);

// ---- Steps of a frame that decide without drawing ----

// Takes a render result in: none when it is ignored (no capture, an earlier capture's, older than
// the one shown, rectangles with no picture of the capture shown to lay them over) or refused (an
// error, or larger than `cote_max` on a side: a failure message then says why, and so does the
// canvas while no picture of the capture was shown). Otherwise the session's fields follow it and
// its picture, whole or the rectangles that changed, is returned for the texture.
std::optional<coeur::ChangementDImage> accepter_resultat(EtatEditeur& etat, ResultatDeRendu resultat,
                                                         std::uint32_t cote_max);
// A cap of the document that the last operation met, told as a failure message, once.
void annoncer_plafond(EtatEditeur& etat);
// Sends a render job when the document to display differs from the last one sent; true when one
// was sent.
bool envoyer_si_change(EtatEditeur& etat);
// The window title for the current state: "name — Kestrani" with " •" after a modified capture's
// name, "Editor — Kestrani" with none open.
std::string titre_de_l_editeur(const EtatEditeur& etat);
// The system asked to close the window: true when the close must be cancelled, the question then
// holding the close. A file being asked for is given up (its chooser closed) first.
bool fermeture_systeme(EtatEditeur& etat);

// The three answers of the question about unsaved changes.
enum class ReponseALaQuestion : std::uint8_t { Enregistrer = 0, NePasEnregistrer = 1, Annuler = 2 };
// The question's buttons, in the order of the answers.
LibellesDAlerte libelles_de_la_question(const Textes& t);
// Carries out the answer: the action waiting goes on (after a successful save for Enregistrer)
// or is dropped.
void repondre_a_la_question(EtatEditeur& etat, ReponseALaQuestion reponse);

}  // namespace kestrani
