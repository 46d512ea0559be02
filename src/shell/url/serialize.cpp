// The URL serializer and the URL API getters built on it.

#include <string>

#include "shell/url/scheme.h"
#include "shell/url/url.h"

namespace url {

bool Url::is_special() const {
    return detail::is_special_scheme(scheme_);
}

// Each segment brings its own leading slash, so the segments "a" and "" give "/a/", and an empty
// list gives an empty string. An opaque path is returned as stored, with no slash added.
std::string Url::path() const {
    if (has_opaque_path_)
        return opaque_path_;
    std::string out;
    for (const std::string& segment : path_) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::href() const {
    std::string out = scheme_;
    out.push_back(':');
    // An empty host still counts as present and prints "//", as for a file URL without a host
    // name; only an unset host omits it.
    if (host_) {
        out += "//";
        if (has_credentials()) {
            out += username_;
            if (!password_.empty()) {
                out.push_back(':');
                out += password_;
            }
            out.push_back('@');
        }
        out += *host_;
        // The parser leaves port_ unset for the scheme's default, so port 80 on an http URL is not
        // printed.
        if (port_) {
            out.push_back(':');
            out += std::to_string(*port_);
        }
    } else if (!has_opaque_path_ && path_.size() > 1 && path_.front().empty()) {
        // Without "/." the path "//x" would read back as a host.
        out += "/.";
    }
    out += path();
    // A present but empty query keeps its "?" here, although search() returns an empty string for
    // it. The fragment and hash() differ in the same way.
    if (query_) {
        out.push_back('?');
        out += *query_;
    }
    if (fragment_) {
        out.push_back('#');
        out += *fragment_;
    }
    return out;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // A blob URL has the origin of the URL in its path, when that is http(s).
        const auto inner = parse(path());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
            // The inner scheme is http or https, so this call cannot enter the blob branch again
            // and the recursion stops after one level.
            return inner->origin();
        }
        return "null";
    }
    if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
        scheme_ == "wss") {
        // Credentials stay out of the origin, and an explicit default port gives the same origin
        // as no port.
        return scheme_ + "://" + host_and_port();
    }
    // file and non-special schemes have opaque origins.
    return "null";
}

std::string Url::protocol() const {
    return scheme_ + ":";
}

std::string Url::username() const {
    return username_;
}

std::string Url::password() const {
    return password_;
}

std::string Url::host_and_port() const {
    if (!host_)
        return {};
    if (!port_)
        return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_.value_or(std::string{});
}

std::string Url::port() const {
    return port_ ? std::to_string(*port_) : std::string{};
}

std::string Url::pathname() const {
    return path();
}

std::string Url::search() const {
    if (!query_ || query_->empty())
        return {};
    return "?" + *query_;
}

std::string Url::hash() const {
    if (!fragment_ || fragment_->empty())
        return {};
    return "#" + *fragment_;
}

}  // namespace url
