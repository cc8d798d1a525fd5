// Threads the system will not make: each operation that starts one reports the system's reason as
// its own failure, and nothing ends the program.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bibliotheque/apercus.hpp"
#include "bibliotheque_essais.hpp"
#include "boite/noyau.hpp"
#include "capture/ecrans.hpp"
#include "capture/rangement.hpp"
#include "dossier_temporaire.hpp"
#include "editeur/fil_de_rendu.hpp"
#include "fils_refuses.hpp"
#include "mise_a_jour/travailleur.hpp"
#include "plateforme/depot.hpp"
#include "plateforme/dialogues.hpp"
#include "plateforme/glisser.hpp"
#include "plateforme/presse_papiers.hpp"
#include "presse_papiers_du_bureau.hpp"
#include "textes/textes.hpp"

using namespace kestrani;
namespace fs = std::filesystem;

namespace {

// What the system says when it makes no thread.
std::string raison() { return std::make_error_code(std::errc::resource_unavailable_try_again).message(); }

// A renderer whose every picture is a white one of `largeur` × 1.
Rendeur rendeur_blanc(std::uint32_t largeur) {
  // Each call ignores the picture, document and numbers it is given and builds a new image, so any
  // job the worker runs shows which renderer made it by its width alone.
  return [largeur](const std::shared_ptr<const coeur::OriginalCharge>&, const coeur::Document&, std::uint64_t,
                   std::optional<std::uint64_t>) -> coeur::Resultat<coeur::ChangementDImage> {
    // Four bytes per pixel, all 255, give opaque white: a width of 2 makes 8 bytes. The second
    // member of the change is left empty.
    return coeur::ChangementDImage{std::make_shared<const coeur::ImageRvba>(
                                       *coeur::nouvelle_image(largeur, 1, std::vector<std::uint8_t>(std::size_t{4} * largeur, 255))),
                                   {}};
  };
}

// A filing whose thread cannot start: the capture is made on the calling thread and offered as
// when the folder refuses it, the outcome known before the call returns; nothing is written.
TEST(Fils, AFilingThatCannotStartMakesTheCaptureHereAndKeepsItUnfiled) {
  DossierTemporaire d;
  const coeur::ImageRvba ecran = une_capture(3);
  const RectPx zone{8, 4, 40, 30};
  int finis = 0;
  // Declared outside the block so the filing outlives the refusal and can be checked once threads
  // may start again.
  std::shared_ptr<RangementEnCours> rangement;
  {
    // The refusal lasts only for this block, so the launch is the one call made while no thread
    // can start.
    const essai::FilsRefuses refus;
    rangement = RangementEnCours::lancer(d.chemin(), std::make_shared<const coeur::ImageRvba>(ecran), zone,
                                         ChoixDeFiligrane::Aucun{}, a_la_seconde(2), provenance_de("Firefox"),
                                         [&] { ++finis; });
  }
  // The outcome is read at once with no wait: since no thread ran, it must already be known when
  // the launch returns.
  const std::optional<RangementEnCours::Issue> issue = rangement->issue();
  ASSERT_TRUE(issue.has_value());
  ASSERT_FALSE(*issue);
  EXPECT_EQ(issue->error(), raison());
  // The end callback has run exactly once, on this thread, before the launch returned.
  EXPECT_EQ(finis, 1);
  const RangementEnCours::Capture capture = rangement->capture();
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ((*capture)->image, *decouper_zone(ecran, zone));
  // Waiting reports failure, and the empty folder shows nothing was written.
  EXPECT_FALSE(rangement->attendre());
  EXPECT_TRUE(noms_dans(d.chemin()).empty());
}

// Each operation run while no thread can start, and what it reports: the system's reason, as
// that operation says its failures.
TEST(Fils, AnOperationWhoseThreadCannotStartFailsWithTheSystemsReason) {
  auto noyau = std::make_shared<boite::detail::Noyau>();
  const boite::Contexte ctx{noyau};
  // Cases marked as needing the screen run only when a display is named in the environment.
  const bool ecran = std::getenv("DISPLAY") != nullptr;
  struct Cas {
    const char* nom;
    bool sur_l_ecran;
    // Gives nothing when the operation succeeds, or else the text of its failure, so one
    // comparison checks both the failure and its wording.
    std::function<std::optional<std::string>()> operation;
    std::string attendu;
  };
  const std::vector<Cas> cas = {
      {"the editor's render", false,
       []() -> std::optional<std::string> {
         FilDeRendu fil = demarrer_fil_de_rendu(rendeur_blanc(1), [] {});
         const std::uint64_t numero = envoyer_travail_de_rendu(fil, {}, nullptr);
         std::optional<ResultatDeRendu> r = dernier_resultat_de_rendu(fil);
         // Checking the number ties the answer to the job just sent, not to some other result.
         if (!r || r->numero != numero) return "no answer";
         if (const auto* texte = std::get_if<std::string>(&r->image)) return *texte;
         return std::nullopt;
       },
       raison()},
      {"the thumbnails", false,
       [&]() -> std::optional<std::string> {
         const FabriqueApercu fabrique = [](const fs::path&) -> ResultatApercu { return "made"; };
         Apercus a = demarrer_apercus(ctx, boite::ID_RACINE, fabrique, 2);
         const EtatApercu etat = demander_apercu(a, "a.png", Estampille{1, 1});
         if (const auto* illisible = std::get_if<EtatApercu::Illisible>(&etat.etat)) return *illisible->erreur;
         return std::nullopt;
       },
       raison()},
      {"a screen's capture", false,
       []() -> std::optional<std::string> {
         CaptureEnCours capture([](ExpediteurCapture) -> tl::expected<void, std::string> { return {}; });
         // The five-second bound keeps the case from hanging if no answer ever comes.
         auto r = capture.attendre_resultat_capture(std::chrono::seconds(5));
         if (!r) return r.error();
         return std::nullopt;
       },
       raison()},
      {"the desktop's file chooser", false,
       []() -> std::optional<std::string> {
         plateforme::ChoixEnArrierePlan choix(plateforme::DemandeDeFichier{}, {});
         if (!choix.repondu()) return "no answer";
         auto r = choix.reponse();
         if (r && !*r) return r->error();
         return std::nullopt;
       },
       raison()},
      {"the update worker", false,
       []() -> std::optional<std::string> {
         auto etat = lancer_mise_a_jour(std::make_shared<MagasinPartage>(MagasinDeConfiguration{}), {});
         const StatutMiseAJour statut = etat_mise_a_jour(*etat);
         if (const auto* echec = std::get_if<StatutMiseAJour::Echec>(&statut)) return echec->erreur;
         return std::nullopt;
       },
       raison()},
      {"a drag out", true,
       []() -> std::optional<std::string> {
         Display* d = XOpenDisplay(nullptr);
         const std::uint64_t racine = d ? DefaultRootWindow(d) : 0;
         if (d) XCloseDisplay(d);
         auto r = plateforme::demarrer_glisser(racine, "a.png", {}, {});
         // The failure must be the no-thread kind carrying the system's reason. Any other failure
         // maps to a distinct text, so the comparison shows the mismatch.
         if (!r) return r.error() == plateforme::EchecDuGlisser{plateforme::EchecDuGlisser::Genre::PasDeFil, raison()}
                            ? raison()
                            : "another failure";
         return std::nullopt;
       },
       raison()},
      {"the drop target", true,
       []() -> std::optional<std::string> {
         // The drop target wraps the system's reason in its own sentence, as the expected text in
         // this case shows.
         auto r = plateforme::CibleDeDepot::ouvrir({});
         if (!r) return r.error();
         return std::nullopt;
       },
       "the drop listener cannot start (" + raison() + ")"},
      {"a copy to the clipboard", true,
       []() -> std::optional<std::string> {
         auto r = plateforme::copier_image(une_capture(1, 4, 4));
         // The clipboard failure is turned into the user-facing text, which must be the localized
         // no-thread message built from the same reason.
         if (!r) return raison_de_la_copie_manquee(r.error());
         return std::nullopt;
       },
       textes().presse_papiers_sans_fil(raison())},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    // Skipped cases print their name so a run without a display shows what it left out.
    if (k.sur_l_ecran && !ecran) {
      std::printf("skipped without a display: %s\n", k.nom);
      continue;
    }
    std::optional<std::string> dit;
    try {
      // Built inside the try, the refusal is destroyed before the catch runs, so threads can start
      // again for the next case even after a throw.
      const essai::FilsRefuses refus;
      dit = k.operation();
    } catch (const std::exception& e) {
      // A throw is recorded as a failure of this case rather than ending the whole test.
      ADD_FAILURE() << "thrown: " << e.what();
      continue;
    }
    EXPECT_EQ(dit, k.attendu);
  }
}

// The editor's render worker that could not start is started with the next job once the system
// makes threads again: that job is rendered.
TEST(Fils, TheRenderWorkerStartsWithTheNextJobOnceItCan) {
  // Held in an optional so the worker can be made while threads are refused and still be used
  // after the refusal ends.
  std::optional<FilDeRendu> fil;
  {
    const essai::FilsRefuses refus;
    fil = demarrer_fil_de_rendu(rendeur_blanc(2), [] {});
    envoyer_travail_de_rendu(*fil, {}, nullptr);
    std::optional<ResultatDeRendu> refuse = dernier_resultat_de_rendu(*fil);
    ASSERT_TRUE(refuse);
    // The refused job is the first one sent, numbered 1, and its answer is a failure text, not an
    // image.
    EXPECT_EQ(refuse->numero, 1u);
    EXPECT_TRUE(std::holds_alternative<std::string>(refuse->image));
  }
  // Threads may start again here, so this job is the one that must start the worker.
  const std::uint64_t numero = envoyer_travail_de_rendu(*fil, {}, nullptr);
  std::optional<ResultatDeRendu> r;
  // Polls up to 10000 times, 2 ms apart, which gives the worker about 20 seconds to answer.
  for (int i = 0; i < 10000 && !r; ++i) {
    r = dernier_resultat_de_rendu(*fil);
    if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(r);
  EXPECT_EQ(r->numero, numero);
  ASSERT_TRUE(std::holds_alternative<coeur::ChangementDImage>(r->image)) << std::get<std::string>(r->image);
  // A width of 2 shows the image came from the renderer given at start, run for this job.
  EXPECT_EQ(std::get<coeur::ChangementDImage>(r->image).entiere->largeur, 2u);
}

}  // namespace
