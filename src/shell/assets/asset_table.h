#pragma once

#include <span>
#include <string_view>

namespace shell::assets {

struct Asset {
    std::string_view key;  // "/index.html"
    std::string_view mime_type;
    std::span<const unsigned char> bytes;
};

// The built-in assets, compiled in from public/ (generated at build time).
std::span<const Asset> builtin_assets();

}  // namespace shell::assets
