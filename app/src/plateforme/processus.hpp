// Starting other programs: run one to its end with its output captured, start one detached, and
// wait for a process to end. Programs are always named by absolute path, or from a folder held
// (enfant_borne.hpp), and get their arguments as an array: nothing goes through a shell or the
// search path. A program run to its end never outlives the program that started it, nor does what
// it started and left in its process group; a process it started that left the group (setsid,
// setpgid) is out of reach, except for a program run by executer_programme_borne (enfant_borne.hpp,
// which says exactly what holds there). A detached program outlives us. A function of ours run in
// a child held to limits is enfant_borne.hpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

// Why a program could not be started.
struct EchecDeDemarrage {
  // The program file does not exist (or a folder of its path does not).
  bool introuvable = false;
  std::error_code erreur;
  bool operator==(const EchecDeDemarrage&) const = default;
};

// A program that ran to its end.
struct FinDeProgramme {
  std::string sortie;   // what it wrote on its standard output (up to the limit asked for)
  std::string erreurs;  // its standard error (the last 64 KiB when it wrote more)
  int statut = 0;       // the status waitpid gave
  // The output went past the limit asked for: the program was stopped with SIGKILL (unless it
  // had ended by itself meanwhile, as `statut` tells) and `sortie` holds the first limit + 1 bytes.
  bool sortie_tronquee = false;
  // The caller's reader of the output asked to stop: the program was stopped with SIGKILL (same
  // proviso) and `sortie` holds what was read up to then.
  bool arretee_par_le_lecteur = false;
  // The caller's deadline passed: the program was stopped with SIGKILL (same proviso).
  bool delai_depasse = false;
  // The program had ended, but something it started still held its output open a moment later:
  // reading stopped there (`sortie` holds what came until then), and that was killed.
  bool sortie_retenue = false;

  // It exited with code 0.
  bool reussi() const;
  // "exit code: N" or "signal: N".
  std::string texte_de_fin() const;
};

// A change to the environment of a started program: `valeur` set, or the variable removed.
struct VariableDEnvironnement {
  std::string nom;
  std::optional<std::string> valeur;
};

// Runs `programme` (an absolute path, or one relative to our working folder) with `arguments`
// (argv[1] onwards; argv[0] is the program's file name), standard input on /dev/null, in a process
// group of its own; both output pipes are read together until both close and it has ended (once
// it has ended, for a moment at most: `sortie_retenue`). Then whatever is left of its group is killed (SIGKILL) and it is reaped.
// `limite_sortie`: the most bytes of standard output the caller wants; one byte more
// stops the program. Blocks the calling thread for the program's whole run; a stop asked on
// `arret` meanwhile ends the program with SIGTERM (its end is then waited for as usual).
// `lecteur`, when given, sees the standard output piece by piece as it comes (before the limit
// applies); it returns false to stop the program at once. Past `echeance` the program is stopped.
// A program stopped goes with its whole group, and is killed itself wherever it moved. What it
// started and moved out of its group is not reached. Its environment is ours with `changements`
// applied. With `fichier_de_sortie` (an open file of ours, a Descripteur's), its standard output
// is written straight there as it comes, never read back: `sortie` stays empty, and the output
// limit and the reader see nothing.
// The program is killed (SIGKILL) when the thread that started it ends, which its wait makes the
// end of the whole process: quitting, or being killed, leaves no such program running.
tl::expected<FinDeProgramme, EchecDeDemarrage> executer_programme(
    const std::filesystem::path& programme, const std::vector<std::string>& arguments,
    std::optional<std::size_t> limite_sortie = std::nullopt, std::stop_token arret = {},
    const std::function<bool(std::string_view)>& lecteur = {},
    std::optional<std::chrono::steady_clock::time_point> echeance = std::nullopt,
    const std::vector<VariableDEnvironnement>& changements = {}, int fichier_de_sortie = -1);

// The first executable file of that name in $PATH's absolute folders (an empty or relative entry
// would mean the current folder, which is never searched).
std::optional<std::filesystem::path> programme_sur_le_path(std::string_view nom);

// Starts `programme` in a session of its own (setsid), standard streams on /dev/null, the current
// environment with `changements` applied, no descriptor of ours inherited, and does not wait for
// it (a background thread reaps it when it ends, so it never lingers as a zombie). Gives the
// started process's id.
tl::expected<std::int32_t, std::error_code> demarrer_detache(
    const std::filesystem::path& programme, const std::vector<std::string>& arguments,
    const std::vector<VariableDEnvironnement>& changements = {});

// Waits until process `pid` has ended or `limite` has passed; true when it ended (or never
// existed). Uses a pidfd where the kernel offers one, else probes with kill(pid, 0) every 50 ms.
// A pid of 0 or beyond the positive range names no single process: nothing to wait for.
bool attendre_fin_de_processus(std::uint32_t pid, std::chrono::milliseconds limite);
// The probing form alone (what the kernels without pidfd get).
bool attendre_fin_par_sondage(std::uint32_t pid, std::chrono::milliseconds limite);

}  // namespace kestrani::plateforme
