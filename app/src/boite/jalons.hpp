// Timestamps of the steps between a key press and the window it opens, for the benchmark that
// measures that road: written only when KESTRANI_JALONS names a file, and otherwise a test of a
// flag read once.
#pragma once

#include <string_view>

namespace boite {

// Appends "<monotonic clock in ns> <step>" to the file KESTRANI_JALONS names; any thread.
void jalon(std::string_view etape);

}  // namespace boite
