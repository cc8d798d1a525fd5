// Text helpers shared by the two catalogue instances: number forms, Unicode trimming, and texts
// quoted or shortened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrani {

// The shortest text that reads back as the same float, never in exponent form
// (12.5, 100, 0.0000001); "NaN", "inf" and "-inf" for the non-finite values.
std::string afficher_flottant(float x);

// The float with exactly `decimales` decimals, rounded to nearest (ties to even on exact halves).
std::string decimales_fixes(float x, int decimales);

// Reads a decimal float: optional sign, digits with an optional "." fraction, optional exponent,
// or the words inf, infinity and nan (any case). Nothing else, no surrounding spaces. Out-of-range
// values become infinities or zero.
std::optional<float> lire_flottant(std::string_view texte);

// The text without leading and trailing Unicode white space.
std::string_view sans_blancs(std::string_view texte);
// The text without trailing Unicode white space.
std::string_view sans_blancs_a_la_fin(std::string_view texte);

// Bytes taken as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_avec_remplacement(std::string_view octets);

// The most bytes of a text from outside (a server, an archive, a tool's error line) that a message
// quotes: a long address or file name fits, a line of a notice holds a few of them.
inline constexpr std::size_t LONGUEUR_DE_CITATION = 200;

// Bytes from outside as a message quotes them: taken as UTF-8 (invalid sequences become U+FFFD),
// control characters and line or paragraph separators become spaces (the quote stays one line),
// and past `max` bytes the text is cut on a character boundary and ends with "…".
std::string citation(std::string_view octets, std::size_t max = LONGUEUR_DE_CITATION);

// A text of more than `max` characters cut in its middle to `max`, "…" included: its start and its
// end kept, which tell a long name apart and keep what a sentence ends with. A shorter one as it is.
std::string abreger(std::string_view texte, std::size_t max);

// Month numbers out of 1..12 brought to the nearest end.
constexpr unsigned mois_borne(unsigned mois) { return mois < 1 ? 1 : mois > 12 ? 12 : mois; }

}  // namespace kestrani
