// Standard base64 (alphabet "+" and "/", "=" padding) for the watermark logo's PNG data URL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace coeur {

// The text that precedes the base64 of a PNG logo.
inline constexpr std::string_view PREFIXE_URL_PNG = "data:image/png;base64,";

// Decodes only the canonical encoding: length a multiple of four, padding only at the very end,
// no byte outside the alphabet, zero leftover bits. A refusal is a French message.
tl::expected<std::vector<std::uint8_t>, std::string> decoder_base64(std::string_view texte);

// "data:image/png;base64," followed by the base64 of the bytes, on one line.
std::string encoder_base64(std::vector<std::uint8_t> octets);

}  // namespace coeur
