// The asset lookup on arbitrary request paths. It must always answer from the table (whose
// start page exists), ignore what follows "?" or "#", and treat a percent-escaped path like
// the path itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/assets/asset_lookup.h"

namespace {

using shell::assets::Asset;

constexpr unsigned char kBody[] = {'x'};

constexpr std::array<Asset, 9> kTable{{
    {"/index.html", "text/html", kBody},
    {"/about.html", "text/html", kBody},
    {"/docs/index.html", "text/html", kBody},
    {"/docs", "text/plain", kBody},
    {"/a b.txt", "text/plain", kBody},
    {"/caf\xC3\xA9.html", "text/html", kBody},
    {"/app.js", "text/javascript", kBody},
    {"/x/y/z.css", "text/css", kBody},
    {"/%41.txt", "text/plain", kBody},
}};

const Asset* lookup(std::string_view path) {
    const Asset* asset = shell::assets::lookup(path, kTable);
    fuzz::check(asset != nullptr, "no asset although the table has index.html", path);
    fuzz::check(asset >= kTable.data() && asset < kTable.data() + kTable.size(),
                "an asset from outside the table", path);
    return asset;
}

// Every byte but "/" as %XX (escaped "?" and "#" are part of the path), in upper or lower case
// hexadecimal.
std::string escaped(std::string_view path, bool lower) {
    const char* hex = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const Asset* asset = lookup(path);

    if (path.find_first_of("?#") != std::string_view::npos) {
        return 0;
    }
    fuzz::check(lookup(std::string(path) + "?a=1#/about") == asset, "the query changed the asset",
                path);
    fuzz::check(lookup(std::string(path) + "#?x") == asset, "the fragment changed the asset", path);
    if (path.find('%') == std::string_view::npos) {
        fuzz::check(lookup(escaped(path, false)) == asset, "escaping changed the asset", path);
        fuzz::check(lookup(escaped(path, true)) == asset, "lower-case escaping changed the asset",
                    path);
    }
    return 0;
}
