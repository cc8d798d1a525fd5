// The annotation document of a capture: its annotations, its versioned JSON text, its checks,
// new documents for an original, and the boxes the editor places annotations with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>
#include <variant>
#include <vector>

#include "cadre.hpp"
#include "couleur.hpp"
#include "erreur.hpp"
#include "geometrie.hpp"
#include "image.hpp"
#include "json.hpp"
#include "masque.hpp"

namespace coeur {

// ---------------------------------------------------------------------------------------------
// Annotations

struct Annotation {
  struct Ligne {
    Point de;
    Point vers;
    Trace trace;
    bool operator==(const Ligne&) const = default;
  };
  // Its head at `vers`.
  struct Fleche {
    Point de;
    Point vers;
    Trace trace;
    bool operator==(const Fleche&) const = default;
  };
  // Outlined when `trace` is present, filled when `fond` is.
  struct Rectangle {
    Rect zone;
    std::optional<Trace> trace;
    std::optional<Couleur> fond;
    bool operator==(const Rectangle&) const = default;
  };
  // Inscribed in `zone`.
  struct Ellipse {
    Rect zone;
    std::optional<Trace> trace;
    std::optional<Couleur> fond;
    bool operator==(const Ellipse&) const = default;
  };
  struct Crayon {
    std::vector<Point> points;
    Trace trace;
    bool operator==(const Crayon&) const = default;
  };
  // Blended by multiplication.
  struct Surligneur {
    std::vector<Point> points;
    Trace trace;
    bool operator==(const Surligneur&) const = default;
  };
  struct Masque {
    ZoneMasque zone;
    GenreMasque motif;
    bool operator==(const Masque&) const = default;
  };
  // `position` is the top-left corner of the text box; `taille` in pixels per em.
  struct Texte {
    Point position;
    std::string texte;
    float taille = 0;
    Couleur couleur;
    Graisse graisse = Graisse::normale;
    std::optional<Trace> contour;
    bool operator==(const Texte&) const = default;
  };
  // A badge bearing `numero`, `taille` pixels high, centred on `centre`.
  struct Etape {
    std::uint32_t numero = 0;
    Point centre;
    float taille = 0;
    FormeEtape forme = FormeEtape::cercle;
    Couleur couleur;
    bool operator==(const Etape&) const = default;
  };

  std::variant<Ligne, Fleche, Rectangle, Ellipse, Crayon, Surligneur, Masque, Texte, Etape>
      variante;
  bool operator==(const Annotation&) const = default;
};

// The "type" values, in variant order.
inline constexpr std::string_view NOMS_ANNOTATION[] = {
    "ligne", "fleche", "rectangle", "ellipse", "crayon", "surligneur", "masque", "texte", "etape"};

// The annotation's "type" value, by which messages name it.
std::string_view nom_du_type(const Annotation& annotation);
// The lowest format version that holds the annotation: 1 or 2.
std::uint32_t version_requise(const Annotation& annotation);

// ---------------------------------------------------------------------------------------------
// Document

inline constexpr std::string_view FORMAT_DOCUMENT = "kestrani/document";

struct Origine {
  std::string fichier;  // relative to the document's folder, "/" separators
  std::string sha256;   // of the original's file bytes, 64 lower-case hexadecimal digits
  std::uint32_t largeur = 0;
  std::uint32_t hauteur = 0;
  bool operator==(const Origine&) const = default;
};

struct Provenance {
  std::string date;  // RFC 3339 with whole seconds
  std::optional<std::string> application;
  std::optional<std::string> fenetre;
  bool operator==(const Provenance&) const = default;
};

struct Document {
  std::string format;
  Origine origine;
  std::optional<Provenance> provenance;
  std::vector<Annotation> annotations;  // drawing order
  std::optional<Cadre> cadre;
  bool operator==(const Document&) const = default;
};

// The document as the full reading pass finds it, its declared version included.
struct Lu {
  std::string format;
  std::uint32_t version = 0;
  Origine origine;
  std::optional<Provenance> provenance;
  std::vector<Annotation> annotations;
  std::optional<Cadre> cadre;
};

// Reads a whole document text: its size and its number of values within what a document within
// the caps can have, header, format, version, full pass, versions of the content, then
// validation. Nothing of a refused text reaches the caller.
Resultat<Document> lire_document(std::string_view texte);
// DocumentInvalide when a text of that many bytes is larger than a document can be: a caller
// that knows a file's size refuses it before reading it.
Resultat<void> verifier_taille_du_document(std::uint64_t octets);
// The JSON text at the lowest version that holds the content. Never fails.
std::string ecrire_document(const Document& document);
// 2 with a frame, else the highest version its annotations need (1 for none).
std::uint32_t version_du_document(const Document& document);
// Size of the flattened image and the place of the original in it.
DispositionDuCadre taille_aplatie(const Document& document);

// Caps, far above anything a person draws, and low enough that a document within them opens at
// once and answers a drag within a frame.
// Bytes of a document's text: the editor's documents stay well below within the other caps, and
// a hostile text is refused before it is parsed.
inline constexpr std::size_t DOCUMENT_OCTETS_MAX = std::size_t{64} << 20;
// Annotations of one document: hit tests answer within a frame up to this many.
inline constexpr std::size_t ANNOTATIONS_MAX = 10'000;
// Points of one pencil or highlighter stroke, and vertices of one mask outline: each render
// walks them once per tile the stroke covers.
inline constexpr std::size_t POINTS_PAR_TRAIT_MAX = 100'000;
// Points of all the strokes and outlines of one document.
inline constexpr std::size_t POINTS_MAX = 500'000;
// Bytes of all the texts of one document, each laid out whenever the document is checked.
inline constexpr std::size_t OCTETS_DE_TEXTE_MAX = 100'000;
// Stroke widths, as text and step sizes, in pixels.
inline constexpr float EPAISSEUR_MAX = 10'000;

// Success, or DocumentInvalide naming the first problem: format, path of the original, its
// fingerprint, its size, the provenance date, the caps on the whole (verifier_plafonds), each
// annotation in order (its points and widths within their caps too), the frame.
Resultat<void> valider_document(const Document& document);
// Success, or DocumentInvalide naming the first cap of the whole document passed: the number of
// annotations, then the points of all strokes and outlines, then the bytes of all texts. Linear
// in the annotations, for the editor before it adds one.
Resultat<void> verifier_plafonds(const Document& document);
// Points of all the pencil and highlighter strokes and mask outlines, as POINTS_MAX counts them.
std::size_t points_du_document(const Document& document);
// Bytes of all the texts, as OCTETS_DE_TEXTE_MAX counts them.
std::size_t octets_de_texte(const Document& document);
bool date_rfc3339_valide(std::string_view date);

// The empty document of an original: its path, fingerprint and size as given. Fails as
// validation does.
Resultat<Document> document_vierge(Origine origine);
// An empty document for an original given as its PNG bytes (the fingerprint is taken over
// these bytes, not the pixels), with the decoder's warnings; `fichier` is the original's path
// from the folder the document will be stored in. Fails as the decoder or validation does.
Resultat<std::pair<Document, std::vector<Avertissement>>> nouveau_document(
    std::string fichier, std::span<const std::uint8_t> png);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string empreinte_sha256(std::span<const std::uint8_t> octets);
std::string hex_minuscule(std::span<const std::uint8_t> octets);
// OrigineDifferente unless the bytes are the original the document annotates.
Resultat<void> verifier_origine(const Origine& origine, std::span<const std::uint8_t> octets);
// The most bytes the original of a document can take: a PNG of the image it records, in the
// widest form (16-bit RGBA, interlaced). Fails, for a file of `taille_du_fichier` bytes, with
// OrigineDifferente when the file is larger (it cannot be that image), and as the decoder fails
// when the image has more than PIXELS_DECODES_MAX pixels (no original of it decodes): a caller
// refuses the file before reading it.
Resultat<std::uint64_t> taille_max_de_l_original(const Origine& origine, std::uint64_t taille_du_fichier);

// ---------------------------------------------------------------------------------------------
// Boxes (for the editor)

// Where the annotation lies, its strokes' widths included; none when it has no finite box
// (a stroke without points, a text or badge that cannot be laid out, a non-finite number).
std::optional<Rect> boite_annotation(const Annotation& annotation);

// ---------------------------------------------------------------------------------------------
// JSON forms (the engine finds lire_json / ecrire_json by argument lookup)

StatutJson lire_annotation(EntreeJson& e, Annotation& annotation);
void ecrire_annotation(EcrivainJson& w, const Annotation& annotation);
inline StatutJson lire_json(EntreeJson& e, Annotation& a) { return lire_annotation(e, a); }
inline void ecrire_json(EcrivainJson& w, const Annotation& a) { ecrire_annotation(w, a); }

StatutJson lire_json(EntreeJson& e, Origine& origine);
void ecrire_json(EcrivainJson& w, const Origine& origine);
StatutJson lire_json(EntreeJson& e, Provenance& provenance);
void ecrire_json(EcrivainJson& w, const Provenance& provenance);
StatutJson lire_json(EntreeJson& e, Lu& lu);
// The full pass over a whole document text.
ResultatJson<Lu> lu_depuis_texte(std::string_view texte);

}  // namespace coeur
