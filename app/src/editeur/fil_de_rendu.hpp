// The editor's render worker: one background thread per editor window that flattens the documents
// the window sends it, without a watermark, and sends the images back. Jobs and results carry
// numbers; the thread renders only the newest job waiting, and the window keeps only the newest
// result waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "boite/boite.hpp"
#include "document.hpp"
#include "rendu.hpp"

namespace kestrani {

struct TravailDeRendu {
  std::uint64_t numero = 0;
  coeur::Document document;
  std::shared_ptr<const coeur::OriginalCharge> original;
};

struct ResultatDeRendu {
  std::uint64_t numero = 0;
  // The picture (straight RGBA rows from the top, as the toolkit makes textures from), or the
  // core error's display text.
  std::variant<coeur::ImageRvba, std::string> image;
  // The flattened size and where the capture lies in it, as the job's document lays it out.
  coeur::DispositionDuCadre disposition;
  bool encadre = false;  // the job's document has a frame
};

// What the worker flattens with. The live picture goes through this one call; the original comes
// as the job shares it, by which a renderer that keeps work from one render to the next knows it.
using Rendeur = std::function<coeur::Resultat<coeur::ImageRvba>(
    const std::shared_ptr<const coeur::OriginalCharge>& original, const coeur::Document& document)>;
// The whole flattening without a watermark.
coeur::Resultat<coeur::ImageRvba> aplatir_pour_l_apercu(const std::shared_ptr<const coeur::OriginalCharge>& original,
                                                        const coeur::Document& document);
// The live picture's renderer: each document flattened from what it kept of the last one (the
// same bytes as aplatir_pour_l_apercu), its work spread on the process's pool. One per worker.
Rendeur rendeur_progressif();

namespace detail {

// An unbounded first-in first-out channel between one sender and one receiver, each end closing
// it when dropped; the receiver may wait for a value.
template <class T>
struct EtatCanal {
  std::mutex verrou;
  std::condition_variable reveil;
  std::deque<T> file;
  bool expediteur_present = true;
  bool recepteur_present = true;
};

template <class T>
class Expediteur {
 public:
  Expediteur() = default;
  explicit Expediteur(std::shared_ptr<EtatCanal<T>> etat) : etat_(std::move(etat)) {}
  Expediteur(Expediteur&& autre) noexcept = default;
  Expediteur& operator=(Expediteur&& autre) noexcept {
    fermer();
    etat_ = std::move(autre.etat_);
    return *this;
  }
  ~Expediteur() { fermer(); }

  // False, dropping the value, when the receiver is gone (or this end is empty).
  bool envoyer(T valeur) const {
    if (!etat_) return false;
    {
      std::lock_guard l(etat_->verrou);
      if (!etat_->recepteur_present) return false;
      etat_->file.push_back(std::move(valeur));
    }
    etat_->reveil.notify_one();
    return true;
  }

 private:
  void fermer() {
    if (!etat_) return;
    {
      std::lock_guard l(etat_->verrou);
      etat_->expediteur_present = false;
    }
    etat_->reveil.notify_one();
    etat_.reset();
  }
  std::shared_ptr<EtatCanal<T>> etat_;
};

template <class T>
class Recepteur {
 public:
  Recepteur() = default;
  explicit Recepteur(std::shared_ptr<EtatCanal<T>> etat) : etat_(std::move(etat)) {}
  Recepteur(Recepteur&& autre) noexcept = default;
  Recepteur& operator=(Recepteur&& autre) noexcept {
    fermer();
    etat_ = std::move(autre.etat_);
    return *this;
  }
  ~Recepteur() { fermer(); }

  // The oldest value, waiting for one; none once the sender is gone and nothing is left.
  std::optional<T> attendre() {
    if (!etat_) return std::nullopt;
    std::unique_lock l(etat_->verrou);
    etat_->reveil.wait(l, [&] { return !etat_->file.empty() || !etat_->expediteur_present; });
    return prendre_sous_verrou();
  }
  // The oldest value waiting, without blocking.
  std::optional<T> essayer() {
    if (!etat_) return std::nullopt;
    std::lock_guard l(etat_->verrou);
    return prendre_sous_verrou();
  }

 private:
  std::optional<T> prendre_sous_verrou() {
    if (etat_->file.empty()) return std::nullopt;
    T valeur = std::move(etat_->file.front());
    etat_->file.pop_front();
    return valeur;
  }
  void fermer() {
    if (!etat_) return;
    std::deque<T> restes;
    {
      std::lock_guard l(etat_->verrou);
      etat_->recepteur_present = false;
      restes.swap(etat_->file);
    }
    etat_.reset();
  }
  std::shared_ptr<EtatCanal<T>> etat_;
};

template <class T>
std::pair<Expediteur<T>, Recepteur<T>> creer_canal() {
  auto etat = std::make_shared<EtatCanal<T>>();
  return {Expediteur<T>(etat), Recepteur<T>(etat)};
}

}  // namespace detail

// The editor window's end of its worker: dropping it closes the job channel, and the worker ends
// after the render it may be doing.
struct FilDeRendu {
  detail::Expediteur<TravailDeRendu> travaux;
  detail::Recepteur<ResultatDeRendu> resultats;
  std::uint64_t numero = 0;  // the last job sent; jobs are numbered from 1
};

// Starts the thread "rendu" for the editor's window `fenetre`; the program stops when it cannot.
FilDeRendu demarrer_fil_de_rendu(const boite::Contexte& ctx, boite::IdFenetre fenetre);
// The same with the renderer and the repaint request given (tests give slow or failing ones).
FilDeRendu demarrer_fil_de_rendu(Rendeur rendeur, std::function<void()> repeindre);

// Sends a job and returns its number, which counts a job the gone worker could not take too.
std::uint64_t envoyer_travail_de_rendu(FilDeRendu& fil, coeur::Document document,
                                       std::shared_ptr<const coeur::OriginalCharge> original);

// The newest result waiting, without blocking; the older ones are dropped.
std::optional<ResultatDeRendu> dernier_resultat_de_rendu(FilDeRendu& fil);

// The body of the thread: until the job channel closes, takes the newest job waiting, renders it
// and sends the result, asking for a repaint; ends when the result finds no receiver.
void boucle_de_rendu(detail::Recepteur<TravailDeRendu> travaux, detail::Expediteur<ResultatDeRendu> resultats,
                     const Rendeur& rendeur, const std::function<void()>& repeindre);

}  // namespace kestrani
