// The configuration store: the one place where the running program keeps its configuration,
// where the file lives, why it was unreadable, and the watermark decided for copying and for
// saving. Built once at start-up, shared by every window and by the update worker; it tells when a
// configuration is applied, so that what shows it follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "configuration.hpp"
#include "filigrane.hpp"
#include "image.hpp"
#include "lecture_bornee.hpp"

namespace kestrani {

// Copying (0) or saving and exporting (1).
using MomentDuFiligrane = coeur::MomentDuFiligrane;

struct FiligraneAucun {
  bool operator==(const FiligraneAucun&) const = default;
};
// A checked watermark, shared: when both moments apply one, both hold the same object.
struct FiligraneAAppliquer {
  std::shared_ptr<const coeur::FiligraneVerifie> filigrane;
  bool operator==(const FiligraneAAppliquer&) const = default;  // the same object
};
// No watermark can be applied; the localized sentence says why.
struct FiligraneEnErreur {
  std::string phrase;
  bool operator==(const FiligraneEnErreur&) const = default;
};

// What to do with the watermark at one moment.
struct ChoixDeFiligrane : std::variant<FiligraneAucun, FiligraneAAppliquer, FiligraneEnErreur> {
  using Aucun = FiligraneAucun;
  using Appliquer = FiligraneAAppliquer;
  using Erreur = FiligraneEnErreur;
  using variant::variant;

  // The watermark to draw, or null.
  const coeur::FiligraneVerifie* a_appliquer() const {
    const auto* a = std::get_if<Appliquer>(this);
    return a != nullptr ? a->filigrane.get() : nullptr;
  }
  // The sentence of an Erreur, or null.
  const std::string* erreur() const {
    const auto* e = std::get_if<Erreur>(this);
    return e != nullptr ? &e->phrase : nullptr;
  }
};

// The configuration file's path, or the sentence saying why there is none.
using CheminDeConfiguration = tl::expected<std::filesystem::path, std::string>;

// The store's value. Read and changed only under the store's lock.
struct MagasinDeConfiguration {
  coeur::Configuration configuration = coeur::configuration_par_defaut();
  CheminDeConfiguration chemin;
  // Set at start-up when the file has no known place, is unreadable or invalid; the settings
  // window clears it when it applies a change.
  std::optional<std::string> erreur_de_chargement;
  ChoixDeFiligrane filigrane_copie;
  ChoixDeFiligrane filigrane_enregistrement;
  // Successful applies so far: 1 after a start-up that installed a configuration, 0 after an
  // unreadable one. Only grows. A holder that rendered with a decision renders again when it moved.
  std::uint64_t revision = 0;
};

// The store behind its mutex. Getters below lock it only to copy one field.
class MagasinPartage {
 public:
  explicit MagasinPartage(MagasinDeConfiguration valeur) : valeur_(std::move(valeur)) {}

  class Acces {
   public:
    Acces(const Acces&) = delete;
    Acces& operator=(const Acces&) = delete;
    // An access that applied a configuration (the revision moved) tells so once the lock is let go.
    ~Acces() {
      if (valeur_->revision == revision_) return;
      const std::function<void()> quand_revise = magasin_->quand_revise_;
      verrou_.unlock();
      if (quand_revise) quand_revise();
    }
    MagasinDeConfiguration& operator*() const { return *valeur_; }
    MagasinDeConfiguration* operator->() const { return valeur_; }

   private:
    friend class MagasinPartage;
    explicit Acces(MagasinPartage& m)
        : magasin_(&m), verrou_(m.mutex_), valeur_(&m.valeur_), revision_(m.valeur_.revision) {}
    MagasinPartage* magasin_;
    std::unique_lock<std::mutex> verrou_;
    MagasinDeConfiguration* valeur_;
    std::uint64_t revision_;
  };
  // Holds the lock until the returned access goes out of scope. Never hold it during file or
  // image work, nor while taking another lock.
  Acces verrouiller() { return Acces(*this); }

  // Runs `f` after each access that applied a configuration, on the thread that made it, the lock
  // let go: the windows that show what the store holds are asked to repaint.
  void quand_revise(std::function<void()> f) {
    std::lock_guard l(mutex_);
    quand_revise_ = std::move(f);
  }

 private:
  std::mutex mutex_;
  MagasinDeConfiguration valeur_;
  std::function<void()> quand_revise_;
};

using Magasin = std::shared_ptr<MagasinPartage>;

// $KESTRANI_CONFIGURATION when set and not empty; otherwise "Kestrani/configuration.json" under
// $XDG_CONFIG_HOME (when absolute), else under ~/.config.
CheminDeConfiguration chemin_de_configuration();

// The largest configuration file read: room for the largest logo in base64 (4 characters for
// every 3 bytes) and a mebibyte for the rest, which takes a few kibibytes.
inline constexpr std::size_t CONFIGURATION_OCTETS_MAX = (coeur::LOGO_OCTETS_MAX + 2) / 3 * 4 + (std::size_t{1} << 20);

// The file's configuration; the default when the file does not exist; otherwise why not: the
// system's code for a read failure (text that is not UTF-8 included; a device, a FIFO or a socket
// is plateforme::pas_un_fichier_ordinaire, a file past CONFIGURATION_OCTETS_MAX "File too large",
// both refused without being read to their end), the core's error for an invalid configuration.
// The sentence is made by whoever shows it, in the interface's language.
tl::expected<coeur::Configuration, RefusDeLecture> charger_configuration(const std::filesystem::path& chemin);

// The configuration file as start-up reads it, once: its place, or the sentence saying why there
// is none, and what charger_configuration made of it there.
struct ConfigurationLue {
  CheminDeConfiguration chemin;
  tl::expected<coeur::Configuration, RefusDeLecture> chargee = coeur::configuration_par_defaut();
};
ConfigurationLue configuration_du_fichier();

// The configured interface language, for the language to be installed before the store makes its
// sentences; none on any failure.
std::optional<std::string> langue_configuree(const ConfigurationLue& lue);

// Builds the store from the configuration read. Never fails: an unreadable file leaves the default
// configuration, both watermark decisions in error and the load error set.
Magasin construire_magasin(ConfigurationLue lue);
// The same from the file as it is now.
Magasin construire_magasin();

// Decides both watermarks for a new configuration and, when both can be decided, installs the
// configuration and the decisions and counts one more revision. On failure nothing changes and the
// core error's display text is returned. The caller holds the store's lock.
tl::expected<void, std::string> resoudre_filigranes(MagasinDeConfiguration& valeur,
                                                    coeur::Configuration configuration);

coeur::Configuration copier_configuration(const Magasin& magasin);
ChoixDeFiligrane filigrane_du_magasin(const Magasin& magasin, MomentDuFiligrane moment);
CheminDeConfiguration chemin_du_magasin(const Magasin& magasin);
std::optional<std::string> erreur_de_configuration(const Magasin& magasin);
std::uint64_t revision_du_magasin(const Magasin& magasin);

// The image as it leaves the program: with the watermark drawn for Appliquer (or "the watermark
// can't be applied — why"), an unchanged copy otherwise. The caller reports an Erreur through
// suffixe_filigrane.
tl::expected<coeur::ImageRvba, std::string> poser_filigrane_sortant(const ChoixDeFiligrane& choix,
                                                                    const coeur::ImageRvba& image);

// The message, then what happened to the watermark (nothing; ", with the watermark"; ", without a
// watermark: why"), then the ending.
std::string suffixe_filigrane(std::string_view message, std::string_view fin, const ChoixDeFiligrane& choix);

}  // namespace kestrani
