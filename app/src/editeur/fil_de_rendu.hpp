// The editor's render worker: one background thread per editor window that flattens the documents
// the window sends it, without a watermark, and sends the pictures back: whole, or the rectangles
// of them that changed since the picture the window holds. Jobs and results carry numbers; the
// thread renders only the newest job waiting, and the window keeps only the newest result waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "boite/boite.hpp"
#include "document.hpp"
#include "plateforme/canal.hpp"
#include "rendu.hpp"
#include "rendu_progressif.hpp"

namespace kestrani {

struct TravailDeRendu {
  std::uint64_t numero = 0;
  coeur::Document document;
  std::shared_ptr<const coeur::OriginalCharge> original;
  // The number of the job whose picture the window shows, none when it shows none of this
  // capture: the answer need only tell what changed since.
  std::optional<std::uint64_t> image_tenue;
};

struct ResultatDeRendu {
  std::uint64_t numero = 0;
  // The picture (straight RGBA rows from the top, as the toolkit makes textures from), whole or
  // as the rectangles that changed since the job's image_tenue, or the core error's display text.
  std::variant<coeur::ChangementDImage, std::string> image;
  // The flattened size and where the capture lies in it, as the job's document lays it out.
  coeur::DispositionDuCadre disposition;
  bool encadre = false;  // the job's document has a frame
};

// What the worker flattens with: the document's picture, named by its job's number, handed out
// whole or as what changed since the picture named `depuis` (RenduProgressif::rendre). The live
// picture goes through this one call; the original comes as the job shares it, by which a
// renderer that keeps work from one render to the next knows it.
using Rendeur = std::function<coeur::Resultat<coeur::ChangementDImage>(
    const std::shared_ptr<const coeur::OriginalCharge>& original, const coeur::Document& document,
    std::uint64_t numero, std::optional<std::uint64_t> depuis)>;
// The whole flattening without a watermark.
coeur::Resultat<coeur::ImageRvba> aplatir_pour_l_apercu(const std::shared_ptr<const coeur::OriginalCharge>& original,
                                                        const coeur::Document& document);
// A renderer that hands out aplatir_pour_l_apercu's whole picture every time.
Rendeur rendeur_entier();
// The live picture's renderer: each document flattened from what it kept of the last one (the
// same bytes as aplatir_pour_l_apercu), handed out as what changed, its work spread on the
// process's pool. One per worker.
Rendeur rendeur_progressif();

struct OuvrierDeRendu;

// The editor window's end of its worker: dropping it closes the job channel, and the worker ends
// after the render it may be doing.
struct FilDeRendu {
  plateforme::Canal<TravailDeRendu>::Expediteur travaux;
  plateforme::Canal<ResultatDeRendu>::Recepteur resultats;
  std::uint64_t numero = 0;  // the last job sent; jobs are numbered from 1
  // The worker while its thread could not start: started again with the next job.
  std::shared_ptr<OuvrierDeRendu> en_attente;
};

// Starts the thread "rendu" for the editor's window `fenetre`. When the system makes no thread,
// each job sent is answered at once with the system's reason, and the next job tries again. Its
// pictures fit the toolkit's largest texture.
FilDeRendu demarrer_fil_de_rendu(const boite::Contexte& ctx, boite::IdFenetre fenetre);
// The same with the renderer, the repaint request and the largest texture side given (tests give
// slow or failing renderers, and small sides).
FilDeRendu demarrer_fil_de_rendu(Rendeur rendeur, std::function<void()> repeindre,
                                 std::uint32_t cote_max = std::numeric_limits<std::uint32_t>::max());

// Sends a job and returns its number, which counts a job the gone worker could not take too.
// `image_tenue`: the number of the job whose picture the window shows, if any.
std::uint64_t envoyer_travail_de_rendu(FilDeRendu& fil, coeur::Document document,
                                       std::shared_ptr<const coeur::OriginalCharge> original,
                                       std::optional<std::uint64_t> image_tenue = std::nullopt);

// The newest result waiting, without blocking; the older ones are dropped.
std::optional<ResultatDeRendu> dernier_resultat_de_rendu(FilDeRendu& fil);

// The body of the thread: until the job channel closes, takes the newest job waiting, renders it
// and sends the result, asking for a repaint; ends when the result finds no receiver. A picture
// wider or taller than `cote_max` is sent whole, reduced to fit, the layout staying the
// document's.
void boucle_de_rendu(plateforme::Canal<TravailDeRendu>::Recepteur travaux,
                     plateforme::Canal<ResultatDeRendu>::Expediteur resultats,
                     const Rendeur& rendeur, const std::function<void()>& repeindre, std::uint32_t cote_max);

}  // namespace kestrani
