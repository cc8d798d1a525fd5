// What a kill may cut in the library, recorded while it runs and finished at the next start:
// filing a capture (its original, document and visible image put in place one after the other)
// and moving one to the bin (its files moved one after the other, each as an info file made in the
// bin, then the file itself). A capture so cut is never left half filed or half in the bin.
//
// The record of an operation on one capture lies in root/.originaux (".classement-…" or
// ".corbeille-…", a name of its own per capture, that the library's listing never takes for a
// capture), written whole before the first of the capture's files changes, gone once the last one
// has. The operation holds the capture's lock (that of root/.originaux/month) from before its
// record is written until it is gone: a record found under that lock is one whose operation ended
// without finishing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "bibliotheque.hpp"
#include "bibliotheque/visible.hpp"
#include "langue.hpp"
#include "plateforme/fichiers.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

enum class GenreDOperation : std::uint8_t { Classement, Corbeille };

// An operation's record, from its writing to its removal.
class OperationEnregistree {
 public:
  // Written in root/.originaux, reaching the disk before it returns: the filing of `capture`
  // under the library `racine`, with the text of its document; or the move to the bin of the
  // capture `entree`, its files at the names the entry gives, and what a link at one of them is
  // to the move. One left there for the same capture and kind is replaced. The sentence of the
  // write when it fails.
  static tl::expected<OperationEnregistree, std::string> commencer_classement(const std::filesystem::path& racine,
                                                                              const coeur::NomDeCapture& capture,
                                                                              const std::string& document);
  static tl::expected<OperationEnregistree, std::string> commencer_corbeille(const EntreeBibliotheque& entree,
                                                                             LiensEnPlace liens);
  OperationEnregistree(OperationEnregistree&&) noexcept = default;
  OperationEnregistree& operator=(OperationEnregistree&&) noexcept = default;

  // Whether it replaced one left there: an earlier operation on the capture ended without
  // finishing, and its capture may not be whole.
  bool reprise() const { return reprise_; }

  // Removes the record: the operation is over, the capture whole in one place. A record that was
  // not removed (by a kill, or because something of the capture stayed) is finished at the next
  // start.
  void terminer();
  // Leaves the record for the next start to finish, the operation having ended on a failure of its
  // own with its capture not whole in one place: marked so, that start says so rather than a stop.
  // Left unmarked when the mark cannot be written.
  void laisser();

 private:
  OperationEnregistree(plateforme::DossierTenu originaux, std::string nom, std::string texte, bool reprise)
      : originaux_(std::move(originaux)), nom_(std::move(nom)), texte_(std::move(texte)), reprise_(reprise) {}
  static tl::expected<OperationEnregistree, std::string> commencer(const std::filesystem::path& racine,
                                                                   GenreDOperation genre,
                                                                   const coeur::NomDeCapture& capture,
                                                                   const std::vector<std::string>& champs);
  plateforme::DossierTenu originaux_;
  std::string nom_;
  std::string texte_;  // as written
  bool reprise_ = false;
};

// Whether the filing of `capture` is recorded in the library's ".originaux" folder held, its record
// not marked as left by a failure of its own: under way in a running copy, or cut by a stop and left
// for the next start. Its files are not all in place yet. A filing that failed and left files it
// could not take back is over: they are the library's to show.
bool classement_en_cours(const plateforme::DossierTenu& originaux, const coeur::NomDeCapture& capture);

// The operations a start could not finish, by what had left them unfinished: a stop of the program
// (a kill), or a failure of their own; the latter name their captures.
struct OperationsInachevees {
  std::vector<EchecDUneCapture> apres_un_arret;
  std::vector<EchecDUneCapture> apres_un_echec;
  bool empty() const { return apres_un_arret.empty() && apres_un_echec.empty(); }
};

// At start, under each capture's lock, the operations whose records remain (the temporaries of
// records being written when a stop came go once their writer is gone): a filing is completed
// (its document put in place when its original is there, then its visible image drawn with the
// watermark `filigrane` gives, asked only then) or, when its original never came, forgotten; a
// move to the bin is finished (the info files of its files that never came removed from the bin,
// then the files still in the library moved there). Each record goes once its capture is whole in
// one place. Why those that could not be finished were not; they are tried again at the next
// start, as are those whose capture's lock another holds: it is never waited for. A filing cut by a
// stop that it cannot finish is marked as left by a failure, which lists its files.
OperationsInachevees reprendre_les_operations_interrompues(
    const std::filesystem::path& racine, const std::function<ChoixDeFiligrane()>& filigrane);

}  // namespace kestrani
