// The text catalogue: one record with a field per user-visible text or message builder, and its
// two constant instances, English and French.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "langue.hpp"

namespace kestrani {

// A builder: typed values in, the finished sentence out. Both languages take the same parameters.
template <class... A>
using Constructeur = std::string (*)(A...);

// The release server named by origine_des_versions; the update feed's default address uses it too.
inline constexpr std::string_view HOTE_DES_VERSIONS = "gitlab.com";

// Fixed texts are static literals: their data() is always NUL-terminated, so they can be handed to
// C interfaces as they are. Fields are laid out in the order the windows expect; some groups are
// read by position through the accessors at the end.
struct Textes {
  // Common words and buttons.
  std::string_view copier;
  // Tooltip companion to copier. Like every fixed field here it is a view, so copying a Textes
  // copies pointer and length pairs into the literals, never the characters.
  std::string_view copier_infobulle;
  std::string_view annoter;
  std::string_view fermer;
  std::string_view annuler;
  std::string_view enregistrer;
  std::string_view ne_pas_enregistrer;
  std::string_view glisser_vers_une_appli;
  std::string_view glisser_infobulle;
  std::string_view ouvrir_bibliotheque;
  std::string_view ouvrir_editeur;
  std::string_view capturer_une_zone;
  std::string_view touche_echap;
  std::string_view touche_suppr;
  std::string_view image_png;
  std::string_view separateur_de_liste;
  std::string_view un_de_moins;
  std::string_view un_de_plus;
  std::string_view effacer_recherche;
  // A builder, like every Constructeur field: a plain function pointer with no captured state, so
  // each value the sentence needs must come in as an argument. It returns an owned std::string, so
  // unlike the fixed texts the caller must keep that string alive while its c_str() is handed to a
  // C interface.
  Constructeur<std::string_view> nom_de_touche;
  std::string_view aucun;

  // Month names, formatters, common messages.
  std::array<std::string_view, 12> mois;
  // Four 16-bit values in one fixed order shared by both languages, so one call site serves either
  // instance. Any reordering of the words a language needs happens inside that language's builder,
  // not at the call.
  Constructeur<std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t> date_et_heure;
  Constructeur<std::uint16_t, std::string_view> mois_et_annee;
  Constructeur<std::string_view, std::string_view> libelle_et_valeur;
  // Like each builder field, it must be set in both instances: a field left out of an aggregate
  // initialiser is a null function pointer, and calling it is undefined behaviour.
  Constructeur<std::string_view> copie_impossible;
  Constructeur<std::string_view> glisser_impossible;
  std::string_view fenetre_du_glisser_disparue;
  // Only the count is passed, so whatever agreement the words need with that number is worked out
  // inside each language's builder.
  Constructeur<std::uint64_t> nombre_d_annotations;
  std::string_view avec_filigrane;
  Constructeur<std::string_view> sans_filigrane;
  // Turns a float into text for the language; lire_nombre_decimal on the next line goes the other
  // way, from text to float.
  Constructeur<float> nombre_decimal;
  // Not a Constructeur, because it reads rather than builds. A refused text comes back as an empty
  // std::optional, which callers must test before dereferencing.
  std::optional<float> (*lire_nombre_decimal)(std::string_view);
  Constructeur<float> pour_cent;
  std::string_view suffixe_pour_cent;

  // Editor vocabulary. Read by position in groups: colours, tools, size triplets, mask patterns,
  // shape variants, torn edges, frame options, frame kinds and sizes.
  std::string_view rouge;
  // orange through bois continue the colour group begun by rouge. couleurs() lists all ten, so the
  // colour numbering comes from that accessor's order, not from the order of these lines.
  std::string_view orange;
  std::string_view jaune;
  std::string_view vert;
  std::string_view bleu;
  std::string_view noir;
  std::string_view blanc;
  std::string_view gris;
  std::string_view creme;
  std::string_view bois;
  // First of the eleven tool names. Their numbers come only from outils(): outil_selection is 0
  // and outil_cadre is 10. A new tool therefore needs a field here, an entry in outils() and a
  // larger array size there.
  std::string_view outil_selection;
  std::string_view outil_fleche;
  std::string_view outil_ligne;
  std::string_view outil_rectangle;
  std::string_view outil_ellipse;
  std::string_view outil_crayon;
  std::string_view outil_surligneur;
  std::string_view outil_texte;
  std::string_view outil_masque;
  std::string_view outil_numero;
  std::string_view outil_cadre;
  // Four triplets follow, each returned whole by its own accessor at indices 0, 1 and 2: the
  // trait_ names by tailles_de_trait(), the etape names by tailles_d_etape(), the texte names by
  // tailles_de_texte(), and the grain names by tailles_de_grain().
  std::string_view trait_fin;
  std::string_view trait_moyen;
  std::string_view trait_epais;
  std::string_view petite_etape;
  std::string_view etape_moyenne;
  std::string_view grande_etape;
  std::string_view petit_texte;
  std::string_view texte_moyen;
  std::string_view grand_texte;
  std::string_view grain_fin;
  std::string_view grain_moyen;
  std::string_view gros_grain;
  std::string_view etape_ronde;
  std::string_view etape_carree;
  // Read by motifs_de_masque() in this order: motif_mosaique is 0, motif_aplat 1 and
  // motif_pixelisation 2.
  std::string_view motif_mosaique;
  std::string_view motif_aplat;
  std::string_view motif_pixelisation;
  std::string_view masque_rectangulaire;
  std::string_view masque_en_ellipse;
  std::string_view choix_rectangle;
  std::string_view choix_ellipse;
  std::string_view choix_lasso;
  std::string_view choix_main_levee;
  // bords_dechires() returns these four as top, right, bottom and left, at indices 0 to 3. The
  // accessor, not the order of these fields, fixes that numbering.
  std::string_view bord_haut_dechire;
  std::string_view bord_droit_dechire;
  std::string_view bord_bas_dechire;
  std::string_view bord_gauche_dechire;
  // options_de_cadre() returns coins_arrondis, fond_blanc and en_creux at indices 0, 1 and 2.
  std::string_view coins_arrondis;
  std::string_view fond_blanc;
  std::string_view en_creux;
  std::string_view numero_etape_choisie;
  std::string_view suivant;
  std::string_view numero_prochaine_etape;
  // The frame kinds here and the size triplets after them have no accessor in this record.
  std::string_view cadre_aucun;
  std::string_view cadre_filet;
  std::string_view cadre_ombre;
  std::string_view cadre_dechire;
  std::string_view cadre_relief;
  std::string_view cadre_passe_partout;
  std::string_view filet_fin;
  std::string_view filet_moyen;
  std::string_view filet_epais;
  std::string_view ombre_legere;
  std::string_view ombre_moyenne;
  std::string_view ombre_forte;
  std::string_view dechirure_fine;
  std::string_view dechirure_moyenne;
  std::string_view dechirure_profonde;
  std::string_view cadre_etroit;
  std::string_view cadre_moyen;
  std::string_view cadre_large;
  std::string_view marge_etroite;
  std::string_view marge_moyenne;
  std::string_view marge_large;

  // Editor window.
  std::string_view editeur;
  std::string_view titre_ouvrir_capture;
  std::string_view filtre_capture_ou_document;
  std::string_view titre_enregistrer_capture;
  std::string_view titre_exporter_image;
  std::string_view masquer_bibliotheque;
  std::string_view afficher_bibliotheque;
  std::string_view ouvrir_une_capture;
  std::string_view enregistrer_document;
  std::string_view annuler_modification;
  std::string_view retablir;
  std::string_view exporter_en_png;
  std::string_view supprimer_annotations_choisies;
  std::string_view supprimer_annotation;
  std::string_view annotation_choisie;
  // Counts here are unsigned 64-bit, so a std::size_t count converts to them without loss.
  Constructeur<std::uint64_t> nombre_d_annotations_choisies;
  Constructeur<std::string_view> ouvert;
  Constructeur<std::uint64_t> annotations_reprises;
  Constructeur<std::string_view> ouverture_impossible;
  Constructeur<std::string_view> texte_en_cours_non_ecrit;
  Constructeur<std::string_view> enregistrement_impossible;
  std::string_view enregistre_dans_bibliotheque;
  Constructeur<std::string_view> enregistre_a_cote;
  Constructeur<std::string_view> original_reecrit;
  Constructeur<std::string_view> original_pas_reecrit;
  Constructeur<std::string_view> place_de_l_original_prise;
  std::string_view original_hors_de_sa_place;
  Constructeur<std::string_view> image_pas_enregistree;
  Constructeur<std::string_view> rendu_echoue;
  std::string_view exporte;
  Constructeur<std::string_view> export_impossible;
  std::string_view image_annotee_copiee;
  std::string_view colle_ou_tu_veux;
  Constructeur<std::string_view> texte_abandonne;
  std::string_view rien_a_annuler;
  std::string_view rien_a_retablir;
  Constructeur<std::string_view> image_collee_illisible;
  std::string_view presse_papiers_texte;
  std::string_view presse_papiers_vide;
  Constructeur<std::string_view> presse_papiers_image_illisible;
  Constructeur<std::string_view> presse_papiers_illisible;
  std::string_view presse_papiers_muet;
  Constructeur<std::int64_t> presse_papiers_trop_long;
  Constructeur<std::uint64_t> presse_papiers_trop_lourd;
  Constructeur<std::uint64_t> textes_au_plafond;
  std::string_view lecture_du_presse_papiers;
  // Why the clipboard was not reached (the system's or the image core's words in the builders).
  std::string_view sans_affichage_x;
  Constructeur<std::string_view> presse_papiers_sans_evenement;
  Constructeur<std::string_view> presse_papiers_sans_fil;
  std::string_view presse_papiers_sans_reponse;
  std::string_view presse_papiers_non_obtenu;
  Constructeur<std::string_view> image_du_presse_papiers_illisible;
  std::string_view echap_pour_annuler;
  Constructeur<std::string_view> texte_colle_illisible;
  std::string_view enregistrer_avant_fermer;
  std::string_view enregistrer_avant_ouvrir;
  Constructeur<std::string_view> annotations_non_enregistrees;
  std::string_view modifiee_ailleurs;
  Constructeur<std::string_view> modifiee_ailleurs_depuis;
  std::string_view remplacer;
  std::string_view recharger;
  std::string_view taille_affichage_infobulle;
  std::string_view non_enregistre;
  Constructeur<std::uint32_t, std::uint32_t> encadree;
  std::string_view depose_ta_capture;
  std::string_view ouvre_une_capture;
  std::string_view glisse_un_fichier_ici;
  std::string_view ouvrir_une_image;
  std::string_view ou_coller;
  Constructeur<std::string_view> texte_non_ecrit;
  std::string_view depose_pour_ouvrir;
  std::string_view ton_texte;
  std::string_view aide_saisie_texte;
  // Three values of one type in one call. Nothing in the types tells them apart, so the caller's
  // argument order is the only thing that places each number in the sentence.
  Constructeur<std::uint64_t, std::uint64_t, std::uint64_t> image_trop_grande;
  Constructeur<std::uint64_t> annotations_au_plafond;
  Constructeur<std::uint64_t> trait_au_plafond;
  Constructeur<std::uint64_t> points_au_plafond;
  std::string_view bibliotheque_ne_s_ouvre_pas;
  // The editor's own file chooser, when the desktop offers none.
  std::string_view ouvrir;
  std::string_view dossier_parent;
  std::string_view nom_du_fichier;
  Constructeur<std::string_view> remplacer_le_fichier;
  // A name confirmed to open that can't be: the name, then why.
  Constructeur<std::string_view, std::string_view> ne_s_ouvre_pas;
  // These four fixed texts have the same view type as ne_s_ouvre_pas's second parameter, so any of
  // them can be passed there as the reason.
  std::string_view aucun_fichier_de_ce_nom;
  std::string_view lecture_non_permise;
  std::string_view lien_vers_rien;
  std::string_view lien_vers_lui_meme;

  // Selection overlay.
  std::string_view mode_zone;
  std::string_view mode_fenetre;
  std::string_view aide_mode_zone;
  std::string_view aide_mode_fenetre;

  // Home window, capture chain and thumbnail popup.
  std::string_view devise;
  std::string_view reessayer;
  Constructeur<std::string_view> bibliotheque_dossier;
  Constructeur<std::string_view> bibliotheque_introuvable;
  Constructeur<std::string_view> configuration_illisible_sans_filigrane;
  // Two unnamed bools: swapping them at a call still compiles and silently changes the sentence.
  Constructeur<bool, bool> filigrane_pose;
  Constructeur<std::string_view> icone_barre_des_menus_indisponible;
  // Why the notification area shows no icon (the system's or the area's words in the builders).
  std::string_view icone_image_fausse;
  Constructeur<std::string_view> icone_sans_bus;
  Constructeur<std::string_view> icone_non_offerte;
  Constructeur<std::string_view> icone_sans_evenement;
  Constructeur<std::string_view> icone_non_inscrite;
  Constructeur<std::string_view> icone_sans_fil;
  std::string_view icone_sans_reponse;
  std::string_view icone_sans_zone;
  Constructeur<std::string_view> icone_refusee;
  std::string_view icone_zone_partie;
  Constructeur<std::string_view> icone_bus_perdu;
  std::string_view reste_dans_zone_de_notification;
  std::string_view fermer_quitte;
  Constructeur<std::string_view> source_de_capture;
  Constructeur<std::string_view> densite_refusee;
  Constructeur<std::string_view> aucun_ecran_capture;
  Constructeur<std::string_view, std::string_view> images_unies;
  Constructeur<std::string_view> non_capture;
  std::string_view ecran_inconnu;

  // Capture library.
  std::string_view rangee;
  std::string_view rangement_en_cours;
  Constructeur<std::string_view> capture_non_rangee;
  Constructeur<std::string_view, std::string_view> encore_dans_la_bibliotheque;
  Constructeur<std::string_view> operations_inachevees;
  Constructeur<std::string_view> operations_en_echec;
  std::string_view rien_a_glisser;
  Constructeur<std::string_view> vignette_non_relue;
  Constructeur<std::string_view> bibliotheque_ne_s_ouvre_pas_car;
  std::string_view glisser_image_vers_une_appli;
  std::string_view copiee;
  std::string_view bibliotheque;
  Constructeur<std::string_view> bibliotheque_non_relue;
  std::string_view lecture_arretee;
  Constructeur<std::string_view> dossier_ne_s_ouvre_pas;
  Constructeur<std::string_view> capture_illisible;
  Constructeur<std::string_view> dans_la_corbeille;
  Constructeur<std::string_view, std::string_view> pas_entierement_dans_la_corbeille;
  Constructeur<std::string_view> n_etait_plus_la;
  Constructeur<std::string_view, std::string_view> corbeille_interrompue;
  // Three texts of one type. The argument order at the call site is all that ties each text to its
  // place in the sentence.
  Constructeur<std::string_view, std::string_view, std::string_view> non_remis;
  Constructeur<std::uint64_t> images_restaurees;
  Constructeur<std::string_view> restauration_incomplete;
  std::string_view originaux_mis_a_la_corbeille;
  Constructeur<std::string_view> corbeille_incomplete;
  Constructeur<std::string_view> corbeille_rien_deplace;
  Constructeur<std::string_view> guillemets;
  // et_n_autres takes a text and a count. raison_de_plusieurs and raison_de_plusieurs_dossiers
  // below both take a text, a count and a text, so either can stand in for the other at a call
  // without a type error.
  Constructeur<std::string_view, std::uint64_t> et_n_autres;
  Constructeur<std::string_view, std::uint64_t, std::string_view> raison_de_plusieurs;
  Constructeur<std::string_view, std::uint64_t, std::string_view> raison_de_plusieurs_dossiers;
  // A list followed by how many more captures, or folders, it leaves unsaid.
  Constructeur<std::string_view, std::uint64_t> et_n_autres_captures;
  Constructeur<std::string_view, std::uint64_t> et_n_autres_dossiers;
  std::string_view aucun_original_sans_image;
  std::string_view aide_recherche;
  std::string_view mettre_a_la_corbeille;
  std::string_view annoter_dans_editeur;
  std::string_view ouvrir_dans_editeur;
  std::string_view ouvrir_fenetre_bibliotheque;
  std::string_view chercher;
  std::string_view lecture_en_cours;
  std::string_view sans_document_infobulle;
  std::string_view sans_original_infobulle;
  Constructeur<std::uint64_t> nombre_de_captures;
  Constructeur<std::uint64_t> nombre_affichees;
  std::string_view lecture_bibliotheque;
  std::string_view aucune_capture;
  Constructeur<std::string_view> accueil_bibliotheque;
  Constructeur<std::string_view> rien_ne_repond;
  std::string_view portee_recherche;
  std::string_view afficher_dans_explorateur;
  Constructeur<std::uint64_t> originaux_sans_image;
  Constructeur<std::uint64_t> captures_sans_image;
  Constructeur<std::string_view> illisible;
  std::string_view restaurer_images;
  std::string_view mettre_originaux_a_la_corbeille;
  // A second table of twelve, separate from mois. Both are std::array of 12, so indexing either
  // past 11 with operator[] is undefined.
  std::array<std::string_view, 12> mois_abreges;
  Constructeur<std::string_view> apercu_illisible;
  std::string_view document_illisible;
  std::string_view sans_document;
  std::string_view sans_original;
  std::string_view dossier_images_inconnu;
  std::string_view aucun_nom_libre;
  std::string_view lien_non_suivi;
  std::string_view lien_dans_la_corbeille;

  // Settings window, language, watermark.
  std::string_view parametres;
  Constructeur<std::string_view> configuration_gardee_sous;
  std::string_view titre_choisir_logo;
  Constructeur<std::uint64_t, std::uint64_t> logo_trop_lourd;
  Constructeur<std::string_view, std::string_view> logo_inutilisable;
  std::string_view langue;
  std::string_view systeme;
  // A function pointer that returns a view rather than a std::string, so the name it gives must
  // outlive the call that produced it.
  std::string_view (*nom_de_langue)(Langue);
  Constructeur<std::string_view> langue_du_systeme;
  Constructeur<std::string_view> langue_par_defaut;
  Constructeur<std::string_view, std::string_view> langue_inconnue;
  std::string_view langue_au_prochain_lancement;
  std::string_view filigrane;
  std::string_view filigrane_sous_titre;
  Constructeur<std::string_view> reglage_non_applique;
  Constructeur<std::string_view> applique_non_enregistre;
  Constructeur<std::string_view> rien_d_applique;
  std::string_view applique_enregistrement;
  Constructeur<std::string_view> enregistres_dans;
  Constructeur<std::string_view> nulle_part_ou_enregistrer;
  std::string_view ou_le_poser;
  std::string_view a_la_copie;
  std::string_view a_la_copie_aide;
  std::string_view a_l_enregistrement;
  std::string_view a_l_enregistrement_aide;
  std::string_view filigrane_pose_nulle_part;
  std::string_view filigrane_vide;
  std::string_view ce_qu_il_dit;
  std::string_view texte_exemple;
  std::string_view graisse;
  std::string_view normale;
  std::string_view grasse;
  std::string_view couleur;
  Constructeur<std::string_view> couleur_du_fichier;
  std::string_view lisere;
  Constructeur<std::string_view> lisere_du_fichier;
  std::string_view logo;
  std::string_view retirer;
  std::string_view changer;
  std::string_view choisir_image_png;
  std::string_view logo_aide;
  std::string_view son_allure;
  std::string_view opacite;
  std::string_view hauteur;
  std::string_view selon_l_image;
  std::string_view en_pixels;
  std::string_view selon_l_image_aide;
  std::string_view angle;
  std::string_view droit;
  std::string_view sa_place;
  std::string_view un_seul;
  std::string_view en_mosaique;
  std::string_view coin;
  std::string_view marge;
  std::string_view marge_aide;
  std::string_view ecart;
  std::string_view mosaique_aide;
  std::string_view capture_encadree_aide;
  // Two 32-bit values, then two bools, a list both instances' builders must take exactly. A call
  // that swaps the two values of either pair raises no type error.
  Constructeur<std::uint32_t, std::uint32_t, bool, bool> apercu_du_filigrane;
  Constructeur<std::string_view> ne_s_applique_pas;
  // First of the nine position names. positions_du_filigrane() gives their numbering.
  std::string_view en_haut_a_gauche;
  std::string_view en_haut;
  std::string_view en_haut_a_droite;
  std::string_view a_gauche;
  std::string_view au_centre;
  std::string_view a_droite;
  std::string_view en_bas_a_gauche;
  std::string_view en_bas;
  std::string_view en_bas_a_droite;

  // Print Screen key.
  std::string_view impr_ecran;
  std::string_view conseil_touche_impr_ecran;
  Constructeur<std::string_view> capture_une_zone;
  Constructeur<std::string_view, std::string_view> touche_prise_par_le_systeme;
  Constructeur<std::string_view, std::string_view, std::string_view> touche_non_enregistree_conseil;
  Constructeur<std::string_view, std::string_view> touche_non_enregistree;
  // Why the key could not be registered (the system's words in the builders).
  Constructeur<std::string_view> touche_sans_reveil;
  Constructeur<std::string_view> touche_sans_fil;
  std::string_view touche_absente_du_clavier;
  std::string_view touche_tenue;
  std::string_view connexion_x_perdue;
  Constructeur<std::int64_t> serveur_x_muet;
  // The X display named (DISPLAY) cannot be reached, and why when the connection says it (empty
  // when it does not).
  Constructeur<std::string_view, std::string_view> connexion_x_impossible;
  std::string_view nom_d_affichage_mal_forme;
  std::string_view ecran_x_absent;
  std::string_view memoire_x_insuffisante;
  Constructeur<std::string_view, std::string_view> touche_enregistree_mais;
  std::string_view conseil_autre_application;
  Constructeur<std::string_view> outil_capture_windows;
  // Builds a text from a signed 64-bit code alone. avec_code further down takes a text and such a
  // code together.
  Constructeur<std::int64_t> code;

  // Tray menu.
  std::string_view quitter;

  // Capture sources, shell and configuration errors.
  std::string_view capture_factice;
  std::string_view capture_factice_deux_ecrans;
  std::string_view capture_factice_refusee;
  std::string_view factice_a;
  std::string_view factice_b;
  std::string_view mire;
  std::string_view mire_ecran_a;
  std::string_view bureau_factice;
  Constructeur<std::string_view> ecran_n;
  Constructeur<std::uint64_t> aucune_image_en_secondes;
  std::string_view session_interrompue;
  Constructeur<std::string_view> session_echouee;
  std::string_view session_terminee_sans_image;
  std::string_view fil_de_capture_panique;
  std::string_view zone_vide;
  // A text, then two unsigned 32-bit values. The two numbers share a type, so only their order at
  // the call keeps them apart.
  Constructeur<std::string_view, std::uint32_t, std::uint32_t> zone_hors_image;
  std::string_view image_vide;
  Constructeur<std::uint64_t, std::uint64_t> pas_de_ligne_trop_petit;
  Constructeur<std::uint64_t, std::uint64_t> tampon_mauvaise_taille;
  // Four numbers of mixed widths: 64-bit, two 32-bit, then 64-bit. The widths catch some
  // misordered calls, but the two 32-bit slots can still be swapped unnoticed.
  Constructeur<std::uint64_t, std::uint32_t, std::uint32_t, std::uint64_t> demi_flottants_mauvaise_taille;
  Constructeur<float> blanc_sdr_invalide;
  std::string_view erreur_sans_description;
  Constructeur<std::string_view, std::int64_t> avec_code;
  std::string_view aucun_ecran_liste;
  Constructeur<std::string_view> lecture_image;
  std::string_view windows_sans_autorisation;
  std::string_view source_x11;
  std::string_view x11_sans_autorisation;
  Constructeur<std::string_view> enumeration_ecrans;
  Constructeur<std::string_view> etat_hdr_inconnu;
  Constructeur<std::string_view> bordure_jaune_imposee;
  Constructeur<float> ecran_hdr_ramene;
  Constructeur<std::string_view> taille_configuration_affichage;
  Constructeur<std::string_view> configuration_affichage;
  Constructeur<std::int32_t> couleur_avancee_illisible;
  Constructeur<std::int32_t> blanc_sdr_illisible;
  Constructeur<std::string_view> absent_configuration_affichage;
  std::string_view presse_papiers_refuse;
  Constructeur<std::string_view> fenetre_introuvable;
  Constructeur<std::string_view> fenetre_sans_contenu;
  Constructeur<std::string_view, std::string_view> fenetre_introuvable_car;
  Constructeur<std::string_view> image_annotee_illisible;
  Constructeur<std::string_view> nom_de_fichier_illisible;
  std::string_view aucun_emplacement;
  Constructeur<std::string_view> filigrane_impossible;
  std::string_view dossier_configuration_inconnu;
  Constructeur<std::string_view> configuration_illisible;
  Constructeur<std::string_view, std::string_view> configuration_non_mise_de_cote;
  std::string_view en_lecture_seule;
  std::string_view fichier_et_non_dossier;
  std::string_view pas_un_fichier_ordinaire;

  // Updates.
  std::string_view mises_a_jour;
  std::string_view origine_des_versions;
  // First of the three update modes returned by modes_de_mise_a_jour(). aides_des_modes() returns
  // their help texts at the same indices, so the two accessors must keep one order.
  std::string_view mode_automatique;
  std::string_view mode_propose;
  std::string_view mode_a_la_demande;
  std::string_view aide_mode_automatique;
  std::string_view aide_mode_propose;
  std::string_view aide_mode_a_la_demande;
  Constructeur<std::string_view> version_installee;
  Constructeur<std::string_view> version_d_essai;
  Constructeur<std::string_view, std::string_view> version_d_essai_deguisee;
  Constructeur<std::string_view> version_non_publiee;
  std::string_view mode_inconnu;
  std::string_view pas_encore_cherche;
  std::string_view recherche_en_cours;
  Constructeur<std::string_view> a_jour;
  Constructeur<std::string_view> version_disponible;
  Constructeur<std::string_view> telechargement_en_cours;
  Constructeur<std::string_view> autre_copie_installe;
  Constructeur<std::string_view> version_installee_au_relancement;
  Constructeur<std::string_view, std::string_view> echec_mise_a_jour;
  // A bool, then two texts. The two texts share a type, so their order rests on the caller.
  Constructeur<bool, std::string_view, std::string_view> moment_de_recherche;
  std::string_view rechercher_maintenant;
  std::string_view installer;
  std::string_view relancer;
  Constructeur<std::string_view> nouvelle_version_disponible;
  Constructeur<std::string_view> version_installee_relancer;
  Constructeur<std::string_view> mise_a_jour_echouee;
  Constructeur<std::string_view> installer_la_version;
  Constructeur<std::string_view> relancer_pour_la_version;
  Constructeur<std::string_view> outil_introuvable;
  Constructeur<std::string_view, std::string_view> commande_echouee;
  Constructeur<std::string_view> release_illisible;
  std::string_view release_non_publiee;
  Constructeur<std::string_view> numero_de_version_invalide;
  Constructeur<std::string_view> release_sans_fichier;
  Constructeur<std::string_view> lien_refuse;
  Constructeur<std::string_view> sans_empreinte;
  Constructeur<std::string_view> empreintes_contradictoires;
  Constructeur<std::string_view> empreinte_differente;
  Constructeur<std::string_view> archive_sans_fichier;
  Constructeur<std::uint64_t> archive_trop_grande;
  Constructeur<std::uint64_t> archive_trop_d_entrees;
  Constructeur<std::string_view> archive_entree_refusee;
  Constructeur<std::string_view> archive_chemin_refuse;
  Constructeur<std::string_view, std::string_view> archive_illisible;
  Constructeur<std::string_view> archive_fichier_creux;
  Constructeur<std::uint64_t> archive_refusee_memoire;
  std::string_view archive_refusee_duree;
  Constructeur<std::string_view> archive_refusee_arret;
  Constructeur<std::string_view, std::string_view> version_de_l_archive_differente;
  Constructeur<std::string_view> emplacement_du_programme_inconnu;
  Constructeur<std::string_view> mise_a_jour_inverifiable;
  Constructeur<std::string_view, std::string_view> ecriture_impossible;
  Constructeur<std::string_view, std::string_view> lecture_impossible;
  Constructeur<std::string_view, std::string_view> remplacement_impossible;
  std::string_view mise_a_jour_defaite;
  std::string_view installation_arretee;
  std::string_view autre_copie_installe_encore;
  Constructeur<std::string_view> nouvelle_version_non_lancee;
  Constructeur<std::uint64_t> sans_reponse_dans_le_delai;
  Constructeur<std::uint64_t> repondu_sans_finir;
  std::string_view parti_sans_repondre;
  Constructeur<std::uint64_t> sortie_trop_longue;
  Constructeur<std::string_view, std::string_view> version_plus_recente_installee;
  Constructeur<std::string_view, std::string_view> remise_en_place_impossible;
  std::string_view lien_non_suivi_par_la_mise_a_jour;
  Constructeur<std::string_view> releve_nom_refuse;
  std::string_view releve_inconnu;
  Constructeur<std::string_view, std::string_view> programme_installe_inconnu;
  std::string_view rien_remis_en_place;
  Constructeur<std::string_view> programmes_en_desaccord;
  std::string_view programmes_non_reconnus;
  Constructeur<std::string_view> programme_change;
  Constructeur<std::string_view> ne_repond_pas_comme_kestrani;
  Constructeur<std::string_view, std::string_view> programmes_sans_remede;

  // Groups read by position.
  std::array<std::string_view, 10> couleurs() const {
    // Rebuilt on each call from the fields. The array holds views, so it costs a copy of ten
    // pointer and length pairs and stays valid as long as the texts they point to.
    return {rouge, orange, jaune, vert, bleu, noir, blanc, gris, creme, bois};
  }
  // Indexed by the editor's tool number 0 to 10.
  std::array<std::string_view, 11> outils() const {
    // Written with eleven entries for an array of eleven. A twelfth entry would not compile. A
    // slot left out would be an empty view whose data() is null, so it would lack the NUL
    // terminator the literals have.
    return {outil_selection, outil_fleche, outil_ligne,    outil_rectangle, outil_ellipse, outil_crayon,
            outil_surligneur, outil_texte, outil_masque, outil_numero,    outil_cadre};
  }
  // Index 0 is trait_fin, 1 trait_moyen, 2 trait_epais.
  std::array<std::string_view, 3> tailles_de_trait() const { return {trait_fin, trait_moyen, trait_epais}; }
  std::array<std::string_view, 3> tailles_d_etape() const { return {petite_etape, etape_moyenne, grande_etape}; }
  std::array<std::string_view, 3> tailles_de_texte() const { return {petit_texte, texte_moyen, grand_texte}; }
  std::array<std::string_view, 3> tailles_de_grain() const { return {grain_fin, grain_moyen, gros_grain}; }
  std::array<std::string_view, 3> motifs_de_masque() const {
    return {motif_mosaique, motif_aplat, motif_pixelisation};
  }
  // Top, right, bottom, left.
  std::array<std::string_view, 4> bords_dechires() const {
    return {bord_haut_dechire, bord_droit_dechire, bord_bas_dechire, bord_gauche_dechire};
  }
  std::array<std::string_view, 3> options_de_cadre() const { return {coins_arrondis, fond_blanc, en_creux}; }
  // Row by row from the top left.
  std::array<std::string_view, 9> positions_du_filigrane() const {
    // The index is row × 3 + column, both counted from 0. For example, a_droite sits in row 1,
    // column 2, giving 1 × 3 + 2 = 5, and en_bas_a_gauche is 6.
    return {en_haut_a_gauche, en_haut, en_haut_a_droite, a_gauche,       au_centre,
            a_droite,         en_bas_a_gauche, en_bas,  en_bas_a_droite};
  }
  // Automatic, ask first, manual.
  std::array<std::string_view, 3> modes_de_mise_a_jour() const {
    // Shares its order with aides_des_modes() below, so one index finds both a mode and its help
    // text.
    return {mode_automatique, mode_propose, mode_a_la_demande};
  }
  std::array<std::string_view, 3> aides_des_modes() const {
    return {aide_mode_automatique, aide_mode_propose, aide_mode_a_la_demande};
  }
};

// Declared extern const: each name refers to one object shared by every translation unit that
// includes this header, and no field of it changes after initialisation.
extern const Textes TEXTES_ANGLAIS;
extern const Textes TEXTES_FRANCAIS;

}  // namespace kestrani
