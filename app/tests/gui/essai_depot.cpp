// A toolkit window joined to the desktop's drop target, for the drop tests: each frame it writes
// its native handle, whether files hover it, and every path dropped on it so far.
#include <cstdio>
#include <sstream>

#include "boite/boite.hpp"
#include "depots_du_bureau.hpp"
#include "releve_essai.hpp"

namespace {

using namespace boite;

class EssaiDepot final : public Application {
 public:
  EssaiDepot(Contexte& ctx, std::string sortie, std::string branchement)
      : ctx_(ctx), releve_(std::move(sortie)), branchement_(std::move(branchement)) {}

  // Each frame adds the paths dropped since the last one to deposes_, so the record always lists
  // every drop since the start. It then rewrites the whole record, so a reader always sees the
  // latest frame's state.
  void dessiner(Ui& ui) override {
    const InfosFenetre& infos = ui.ctx().infos();
    for (const std::string& chemin : infos.fichiers_deposes) deposes_.push_back(chemin);
    ++tours_;
    std::ostringstream o;
    o << "branchement " << branchement_ << "\n";
    o << "fenetre " << ctx_.handle_natif(ID_RACINE) << "\n";
    o << "tours " << tours_ << "\n";
    o << "survol " << (infos.depot_en_survol ? 1 : 0) << "\n";
    o << "deposes " << deposes_.size() << "\n";
    for (std::size_t i = 0; i < deposes_.size(); ++i) o << "depose" << i << " " << deposes_[i] << "\n";
    releve_.ecrire(o.str());
  }

 private:
  Contexte ctx_;
  essai_gui::FichierDeReleve releve_;
  std::string branchement_;
  std::vector<std::string> deposes_;
  // Frames drawn so far. A test can wait for this count to grow before it trusts the other lines.
  long tours_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  essai_gui::ArgumentsCommuns communs;
  for (int i = 1; i < argc; ++i) communs.lire(argc, argv, i);
  OptionsApplication options;
  options.nom = "Kestrani";
  options.racine.titre = "Essai dépôt";
  options.racine.taille_interieure = Vec2{300, 200};
  options.racine.position = communs.origine;
  options.racine.redimensionnable = false;
  auto r = lancer(std::move(options), [&](Contexte& ctx) -> std::unique_ptr<Application> {
    // A failed join does not stop the program. The window still opens, and its record shows the
    // error text in place of "ok".
    auto branche = kestrani::brancher_depots_du_bureau(ctx);
    return std::make_unique<EssaiDepot>(ctx, communs.sortie, branche ? "ok" : branche.error());
  });
  // The toolkit could not run at all, so there is no record to read. The exit status tells the
  // test instead.
  if (!r) {
    std::fprintf(stderr, "Error: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
