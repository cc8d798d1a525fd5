// The file the running program was loaded from: the one mapped where its own code lies, which
// is the program itself however it was started, directly or through a dynamic loader
// (/proc/self/exe names the loader then).
#pragma once

#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

namespace kestrani::plateforme {

// The path of the file that holds this program's code, as the mapping of that code in
// /proc/self/maps names it now (absolute, links resolved): the kernel follows the file and its
// folders through renames. A file removed or replaced since the start (another copy's update
// renames new programs onto the names, even before this program's main) is named as it was,
// the mapping's " (deleted)" taken off: its folder is still where the program's files are. A
// mapping that names no file fails with ENOENT. Looked up at each call.
tl::expected<std::filesystem::path, std::error_code> fichier_du_programme();

}  // namespace kestrani::plateforme
