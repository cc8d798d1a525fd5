// The file the running program was loaded from: the one mapped where its own code lies, which
// is the program itself however it was started, directly or through a dynamic loader
// (/proc/self/exe names the loader then).
#pragma once

#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

// The path of the file that holds this program's code, as the mapping of that code in
// /proc/self/maps names it (absolute, links resolved), and only when the file at that path is
// still the one mapped (the inode the mapping names, on every file system, a file an overlay
// copied up included): a file renamed, replaced or removed since the start fails with ESTALE, a
// mapping that names no file with ENOENT. Looked for once, at the first call, and kept for the
// whole run: the program asks first thing at its start, before an update of another running copy
// may put another file at that path.
const tl::expected<std::filesystem::path, std::error_code>& fichier_du_programme();

}  // namespace kestrani::plateforme
