// The editor's paste: the clipboard read off the UI thread, its notice and its result.
#include "editeur/collage.hpp"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <system_error>
#include <type_traits>
#include <variant>

#include "editeur/etat.hpp"
#include "icones.hpp"
#include "plateforme/fils.hpp"
#include "plateforme/memoire.hpp"
#include "presse_papiers_du_bureau.hpp"
#include "textes/outils.hpp"
#include "textes/textes.hpp"
#include "theme.hpp"

namespace kestrani {

namespace {

using plateforme::EchecDuCollage;

// The sentence for a paste that brought nothing back; none when the user gave it up.
std::optional<std::string> raison_de_l_echec(const EchecDuCollage& e, const plateforme::LimitesDuCollage& limites) {
  // No reason means the user gave the paste up, so no message is built.
  std::optional<std::string> raison = raison_du_collage_manque(e, limites);
  if (!raison) return std::nullopt;
  return textes().image_collee_illisible(*raison);
}

}  // namespace

// The thread writes the result under the same lock; exchanging it with nothing hands a result out
// once only, and later calls get nothing.
std::optional<tl::expected<plateforme::Collage, plateforme::EchecDuCollage>> CollageEnCours::prendre() {
  std::lock_guard l(lecture_->verrou);
  return std::exchange(lecture_->resultat, std::nullopt);
}

void coller(EtatEditeur& etat) {
  // The earlier paste's thread is told to give up before the new one starts, so at most one result
  // is awaited.
  abandonner_le_collage(etat);
  // Shared so that the state outlives the editor's CollageEnCours: a thread told to give up still
  // writes its flag and lock into live memory.
  auto lecture = std::make_shared<LectureDuCollage>();
  auto lance = plateforme::detacher_fil([lecture, limites = etat.limites_du_collage, ctx = etat.contexte] {
    pthread_setname_np(pthread_self(), "collage");
    bool rendre = false;
    {
      auto resultat = plateforme::lire_presse_papiers(limites, &lecture->abandon);
      // A failed read, or one given up, leaves its bytes unused.
      rendre = !resultat || lecture->abandon;
      // A result read after the paste was given up is never stored, since no CollageEnCours waits
      // for it any more.
      if (!lecture->abandon) {
        std::lock_guard l(lecture->verrou);
        lecture->resultat = std::move(resultat);
      }
    }
    // What a failed or dropped paste read in is gone by now: its pages go back to the system.
    if (rendre) plateforme::rendre_la_memoire_libre();
    // The repaint brings a frame in which recevoir_le_collage takes the result and the notice goes
    // away.
    ctx.repeindre_fenetre(ID_FENETRE_EDITEUR);
  }, plateforme::FinDuFil::Abandonnee);
  // Nothing is stored when the thread did not start, so no notice is shown and no result is
  // awaited.
  if (!lance) {
    annoncer_echec(etat, textes().image_collee_illisible(texte_affichable(lance.error())));
    return;
  }
  etat.collage.emplace(std::move(lecture));
}

void recevoir_le_collage(EtatEditeur& etat) {
  if (!etat.collage) return;
  auto resultat = etat.collage->prendre();
  // The thread is still reading: the paste stays pending and the notice stays up.
  if (!resultat) return;
  // Reset once the result is in: the notice ends, and the abandon flag the destructor sets reaches
  // a thread that has already finished.
  etat.collage.reset();
  if (!*resultat) {
    if (std::optional<std::string> raison = raison_de_l_echec(resultat->error(), etat.limites_du_collage))
      annoncer_echec(etat, std::move(*raison));
    return;
  }
  // The desktop hands an image over with straight colours already: nothing to undo. Whatever else
  // the clipboard holds is said.
  const Textes& t = textes();
  std::visit(
      [&](auto& contenu) {
        using C = std::decay_t<decltype(contenu)>;
        // Only an image opens; every other content of the clipboard ends in a message.
        if constexpr (std::is_same_v<C, coeur::ImageRvba>) {
          ouvrir_ou_differer(etat, SourceOuverture{SourceOuverture::Image{std::move(contenu)}});
        } else if constexpr (std::is_same_v<C, std::string>) {
          annoncer_echec(etat, std::string(t.presse_papiers_texte));
        } else if constexpr (std::is_same_v<C, plateforme::FormeIllisible>) {
          const std::string nom = citation(contenu.nom);
          annoncer_echec(etat, contenu.nom.starts_with("image/") ? t.presse_papiers_image_illisible(nom)
                                                                 : t.presse_papiers_illisible(nom));
        } else {
          annoncer_echec(etat, std::string(t.presse_papiers_vide));
        }
      },
      **resultat);
}

void abandonner_le_collage(EtatEditeur& etat) { etat.collage.reset(); }

void notice_du_collage(const EtatEditeur& etat, boite::Ui& ui, const boite::Rect& zone) {
  if (!etat.collage) return;
  const boite::Contexte& ctx = ui.contexte();
  const Palette p = palette_courante(ctx);
  const Mesures& m = mesures_du_theme();
  const Textes& t = textes();
  const boite::Police police{boite::Famille::Proportionnelle, m.taille_texte};
  const float l_texte = ctx.disposer(t.lecture_du_presse_papiers, police, p.texte_bandeau).taille.x;
  const float l_aide = ctx.disposer(t.echap_pour_annuler, police, p.texte_bandeau).taille.x;
  // 16 of padding, 16 for the arc, a 10 gap, the label, a 14 gap, the hint and 18 of padding; the
  // same offsets place the arc and the texts below.
  const boite::Vec2 taille{16 + 16 + 10 + l_texte + 14 + l_aide + 18, 36};
  // Centred in the zone and rounded to a whole pixel, 12 below the zone's top.
  const boite::Vec2 coin{std::round(zone.centre().x - taille.x / 2), zone.min.y + 12};
  ui.zone(boite::Id::de("collage-en-cours"), coin, true, [&](boite::Ui& u) {
    const boite::Reponse r = u.allouer(taille, boite::Sens::Survol);
    ctx.decrire(r.id, r.rect, boite::Role::Libelle, t.lecture_du_presse_papiers, true, std::nullopt);
    // Half the height as the radius makes the ends fully round.
    const float rayon = taille.y / 2;
    u.peintre_sans_cadre().ombre(r.rect, rayon, boite::Ombre{{0, 4}, 16, 0, p.ombre});
    const boite::Peintre pt = u.peintre();
    pt.rect_plein(r.rect, rayon, p.fond_bandeau);
    const float cy = r.rect.centre().y;
    // The start angle turns 4 radians a second, kept within one turn; the arc spans 4.2 radians,
    // drawn as 20 points.
    const float depart = static_cast<float>(std::fmod(ctx.temps() * 4.0, 2 * std::numbers::pi));
    const boite::Vec2 centre{r.rect.min.x + 16 + 8, cy};
    pt.polyligne(points_d_arc(centre, 7, depart, depart + 4.2f, 20), false, {2, p.texte_bandeau});
    float x = r.rect.min.x + 16 + 16 + 10;
    x = pt.texte({x, cy}, {0, 0.5f}, t.lecture_du_presse_papiers, police, p.texte_bandeau).max.x + 14;
    pt.texte({x, cy}, {0, 0.5f}, t.echap_pour_annuler, police, p.texte_bandeau.multipliee(0.7f));
  });
  // Asks for a frame every 16 ms so the arc keeps turning while no input comes.
  ctx.repeindre_apres(std::chrono::milliseconds(16));
}

}  // namespace kestrani
