// A stand-in for the desktop's file chooser in tests: a "zenity" first on PATH that notes each
// start and its arguments, can be held open until the test lets it go, then answers the path
// given (or the next of paths given in turn), cancels or fails; notes each time the program closes it. No session bus is reachable, so no portal. The environment comes back as it
// was when the stand-in is dropped.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dossier_temporaire.hpp"

namespace essai {

class SelecteurFactice {
 public:
  explicit SelecteurFactice(const std::filesystem::path& dossier) : dossier_(dossier / "selecteur") {
    std::filesystem::create_directories(dossier_);
    const auto d = [&](const char* nom) { return "'" + (dossier_ / nom).string() + "'"; };
    poser_fichier(dossier_ / "zenity", "#!/bin/sh\ntrap \"echo >> " + d("fermetures") +
                                           "; exit 143\" TERM\necho >> " + d("departs") + "\nprintf '%s\\n' \"$@\" > " +
                                           d("arguments") + "\nwhile [ -e " + d("retenu") +
                                           " ]; do sleep 0.05; done\nif [ -f " + d("echec") + " ]; then cat " + d("echec") +
                                           " >&2; exit 255; fi\nif [ -s " + d("reponses") + " ]; then head -n 1 " +
                                           d("reponses") + "; sed -i 1d " + d("reponses") + "; exit 0; fi\nif [ -f " +
                                           d("reponse") + " ]; then cat " +
                                           d("reponse") + "; exit 0; fi\nexit 1\n");
    std::filesystem::permissions(dossier_ / "zenity", std::filesystem::perms::owner_all);
    garder("PATH");
    garder("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("PATH", (dossier_.string() + ":" + anciens_[0].second.value_or("/usr/bin:/bin")).c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dossier_ / "pas-de-bus").string()).c_str(), 1);
  }
  ~SelecteurFactice() {
    lacher();
    for (const auto& [nom, valeur] : anciens_) {
      if (valeur) ::setenv(nom.c_str(), valeur->c_str(), 1);
      else ::unsetenv(nom.c_str());
    }
  }
  SelecteurFactice(const SelecteurFactice&) = delete;
  SelecteurFactice& operator=(const SelecteurFactice&) = delete;

  // The desktop offers no chooser at all: the program shows its own.
  void aucun() {
    std::filesystem::remove(dossier_ / "zenity");
    ::setenv("PATH", dossier_.c_str(), 1);
  }
  void repondre(const std::filesystem::path& chemin) {
    std::filesystem::remove(dossier_ / "echec");
    poser_fichier(dossier_ / "reponse", chemin.string() + "\n");
  }
  // Each run answers the next of these paths, then the path given to repondre, if any.
  void repondre_tour_a_tour(const std::vector<std::filesystem::path>& chemins) {
    std::string lignes;
    for (const std::filesystem::path& c : chemins) lignes += c.string() + "\n";
    poser_fichier(dossier_ / "reponses", lignes);
  }
  void annuler() {
    std::filesystem::remove(dossier_ / "echec");
    std::filesystem::remove(dossier_ / "reponse");
  }
  // The chooser fails, writing this line on its standard error.
  void echouer(const std::string& raison) { poser_fichier(dossier_ / "echec", raison + "\n"); }
  // From now on the chooser stays open, as while a user browses, until lacher.
  void retenir() { poser_fichier(dossier_ / "retenu", ""); }
  void lacher() {
    std::error_code e;
    std::filesystem::remove(dossier_ / "retenu", e);
  }
  // The arguments of the last run, one per line; empty when it never ran.
  std::string arguments() const { return contenu_de(dossier_ / "arguments"); }
  void oublier() { std::filesystem::remove(dossier_ / "arguments"); }
  // How many times the chooser was started.
  std::size_t departs() const { return lignes(dossier_ / "departs"); }
  // How many times the program closed the chooser while it was open.
  std::size_t fermetures() const { return lignes(dossier_ / "fermetures"); }

 private:
  static std::size_t lignes(const std::filesystem::path& fichier) {
    const std::string texte = contenu_de(fichier);
    return static_cast<std::size_t>(std::count(texte.begin(), texte.end(), '\n'));
  }
  void garder(const char* nom) {
    const char* v = std::getenv(nom);
    anciens_.emplace_back(nom, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::filesystem::path dossier_;
  std::vector<std::pair<std::string, std::optional<std::string>>> anciens_;
};

}  // namespace essai
