// The desktop's file chooser: the portal's FileChooser over the session bus, else zenity or
// kdialog run as programs.
#include "plateforme/dialogues.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <fmt/format.h>
#include <systemd/sd-bus.h>

#include "plateforme/fils.hpp"
#include "plateforme/processus.hpp"
#include "plateforme/uri.hpp"

namespace kestrani::plateforme {

namespace fs = std::filesystem;

namespace {

// The portal's bus name, the object it exports and the chooser interface; the request paths built
// in chemin_de_requete hang under CHEMIN_PORTAIL.
constexpr const char* PORTAIL = "org.freedesktop.portal.Desktop";
constexpr const char* CHEMIN_PORTAIL = "/org/freedesktop/portal/desktop";
constexpr const char* SELECTEUR = "org.freedesktop.portal.FileChooser";

// A glob that matches the extension in any case: "png" gives "*.[pP][nN][gG]".
std::string motif_de(std::string_view extension) {
  std::string motif = "*.";
  for (char c : extension) {
    // Each ASCII letter is lowered, then raised, so 'G' and 'g' both give "[gG]"; digits, dots and
    // other bytes have bas == haut and are copied as they are: "mp3" gives "*.[mM][pP]3".
    const char bas = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const char haut = static_cast<char>(bas >= 'a' && bas <= 'z' ? bas - 'a' + 'A' : bas);
    if (bas == haut) motif += c;
    else motif += fmt::format("[{}{}]", bas, haut);
  }
  return motif;
}

// Joins one glob per extension with the separator, empty when there are none: {"png", "jpg"} with
// " " gives "*.[pP][nN][gG] *.[jJ][pP][gG]".
std::string motifs_de(const DemandeDeFichier& d, std::string_view separateur) {
  std::string motifs;
  for (const std::string& e : d.extensions) {
    if (!motifs.empty()) motifs += separateur;
    motifs += motif_de(e);
  }
  return motifs;
}

// The path a chooser starts from: the folder, with the proposed name inside it when saving.
std::optional<fs::path> depart(const DemandeDeFichier& d) {
  // Saving with a proposed name: that name inside the folder, or the bare name when no folder is
  // given.
  if (d.genre == GenreDeDialogue::Enregistrer && d.nom) return d.dossier ? *d.dossier / *d.nom : fs::path(*d.nom);
  // Appending an empty part leaves a trailing separator, so the path names the folder itself
  // rather than a file called like its last component.
  if (d.dossier) return *d.dossier / "";
  return std::nullopt;
}

// ---- The portal ----

// A bus connection closed when it leaves scope.
struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() {
    if (bus) sd_bus_flush_close_unref(bus);
  }
};

// Holds one message reference and drops it on leaving scope; Erreur frees the error the same way,
// so every early return below releases what it got.
struct Message {
  sd_bus_message* m = nullptr;
  ~Message() {
    if (m) sd_bus_message_unref(m);
  }
};

struct Erreur {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~Erreur() { sd_bus_error_free(&e); }
};

// The portal answers on the session bus and offers a file chooser (a portal without a chooser
// back end does not export the interface).
bool portail_present(sd_bus* bus) {
  // sd-bus timeouts are in microseconds: this waits at most 5 s for the probe.
  sd_bus_set_method_call_timeout(bus, 5'000'000);
  Erreur e;
  Message reponse;
  // Reading the interface's "version" property succeeds only where the chooser interface is
  // exported; the value itself is thrown away.
  return sd_bus_call_method(bus, PORTAIL, CHEMIN_PORTAIL, "org.freedesktop.DBus.Properties", "Get", &e.e, &reponse.m,
                            "ss", SELECTEUR, "version") >= 0;
}

// One filter as the portal takes it: (name, [(0, glob)…]).
int ajouter_filtre(sd_bus_message* m, const DemandeDeFichier& d) {
  // Any negative code is returned at once and leaves the message half built; the caller then drops
  // the whole message. The 0 in each pair marks the string as a glob.
  int r = sd_bus_message_open_container(m, 'r', "sa(us)");
  if (r < 0) return r;
  if ((r = sd_bus_message_append(m, "s", d.nom_du_filtre.c_str())) < 0) return r;
  if ((r = sd_bus_message_open_container(m, 'a', "(us)")) < 0) return r;
  for (const std::string& e : d.extensions)
    if ((r = sd_bus_message_append(m, "(us)", 0u, motif_de(e).c_str())) < 0) return r;
  if ((r = sd_bus_message_close_container(m)) < 0) return r;
  return sd_bus_message_close_container(m);
}

int ajouter_options(sd_bus_message* m, const DemandeDeFichier& d, const std::string& jeton) {
  // The options dictionary (a{sv}); each entry below is appended inside it and the array is closed
  // at the end.
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r < 0) return r;
  // The token fixes the last part of the request's object path, which chemin_de_requete predicts
  // before the call.
  if ((r = sd_bus_message_append(m, "{sv}", "handle_token", "s", jeton.c_str())) < 0) return r;
  if ((r = sd_bus_message_append(m, "{sv}", "modal", "b", 1)) < 0) return r;
  if (!d.extensions.empty()) {
    // The one filter goes in twice: under "filters" as a list of one, and under "current_filter"
    // as the bare struct, so it is the filter selected when the chooser opens.
    for (const char* cle : {"filters", "current_filter"}) {
      const bool liste = std::strcmp(cle, "filters") == 0;
      if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
      if ((r = sd_bus_message_append(m, "s", cle)) < 0) return r;
      if ((r = sd_bus_message_open_container(m, 'v', liste ? "a(sa(us))" : "(sa(us))")) < 0) return r;
      // Only the list form needs the extra array, opened here and closed after the filter.
      if (liste && (r = sd_bus_message_open_container(m, 'a', "(sa(us))")) < 0) return r;
      if ((r = ajouter_filtre(m, d)) < 0) return r;
      if (liste && (r = sd_bus_message_close_container(m)) < 0) return r;
      // Closes the variant, then the dictionary entry.
      if ((r = sd_bus_message_close_container(m)) < 0) return r;
      if ((r = sd_bus_message_close_container(m)) < 0) return r;
    }
  }
  if (d.genre == GenreDeDialogue::Enregistrer && d.nom)
    if ((r = sd_bus_message_append(m, "{sv}", "current_name", "s", d.nom->c_str())) < 0) return r;
  if (d.dossier) {
    // A byte array ending in NUL.
    const std::string dossier = d.dossier->string();
    if ((r = sd_bus_message_open_container(m, 'e', "sv")) < 0) return r;
    if ((r = sd_bus_message_append(m, "s", "current_folder")) < 0) return r;
    if ((r = sd_bus_message_open_container(m, 'v', "ay")) < 0) return r;
    // size() + 1 takes the NUL that c_str() always ends with.
    if ((r = sd_bus_message_append_array(m, 'y', dossier.c_str(), dossier.size() + 1)) < 0) return r;
    if ((r = sd_bus_message_close_container(m)) < 0) return r;
    if ((r = sd_bus_message_close_container(m)) < 0) return r;
  }
  return sd_bus_message_close_container(m);
}

// What the request's Response signal brought.
struct Reponse {
  bool recue = false;
  // Starts at 2 so that a signal whose code cannot be read counts as no choice.
  std::uint32_t code = 2;
  std::optional<std::string> uri;  // the first chosen URI
};

int lire_reponse(sd_bus_message* m, void* donnees, sd_bus_error*) {
  auto& reponse = *static_cast<Reponse*>(donnees);
  // Set before any parsing so that even an unreadable answer ends the wait loop.
  reponse.recue = true;
  if (sd_bus_message_read(m, "u", &reponse.code) < 0) return 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* cle = nullptr;
    if (sd_bus_message_read(m, "s", &cle) < 0) return 0;
    // Only the first URI of "uris" is kept; every other key's value is skipped, and each entry is
    // left before the next is entered.
    if (std::strcmp(cle, "uris") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0) {
      if (sd_bus_message_enter_container(m, 'a', "s") > 0) {
        const char* uri = nullptr;
        if (sd_bus_message_read(m, "s", &uri) > 0 && uri) reponse.uri = uri;
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  return 0;
}

// The request object's path the portal will use for our token.
std::string chemin_de_requete(sd_bus* bus, const std::string& jeton) {
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique) return {};
  // The unique name ":1.42" gives "1_42", so token "kestrani_4321_0" gives
  // "/org/freedesktop/portal/desktop/request/1_42/kestrani_4321_0".
  std::string expediteur = unique[0] == ':' ? unique + 1 : unique;
  for (char& c : expediteur)
    if (c == '.') c = '_';
  return fmt::format("{}/request/{}/{}", CHEMIN_PORTAIL, expediteur, jeton);
}

std::string jeton_unique() {
  // The process id and a counter shared by every call keep tokens apart between processes and
  // between the calls of one process.
  static std::atomic<unsigned> compteur{0};
  return fmt::format("kestrani_{}_{}", ::getpid(), compteur++);
}

// sd-bus codes are negated errno values, hence -r.
ChoixDeFichier echec_du_portail(int r) { return tl::unexpected(fmt::format("xdg-desktop-portal: {}", std::strerror(-r))); }

// Waits for the bus's next traffic or a stop; false on a stop or an error (`r` then tells which).
bool attendre_le_bus(sd_bus* bus, int arret, int& r) {
  const int fd = sd_bus_get_fd(bus);
  const int evenements = sd_bus_get_events(bus);
  if (fd < 0 || evenements < 0) {
    // Whichever of the two calls failed gives its own code.
    r = fd < 0 ? fd : evenements;
    return false;
  }
  std::uint64_t echeance = UINT64_MAX;
  int delai = -1;
  if (sd_bus_get_timeout(bus, &echeance) >= 0 && echeance != UINT64_MAX) {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // The bus's deadline is absolute on CLOCK_MONOTONIC in microseconds; the poll delay is in
    // milliseconds, rounded up and capped at 60 s: 1500 µs left gives (1500 + 999) / 1000 = 2 ms.
    const std::uint64_t maintenant = static_cast<std::uint64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
    delai = echeance <= maintenant ? 0 : static_cast<int>(std::min<std::uint64_t>((echeance - maintenant + 999) / 1000, 60'000));
  }
  pollfd attente[2] = {{fd, static_cast<short>(evenements), 0}, {arret, POLLIN, 0}};
  // An interrupted poll counts as traffic: the caller just processes the bus again.
  if (::poll(attente, 2, delai) < 0 && errno != EINTR) {
    r = -errno;
    return false;
  }
  // The stop descriptor ready wins over any bus traffic that came with it.
  if (attente[1].revents != 0) {
    r = -ECANCELED;
    return false;
  }
  r = 0;
  return true;
}

// ---- zenity and kdialog ----

std::string nom_du_programme(Selecteur s) { return s == Selecteur::Zenity ? "zenity" : "kdialog"; }

// Why a chooser failed: the last line it wrote on its standard error, else how it ended.
std::string raison_de_l_echec(const FinDeProgramme& fin) {
  std::string_view erreurs = fin.erreurs;
  while (!erreurs.empty() && (erreurs.back() == '\n' || erreurs.back() == ' ')) erreurs.remove_suffix(1);
  const std::size_t debut = erreurs.rfind('\n');
  if (debut != std::string_view::npos) erreurs.remove_prefix(debut + 1);
  return erreurs.empty() ? fin.texte_de_fin() : std::string(erreurs);
}

}  // namespace

ChoixDeFichier choisir_par_le_portail(const DemandeDeFichier& demande, std::stop_token arret) {
  Bus bus;
  // A connection of its own for this one request, closed when Bus leaves scope.
  if (int r = sd_bus_open_user(&bus.bus); r < 0) return echec_du_portail(r);
  const std::string jeton = jeton_unique();
  std::string chemin = chemin_de_requete(bus.bus, jeton);
  Reponse reponse;
  sd_bus_slot* abonnement = nullptr;
  // Listening before asking: the answer may come before the call returns.
  if (int r = sd_bus_match_signal(bus.bus, &abonnement, PORTAIL, chemin.c_str(), "org.freedesktop.portal.Request",
                                  "Response", lire_reponse, &reponse);
      r < 0)
    return echec_du_portail(r);

  Message appel;
  const bool ouvrir = demande.genre == GenreDeDialogue::Ouvrir;
  int r = sd_bus_message_new_method_call(bus.bus, &appel.m, PORTAIL, CHEMIN_PORTAIL, SELECTEUR,
                                         ouvrir ? "OpenFile" : "SaveFile");
  // The parent window as the portal's "x11:" handle in hexadecimal: window 0x4a00003 gives
  // "x11:4a00003"; empty when there is none.
  const std::string parent = demande.fenetre_parente ? fmt::format("x11:{:x}", demande.fenetre_parente) : std::string();
  if (r >= 0) r = sd_bus_message_append(appel.m, "ss", parent.c_str(), demande.titre.c_str());
  if (r >= 0) r = ajouter_options(appel.m, demande, jeton);
  if (r < 0) {
    // Dropping the slot removes the match, so no Response can land in the local reponse after
    // return.
    sd_bus_slot_unref(abonnement);
    return echec_du_portail(r);
  }
  Erreur erreur;
  Message retour;
  // This call only returns the request's handle; the user's choice comes later on the Response
  // signal, with no time limit.
  sd_bus_set_method_call_timeout(bus.bus, 25'000'000);
  if (r = sd_bus_call(bus.bus, appel.m, 0, &erreur.e, &retour.m); r < 0) {
    sd_bus_slot_unref(abonnement);
    return tl::unexpected(fmt::format("xdg-desktop-portal: {}", erreur.e.message ? erreur.e.message : std::strerror(-r)));
  }
  // An older portal may answer on a path of its own.
  const char* rendu = nullptr;
  // The reply names the request object actually used; when it differs from the prediction, the
  // match is moved to it.
  if (sd_bus_message_read(retour.m, "o", &rendu) >= 0 && rendu && chemin != rendu) {
    sd_bus_slot_unref(abonnement);
    abonnement = nullptr;
    chemin = rendu;
    if (r = sd_bus_match_signal(bus.bus, &abonnement, PORTAIL, chemin.c_str(), "org.freedesktop.portal.Request",
                                "Response", lire_reponse, &reponse);
        r < 0)
      return echec_du_portail(r);
  }
  // The user takes the time they need; a stop closes the chooser.
  const int signal_d_arret = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signal_d_arret < 0) {
    sd_bus_slot_unref(abonnement);
    return echec_du_portail(-errno);
  }
  {
    // Runs at once if a stop was already asked; each run makes the eventfd readable, which
    // attendre_le_bus reports as a stop.
    std::stop_callback sur_arret(arret, [signal_d_arret] {
      const std::uint64_t un = 1;
      (void)!::write(signal_d_arret, &un, sizeof un);
    });
    // sd_bus_process returns more than 0 while it still has work, so the loop waits only once it
    // returns 0 with no answer yet.
    while (!reponse.recue) {
      r = sd_bus_process(bus.bus, nullptr);
      if (r < 0) break;
      if (r > 0) continue;
      if (!attendre_le_bus(bus.bus, signal_d_arret, r)) break;
    }
  }
  ::close(signal_d_arret);
  sd_bus_slot_unref(abonnement);
  if (r == -ECANCELED) {
    // A stop closes the chooser still on screen and counts as no choice.
    sd_bus_call_method(bus.bus, PORTAIL, chemin.c_str(), "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "");
    return std::optional<fs::path>();
  }
  // The loop ended on an error before any answer.
  if (!reponse.recue) return echec_du_portail(r);
  // A non-zero code (cancelled or ended otherwise) or no URI: nothing chosen.
  if (reponse.code != 0 || !reponse.uri) return std::optional<fs::path>();
  // The newline makes the single URI a full line of a URI list; no path out of it is reported as
  // an error naming the URI.
  std::vector<std::string> chemins = chemins_de_liste_uri(*reponse.uri + "\n");
  if (chemins.empty()) return tl::unexpected(fmt::format("xdg-desktop-portal: {}", *reponse.uri));
  return std::optional<fs::path>(fs::path(chemins.front()));
}

std::vector<std::string> arguments_du_selecteur(Selecteur selecteur, const DemandeDeFichier& d) {
  const bool enregistrer = d.genre == GenreDeDialogue::Enregistrer;
  const std::optional<fs::path> point_de_depart = depart(d);
  std::vector<std::string> a;
  // Saving with zenity, folder "/d", name "a.png", extension "png" and filter "Images" gives
  // "--file-selection --title=T --save --confirm-overwrite --filename=/d/a.png
  // --file-filter=Images | *.[pP][nN][gG]".
  if (selecteur == Selecteur::Zenity) {
    a = {"--file-selection", "--title=" + d.titre};
    if (enregistrer) {
      a.emplace_back("--save");
      a.emplace_back("--confirm-overwrite");
    }
    if (point_de_depart) a.push_back("--filename=" + point_de_depart->string());
    if (!d.extensions.empty()) a.push_back(fmt::format("--file-filter={} | {}", d.nom_du_filtre, motifs_de(d, " ")));
  } else {
    // kdialog takes the start path as a positional argument after the mode, "." when there is
    // none, and its filter as "globs|name".
    a = {"--title", d.titre, enregistrer ? "--getsavefilename" : "--getopenfilename",
         point_de_depart ? point_de_depart->string() : std::string(".")};
    if (!d.extensions.empty()) a.push_back(fmt::format("{}|{}", motifs_de(d, " "), d.nom_du_filtre));
  }
  return a;
}

ChoixDeFichier choisir_par_programme(Selecteur selecteur, const fs::path& programme, const DemandeDeFichier& demande,
                                     std::stop_token arret) {
  const std::string nom = nom_du_programme(selecteur);
  // The chooser's output is capped at 1 MiB (1 << 20 bytes).
  auto fin = executer_programme(programme, arguments_du_selecteur(selecteur, demande), std::size_t{1} << 20, arret);
  if (!fin) return tl::unexpected(fmt::format("{}: {}", nom, fin.error().erreur.message()));
  // Closed because the answer is no longer wanted.
  if (arret.stop_requested()) return std::optional<fs::path>();
  // 1: cancelled.
  if (WIFEXITED(fin->statut) && WEXITSTATUS(fin->statut) == 1) return std::optional<fs::path>();
  if (fin->sortie_tronquee) return tl::unexpected(fmt::format("{}: {}", nom, fin->texte_de_fin()));
  if (!fin->reussi()) return tl::unexpected(fmt::format("{}: {}", nom, raison_de_l_echec(*fin)));
  std::string chemin = std::move(fin->sortie);
  // Only one trailing newline is removed; an empty answer is no choice.
  if (!chemin.empty() && chemin.back() == '\n') chemin.pop_back();
  if (chemin.empty()) return std::optional<fs::path>();
  return std::optional<fs::path>(fs::path(std::move(chemin)));
}

// nullopt only when neither a portal nor zenity nor kdialog is found; the probing connection
// closes before a program is run.
std::optional<ChoixDeFichier> choisir_fichier(const DemandeDeFichier& demande, std::stop_token arret) {
  {
    Bus bus;
    const bool portail = sd_bus_open_user(&bus.bus) >= 0 && portail_present(bus.bus);
    // The answer stopped being wanted while the portal was looked for: show nothing.
    if (arret.stop_requested()) return ChoixDeFichier(std::optional<fs::path>());
    if (portail) {
      ChoixDeFichier choix = choisir_par_le_portail(demande, arret);
      // A portal that could not show its chooser leaves the way to the programs.
      if (choix || arret.stop_requested()) return choix;
    }
  }
  // zenity comes first; the first one found on PATH is used, and its failure is returned rather
  // than trying the other.
  for (Selecteur s : {Selecteur::Zenity, Selecteur::Kdialog}) {
    if (auto programme = programme_sur_le_path(nom_du_programme(s)))
      return choisir_par_programme(s, *programme, demande, arret);
  }
  return std::nullopt;
}

ChoixEnArrierePlan::ChoixEnArrierePlan(DemandeDeFichier demande, std::function<void()> reveil)
    : etat_(std::make_shared<Etat>()) {
  etat_->reveil = std::move(reveil);
  // The answer is stored before the flag is released, so a reader that acquires the flag sees it;
  // the wake-up runs under garde so the destructor cannot clear it meanwhile.
  const auto repondre = [](Etat& etat, std::optional<ChoixDeFichier> choix) {
    etat.reponse = std::move(choix);
    etat.repondu.store(true, std::memory_order_release);
    etat.repondu.notify_all();
    std::lock_guard l(etat.garde);
    if (etat.reveil) etat.reveil();
  };
  // The thread holds its own reference to the shared state, which therefore outlives this object
  // after a detach.
  auto fil = demarrer_fil<std::jthread>([etat = etat_, demande = std::move(demande), repondre](std::stop_token arret) {
    repondre(*etat, choisir_fichier(demande, arret));
  });
  // Without a thread the failure is answered right away, on the caller's thread.
  if (fil) fil_ = std::move(*fil);
  // No thread to show it: the chooser fails with the system's reason.
  else repondre(*etat_, ChoixDeFichier(tl::unexpected(fil.error().message())));
}

ChoixEnArrierePlan::~ChoixEnArrierePlan() {
  {
    // Let go here, on the asker's thread: the wake-up may hold what the asking window lives on.
    std::lock_guard l(etat_->garde);
    etat_->reveil = nullptr;
  }
  // The stop makes a portal chooser close and a program end; detaching spares the destructor a
  // wait for the user.
  fil_.request_stop();
  if (fil_.joinable()) fil_.detach();
}

// Blocks until the thread has stored its answer.
void ChoixEnArrierePlan::attendre() const { etat_->repondu.wait(false, std::memory_order_acquire); }

std::optional<ChoixDeFichier> ChoixEnArrierePlan::reponse() const {
  // nullopt until an answer is in; then a copy of it, which may itself be nullopt when no chooser
  // was found.
  if (!repondu()) return std::nullopt;
  return etat_->reponse;
}

}  // namespace kestrani::plateforme
