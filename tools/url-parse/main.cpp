// url-parse: runs the URL parser from the command line.
//
//   url-parse URL [BASE]   prints one JSON object for URL parsed against BASE
//   url-parse              reads JSON lines {"input": text, "base": text or null} from
//                          standard input and writes one JSON object per line
//
// Each object is {"failure": true} or has the getters href, origin, protocol, username,
// password, host, hostname, port, pathname, search and hash. A line that is not such a
// request gets {"error": "..."} and makes the exit status 1.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "shell/url/url.h"

namespace {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD as in a browser's string APIs.
std::string to_utf8(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    auto append = [&out](char32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            append(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            append(0xFFFD);
        } else {
            append(unit);
        }
    }
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::string describe_result(std::string_view input, const std::optional<std::string>& base) {
    std::optional<url::Url> base_url;
    if (base) {
        auto parsed_base = url::parse(*base);
        if (!parsed_base)
            return R"({"failure": true})";
        base_url = std::move(*parsed_base);
    }
    const auto parsed = url::parse(input, base_url ? &*base_url : nullptr);
    if (!parsed)
        return R"({"failure": true})";
    const std::pair<const char*, std::string> fields[] = {
        {"href", parsed->href()},         {"origin", parsed->origin()},
        {"protocol", parsed->protocol()}, {"username", parsed->username()},
        {"password", parsed->password()}, {"host", parsed->host_and_port()},
        {"hostname", parsed->hostname()}, {"port", parsed->port()},
        {"pathname", parsed->pathname()}, {"search", parsed->search()},
        {"hash", parsed->hash()},
    };
    std::string out = "{";
    for (const auto& [name, value] : fields) {
        if (out.size() > 1)
            out += ", ";
        append_json_string(out, name);
        out += ": ";
        append_json_string(out, value);
    }
    out += "}";
    return out;
}

int run_json_lines() {
    int status = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
        const QJsonObject request = document.object();
        const QJsonValue input = request.value("input");
        const QJsonValue base = request.value("base");
        if (!document.isObject() || !input.isString() ||
            !(base.isString() || base.isNull() || base.isUndefined())) {
            std::cout << R"({"error": "expected {\"input\": text, \"base\": text or null}"})"
                      << '\n';
            status = 1;
            continue;
        }
        const std::optional<std::string> base_text =
            base.isString() ? std::optional(to_utf8(base.toString())) : std::nullopt;
        std::cout << describe_result(to_utf8(input.toString()), base_text) << '\n';
    }
    std::cout.flush();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1)
        return run_json_lines();
    if (argc > 3) {
        std::cerr << "usage: url-parse [URL [BASE]]\n";
        return 2;
    }
    const std::optional<std::string> base =
        argc == 3 ? std::optional<std::string>(argv[2]) : std::nullopt;
    std::cout << describe_result(argv[1], base) << '\n';
    return 0;
}
