#pragma once

// The hand-over message that a later launch sends to the running instance. Standard library
// only: the later launch builds it before any Qt object exists.
//
// One message per connection:
//
//   frame   = length payload
//   length  = 4 bytes, unsigned, big-endian: the payload's size in bytes, 1 to kMaxPayloadBytes
//   payload = version-1 / version-2 / version-3
//   version-1 = "handover/1" NUL working-directory NUL argument NUL { argument NUL }
//   version-2 = "handover/2" NUL working-directory NUL activation-token NUL startup-id NUL
//               argument NUL { argument NUL }
//   version-3 = "handover/3" NUL working-directory NUL activation-token NUL startup-id NUL
//               argument NUL { argument NUL }
//
// The arguments are the later launch's command line, program path first. Version 2 adds what the
// desktop gave the later launch to bring a window forward with: its Wayland activation token
// ($XDG_ACTIVATION_TOKEN) and its X11 startup id ($DESKTOP_STARTUP_ID), each possibly empty.
// Fields are bytes (POSIX arguments, paths and environment values cannot hold NUL). A message of
// a version the reader does not know, a length out of range or a payload that does not split as
// above is malformed and dropped whole.
//
// Version 3 carries what version 2 does; it differs in the answer. The running instance answers
// on the same connection:
//
//   answer          = [ receipt ] acknowledgement
//   receipt         = 1 byte, 0x02 (kReceipt), for a version-3 frame only
//   acknowledgement = 1 byte, 0x06 (kAcknowledgement)
//
// The receipt goes out as soon as a whole well-formed version-3 frame is read, before the launch
// is taken; the acknowledgement once it is taken, and then the connection is closed. A malformed
// frame gets no answer: the connection is closed on it.
//
// Versions: every running instance reads version 1, one that reads version 2 reads both, and one
// that reads version 3 reads all three. A later launch with no token to carry sends version 1.
// Otherwise it sends version 3 first. A running instance that closes the connection on it without
// the receipt has not taken it (it predates version 3, or dropped the frame unread), and the later
// launch sends the same launch again as version 2; one that closes on that without an answer
// predates version 2, and gets it once more as version 1, without the tokens. Once the later
// launch has the receipt it never sends the launch again, however the connection ends: the
// running instance holds it, and a link in it is taken once. Otherwise it ends only on the
// acknowledgement.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell::handover {

inline constexpr std::string_view kVersionField = "handover/1";
inline constexpr std::string_view kVersion2Field = "handover/2";
inline constexpr std::string_view kVersion3Field = "handover/3";
inline constexpr std::size_t kLengthBytes = 4;
inline constexpr std::size_t kMaxPayloadBytes = 1024 * 1024;
inline constexpr char kAcknowledgement = '\x06';  // ASCII ACK
inline constexpr char kReceipt = '\x02';          // version 3: the whole frame is read

// A later launch of the program, as the running instance receives it.
struct Launch {
    std::vector<std::string> arguments;  // program path first
    std::string working_directory;
    std::string activation_token = {};  // Wayland's xdg-activation token, or empty
    std::string startup_id = {};        // X11's startup-notification id, or empty

    friend bool operator==(const Launch&, const Launch&) = default;
};

// The whole frame, length included: version 3 when the launch has a token, else version 1. A
// launch that cannot be carried whole (a payload over kMaxPayloadBytes, a field holding NUL, no
// arguments) is sent with its program path only, as a plain hand-over (its tokens kept where they
// fit), so the running instance still comes forward.
std::string encode(const Launch& launch);

// The same launch as version 1, which every running instance reads: without the tokens.
std::string encode_plain_version(const Launch& launch);

// The same launch as version 2: with the tokens, for a running instance that predates version 3.
std::string encode_version_2(const Launch& launch);

// Whether encode() gives a frame that only a running instance that reads a later version than 1
// takes.
bool needs_version_2(const Launch& launch);

// The frames a later launch tries, one after the other, while the running instance closes on
// each unread: encode() first, then each older version that carries the launch.
std::vector<std::string> frames_newest_first(const Launch& launch);

// Reads one frame from a stream of bytes that may arrive in pieces.
class FrameReader {
  public:
    struct NeedMore {};
    struct Malformed {};
    using Outcome = std::variant<NeedMore, Malformed, Launch>;

    // Takes the next bytes. Once the outcome is Malformed or a Launch, later bytes change
    // nothing: a frame is read once.
    Outcome feed(std::string_view bytes);

    // The version of the frame read (1, 2 or 3); 0 before a launch is read.
    int version() const { return version_; }

  private:
    Outcome settle();

    std::string buffer_;
    std::size_t expected_ = 0;  // payload size, once the length is read
    bool done_ = false;
    int version_ = 0;
    Outcome outcome_ = NeedMore{};
};

// Decodes a payload (without its length prefix). Malformed input gives nothing.
std::variant<FrameReader::Malformed, Launch> decode_payload(std::string_view payload);

// The version a well-formed payload names: 1, 2 or 3; 0 for any other.
int payload_version(std::string_view payload);

}  // namespace shell::handover
