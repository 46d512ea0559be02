#include "shell/assets/asset_lookup.h"

#include <string>

namespace shell::assets {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

const Asset* find(std::string_view key, std::span<const Asset> table) {
    for (const Asset& asset : table) {
        if (asset.key.size() == key.size() + 1 && asset.key.front() == '/' &&
            asset.key.substr(1) == key) {
            return &asset;
        }
    }
    return nullptr;
}

}  // namespace

const Asset* lookup(std::string_view request_path, std::span<const Asset> table) {
    if (auto cut = request_path.find_first_of("?#"); cut != std::string_view::npos) {
        request_path = request_path.substr(0, cut);
    }
    if (!request_path.empty() && request_path.back() == '/') {
        request_path.remove_suffix(1);
    }
    std::string path = percent_decode(request_path);
    if (path.empty()) {
        return find("index.html", table);
    }
    std::string_view relative = path;
    if (relative.front() == '/') {
        relative.remove_prefix(1);
    }
    for (const std::string& candidate :
         {std::string(relative), std::string(relative) + ".html",
          std::string(relative) + "/index.html", std::string("index.html")}) {
        if (const Asset* asset = find(candidate, table)) {
            return asset;
        }
    }
    return nullptr;
}

}  // namespace shell::assets
