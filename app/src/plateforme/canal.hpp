// An unbounded first-in first-out channel with many senders and one receiver: how the handlers
// that desktop facilities call on their own threads hand values to the UI thread, which takes
// them without blocking once per frame, and how a worker thread waits for its jobs. The channel
// closes for the senders when the receiver is gone, and for the receiver once every copy of its
// sender is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrani::plateforme {

template <class T>
class Canal {
  struct Etat {
    std::mutex verrou;
    std::condition_variable reveil;
    std::deque<T> file;
    bool expediteurs_presents = true;
    bool recepteur_present = true;
  };

  // Shared by every copy of the sender: the last copy gone closes the sending side.
  struct Envoi {
    explicit Envoi(std::shared_ptr<Etat> e) : etat(std::move(e)) {}
    Envoi(const Envoi&) = delete;
    Envoi& operator=(const Envoi&) = delete;
    ~Envoi() {
      {
        std::lock_guard verrou(etat->verrou);
        etat->expediteurs_presents = false;
      }
      etat->reveil.notify_all();
    }
    std::shared_ptr<Etat> etat;
  };

 public:
  // Copies send into the same channel.
  class Expediteur {
   public:
    // An end of no channel, as one moved from: every send fails.
    Expediteur() = default;

    // False when the receiver is gone; the value is then dropped.
    bool envoyer(T valeur) const {
      if (!envoi_) return false;
      Etat& etat = *envoi_->etat;
      {
        std::lock_guard verrou(etat.verrou);
        if (!etat.recepteur_present) return false;
        etat.file.push_back(std::move(valeur));
      }
      etat.reveil.notify_one();
      return true;
    }

   private:
    friend class Canal;
    explicit Expediteur(std::shared_ptr<const Envoi> e) : envoi_(std::move(e)) {}
    std::shared_ptr<const Envoi> envoi_;
  };

  class Recepteur {
   public:
    // An end of no channel, as one moved from: nothing ever comes.
    Recepteur() = default;
    Recepteur(Recepteur&&) noexcept = default;
    Recepteur& operator=(Recepteur&& autre) noexcept {
      fermer();
      etat_ = std::move(autre.etat_);
      return *this;
    }
    ~Recepteur() { fermer(); }

    // The oldest waiting value, without blocking.
    std::optional<T> recevoir() {
      if (!etat_) return std::nullopt;
      std::lock_guard verrou(etat_->verrou);
      return prendre_sous_verrou();
    }

    // The oldest value, waiting for one; none once every sender is gone and nothing is left.
    std::optional<T> attendre() {
      if (!etat_) return std::nullopt;
      std::unique_lock verrou(etat_->verrou);
      etat_->reveil.wait(verrou, [&] { return !etat_->file.empty() || !etat_->expediteurs_presents; });
      return prendre_sous_verrou();
    }

   private:
    friend class Canal;
    explicit Recepteur(std::shared_ptr<Etat> e) : etat_(std::move(e)) {}
    std::optional<T> prendre_sous_verrou() {
      if (etat_->file.empty()) return std::nullopt;
      T valeur = std::move(etat_->file.front());
      etat_->file.pop_front();
      return valeur;
    }
    // The values left are destroyed outside the lock: a sender need not wait for that.
    void fermer() {
      if (!etat_) return;
      std::deque<T> restes;
      {
        std::lock_guard verrou(etat_->verrou);
        etat_->recepteur_present = false;
        restes.swap(etat_->file);
      }
      etat_.reset();
    }
    std::shared_ptr<Etat> etat_;
  };

  static std::pair<Expediteur, Recepteur> creer() {
    auto etat = std::make_shared<Etat>();
    return {Expediteur(std::make_shared<const Envoi>(etat)), Recepteur(etat)};
  }
};

}  // namespace kestrani::plateforme
