// Joins the desktop's clipboard to the toolkit's text edits.
#include "presse_papiers_du_bureau.hpp"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "plateforme/fils.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using plateforme::EchecDuCollage;

// Each failure kind maps to a sentence for the reader, except Abandonne, which gives nullopt so
// the caller answers nothing to a read that was given up.
std::optional<std::string> raison_du_collage_manque(const EchecDuCollage& e, const plateforme::LimitesDuCollage& limites) {
  const Textes& t = textes();
  switch (e.genre) {
    case EchecDuCollage::Genre::Abandonne: return std::nullopt;
    case EchecDuCollage::Genre::Muet: return std::string(t.presse_papiers_muet);
    case EchecDuCollage::Genre::TropLong:
      // The total time limit is rounded up to whole seconds, so a limit of 2.5 s reads as 3.
      return t.presse_papiers_trop_long(std::chrono::ceil<std::chrono::seconds>(limites.en_tout).count());
    // The shift divides by 1,048,576 and drops the remainder, so a limit of 5 MiB plus one byte
    // reads as 5.
    case EchecDuCollage::Genre::TropLourd: return t.presse_papiers_trop_lourd(limites.octets >> 20);
    case EchecDuCollage::Genre::PasDAffichage: return std::string(t.sans_affichage_x);
    case EchecDuCollage::Genre::ImageIllisible: return t.image_du_presse_papiers_illisible(e.detail);
  }
  // Reached only when genre holds a value that no case lists; it falls back to the no-display
  // sentence.
  return std::string(t.sans_affichage_x);
}

std::string raison_de_la_copie_manquee(const plateforme::EchecDeCopie& e) {
  using G = plateforme::EchecDeCopie::Genre;
  const Textes& t = textes();
  switch (e.genre) {
    case G::PasDAffichage: return std::string(t.sans_affichage_x);
    case G::PasDEvenement: return t.presse_papiers_sans_evenement(e.detail);
    case G::PasDeFil: return t.presse_papiers_sans_fil(e.detail);
    case G::SansReponse: return std::string(t.presse_papiers_sans_reponse);
    case G::Refusee: break;
  }
  // Refusee, and any value no case lists, end here with the generic "not obtained" sentence.
  return std::string(t.presse_papiers_non_obtenu);
}

void brancher_presse_papiers_du_bureau(const boite::Contexte& ctx, plateforme::LimitesDuCollage limites) {
  const Textes& t = textes();
  // lire runs for each paste request and captures limites by value, so each thread gets its own
  // copy of the limits.
  auto lire = [limites](std::shared_ptr<boite::LectureDuPressePapiers> lecture) {
    // The thread's lambda holds its own shared_ptr copy, so the read object stays alive for as
    // long as the thread runs.
    auto lance = plateforme::detacher_fil([lecture, limites] {
      pthread_setname_np(pthread_self(), "collage-texte");
      // The reader is handed the address of the request's own abandon field.
      auto lu = plateforme::lire_texte_du_presse_papiers(limites, &lecture->abandon);
      if (lu) {
        lecture->rendre(std::move(*lu));
        return;
      }
      // A read given up gives nothing back: nobody waits for it.
      if (std::optional<std::string> raison = raison_du_collage_manque(lu.error(), limites))
        lecture->rendre(tl::unexpected(textes().texte_colle_illisible(*raison)));
    }, plateforme::FinDuFil::Abandonnee);
    // When the thread cannot be started, the request is answered at once, on the calling thread,
    // with the launch error.
    if (!lance) lecture->rendre(tl::unexpected(textes().texte_colle_illisible(texte_affichable(lance.error()))));
  };
  // A copy that finds no display has nowhere to go: the edit keeps its text.
  ctx.brancher_presse_papiers({[](std::string texte) { (void)plateforme::copier_texte(std::move(texte)); }, std::move(lire),
                               std::string(t.lecture_du_presse_papiers), std::string(t.echap_pour_annuler)});
}

}  // namespace kestrani
