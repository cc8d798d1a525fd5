// File paths as the URIs of "text/uri-list", the form in which files travel by drag and drop.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrani::plateforme {

// "file://" and the path's bytes, every byte but letters, digits, "-._~" and "/" percent-encoded
// (upper-case hex), so that spaces, "#", "?", "%" and non-ASCII names travel intact.
std::string uri_de_fichier(const std::filesystem::path& chemin);

// The local paths of a "text/uri-list": lines ended by CRLF or LF, "#" lines skipped, only "file:"
// URIs with no host, "localhost" or this machine's name, percent-decoded. Others are left out, and
// so is a line with a raw control byte (C0 or DEL) or an encoded NUL ("%00").
std::vector<std::string> chemins_de_liste_uri(std::string_view liste);

}  // namespace kestrani::plateforme
