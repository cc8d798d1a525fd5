// Searching the library: a folding of text blind to case and to the common Latin accents, and
// the rule that decides whether a capture matches what was typed in a search field. Pure
// functions with no state of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bibliotheque/lecture.hpp"

namespace kestrani {

// Each character replaced by its full Unicode lower-case mapping (İ gives i and a combining dot),
// then the accented Latin letters of French and its neighbours brought to their plain letters
// (é → e, æ → ae, œ → oe, ß → ss). Other characters, combining marks among them, pass unchanged.
std::string replier_pour_recherche(std::string_view texte);

// Whether the entry matches the search as typed: every word of the folded search (words cut at
// Unicode white space) occurs somewhere in the folded stem, the month's title in French and in
// English, or the provenance's application and window title. A search without a word matches
// every entry.
bool correspond_a_la_recherche(const EntreeBibliotheque& entree, std::string_view recherche);

// The positions, in list order, of the entries that match. The same answers as
// correspond_a_la_recherche for each entry, with the search folded once and each month's titles
// folded once per run of entries of that month.
std::vector<std::size_t> filtrer_par_recherche(const std::vector<EntreeBibliotheque>& entrees,
                                               std::string_view recherche);

}  // namespace kestrani
