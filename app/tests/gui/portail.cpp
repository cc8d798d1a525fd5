// The desktop portal's file chooser on a private session bus (the test runs inside
// dbus-run-session): a stand-in portal answers each request with the path or the cancel it is
// given, or holds it open; what comes back, which method and title it got, that a request
// dropped while open is closed on the portal, and that dropping it never waits for the portal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

#include "bus_essai.hpp"
#include "plateforme/dialogues.hpp"

namespace {

using namespace kestrani::plateforme;
namespace fs = std::filesystem;

// org.freedesktop.portal.Desktop with a FileChooser: answers at once with `reponse` (a Response
// code and its URI), or never when there is none; notes each request and each Close. It can stop
// answering at a call of one method (the version read that tells the portal is there, or the
// chooser's call) until the test lets it go, as a portal still starting up does.
class FauxPortail {
 public:
  struct Reponse {
    std::uint32_t code = 0;
    const char* uri = nullptr;  // none: no "uris" in the results
  };
  struct Requete {
    std::string methode;
    std::string titre;
    std::string chemin;  // the request object's path
  };

  explicit FauxPortail(std::optional<Reponse> reponse) : reponse_(std::move(reponse)) {
    EXPECT_EQ(service_.echec(), "") << "the portal is not on the bus";
  }
  ~FauxPortail() { lacher(); }

  std::vector<Requete> requetes() {
    std::lock_guard l(m_);
    return requetes_;
  }
  std::vector<std::string> fermetures() {
    std::lock_guard l(m_);
    return fermetures_;
  }

  // From now on a call of `methode` ("Get" for the version, "OpenFile") holds the portal until
  // lacher.
  void retenir(std::string methode) {
    std::lock_guard l(m_);
    retenue_ = std::move(methode);
  }
  void lacher() {
    {
      std::lock_guard l(m_);
      retenue_.clear();
    }
    lache_.notify_all();
  }
  // Waits until a call is held; gives its sender's bus name.
  std::string attendre_un_appel_retenu() {
    for (;;) {
      {
        std::lock_guard l(m_);
        if (!expediteur_retenu_.empty()) return expediteur_retenu_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  // On the bus's thread: a call of the method held waits here, and the portal with it.
  void attendre_si_retenu(const char* methode, sd_bus_message* appel) {
    std::unique_lock l(m_);
    if (retenue_ != methode) return;
    expediteur_retenu_ = sd_bus_message_get_sender(appel);
    lache_.wait(l, [&] { return retenue_ != methode; });
  }

  static int version(sd_bus* bus, const char*, const char*, const char*, sd_bus_message* reponse, void* donnees,
                     sd_bus_error*) {
    static_cast<FauxPortail*>(donnees)->attendre_si_retenu("Get", sd_bus_get_current_message(bus));
    return sd_bus_message_append(reponse, "u", 3u);
  }

  static int ouvrir(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* p = static_cast<FauxPortail*>(donnees);
    p->attendre_si_retenu("OpenFile", m);
    const char* parent = nullptr;
    const char* titre = nullptr;
    if (int r = sd_bus_message_read(m, "ss", &parent, &titre); r < 0) return r;
    std::string jeton;
    if (int r = sd_bus_message_enter_container(m, 'a', "{sv}"); r < 0) return r;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* cle = nullptr;
      sd_bus_message_read(m, "s", &cle);
      const char* valeur = nullptr;
      if (std::string(cle) == "handle_token" && sd_bus_message_read(m, "v", "s", &valeur) > 0) jeton = valeur;
      else sd_bus_message_skip(m, "v");
      sd_bus_message_exit_container(m);
    }
    // The request's path is made of the caller's unique name and its token.
    std::string expediteur = sd_bus_message_get_sender(m) + 1;
    for (char& c : expediteur)
      if (c == '.') c = '_';
    const std::string chemin = "/org/freedesktop/portal/desktop/request/" + expediteur + "/" + jeton;
    {
      std::lock_guard l(p->m_);
      p->requetes_.push_back({sd_bus_message_get_member(m), titre, chemin});
    }
    if (int r = sd_bus_reply_method_return(m, "o", chemin.c_str()); r < 0) return r;
    if (!p->reponse_) return 1;
    sd_bus* bus = sd_bus_message_get_bus(m);
    if (p->reponse_->uri)
      return sd_bus_emit_signal(bus, chemin.c_str(), "org.freedesktop.portal.Request", "Response", "ua{sv}",
                                p->reponse_->code, 1, "uris", "as", 1, p->reponse_->uri);
    return sd_bus_emit_signal(bus, chemin.c_str(), "org.freedesktop.portal.Request", "Response", "ua{sv}",
                              p->reponse_->code, 0);
  }

  static int fermer(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* p = static_cast<FauxPortail*>(donnees);
    {
      std::lock_guard l(p->m_);
      p->fermetures_.emplace_back(sd_bus_message_get_path(m));
    }
    return sd_bus_reply_method_return(m, "");
  }

  static constexpr sd_bus_vtable CHOOSER[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("version", "u", version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", ouvrir, 0),
      SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", ouvrir, 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable REQUETE[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Close", "", "", fermer, 0),
      SD_BUS_VTABLE_END,
  };

  std::optional<Reponse> reponse_;
  std::mutex m_;
  std::vector<Requete> requetes_;
  std::vector<std::string> fermetures_;
  std::string retenue_;
  std::string expediteur_retenu_;
  std::condition_variable lache_;
  // Last: it goes first, before what its handlers use.
  essai_gui::ServiceDeBus service_{
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser",
      CHOOSER, this,
      essai_gui::ServiceDeBus::TableDeRepli{"/org/freedesktop/portal/desktop/request", "org.freedesktop.portal.Request",
                                            REQUETE}};
};

// The bus name is still there: its connection is open.
bool sur_le_bus(const std::string& nom) {
  sd_bus* bus = nullptr;
  EXPECT_GE(sd_bus_open_user(&bus), 0);
  sd_bus_message* reponse = nullptr;
  int present = 0;
  EXPECT_GE(sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", nullptr, &reponse, "s", nom.c_str()),
            0);
  if (reponse) {
    EXPECT_GE(sd_bus_message_read(reponse, "b", &present), 0);
  }
  sd_bus_message_unref(reponse);
  sd_bus_flush_close_unref(bus);
  return present != 0;
}

class Portail : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
  }
  static DemandeDeFichier demande(GenreDeDialogue genre) {
    DemandeDeFichier d;
    d.genre = genre;
    d.titre = genre == GenreDeDialogue::Ouvrir ? "Choose the Watermark Logo" : "Export the Annotated Image";
    d.nom_du_filtre = "PNG image";
    d.extensions = {"png"};
    d.dossier = fs::path("/tmp");
    if (genre == GenreDeDialogue::Enregistrer) d.nom = "Shot-annotee.png";
    return d;
  }
};

TEST_F(Portail, TheAnswerComesBackAsAPathACancelAsNone) {
  struct Cas {
    const char* nom;
    GenreDeDialogue genre;
    FauxPortail::Reponse reponse;
    ChoixDeFichier attendu;
    const char* methode;
  };
  const std::vector<Cas> cas = {
      {"opened", GenreDeDialogue::Ouvrir, {0, "file:///tmp/a%20b/logo.png"},
       std::optional<fs::path>("/tmp/a b/logo.png"), "OpenFile"},
      {"saved", GenreDeDialogue::Enregistrer, {0, "file:///tmp/Shot-annotee.png"},
       std::optional<fs::path>("/tmp/Shot-annotee.png"), "SaveFile"},
      {"cancelled", GenreDeDialogue::Ouvrir, {1, nullptr}, std::optional<fs::path>(), "OpenFile"},
      {"ended otherwise", GenreDeDialogue::Ouvrir, {2, nullptr}, std::optional<fs::path>(), "OpenFile"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    FauxPortail portail(c.reponse);
    const std::optional<ChoixDeFichier> choix = choisir_fichier(demande(c.genre));
    ASSERT_TRUE(choix) << "the portal was not found";
    EXPECT_EQ(*choix, c.attendu);
    const auto requetes = portail.requetes();
    ASSERT_EQ(requetes.size(), 1u);
    EXPECT_EQ(requetes[0].methode, c.methode);
    EXPECT_EQ(requetes[0].titre, demande(c.genre).titre);
  }
}

// A request dropped while the portal's chooser is open closes it there and wakes no one.
TEST_F(Portail, DroppedWhileOpenTheRequestIsClosed) {
  FauxPortail portail(std::nullopt);
  std::atomic<int> reveils{0};
  std::string chemin;
  {
    ChoixEnArrierePlan choix(demande(GenreDeDialogue::Ouvrir), [&] { ++reveils; });
    while (portail.requetes().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    chemin = portail.requetes()[0].chemin;
    EXPECT_FALSE(choix.repondu());
  }
  // The drop does not wait for the portal: the Close comes on its own (never, if it is not sent).
  while (portail.fermetures().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(portail.fermetures(), std::vector<std::string>{chemin});
  EXPECT_EQ(reveils.load(), 0);
}

// Dropping the request never waits for a portal slow to answer (one still starting, say): the
// drop returns while the portal holds the call, its caller still connected, and what follows
// happens on its own — nothing shown when the drop came before the chooser's call, the chooser
// closed as soon as it opens when the call was in flight.
TEST_F(Portail, DroppedWhileThePortalIsSlowTheDropDoesNotWait) {
  for (const char* methode : {"Get", "OpenFile"}) {
    SCOPED_TRACE(methode);
    FauxPortail portail(std::nullopt);
    portail.retenir(methode);
    std::atomic<int> reveils{0};
    std::string appelant;
    {
      ChoixEnArrierePlan choix(demande(GenreDeDialogue::Ouvrir), [&] { ++reveils; });
      appelant = portail.attendre_un_appel_retenu();
    }
    EXPECT_TRUE(sur_le_bus(appelant)) << "the drop waited for the portal";
    portail.lacher();
    while (sur_le_bus(appelant)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto requetes = portail.requetes();
    if (std::string(methode) == "Get") {
      EXPECT_TRUE(requetes.empty());
    } else {
      ASSERT_EQ(requetes.size(), 1u);
      EXPECT_EQ(portail.fermetures(), std::vector<std::string>{requetes[0].chemin});
    }
    EXPECT_EQ(reveils.load(), 0);
  }
}

}  // namespace
