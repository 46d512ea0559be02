#include "shell/url/url.h"

namespace url {

std::string ParseError::describe() const {
    switch (code) {
        case ErrorCode::MissingScheme:
            return "missing scheme";
        case ErrorCode::HostMissing:
            return "missing host";
        case ErrorCode::InvalidPort:
            return "invalid port";
        case ErrorCode::PortOutOfRange:
            return "port out of range";
        case ErrorCode::DomainToAscii:
            return "invalid host: IDNA processing failed";
        case ErrorCode::DomainInvalidCodePoint:
            return "invalid host: forbidden code point";
        case ErrorCode::HostInvalidCodePoint:
            return "invalid host: forbidden code point";
        case ErrorCode::InvalidIpv4:
            return "invalid host: bad IPv4 address";
        case ErrorCode::InvalidIpv6:
            return "invalid host: bad IPv6 address";
    }
    return "invalid URL";
}

}  // namespace url
