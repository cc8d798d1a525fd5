// The two Inter 4.001 faces compiled into the program, as constant bytes.
#pragma once

#include <cstdint>
#include <span>

namespace coeur {

// Inter Regular and Inter Bold, TrueType; the bytes live as long as the program.
std::span<const std::uint8_t> octets_inter_regulier();
std::span<const std::uint8_t> octets_inter_gras();

}  // namespace coeur
