#pragma once

// The hand-over message that a later launch sends to the running instance. Standard library
// only: the later launch builds it before any Qt object exists.
//
// One message per connection:
//
//   frame   = length payload
//   length  = 4 bytes, unsigned, big-endian: the payload's size in bytes, 1 to kMaxPayloadBytes
//   payload = version-1 / version-2
//   version-1 = "handover/1" NUL working-directory NUL argument NUL { argument NUL }
//   version-2 = "handover/2" NUL working-directory NUL activation-token NUL startup-id NUL
//               argument NUL { argument NUL }
//
// The arguments are the later launch's command line, program path first. Version 2 adds what the
// desktop gave the later launch to bring a window forward with: its Wayland activation token
// ($XDG_ACTIVATION_TOKEN) and its X11 startup id ($DESKTOP_STARTUP_ID), each possibly empty.
// Fields are bytes (POSIX arguments, paths and environment values cannot hold NUL). A message of
// a version the reader does not know, a length out of range or a payload that does not split as
// above is malformed and dropped whole.
//
// The running instance answers on the same connection:
//
//   acknowledgement = 1 byte, 0x06 (kAcknowledgement)
//
// It writes it once it has read a whole well-formed frame and taken the launch, then closes the
// connection. A malformed frame gets no answer: the connection is closed on it.
//
// Versions: every running instance reads version 1, and one that reads version 2 reads both. A
// later launch with nothing for version 2 to carry sends version 1. Otherwise it sends version 2
// first; a running instance that closes the connection on it without an answer predates it, and
// the later launch sends the same launch again, once, as version 1 (encode_plain_version), losing
// only the tokens. The later launch ends only on the acknowledgement.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell::handover {

inline constexpr std::string_view kVersionField = "handover/1";
inline constexpr std::string_view kVersion2Field = "handover/2";
inline constexpr std::size_t kLengthBytes = 4;
inline constexpr std::size_t kMaxPayloadBytes = 1024 * 1024;
inline constexpr char kAcknowledgement = '\x06';  // ASCII ACK

// A later launch of the program, as the running instance receives it.
struct Launch {
    std::vector<std::string> arguments;  // program path first
    std::string working_directory;
    std::string activation_token = {};  // Wayland's xdg-activation token, or empty
    std::string startup_id = {};        // X11's startup-notification id, or empty

    friend bool operator==(const Launch&, const Launch&) = default;
};

// The whole frame, length included: version 2 when the launch has a token, else version 1. A
// launch that cannot be carried whole (a payload over kMaxPayloadBytes, a field holding NUL, no
// arguments) is sent with its program path only, as a plain hand-over (its tokens kept where they
// fit), so the running instance still comes forward.
std::string encode(const Launch& launch);

// The same launch as version 1, which every running instance reads: without the tokens.
std::string encode_plain_version(const Launch& launch);

// Whether encode() gives a frame that only a running instance that reads version 2 takes.
bool needs_version_2(const Launch& launch);

// Reads one frame from a stream of bytes that may arrive in pieces.
class FrameReader {
  public:
    struct NeedMore {};
    struct Malformed {};
    using Outcome = std::variant<NeedMore, Malformed, Launch>;

    // Takes the next bytes. Once the outcome is Malformed or a Launch, later bytes change
    // nothing: a frame is read once.
    Outcome feed(std::string_view bytes);

  private:
    Outcome settle();

    std::string buffer_;
    std::size_t expected_ = 0;  // payload size, once the length is read
    bool done_ = false;
    Outcome outcome_ = NeedMore{};
};

// Decodes a payload (without its length prefix). Malformed input gives nothing.
std::variant<FrameReader::Malformed, Launch> decode_payload(std::string_view payload);

}  // namespace shell::handover
