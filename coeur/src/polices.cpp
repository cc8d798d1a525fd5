#include "polices.hpp"

// The font files are pulled into read-only data by the assembler, so the program
// carries them without a generated source file; the build gives their paths.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".global kestrani_inter_regulier_debut\n"
    ".global kestrani_inter_regulier_fin\n"
    "kestrani_inter_regulier_debut:\n"
    ".incbin \"" KESTRANI_POLICE_REGULIERE "\"\n"
    "kestrani_inter_regulier_fin:\n"
    ".balign 16\n"
    ".global kestrani_inter_gras_debut\n"
    ".global kestrani_inter_gras_fin\n"
    "kestrani_inter_gras_debut:\n"
    ".incbin \"" KESTRANI_POLICE_GRASSE "\"\n"
    "kestrani_inter_gras_fin:\n"
    ".popsection\n");

extern "C" {
extern const std::uint8_t kestrani_inter_regulier_debut[];
extern const std::uint8_t kestrani_inter_regulier_fin[];
extern const std::uint8_t kestrani_inter_gras_debut[];
extern const std::uint8_t kestrani_inter_gras_fin[];
}

namespace coeur {

std::span<const std::uint8_t> octets_inter_regulier() {
  return {kestrani_inter_regulier_debut, kestrani_inter_regulier_fin};
}

std::span<const std::uint8_t> octets_inter_gras() {
  return {kestrani_inter_gras_debut, kestrani_inter_gras_fin};
}

}  // namespace coeur
