// An unbounded channel with many senders and one receiver: how the handlers that desktop
// facilities call on their own threads hand values to the UI thread, which takes them without
// blocking once per frame.
#pragma once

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
    std::deque<T> file;
    bool recepteur_present = true;
  };

 public:
  // Copies send into the same channel.
  class Expediteur {
   public:
    // False when the receiver is gone; the value is then dropped.
    bool envoyer(T valeur) const {
      std::lock_guard verrou(etat_->verrou);
      if (!etat_->recepteur_present) return false;
      etat_->file.push_back(std::move(valeur));
      return true;
    }

   private:
    friend class Canal;
    explicit Expediteur(std::shared_ptr<Etat> e) : etat_(std::move(e)) {}
    std::shared_ptr<Etat> etat_;
  };

  class Recepteur {
   public:
    Recepteur(Recepteur&&) noexcept = default;
    Recepteur& operator=(Recepteur&& autre) noexcept {
      fermer();
      etat_ = std::move(autre.etat_);
      return *this;
    }
    ~Recepteur() { fermer(); }

    // The oldest waiting value, without blocking.
    std::optional<T> recevoir() {
      std::lock_guard verrou(etat_->verrou);
      if (etat_->file.empty()) return std::nullopt;
      T valeur = std::move(etat_->file.front());
      etat_->file.pop_front();
      return valeur;
    }

   private:
    friend class Canal;
    explicit Recepteur(std::shared_ptr<Etat> e) : etat_(std::move(e)) {}
    void fermer() {
      if (!etat_) return;
      std::lock_guard verrou(etat_->verrou);
      etat_->recepteur_present = false;
      etat_->file.clear();
    }
    std::shared_ptr<Etat> etat_;
  };

  static std::pair<Expediteur, Recepteur> creer() {
    auto etat = std::make_shared<Etat>();
    return {Expediteur(etat), Recepteur(etat)};
  }
};

}  // namespace kestrani::plateforme
