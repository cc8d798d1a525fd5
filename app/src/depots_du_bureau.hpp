// Joins the desktop's drop target (plateforme) to the toolkit's windows, so that each window's
// frame knows whether files are being dragged over it and which were dropped on it.
#pragma once

#include <string>

#include <tl/expected.hpp>

#include "boite/boite.hpp"

namespace kestrani {

// Opens the drop target and hands it the toolkit's windows. On failure (no display) the windows
// keep the window system's own drops, without hover; the text says why.
tl::expected<void, std::string> brancher_depots_du_bureau(boite::Contexte& ctx);

}  // namespace kestrani
