// The event loop: the repaint schedule other threads add to, the loop that waits for what is due
// and draws the windows whose frames are due, and the toolkit's start and end.
#include <algorithm>
#include <thread>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"

namespace boite::detail {

Noyau* g_noyau = nullptr;
std::string g_derniere_erreur;

namespace {

void sur_erreur_glfw(int code, const char* texte) {
  g_derniere_erreur = std::to_string(code) + ": " + (texte ? texte : "");
}

}  // namespace

// ---- Scheduling ----

void Noyau::demander(IdFenetre f, Instant quand, bool arrivee) {
  std::lock_guard l(m_planif);
  auto [it, nouveau] = demandes.try_emplace(f, Demande{quand, arrivee});
  if (!nouveau) it->second = {std::min(it->second.quand, quand), it->second.arrivee || arrivee};
  // The loop may sleep in its event wait: wake it so it takes the new deadline. Posting under
  // the lock keeps it from racing the end of the loop.
  if (en_boucle.load() && !sur_fil_ui()) glfwPostEmptyEvent();
}

void Noyau::demander_tout(Instant quand) {
  std::lock_guard l(m_planif);
  demande_tout = demande_tout ? std::min(*demande_tout, quand) : quand;
  if (en_boucle.load() && !sur_fil_ui()) glfwPostEmptyEvent();
}

IdFenetre Noyau::cible_courante() const {
  if (sur_fil_ui() && courante) return courante->id;
  return ID_RACINE;
}

FenetreNative* Noyau::trouver(IdFenetre id) const {
  for (const auto& f : fenetres)
    if (f->id == id && !f->a_detruire) return f.get();
  return nullptr;
}

Mode Noyau::mode() const {
  switch (preference) {
    case Preference::Clair: return Mode::Clair;
    case Preference::Sombre: return Mode::Sombre;
    default: return systeme_sombre.load() == 1 ? Mode::Sombre : Mode::Clair;
  }
}

// ---- The loop ----

tl::expected<void, std::string> boucler(Noyau& n, OptionsApplication& options, Createur& createur,
                                        std::shared_ptr<Noyau> partage) {
  std::string erreur;
  n.echelle_du_bureau = echelle_de_l_affichage();
  n.echelle = n.echelle_du_bureau;
  const VeilleDeLEchelle veille(n);
  FenetreNative* racine = n.creer_fenetre(ID_RACINE, options.racine, erreur);
  if (!racine) return tl::unexpected(erreur);
  Contexte ctx(partage);
  {
    std::lock_guard l(n.m_planif);
    n.en_boucle = true;
  }
  // The desktop's dark or light preference, read aside so that the window opens at once (the
  // reading gives up within two seconds, and the loop's end waits for it).
  const std::jthread preference = lancer_un_fil_ou_s_en_passer(
      [&n] {
        const int v = lire_preference_du_bureau();
        n.systeme_sombre = v;
        if (v == 1) n.demander_tout(Horloge::now());
      },
      "the desktop's dark or light preference is not read");

  n.application = createur(ctx);
  if (n.atlas_a_refaire) {
    glfwMakeContextCurrent(racine->glfw);
    n.refaire_atlas();
  }

  while (!n.fin) {
    for (auto& f : n.fenetres) n.appliquer_commandes(*f);
    if (n.fin) break;
    n.suivre_l_echelle();

    std::optional<Instant> prochaine;
    {
      std::lock_guard l(n.m_planif);
      for (auto& [id, d] : n.demandes) prochaine = prochaine ? std::min(*prochaine, d.quand) : d.quand;
      if (n.demande_tout) prochaine = prochaine ? std::min(*prochaine, *n.demande_tout) : *n.demande_tout;
    }
    Instant avant = Horloge::now();
    if (!prochaine) glfwWaitEvents();
    else if (*prochaine > avant) glfwWaitEventsTimeout(std::chrono::duration<double>(*prochaine - avant).count());
    else glfwPollEvents();

    Instant maintenant = Horloge::now();
    std::set<IdFenetre> dues;
    {
      std::lock_guard l(n.m_planif);
      if (n.demande_tout && *n.demande_tout <= maintenant) {
        for (auto& f : n.fenetres) {
          dues.insert(f->id);
          f->arrivee = true;
        }
        n.demande_tout.reset();
      }
      for (auto it = n.demandes.begin(); it != n.demandes.end();) {
        FenetreNative* connue = n.trouver(it->first);
        if (connue && it->second.quand > maintenant) {
          ++it;
          continue;
        }
        if (connue) {
          dues.insert(it->first);
          connue->arrivee = connue->arrivee || it->second.arrivee;
        }
        it = n.demandes.erase(it);
      }
    }
    if (dues.empty()) continue;

    FenetreNative& r = *n.fenetres.front();
    if (dues.count(ID_RACINE)) {
      for (auto& f : n.fenetres) f->declaree = false;
      n.tour(r, ctx);
      // Child windows no longer declared go; new ones are made and drawn in this round.
      for (std::size_t i = 1; i < n.fenetres.size(); ++i) {
        FenetreNative& f = *n.fenetres[i];
        if (f.declaree) continue;
        if (!f.prete) f.a_detruire = true;
        else if (!f.en_reserve) n.mettre_en_reserve(f);
      }
      auto nouvelles = std::move(n.a_creer);
      n.a_creer.clear();
      for (auto& [id, decl] : nouvelles) {
        std::string e;
        if (FenetreNative* f = n.creer_fenetre(id, decl.first, e)) {
          f->dessin = std::move(decl.second);
          f->declaree = true;
          n.montrer_sur_fond(*f, decl.first);
          dues.insert(id);
        }
      }
      n.preparer_fenetres();
    }
    for (std::size_t i = 1; i < n.fenetres.size(); ++i) {
      FenetreNative& f = *n.fenetres[i];
      if (!f.a_detruire && !f.en_reserve && dues.count(f.id)) n.tour(f, ctx);
    }
    for (auto& f : n.fenetres) n.appliquer_commandes(*f);
    for (std::size_t i = 1; i < n.fenetres.size();) {
      if (n.fenetres[i]->a_detruire) {
        n.detruire_fenetre(*n.fenetres[i]);
        n.fenetres.erase(n.fenetres.begin() + static_cast<std::ptrdiff_t>(i));
        // Another window asked for a repaint when this one closed; nothing else to do.
      } else {
        ++i;
      }
    }
  }
  return {};
}

}  // namespace boite::detail

namespace boite {

tl::expected<void, std::string> lancer(OptionsApplication options, Createur createur) {
  using namespace detail;
  if (g_noyau) return tl::unexpected(std::string("the toolkit already runs"));
  glfwSetErrorCallback(sur_erreur_glfw);
  if (!glfwInit()) return tl::unexpected("the window system cannot be opened (" + g_derniere_erreur + ")");
  x11_suivre_le_premier_pixel();
  auto n = std::make_shared<Noyau>();
  n->fil_ui = std::this_thread::get_id();
  g_noyau = n.get();
  auto resultat = boucler(*n, options, createur, n);

  {
    std::lock_guard l(n->m_planif);
    n->en_boucle = false;
  }
  // The application goes first: it may hold textures and windows' callbacks.
  if (!n->fenetres.empty()) glfwMakeContextCurrent(n->fenetres.front()->glfw);
  n->application.reset();
  n->a_creer.clear();
  n->ombres.clear();
  n->memoire.clear();
  for (std::size_t i = n->fenetres.size(); i-- > 1;) n->detruire_fenetre(*n->fenetres[i]);
  if (!n->fenetres.empty()) {
    FenetreNative& r = *n->fenetres.front();
    glfwMakeContextCurrent(r.glfw);
    n->charger_textures();
    if (n->texture_police) glDeleteTextures(1, &n->texture_police);
    n->detruire_fenetre(r);
  }
  n->fenetres.clear();
  n->depots.reset();
  for (GLFWcursor* c : n->curseurs)
    if (c) glfwDestroyCursor(c);
  n->atlas.Clear();
  g_noyau = nullptr;
  glfwTerminate();
  return resultat;
}

}  // namespace boite
