// The Print Screen key: registration, its status and advice, and the per-frame drain.
#include "capture/raccourci.hpp"

#include "boite/jalons.hpp"
#include "capture/x11.hpp"
#include "langue.hpp"
#include "textes/textes.hpp"

namespace kestrani {

using plateforme::ReglageOutilCapture;

namespace {

// Why the key is not registered, in the user's language; the system's own words stay as they are.
std::string phrase_d_echec(const plateforme::EchecDeTouche& e) {
  using G = plateforme::EchecDeTouche::Genre;
  const Textes& t = textes();
  switch (e.genre) {
    case G::Connexion:
      if (e.connexion) return phrase_de_connexion_x(*e.connexion);
      break;
    case G::PasDeReveil: return t.touche_sans_reveil(e.detail);
    case G::PasDeFil: return t.touche_sans_fil(e.detail);
    case G::PasDeTouche: return std::string(t.touche_absente_du_clavier);
    case G::Tenue: return std::string(t.touche_tenue);
    // The X server's refusal text is shown as it came.
    case G::RefusX: return e.detail;
    case G::ConnexionPerdue: return std::string(t.connexion_x_perdue);
    // The server wait's count is put into the sentence.
    case G::SansReponse: return t.serveur_x_muet(plateforme::ATTENTE_DU_SERVEUR.count());
  }
  // Reached by a Connexion failure without connection details, and by any genre outside the cases
  // listed.
  return std::string(t.connexion_x_perdue);
}

}  // namespace

EtatRaccourci demarrer_raccourci(boite::Contexte ctx) {
  // The context is copied into the lambda, which lives on inside the installed handler after this
  // call.
  return demarrer_raccourci_avec([ctx] { ctx.repeindre(); });
}

EtatRaccourci demarrer_raccourci_avec(std::function<void()> reveiller) {
  auto canal = CanalRaccourci::creer();
  // Only the sending end goes to the handler. The receiving end is kept in the returned state for
  // raccourci_presse.
  auto gestionnaire_raccourci = [expediteur = canal.first, reveiller](plateforme::EvenementTouche e) {
    boite::jalon("touche");
    (void)expediteur.envoyer(e);  // the receiver may be gone: nothing left to tell
    if (reveiller) reveiller();
  };
  plateforme::installer_gestionnaire_touches(std::move(gestionnaire_raccourci));
  EtatRaccourci etat{nullptr, std::move(canal.second)};
  enregistrer_raccourci(etat);
  return etat;
}

void enregistrer_raccourci(EtatRaccourci& etat) {
  std::optional<std::string> echec;
  // Once created, the manager is reused, so a retry after a failed registration only calls
  // enregistrer again.
  if (!etat.gestionnaire_de_touches) {
    auto gestionnaire = plateforme::GestionnaireDeTouches::creer();
    if (gestionnaire) {
      etat.gestionnaire_de_touches = std::move(*gestionnaire);
    } else {
      echec = phrase_d_echec(gestionnaire.error());
    }
  }
  // If creating the manager failed, echec is set, so the null manager is never dereferenced below.
  if (!echec && !etat.enregistree) {
    auto r = etat.gestionnaire_de_touches->enregistrer(etat.touche);
    if (r) {
      etat.enregistree = true;
    } else {
      echec = phrase_d_echec(r.error());
    }
  }
  // The setting is read on every call, even once the key is registered, so Try Again picks up a
  // changed setting.
  etat.statut = statut_du_raccourci(echec, plateforme::lire_reglage_outil_capture());
}

StatutRaccourci statut_du_raccourci(const std::optional<std::string>& echec, ReglageOutilCapture reglage) {
  const Textes& t = textes();
  // Absent counts as on: the system's tool may take the key.
  const bool outil_du_systeme = reglage == ReglageOutilCapture::Absent || reglage == ReglageOutilCapture::Active;
  if (echec) {
    const std::string_view conseil = outil_du_systeme ? t.conseil_touche_impr_ecran : t.conseil_autre_application;
    return StatutRaccourci::Echec{*echec, std::string(conseil)};
  }
  if (outil_du_systeme) return StatutRaccourci::EnregistreeMais{t.outil_capture_windows(t.conseil_touche_impr_ecran)};
  return StatutRaccourci::Enregistree{};
}

bool raccourci_presse(EtatRaccourci& etat) {
  bool presse = false;
  // The whole queue is drained on every call, so events never pile up across frames. Once a press
  // is seen, the remaining events are still taken and discarded.
  while (auto e = etat.evenements.recevoir())
    presse = presse || (e->id == etat.touche.id && e->etat == plateforme::EtatTouche::Pressee);
  return presse;
}

std::string texte_statut_raccourci(const StatutRaccourci& statut, std::string_view libelle) {
  const Textes& t = textes();
  // Echec is checked before EnregistreeMais; any other status gives the plain capture sentence.
  if (const auto* e = std::get_if<StatutRaccourci::Echec>(&statut))
    return t.touche_non_enregistree_conseil(libelle, e->erreur, e->conseil);
  if (const auto* m = std::get_if<StatutRaccourci::EnregistreeMais>(&statut))
    return t.touche_enregistree_mais(libelle, m->conseil);
  return t.capture_une_zone(libelle);
}

}  // namespace kestrani
