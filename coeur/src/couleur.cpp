/*
 * Parses and prints the "#rrvvbb[aa]" colour form, and ties it and the Graisse and FormeEtape
 * names to the JSON reader and writer. Reading accepts digits in either case and sets alpha to 255
 * when it is absent. Writing uses lower case and drops alpha when it is opaque, so "#FF0000FF" is
 * written back as "#ff0000".
 */
#include "couleur.hpp"

namespace coeur {

namespace {

int chiffre_hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

tl::expected<Couleur, std::string> lire_couleur_hexa(std::string_view texte) {
  auto refus = [&] {
    return tl::unexpected(
        fmt::format("couleur « {} » : attendu #rrvvbb ou #rrvvbbaa, en hexadécimal", texte));
  };
  // Lengths 7 and 9 give three or four digit pairs after the '#'.
  if ((texte.size() != 7 && texte.size() != 9) || texte[0] != '#') return refus();
  std::uint8_t octets[4] = {0, 0, 0, 255};
  // k steps 0, 2, 4 (and 6), and pair k/2 sits at texte[k+1] and texte[k+2]. For "#12ab34" the
  // octets become 0x12, 0xab and 0x34, and alpha stays 255.
  for (std::size_t k = 0; k + 1 < texte.size(); k += 2) {
    const int haut = chiffre_hexa(texte[k + 1]);
    const int bas = chiffre_hexa(texte[k + 2]);
    if (haut < 0 || bas < 0) return refus();
    octets[k / 2] = static_cast<std::uint8_t>(haut * 16 + bas);
  }
  return Couleur{octets[0], octets[1], octets[2], octets[3]};
}

namespace {

// The text form into `p` (9 bytes at most); returns its length.
std::size_t texte_de_couleur(Couleur c, char* p) {
  static constexpr char HEXA[] = "0123456789abcdef";
  const std::uint8_t octets[4] = {c.r, c.v, c.b, c.a};
  // Opaque colours take 7 characters and the others 9, which sets the 9-byte buffers used by the
  // callers.
  const int n = c.a == 255 ? 3 : 4;
  p[0] = '#';
  for (int k = 0; k < n; ++k) {
    p[1 + 2 * k] = HEXA[octets[k] >> 4];
    p[2 + 2 * k] = HEXA[octets[k] & 15];
  }
  return 1 + 2 * static_cast<std::size_t>(n);
}

}  // namespace

void afficher_couleur(Couleur c, std::string& sortie) {
  char tampon[9];
  sortie.append(tampon, texte_de_couleur(c, tampon));
}

std::string couleur_en_texte(Couleur c) {
  std::string s;
  afficher_couleur(c, s);
  return s;
}

StatutJson lire_couleur_json(EntreeJson& e, Couleur& c) {
  auto texte = e.lire_texte("a string");
  if (!texte) return tl::unexpected(std::move(texte.error()));
  auto lue = lire_couleur_hexa(*texte);
  if (!lue) return tl::unexpected(e.erreur(std::move(lue.error())));
  c = *lue;
  return {};
}

StatutJson lire_graisse_json(EntreeJson& e, Graisse& g) {
  return lire_nom(e, "Graisse", NOMS_GRAISSE, g);
}

StatutJson lire_forme_etape_json(EntreeJson& e, FormeEtape& f) {
  return lire_nom(e, "FormeEtape", NOMS_FORME_ETAPE, f);
}

void ecrire_json(EcrivainJson& w, Couleur c) {
  char tampon[9];
  w.texte(std::string_view(tampon, texte_de_couleur(c, tampon)));
}

}  // namespace coeur
