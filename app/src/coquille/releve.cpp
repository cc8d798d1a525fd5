// The record of what each window drew, for the tests.
#include "coquille/releve.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "bibliotheque/fenetre.hpp"
#include "coquille/application.hpp"
#include "ecriture_atomique.hpp"
#include "editeur/etat.hpp"
#include "plateforme/descripteur.hpp"
#include "plateforme/fichiers.hpp"
#include "reglages/fenetre.hpp"

namespace kestrani {

namespace {

const std::string& chemin_du_releve() {
  static const std::string chemin = [] {
    const char* v = std::getenv("KESTRANI_RELEVE");
    return std::string(v ? v : "");
  }();
  return chemin;
}

std::string nom_de_fenetre(boite::IdFenetre f) {
  if (f == boite::ID_RACINE) return "racine";
  if (f == ID_FENETRE_EDITEUR) return "editeur";
  if (f == ID_FENETRE_BIBLIOTHEQUE) return "bibliotheque";
  if (f == ID_FENETRE_REGLAGES) return "reglages";
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(f.valeur()));
  return hex;
}

const char* nom_d_etape(const EtapeCapture& e) {
  static constexpr const char* NOMS[] = {"Accueil", "Masquee", "Selection", "Vignette"};
  return NOMS[e.index()];
}

// Only the UI thread writes the record.
struct Releve {
  std::map<boite::IdFenetre, unsigned long> tours;
  std::map<boite::IdFenetre, std::string> blocs;
  std::string ecrit;
};

// Writes the text once into a device or a FIFO open without waiting. A FIFO's reader may leave
// before the write: the SIGPIPE that would end the program is kept from this thread meanwhile and
// taken back, unless one was already pending.
void ecrire_dans_le_flux(int flux, std::string_view texte) {
  sigset_t tube {}, avant {}, en_attente {};
  ::sigemptyset(&tube);
  ::sigaddset(&tube, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &tube, &avant);
  const bool deja = ::sigpending(&en_attente) == 0 && ::sigismember(&en_attente, SIGPIPE) == 1;
  if (::write(flux, texte.data(), texte.size()) < 0 && errno == EPIPE && !deja) {
    const timespec aussitot {};
    (void)::sigtimedwait(&tube, nullptr, &aussitot);
  }
  ::pthread_sigmask(SIG_SETMASK, &avant, nullptr);
}

}  // namespace

bool releve_actif() { return !chemin_du_releve().empty(); }

void noter_le_tour(const boite::Contexte& ctx, boite::IdFenetre f, const EtatApplication& app) {
  static Releve releve;
  const std::string nom = nom_de_fenetre(f);
  const boite::InfosFenetre& infos = ctx.infos();
  std::ostringstream o;
  o << "fenetre " << nom << " " << ++releve.tours[f] << "\n";
  if (infos.rect_interieur) {
    const boite::Rect& r = *infos.rect_interieur;
    o << "x " << nom << " " << r.min.x << "\ny " << nom << " " << r.min.y << "\nlargeur " << nom << " "
      << r.largeur() << "\nhauteur " << nom << " " << r.hauteur() << "\n";
  }
  o << "visible " << nom << " " << infos.visible << "\nfocus " << nom << " " << infos.focus << "\nclavier " << nom << " "
    << ctx.clavier_pris() << "\nechelle " << nom << " " << infos.pixels_par_point << "\n";
  if (f == boite::ID_RACINE)
    o << "etape " << nom_d_etape(app.etape) << "\nhauteur_bandeau " << app.hauteur_bandeau << "\n";
  if (const auto* s = std::get_if<etape::Selection>(&app.etape); s && s->selection && s->selection->partagee) {
    SelectionPartagee& p = *s->selection->partagee;
    std::lock_guard l(p.verrou);
    if (std::find(p.identifiants.begin(), p.identifiants.end(), f) != p.identifiants.end())
      o << "mode " << nom << " " << (p.mode == ModeDeSelection::Zone ? "Zone" : "Fenetre") << "\n";
  }
  for (const boite::WidgetDecrit& w : ctx.widgets(f)) {
    o << "widget " << nom << " " << static_cast<int>(w.role) << " " << w.actif << " "
      << (w.choisi ? (*w.choisi ? "1" : "0") : "-") << " " << w.rect.min.x << " " << w.rect.min.y << " "
      << w.rect.max.x << " " << w.rect.max.y << " " << w.libelle << "\n";
  }
  releve.blocs[f] = o.str();
  for (auto it = releve.blocs.begin(); it != releve.blocs.end();) {
    if (it->first != f && !ctx.fenetre_existe(it->first)) {
      releve.tours.erase(it->first);
      it = releve.blocs.erase(it);
    } else {
      ++it;
    }
  }

  std::string texte;
  for (const auto& [id, bloc] : releve.blocs) texte += bloc;
  if (texte == releve.ecrit) return;
  releve.ecrit = texte;
  const std::string& chemin = chemin_du_releve();
  // A device or a FIFO there (the null device, to keep nothing) takes the record as it stands and
  // is never replaced. Opened for writing only and without waiting: a FIFO with no reader refuses
  // the opening and the record goes nowhere, so a writer waiting there for a reader is never let
  // through, as this process opening it for reading would.
  if (auto m = plateforme::metadonnees(chemin); m && m->genre == plateforme::Genre::Autre) {
    const plateforme::Descripteur flux(::open(chemin.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (flux.valide()) ecrire_dans_le_flux(flux.get(), texte);
    return;
  }
  // Anything else is replaced as every file of the program is, through a fresh temporary file.
  (void)ecrire_fichier_atomique(chemin, texte);
}

}  // namespace kestrani
