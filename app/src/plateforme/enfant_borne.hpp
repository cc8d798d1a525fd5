// Running a function of ours in a child process, a fork of this one, held to limits of memory,
// processor time and time: for work whose cost its input decides (reading an archive), so that
// only the child pays for it and the limits end it; and running a program from such a child, so
// that what the program starts goes with it (what holds exactly is said below).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "plateforme/processus.hpp"

namespace kestrani::plateforme {

// What a child running a function of ours may use; every limit is given.
struct BornesDEnfant {
  BornesDEnfant(std::uint64_t memoire, std::chrono::seconds processeur, std::chrono::steady_clock::time_point echeance)
      : memoire(memoire), processeur(processeur), echeance(echeance) {}

  // Bytes the child may add to what it holds when it starts (all of ours, shared until written),
  // both to its address space and to what it can write: past them, its allocations fail.
  std::uint64_t memoire;
  // Processor time: past it, SIGXCPU ends the child.
  std::chrono::seconds processeur;
  // Still running then, it is killed (SIGKILL) and its end says so (`delai_depasse`).
  std::chrono::steady_clock::time_point echeance;
  // A stop asked there ends it as well (SIGTERM, as executer_programme stops a program): a
  // program it runs and all that program started go with it.
  std::stop_token arret;
};

// Runs `corps` in a child process, a fork of this one, within `bornes`: what it returns comes
// back as `sortie` (at most `limite_sortie` bytes, as for a program), and the child ends with
// code 0 once it is sent; an exception out of `corps` ends it with code 1. The child keeps only
// its standard streams (input on /dev/null, output and error piped to us) and the descriptors
// `gardes` (of ours: above 2, the standard streams being open from the program's start), every
// signal at its default action, no core file; like a program run to its end, it goes with the
// thread that started it, and what it starts goes with it. A child that cannot be set up (its
// limits refused, /proc unreadable) is a start failure with the system's reason. Only the calling
// thread lives on in the child: a lock another thread held at the fork stays held there, so
// `corps` may hang on one, and `bornes.echeance` is what ends it then. Nothing of what `corps`
// allocates weighs on this process.
tl::expected<FinDeProgramme, EchecDeDemarrage> executer_dans_un_enfant(const std::function<std::string()>& corps,
                                                                      const BornesDEnfant& bornes,
                                                                      std::size_t limite_sortie,
                                                                      std::span<const int> gardes = {});

// Runs `programme` as executer_programme does (standard input on /dev/null, at most
// `limite_sortie` bytes of output, the environment with `changements` applied, stopped at
// `bornes.echeance`; a relative path taken from the folder held `dossier`), from a child of ours
// held to `bornes`, whose limits of memory and processor time the program inherits.
// That child is the subreaper of all the program starts (PR_SET_CHILD_SUBREAPER): a process left
// running, in the program's group or out of it (setsid, setpgid, a double fork, stopped), is
// adopted by it once its own parent is gone. Exactly this holds:
// - once the program has ended or been stopped, the child hands its answer over, then kills and
//   reaps every one of those before the run returns (whatever that takes, the answer given in
//   time stays);
// - when this process ends meanwhile, however (exit, SIGTERM, SIGKILL), the child gets SIGTERM
//   (its parent-death signal, set before the program starts and checked against our end, and
//   sent again for each of our threads as they end) and kills and reaps all it adopted before it
//   ends by that signal, the later signals waiting for that; a SIGTERM sent to it does the same;
// - what escapes: the descendants of a program whose process kills that child itself (SIGKILL)
//   or stops it first, and what is left when its cleanup outlasts its own deadline, two seconds
//   past the program's (we kill it then): they go to the next subreaper above us, or to init.
tl::expected<FinDeProgramme, EchecDeDemarrage> executer_programme_borne(
    const std::filesystem::path& programme, const std::vector<std::string>& arguments, std::size_t limite_sortie,
    const BornesDEnfant& bornes, const std::vector<VariableDEnvironnement>& changements = {}, int dossier = -1);

}  // namespace kestrani::plateforme
