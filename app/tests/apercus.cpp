// The thumbnail pool: the box reduction, the queue (renewal, newest first, requests forgotten after
// 90 frames, one worker per version), stamps deciding freshness (a file rewritten with the same
// size), unreadable files, the eviction of textures, and the repaint of the view's window.
#include "bibliotheque/apercus.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bibliotheque_essais.hpp"
#include "boite/noyau.hpp"
#include "dossier_temporaire.hpp"
#include "image.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

constexpr boite::IdFenetre VUE = boite::Id::de("vue-essai");

coeur::ImageRvba image_de(std::uint32_t largeur, std::uint32_t hauteur, std::vector<std::uint8_t> pixels = {}) {
  if (pixels.empty()) pixels.assign(std::size_t(largeur) * hauteur * 4, 255);
  return *coeur::nouvelle_image(largeur, hauteur, std::move(pixels));
}

TEST(ReduireImage, Tailles) {
  struct Cas {
    std::uint32_t largeur, hauteur, attendue_l, attendue_h;
  };
  const Cas cas[] = {
      {1920, 1080, 344, 194},  // 1080 × 344 / 1920 = 193.5, half away from zero
      {3840, 2160, 344, 194},
      {300, 200, 300, 200},    // never enlarged
      {344, 216, 344, 216},
      {10000, 1, 344, 1},
      {10000, 5, 344, 1},      // 0.17 rounds to 0, raised to 1
      {1, 5000, 1, 216},
      {1000, 1000, 216, 216},
  };
  for (const Cas& c : cas) {
    const coeur::ImageRvba r = reduire_image(image_de(c.largeur, c.hauteur), LARGEUR_APERCU, HAUTEUR_APERCU);
    EXPECT_EQ(r.largeur, c.attendue_l) << c.largeur << "×" << c.hauteur;
    EXPECT_EQ(r.hauteur, c.attendue_h) << c.largeur << "×" << c.hauteur;
    EXPECT_EQ(r.pixels.size(), std::size_t(r.largeur) * r.hauteur * 4);
  }
  const coeur::ImageRvba petite = image_de(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  EXPECT_EQ(reduire_image(petite, 344, 216), petite);
}

// Colours are averaged weighted by alpha; alpha is the plain average.
TEST(ReduireImage, BoitesPondereesParLAlpha) {
  struct Cas {
    std::vector<std::uint8_t> pixels;  // a row of pixels shrunk to one
    std::array<std::uint8_t, 4> attendu;
  };
  const Cas cas[] = {
      {{255, 0, 0, 255, 0, 0, 0, 0}, {255, 0, 0, 128}},           // opaque red beside transparent black
      {{10, 20, 30, 0, 200, 100, 50, 0}, {0, 0, 0, 0}},            // all transparent
      {{255, 255, 255, 255, 0, 0, 0, 255}, {128, 128, 128, 255}},  // (65025 + 127) / 255 rounded
      {{0, 0, 255, 255, 255, 0, 0, 85}, {64, 0, 191, 170}},        // blue weighs three times red
  };
  for (const Cas& c : cas) {
    const coeur::ImageRvba r = reduire_image(image_de(2, 1, c.pixels), 1, 1);
    ASSERT_EQ(r.largeur, 1u);
    ASSERT_EQ(r.hauteur, 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(r.pixels.begin(), r.pixels.end()),
              std::vector<std::uint8_t>(c.attendu.begin(), c.attendu.end()));
  }
  // Boxes cover the source exactly: a 4 × 4 image of four coloured quarters gives each colour.
  const std::array<std::uint8_t, 4> couleurs[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}},
                                                      {{0, 0, 255, 255}, {0, 0, 0, 255}}};
  std::vector<std::uint8_t> quarts;
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) quarts.insert(quarts.end(), couleurs[y / 2][x / 2].begin(), couleurs[y / 2][x / 2].end());
  const coeur::ImageRvba r = reduire_image(image_de(4, 4, quarts), 2, 2);
  EXPECT_EQ(r.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255}));
}

// A toolkit without windows: textures are queued and repaint requests recorded.
class Apercus : public testing::Test {
 protected:
  std::shared_ptr<boite::detail::Noyau> noyau = std::make_shared<boite::detail::Noyau>();
  boite::Contexte ctx{noyau};

  bool repeinte() {
    std::lock_guard l(noyau->m_planif);
    return noyau->attentes.contains(VUE);
  }
};

// Workers that make a thumbnail only when the test lets them, recording the paths asked. Shared
// with the workers, which may outlive the test's frame.
struct Vanne {
  std::mutex m;
  std::condition_variable cv;
  std::size_t permis = 0;
  std::vector<fs::path> faits;
  std::size_t en_attente = 0;

  static FabriqueApercu fabrique(const std::shared_ptr<Vanne>& vanne, const boite::Contexte& ctx) {
    return [vanne, ctx](const fs::path& chemin) -> ResultatApercu {
      vanne->attendre_son_tour(chemin);
      return ctx.creer_texture("essai", 1, 1, std::vector<std::uint8_t>(4, 255), boite::Filtrage::Lineaire);
    };
  }
  void attendre_son_tour(const fs::path& chemin) {
    std::unique_lock l(m);
    ++en_attente;
    cv.notify_all();
    cv.wait(l, [&] { return permis > 0; });
    --permis;
    --en_attente;
    faits.push_back(chemin);
    cv.notify_all();
  }
  void laisser(std::size_t n) {
    std::lock_guard l(m);
    permis += n;
    cv.notify_all();
  }
  // Wait (without a tight deadline) until that many workers are held, or that many are done.
  bool attendre_retenus(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return en_attente >= n; });
  }
  bool attendre_faits(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return faits.size() >= n; });
  }
};

std::vector<fs::path> demandes_en_file(kestrani::Apercus& a) {
  std::lock_guard l(a.file->verrou);
  std::vector<fs::path> c;
  for (const auto& d : a.file->etat.demandes) c.push_back(d.chemin);
  return c;
}

const Estampille E1{100, 1}, E2{100, 2};

// Waits for the frames to bring in what the workers sent, counting frames.
template <class F>
bool recevoir_jusqu_a(kestrani::Apercus& a, F fini) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fini()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    recevoir_apercus(a);
  }
  return true;
}

TEST_F(Apercus, UneDemandeRenouveleePasseAuBoutDeLaFile) {
  kestrani::Apercus a = demarrer_apercus(ctx, VUE, [](const fs::path&) -> ResultatApercu { return std::string("x"); }, 0);
  for (const char* c : {"a.png", "b.png", "c.png"}) demander_apercu(a, c, E1);
  EXPECT_EQ(demandes_en_file(a), (std::vector<fs::path>{"a.png", "b.png", "c.png"}));
  recevoir_apercus(a);
  const auto etat = demander_apercu(a, "a.png", E2);
  EXPECT_TRUE(std::holds_alternative<EtatApercu::EnAttente>(etat.etat));
  EXPECT_EQ(demandes_en_file(a), (std::vector<fs::path>{"b.png", "c.png", "a.png"}));
  std::lock_guard l(a.file->verrou);
  EXPECT_EQ(a.file->etat.demandes.back().estampille, E2);
  EXPECT_EQ(a.file->etat.demandes.back().image, 1u);
  EXPECT_EQ(a.cache.at("a.png").derniere_image, 1u);
}

// One worker held on the first request: the others are served newest first; a request not
// renewed for more than 90 frames is never made; drawn again, it is queued again.
TEST_F(Apercus, LaPlusRecenteDAbordEtLesOublieesAbandonnees) {
  auto vanne_partagee = std::make_shared<Vanne>();
  Vanne& vanne = *vanne_partagee;
  kestrani::Apercus a = demarrer_apercus(ctx, VUE, Vanne::fabrique(vanne_partagee, ctx), 1);
  demander_apercu(a, "premiere.png", E1);
  ASSERT_TRUE(vanne.attendre_retenus(1));
  demander_apercu(a, "oubliee.png", E1);
  for (int i = 0; i < 91; ++i) recevoir_apercus(a);
  for (const char* c : {"a.png", "b.png", "c.png"}) demander_apercu(a, c, E1);
  vanne.laisser(4);
  ASSERT_TRUE(vanne.attendre_faits(4));
  {
    std::lock_guard l(vanne.m);
    EXPECT_EQ(vanne.faits, (std::vector<fs::path>{"premiere.png", "c.png", "b.png", "a.png"}));
  }
  EXPECT_TRUE(demandes_en_file(a).empty());
  demander_apercu(a, "oubliee.png", E1);
  vanne.laisser(1);
  ASSERT_TRUE(vanne.attendre_faits(5));
  std::lock_guard l(vanne.m);
  EXPECT_EQ(vanne.faits.back(), "oubliee.png");
}

// A worker making a version is not given it twice; a newer version is queued beside it.
TEST_F(Apercus, UneVersionEnCoursNEstPasDemandeeDeuxFois) {
  auto vanne_partagee = std::make_shared<Vanne>();
  Vanne& vanne = *vanne_partagee;
  kestrani::Apercus a = demarrer_apercus(ctx, VUE, Vanne::fabrique(vanne_partagee, ctx), 1);
  demander_apercu(a, "x.png", E1);
  ASSERT_TRUE(vanne.attendre_retenus(1));
  demander_apercu(a, "x.png", E1);
  EXPECT_TRUE(demandes_en_file(a).empty());
  demander_apercu(a, "x.png", E2);
  EXPECT_EQ(demandes_en_file(a), std::vector<fs::path>{"x.png"});
  vanne.laisser(2);
  ASSERT_TRUE(recevoir_jusqu_a(a, [&] { return std::holds_alternative<EtatApercu::Pret>(demander_apercu(a, "x.png", E2).etat); }));
  std::lock_guard l(vanne.m);
  EXPECT_EQ(vanne.faits.size(), 2u);
}

// Nor is it queued again once sent, in the frames before the view takes it in.
TEST_F(Apercus, UneVersionEnvoyeeNonRecueNEstPasRedemandee) {
  auto vanne_partagee = std::make_shared<Vanne>();
  Vanne& vanne = *vanne_partagee;
  kestrani::Apercus a = demarrer_apercus(ctx, VUE, Vanne::fabrique(vanne_partagee, ctx), 1);
  demander_apercu(a, "x.png", E1);
  vanne.laisser(1);
  // The worker asks for the repaint once the thumbnail is sent.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!repeinte() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(repeinte());
  EXPECT_TRUE(std::holds_alternative<EtatApercu::EnAttente>(demander_apercu(a, "x.png", E1).etat));
  EXPECT_TRUE(demandes_en_file(a).empty());
  recevoir_apercus(a);
  EXPECT_TRUE(std::holds_alternative<EtatApercu::Pret>(demander_apercu(a, "x.png", E1).etat));
  EXPECT_TRUE(demandes_en_file(a).empty());
  std::lock_guard l(a.file->verrou);
  EXPECT_TRUE(a.file->etat.envoyes.empty());
}

// Brings a PNG to `taille` bytes with a private ancillary chunk before IEND, which decoders skip.
void bourrer(std::vector<std::uint8_t>& png, std::size_t taille) {
  const std::size_t donnees = taille - png.size() - 12;
  std::vector<std::uint8_t> morceau = {std::uint8_t(donnees >> 24), std::uint8_t(donnees >> 16), std::uint8_t(donnees >> 8),
                                       std::uint8_t(donnees), 'p', 'a', 'd', 'g'};
  morceau.resize(morceau.size() + donnees, 0);
  const std::uint32_t crc = std::uint32_t(::crc32(::crc32(0, nullptr, 0), morceau.data() + 4, uInt(morceau.size() - 4)));
  for (int k = 3; k >= 0; --k) morceau.push_back(std::uint8_t(crc >> (8 * k)));
  png.insert(png.end() - 12, morceau.begin(), morceau.end());
}

// The stamp decides: a file rewritten with the same size but a new time is made again, showing
// its old thumbnail meanwhile; an unreadable file is not retried until its stamp changes. Each
// thumbnail asks the view's window to repaint.
TEST_F(Apercus, ReecritALaMemeTailleLApercuSeRefait) {
  DossierTemporaire d;
  const fs::path chemin = d / "2024-05" / "capture.png";
  const auto png = [](std::uint8_t r) {
    return *coeur::encoder_png(image_de(600, 400, std::vector<std::uint8_t>(600 * 400 * 4, r)));
  };
  std::vector<std::uint8_t> rouge = png(10), vert = png(40);
  const std::size_t taille = std::max(rouge.size(), vert.size()) + 12;
  bourrer(rouge, taille);
  bourrer(vert, taille);
  const auto poser = [&](const std::vector<std::uint8_t>& octets, std::int64_t seconde) {
    poser_fichier(chemin, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
    const timespec t[2] = {{seconde, 0}, {seconde, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, chemin.c_str(), t, 0), 0);
    struct stat s {};
    stat(chemin.c_str(), &s);
    return Estampille{std::uint64_t(s.st_size), std::int64_t(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec};
  };
  auto compte = std::make_shared<std::atomic<int>>(0);
  std::atomic<int>& faits = *compte;
  kestrani::Apercus a = demarrer_apercus(ctx, VUE, [compte, ctx = ctx](const fs::path& c) {
    ++*compte;
    return fabriquer_apercu(ctx, c);
  });

  const Estampille premiere = poser(rouge, 1'700'000'000);
  const auto pret = [&](const Estampille& e) -> const boite::Texture* {
    const auto etat = demander_apercu(a, chemin, e);
    const auto* p = std::get_if<EtatApercu::Pret>(&etat.etat);
    return p ? p->texture : nullptr;
  };
  ASSERT_TRUE(recevoir_jusqu_a(a, [&] { return pret(premiere) != nullptr; }));
  const boite::Texture ancienne = *pret(premiere);
  EXPECT_EQ(ancienne.taille().x, 324);
  EXPECT_EQ(ancienne.taille().y, 216);
  EXPECT_EQ(ancienne.nom(), "apercu:" + chemin.string());
  // The worker asks for the repaint right after sending: the thumbnail may come in first.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!repeinte() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(repeinte());
  EXPECT_EQ(faits, 1);

  const Estampille seconde = poser(vert, 1'700'000'100);
  ASSERT_EQ(seconde.taille, premiere.taille);
  const auto attente = demander_apercu(a, chemin, seconde);
  const auto* en_attente = std::get_if<EtatApercu::EnAttente>(&attente.etat);
  ASSERT_NE(en_attente, nullptr);
  ASSERT_NE(en_attente->ancienne, nullptr);
  EXPECT_EQ(*en_attente->ancienne, ancienne);
  ASSERT_TRUE(recevoir_jusqu_a(a, [&] { return pret(seconde) != nullptr; }));
  EXPECT_FALSE(*pret(seconde) == ancienne);
  EXPECT_EQ(faits, 2);

  // Not a PNG: unreadable, and asked again frame after frame without another attempt.
  poser_fichier(chemin, "pas une image");
  const Estampille illisible{13, 1};
  const auto erreur = [&]() -> const std::string* {
    const auto etat = demander_apercu(a, chemin, illisible);
    const auto* i = std::get_if<EtatApercu::Illisible>(&etat.etat);
    return i ? i->erreur : nullptr;
  };
  ASSERT_TRUE(recevoir_jusqu_a(a, [&] { return erreur() != nullptr; }));
  EXPECT_FALSE(erreur()->empty());
  for (int i = 0; i < 5; ++i) recevoir_apercus(a), erreur();
  EXPECT_EQ(faits, 3);
  // A file that cannot be read at all gives the system's reason.
  const Estampille absente{1, 1};
  ASSERT_TRUE(recevoir_jusqu_a(a, [&] {
    const auto etat = demander_apercu(a, d / "absente.png", absente);
    const auto* i = std::get_if<EtatApercu::Illisible>(&etat.etat);
    return i && *i->erreur == std::make_error_code(std::errc::no_such_file_or_directory).message();
  }));
}

// A file of gigabytes in the library is refused from its first bytes, never read whole.
TEST_F(Apercus, UnFichierQuiNEstPasUnPngOuTropGrandEstRefuseDesSesPremiersOctets) {
  DossierTemporaire d;
  constexpr std::uintmax_t GIGAS = std::uintmax_t{6} << 30;
  poser_fichier_creux(d / "x.png", "", GIGAS);
  poser_fichier_creux(d / "geante.png", entete_png(30000, 30000), GIGAS);
  const std::pair<fs::path, std::string> cas[] = {
      {d / "x.png", "image : PNG illisible : signature PNG absente : ce n'est pas une image PNG"},
      {d / "geante.png", "image : PNG illisible : l'image déclarée (30000 × 30000) a 900000000 pixels, plus que les 268435456 "
                         "que l'outil décode"},
  };
  for (const auto& [chemin, attendu] : cas) {
    const ResultatApercu r = fabriquer_apercu(ctx, chemin);
    const auto* erreur = std::get_if<std::string>(&r);
    ASSERT_NE(erreur, nullptr) << chemin;
    EXPECT_EQ(*erreur, attendu);
  }
}

// Above 320 textures, those drawn least recently go, down to 240 or more on ties; an evicted
// card is asked for again when it is drawn.
TEST_F(Apercus, EvictionDesTextures) {
  struct Cas {
    std::size_t anciennes, recentes, gardees;
  };
  const Cas cas[] = {{90, 240, 240}, {100, 230, 330}, {0, 320, 320}, {10, 310, 320}};
  for (const Cas& c : cas) {
    auto compte = std::make_shared<std::atomic<std::size_t>>(0);
    std::atomic<std::size_t>& faits = *compte;
    kestrani::Apercus a = demarrer_apercus(ctx, VUE, [compte, ctx = ctx](const fs::path&) -> ResultatApercu {
      ++*compte;
      return ctx.creer_texture("essai", 1, 1, std::vector<std::uint8_t>(4, 255), boite::Filtrage::Lineaire);
    });
    const auto chemin = [](std::size_t i) { return fs::path(std::to_string(i) + ".png"); };
    for (std::size_t i = 0; i < c.anciennes; ++i) demander_apercu(a, chemin(i), E1);
    recevoir_apercus(a);
    for (std::size_t i = c.anciennes; i < c.anciennes + c.recentes; ++i) demander_apercu(a, chemin(i), E1);
    // Every thumbnail sent: all made, and no request left queued or in a worker's hands.
    const auto tout_envoye = [&] {
      std::lock_guard l(a.file->verrou);
      return faits == c.anciennes + c.recentes && a.file->etat.demandes.empty() && a.file->etat.en_cours.empty();
    };
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!tout_envoye() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(tout_envoye());
    recevoir_apercus(a);
    std::size_t avec_texture = 0;
    for (const auto& [p, e] : a.cache) avec_texture += e.texture.has_value();
    EXPECT_EQ(avec_texture, c.gardees) << c.anciennes << " + " << c.recentes;
    if (c.gardees < c.anciennes + c.recentes) {
      const EntreeApercu& evincee = a.cache.at(chemin(0));
      EXPECT_FALSE(evincee.texture);
      EXPECT_FALSE(evincee.estampille);
      EXPECT_TRUE(a.cache.at(chemin(c.anciennes)).texture);
      const auto etat = demander_apercu(a, chemin(0), E1);
      ASSERT_TRUE(std::holds_alternative<EtatApercu::EnAttente>(etat.etat));
      EXPECT_EQ(std::get<EtatApercu::EnAttente>(etat.etat).ancienne, nullptr);
    }
  }
}

// Dropping the pool stops its workers: one busy finishes its image, then they all end.
TEST_F(Apercus, ArretDesOuvriers) {
  auto vanne_partagee = std::make_shared<Vanne>();
  Vanne& vanne = *vanne_partagee;
  std::weak_ptr<FileDesApercus> file;
  {
    kestrani::Apercus a = demarrer_apercus(ctx, VUE, Vanne::fabrique(vanne_partagee, ctx), 3);
    file = a.file;
    demander_apercu(a, "x.png", E1);
    ASSERT_TRUE(vanne.attendre_retenus(1));
  }
  vanne.laisser(1);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!file.expired() && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(file.expired());
}

}  // namespace
