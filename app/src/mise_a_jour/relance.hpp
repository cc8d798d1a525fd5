// Relaunching the program after an update, and, in the new process, waiting for the one that
// started it to end. Both halves run on the GUI thread of their process.
#pragma once

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "mise_a_jour/installation.hpp"
#include "mise_a_jour/travailleur.hpp"

namespace kestrani {

// Starts the executable recorded at start-up (the new version stands there after an install) with
// no arguments, KESTRANI_ATTENDRE set to this process's id and KESTRANI_VERSION_INSTALLEE
// removed, its standard streams on /dev/null, in a session of its own, not waited for. On
// failure textes.nouvelle_version_non_lancee with the system's reason.
tl::expected<void, std::string> relancer_nouvelle_version(const EmplacementDuProgramme& emplacement);

// The same from the shared update record, at the program's place as it is now
// (emplacement_retrouve: its folder may have moved since the start); when the system never said
// where the program runs from, that sentence.
tl::expected<void, std::string> relancer_depuis_contexte(const EtatPartageMiseAJour& etat);

// Waits for process `pid` to end, at most 20 seconds; reports nothing.
void attendre_processus(std::uint32_t pid);

}  // namespace kestrani
