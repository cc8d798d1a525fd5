// The notification icon on a private session bus (the test runs inside dbus-run-session), seen
// from a small stand-in for the notification area's watcher: registration, the tooltip, the icon's
// pixels, the menu's labels in order, menu clicks reaching the program, and a watcher that leaves
// and comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <systemd/sd-bus.h>

#include "boite/noyau.hpp"
#include "coquille/menu_de_notification.hpp"
#include "langue.hpp"
#include "bus_essai.hpp"
#include "outils_gui.hpp"
#include "textes/textes.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kestrani;
using essai_gui::attendre_que;

// The watcher's side of the notification area: it records who registers, and gives its name up
// when it goes.
class FauxObservateur {
 public:
  std::vector<std::string> inscrits() {
    std::lock_guard l(m_);
    return inscrits_;
  }

 private:
  static int inscrire(sd_bus_message* m, void* donnees, sd_bus_error*) {
    auto* o = static_cast<FauxObservateur*>(donnees);
    const char* service = nullptr;
    if (int r = sd_bus_message_read(m, "s", &service); r < 0) return r;
    {
      std::lock_guard l(o->m_);
      o->inscrits_.emplace_back(service);
    }
    sd_bus_emit_signal(o->service_.bus(), "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                       "StatusNotifierItemRegistered", "s", service);
    return sd_bus_reply_method_return(m, "");
  }
  static int hote(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
  static int vrai(sd_bus*, const char*, const char*, const char*, sd_bus_message* rep, void*, sd_bus_error*) {
    return sd_bus_message_append(rep, "b", 1);
  }
  static constexpr sd_bus_vtable TABLE[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", inscrire, 0),
      SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", hote, 0),
      SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", vrai, 0, 0),
      SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
      SD_BUS_VTABLE_END,
  };

  std::mutex m_;
  std::vector<std::string> inscrits_;
  // Last: it goes first, before what its handlers use.
  essai_gui::ServiceDeBus service_{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", TABLE, this};
};

struct LigneLue {
  std::int32_t id = 0;
  std::string texte;  // "-" for a separator
  std::string raccourci;
};

// A program of the notification area's side, reading the icon and its menu over the bus.
class Hote {
 public:
  explicit Hote(std::string nom) : nom_(std::move(nom)) { EXPECT_GE(sd_bus_open_user(&bus_), 0); }
  ~Hote() { sd_bus_flush_close_unref(bus_); }

  sd_bus_message* propriete(const char* nom, const char* type) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* rep = nullptr;
    int r = sd_bus_get_property(bus_, nom_.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", nom, &e, &rep, type);
    EXPECT_GE(r, 0) << nom << ": " << (e.message ? e.message : "");
    sd_bus_error_free(&e);
    return r < 0 ? nullptr : rep;
  }

  std::string infobulle() {
    sd_bus_message* m = propriete("ToolTip", "(sa(iiay)ss)");
    if (!m) return {};
    const char *icone = nullptr, *titre = nullptr, *texte = nullptr;
    sd_bus_message_enter_container(m, 'r', "sa(iiay)ss");
    sd_bus_message_read(m, "s", &icone);
    sd_bus_message_skip(m, "a(iiay)");
    sd_bus_message_read(m, "ss", &titre, &texte);
    std::string r = titre;
    sd_bus_message_unref(m);
    return r;
  }

  // The first pixmap: width, height and its A, R, G, B bytes.
  std::tuple<int, int, std::vector<std::uint8_t>> pixmap() {
    sd_bus_message* m = propriete("IconPixmap", "a(iiay)");
    if (!m) return {};
    int l = 0, h = 0;
    const void* octets = nullptr;
    std::size_t n = 0;
    sd_bus_message_enter_container(m, 'a', "(iiay)");
    sd_bus_message_enter_container(m, 'r', "iiay");
    sd_bus_message_read(m, "ii", &l, &h);
    sd_bus_message_read_array(m, 'y', &octets, &n);
    std::vector<std::uint8_t> v(static_cast<const std::uint8_t*>(octets), static_cast<const std::uint8_t*>(octets) + n);
    sd_bus_message_unref(m);
    return {l, h, v};
  }

  std::string menu() {
    sd_bus_message* m = propriete("Menu", "o");
    const char* chemin = nullptr;
    if (m) sd_bus_message_read(m, "o", &chemin);
    std::string r = chemin ? chemin : "";
    sd_bus_message_unref(m);
    return r;
  }

  std::vector<LigneLue> lignes() {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* m = nullptr;
    std::vector<LigneLue> r;
    if (sd_bus_call_method(bus_, nom_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout", &e, &m, "iias", 0, -1, 0) < 0) {
      ADD_FAILURE() << "GetLayout: " << (e.message ? e.message : "");
      sd_bus_error_free(&e);
      return r;
    }
    std::uint32_t revision = 0;
    std::int32_t racine = -1;
    sd_bus_message_read(m, "u", &revision);
    sd_bus_message_enter_container(m, 'r', "ia{sv}av");
    sd_bus_message_read(m, "i", &racine);
    EXPECT_EQ(racine, 0);
    sd_bus_message_skip(m, "a{sv}");
    sd_bus_message_enter_container(m, 'a', "v");
    while (sd_bus_message_enter_container(m, 'v', "(ia{sv}av)") > 0) {
      LigneLue l;
      sd_bus_message_enter_container(m, 'r', "ia{sv}av");
      sd_bus_message_read(m, "i", &l.id);
      sd_bus_message_enter_container(m, 'a', "{sv}");
      while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* cle = nullptr;
        sd_bus_message_read(m, "s", &cle);
        const std::string k = cle;
        char type = 0;
        const char* contenu = nullptr;
        sd_bus_message_peek_type(m, &type, &contenu);
        if ((k == "label" || k == "type") && std::string(contenu) == "s") {
          const char* v = nullptr;
          sd_bus_message_read(m, "v", "s", &v);
          l.texte = k == "type" && std::string(v) == "separator" ? "-" : v;
        } else if (k == "shortcut") {
          sd_bus_message_enter_container(m, 'v', "aas");
          sd_bus_message_enter_container(m, 'a', "as");
          sd_bus_message_enter_container(m, 'a', "s");
          const char* v = nullptr;
          if (sd_bus_message_read(m, "s", &v) > 0) l.raccourci = v;
          sd_bus_message_exit_container(m);
          sd_bus_message_exit_container(m);
          sd_bus_message_exit_container(m);
        } else {
          sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
      sd_bus_message_skip(m, "av");
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
      r.push_back(l);
    }
    sd_bus_message_unref(m);
    return r;
  }

  std::vector<std::string> textes() {
    std::vector<std::string> r;
    for (const LigneLue& l : lignes()) r.push_back(l.texte);
    return r;
  }

  void cliquer(std::int32_t id) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    EXPECT_GE(sd_bus_call_method(bus_, nom_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event", &e, nullptr, "isvu", id,
                                 "clicked", "s", "", 0u),
              0)
        << (e.message ? e.message : "");
    sd_bus_error_free(&e);
  }

 private:
  std::string nom_;
  sd_bus* bus_ = nullptr;
};

std::int32_t id_de(Hote& h, const std::string& texte) {
  for (const LigneLue& l : h.lignes())
    if (l.texte == texte) return l.id;
  ADD_FAILURE() << "no entry " << texte;
  return -1;
}

class Notification : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
  }
  // Whether a frame of the root window was asked for (the icon's thread asks).
  bool repeint_demande() {
    std::lock_guard l(noyau_->m_planif);
    return noyau_->demandes.count(boite::ID_RACINE) == 1;
  }
  void oublier_les_demandes() {
    std::lock_guard l(noyau_->m_planif);
    noyau_->demandes.clear();
  }
  std::shared_ptr<boite::detail::Noyau> noyau_ = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx_{noyau_};
};

TEST_F(Notification, WithoutAWatcherThereIsNoIconAndTheTextSaysWhy) {
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_FALSE(icone);
  EXPECT_NE(icone.error().find("StatusNotifierWatcher"), std::string::npos) << icone.error();
}

TEST_F(Notification, TheIconRegistersWithItsTooltipPixelsAndMenuInOrder) {
  FauxObservateur observateur;
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_TRUE(icone) << icone.error();
  const std::string nom = icone->icone_de_notification->nom_sur_le_bus();
  EXPECT_EQ(observateur.inscrits(), std::vector<std::string>{nom});
  EXPECT_TRUE(icone->affichee());

  Hote hote(nom);
  EXPECT_EQ(hote.infobulle(), "Kestrani — " + std::string(textes().impr_ecran));
  EXPECT_EQ(hote.menu(), "/MenuBar");
  auto [largeur, hauteur, argb] = hote.pixmap();
  const coeur::ImageRvba image = dessiner_icone_notification();
  ASSERT_EQ(largeur, 36);
  ASSERT_EQ(hauteur, 36);
  ASSERT_EQ(argb.size(), image.pixels.size());
  for (std::size_t i = 0; i < argb.size(); i += 4) {
    const std::uint8_t* p = &image.pixels[i];
    ASSERT_EQ((std::array<int, 4>{argb[i], argb[i + 1], argb[i + 2], argb[i + 3]}), (std::array<int, 4>{p[3], p[0], p[1], p[2]}))
        << "pixel " << i / 4;
  }

  const Textes& t = textes();
  const std::vector<LigneLue> lignes = hote.lignes();
  EXPECT_EQ(hote.textes(), (std::vector<std::string>{std::string(t.capturer_une_zone), std::string(t.ouvrir_bibliotheque),
                                                     std::string(t.ouvrir_editeur), std::string(t.parametres) + "…",
                                                     "Kestrani…", "-", std::string(t.quitter)}));
  ASSERT_FALSE(lignes.empty());
  EXPECT_EQ(lignes[0].raccourci, "Print") << "the key goes in the shortcut column, not in the label";

  // The update item comes on top with its separator, is retitled, and leaves with it.
  afficher_entree_mise_a_jour(*icone, "Installer la version 0.5.0…");
  EXPECT_EQ(hote.textes().at(0), "Installer la version 0.5.0…");
  EXPECT_EQ(hote.textes().at(1), "-");
  EXPECT_EQ(hote.textes().at(2), std::string(t.capturer_une_zone));
  afficher_entree_mise_a_jour(*icone, "Relancer");
  EXPECT_EQ(hote.textes().at(0), "Relancer");
  afficher_entree_mise_a_jour(*icone, std::nullopt);
  EXPECT_EQ(hote.textes().at(0), std::string(t.capturer_une_zone));
}

TEST_F(Notification, MenuClicksReachTheProgramInOrder) {
  FauxObservateur observateur;
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_TRUE(icone) << icone.error();
  Hote hote(icone->icone_de_notification->nom_sur_le_bus());
  const Textes& t = textes();
  hote.cliquer(id_de(hote, std::string(t.ouvrir_bibliotheque)));
  hote.cliquer(id_de(hote, std::string(t.quitter)));
  std::vector<ActionMenu> recues;
  ASSERT_TRUE(attendre_que([&] {
    while (auto a = icone->prochaine_action()) recues.push_back(*a);
    return recues.size() >= 2;
  }));
  EXPECT_EQ(recues, (std::vector<ActionMenu>{ActionMenu::OuvrirBibliotheque, ActionMenu::Quitter}));
  EXPECT_TRUE(repeint_demande()) << "each choice asks for a frame";

  // A separator and an unknown entry choose nothing.
  for (const LigneLue& l : hote.lignes())
    if (l.texte == "-") hote.cliquer(l.id);
  hote.cliquer(9999);
  afficher_entree_mise_a_jour(*icone, "Relancer");
  hote.cliquer(id_de(hote, "Relancer"));
  ASSERT_TRUE(attendre_que([&] {
    while (auto a = icone->prochaine_action()) recues.push_back(*a);
    return recues.size() >= 3;
  }));
  EXPECT_EQ(recues.back(), ActionMenu::MiseAJour);
  EXPECT_EQ(recues.size(), 3u);
}

TEST_F(Notification, AWatcherThatLeavesMakesTheIconAbsentUntilAnotherTakesItAgain) {
  auto observateur = std::make_unique<FauxObservateur>();
  auto icone = creer_icone_notification(ctx_, textes().impr_ecran);
  ASSERT_TRUE(icone) << icone.error();
  const std::string nom = icone->icone_de_notification->nom_sur_le_bus();
  EXPECT_TRUE(icone->affichee());
  oublier_les_demandes();

  observateur.reset();
  ASSERT_TRUE(attendre_que([&] { return !icone->affichee(); }));
  EXPECT_TRUE(icone->raison_de_l_absence());
  EXPECT_TRUE(repeint_demande()) << "the shell is woken to change its behaviour";

  FauxObservateur revenu;
  ASSERT_TRUE(attendre_que([&] { return icone->affichee(); }));
  EXPECT_EQ(revenu.inscrits(), std::vector<std::string>{nom});
  EXPECT_FALSE(icone->raison_de_l_absence());
  // The menu still answers and still reaches the program.
  Hote hote(nom);
  hote.cliquer(id_de(hote, std::string(textes().quitter)));
  EXPECT_TRUE(attendre_que([&] { return icone->prochaine_action() == ActionMenu::Quitter; }));
}

}  // namespace
