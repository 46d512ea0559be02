#pragma once

#include <span>
#include <string_view>

#include "shell/assets/asset_table.h"

namespace shell::assets {

// Resolves the path of a request on the asset origin (query and fragment may still be attached)
// to an asset: the path itself, then with ".html", then with "/index.html", then "index.html".
// Returns nullptr only when not even "index.html" exists.
const Asset* lookup(std::string_view request_path, std::span<const Asset> table);

}  // namespace shell::assets
