// The event loop: the repaint schedule other threads add to, the loop that waits for what is due
// and draws the windows whose frames are due, and the toolkit's start and end.
#include <algorithm>
#include <thread>

#include "boite/gl.hpp"
#include "boite/noyau.hpp"
#include "plateforme/erreurs_x11.hpp"

namespace boite::detail {

Noyau* g_noyau = nullptr;
std::string g_derniere_erreur;

namespace {

void sur_erreur_glfw(int code, const char* texte) {
  g_derniere_erreur = std::to_string(code) + ": " + (texte ? texte : "");
}

}  // namespace

// ---- Scheduling ----
//
// What wakes the loop, and when. A window at rest draws nothing: a frame comes only when asked.
// - Its input, and what the window system tells it, give it a frame at once (reveiller).
// - A repaint asked from outside its frames (another thread, another window, the program between
//   frames) gives it a frame at once, an arrival: that frame is followed by one more, which draws
//   what the arrival led to once the frame that took it had drawn.
// - In its own frame, a window asks for its next frame (to go on with an animation, or to draw
//   what this frame changed after drawing it): one frame interval after that frame began, so that
//   nothing runs faster than 60 frames a second, and that frame asks for no other by itself.
// - A repaint asked for later comes once at its time, whichever frame or thread asked, and is an
//   arrival then. Its time is kept until it is due, whatever frames come before it. A window's
//   own frames ask again at each frame for what they still wait for: of the later frames they
//   asked for, the earliest is kept, and the frame it gives asks for the next one. Those asked
//   from outside are kept each.
// A frame of a window takes its next frame and every later one due by the time it starts.

namespace {

constexpr auto INTERVALLE_MIN = std::chrono::microseconds(16667);  // at most 60 frames a second per window

}  // namespace

void Noyau::demander(IdFenetre f, Duree d) {
  const bool sienne = sur_fil_ui() && courante && courante->id == f;
  const Instant quand = Horloge::now() + d;
  std::lock_guard l(m_planif);
  Attente& a = attentes[f];
  if (d <= Duree::zero()) {
    a.prochain = std::max(a.prochain, sienne ? Reveil::Suite : Reveil::Arrivee);
  } else if (sienne) {
    a.sienne = a.sienne ? std::min(*a.sienne, quand) : quand;
  } else {
    a.d_ailleurs.insert(std::upper_bound(a.d_ailleurs.begin(), a.d_ailleurs.end(), quand), quand);
  }
  // The loop may sleep in its event wait: wake it so it takes the new deadline. Posting under
  // the lock keeps it from racing the end of the loop.
  if (en_boucle.load() && !sur_fil_ui()) glfwPostEmptyEvent();
}

void Noyau::reveiller(IdFenetre f) {
  std::lock_guard l(m_planif);
  Attente& a = attentes[f];
  a.prochain = std::max(a.prochain, Reveil::Systeme);
}

void Noyau::demander_tout() {
  std::lock_guard l(m_planif);
  demande_tout = true;
  if (en_boucle.load() && !sur_fil_ui()) glfwPostEmptyEvent();
}

namespace {

// When the window's frame asked for is due; none when it waits for none.
std::optional<Instant> echeance(const Noyau::Attente& a, const FenetreNative& f, Instant depart) {
  if (a.prochain >= Reveil::Systeme) return Instant::min();
  // Its own next frame and its later ones come one frame interval after its last one began.
  const auto debut = std::chrono::duration_cast<Horloge::duration>(std::chrono::duration<double>(f.debut_tour));
  const Instant limite = f.debut_tour < 0 ? Instant::min() : depart + debut + INTERVALLE_MIN;
  std::optional<Instant> quand;
  if (a.prochain == Reveil::Suite) quand = limite;
  if (a.sienne) quand = std::min(quand.value_or(Instant::max()), *a.sienne);
  if (!a.d_ailleurs.empty()) quand = std::min(quand.value_or(Instant::max()), a.d_ailleurs.front());
  if (quand) quand = std::max(*quand, limite);
  return quand;
}

}  // namespace

std::optional<Instant> Noyau::prochain_tour() {
  std::lock_guard l(m_planif);
  if (demande_tout) return Instant::min();
  std::optional<Instant> prochain;
  for (const auto& [id, a] : attentes) {
    const FenetreNative* f = trouver(id);
    // A request for a window that does not exist is dropped at once.
    const std::optional<Instant> quand = f ? echeance(a, *f, depart) : Instant::min();
    if (quand) prochain = std::min(prochain.value_or(Instant::max()), *quand);
  }
  return prochain;
}

std::set<IdFenetre> Noyau::tours_dus(Instant maintenant) {
  std::set<IdFenetre> dues;
  std::lock_guard l(m_planif);
  if (std::exchange(demande_tout, false)) {
    for (auto& f : fenetres) {
      dues.insert(f->id);
      f->arrivee = true;
    }
  }
  for (auto it = attentes.begin(); it != attentes.end();) {
    FenetreNative* f = trouver(it->first);
    Attente& a = it->second;
    if (!f) {
      it = attentes.erase(it);
      continue;
    }
    const std::optional<Instant> quand = echeance(a, *f, depart);
    if (!dues.count(f->id) && (!quand || *quand > maintenant)) {
      ++it;
      continue;
    }
    dues.insert(f->id);
    bool arrivee = a.prochain == Reveil::Arrivee;
    a.prochain = Reveil::Aucun;
    if (a.sienne && *a.sienne <= maintenant) {
      a.sienne.reset();
      arrivee = true;
    }
    const auto dus = std::upper_bound(a.d_ailleurs.begin(), a.d_ailleurs.end(), maintenant);
    if (dus != a.d_ailleurs.begin()) arrivee = true;
    a.d_ailleurs.erase(a.d_ailleurs.begin(), dus);
    f->arrivee = f->arrivee || arrivee;
    if (!a.sienne && a.d_ailleurs.empty()) it = attentes.erase(it);
    else ++it;
  }
  return dues;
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
        if (v == 1) n.demander_tout();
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
    n.tenir_le_clavier();

    std::optional<Instant> prochain = n.prochain_tour();
    if (const std::optional<Instant>& essai = n.tenue_du_clavier.essai)
      prochain = std::min(prochain.value_or(Instant::max()), *essai);
    const Instant avant = Horloge::now();
    if (!prochain) glfwWaitEvents();
    else if (*prochain > avant) glfwWaitEventsTimeout(std::chrono::duration<double>(*prochain - avant).count());
    else glfwPollEvents();
    if (kestrani::plateforme::connexion_x11_perdue()) break;
    n.refaire_les_fenetres_perdues();

    std::set<IdFenetre> dues = n.tours_dus(Horloge::now());
    if (dues.empty()) continue;

    FenetreNative& r = *n.fenetres.front();
    bool declarees = false;
    if (dues.count(ID_RACINE)) {
      for (auto& f : n.fenetres) f->declaree = false;
      // A root's frame cut short by the window's loss declared nothing: the child windows stay.
      declarees = n.tour(r, ctx);
    }
    if (declarees) {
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
  if (kestrani::plateforme::connexion_x11_perdue()) {
    // Nothing is left to do on a display that is gone but what the application does as it goes:
    // writing what waits to be written. The threads whose own connection found the loss wait for
    // this end.
    n.application.reset();
    kestrani::plateforme::finir_sans_affichage();
  }
  return {};
}

}  // namespace boite::detail

namespace boite {

tl::expected<void, std::string> lancer(OptionsApplication options, Createur createur) {
  using namespace detail;
  if (g_noyau) return tl::unexpected(std::string("the toolkit already runs"));
  kestrani::plateforme::tolerer_les_erreurs_x11();
  glfwSetErrorCallback(sur_erreur_glfw);
  if (!glfwInit()) return tl::unexpected("the window system cannot be opened (" + g_derniere_erreur + ")");
  x11_survivre_a_la_perte();
  x11_suivre_le_premier_pixel();
  x11_suivre_les_destructions_et_les_retraits();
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
