// Start-up: the command line, the wait for a previous copy, the home window's options, the
// event loop, and the creator that builds the application object once the loop is ready.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "boite/boite.hpp"
#include "reglages/magasin.hpp"

namespace kestrani {

struct EtatApplication;

inline constexpr std::string_view VERSION_DE_KESTRANI = "0.4.0";

struct LigneDeCommande {
  // "--version" came: print the version and stop; the arguments after it are not read.
  bool version = false;
  // "--factice": the simulated capture source.
  bool factice = false;
  // The last argument that is no option: opened in the editor at start.
  std::optional<std::filesystem::path> fichier;
};

// The arguments after the program's path, as the system gives them.
LigneDeCommande lire_ligne_de_commande(std::span<const std::string> arguments);

// The process id in KESTRANI_ATTENDRE: an optional "+" then decimal digits only, at most
// 4294967295. Anything else, 0 and our own process id give none.
std::optional<std::uint32_t> processus_a_attendre(const char* valeur, std::uint32_t nous);

// The system's message when it refuses per-monitor scaling; X11 asks nothing of the program.
std::optional<std::string> activer_dpi_par_ecran();

// What start-up hands the creator.
struct Remise {
  std::optional<std::filesystem::path> fichier;
  std::optional<std::string> dpi_refusee;
  Magasin magasin;
  bool factice = false;
};

// Builds the application object: fonts and theme, Print Screen key, tray icon, update worker,
// capture source, library folder, then the refused scaling's message, the interrupted operations
// finished, and the file to open.
std::unique_ptr<EtatApplication> creer_application(boite::Contexte& ctx, Remise remise);

// The whole start-up, then the event loop until the root window closes; the toolkit's error
// when it cannot start. "--version" prints its line and returns at once.
tl::expected<void, std::string> lancer_application(std::span<const std::string> arguments);

}  // namespace kestrani
