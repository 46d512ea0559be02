#pragma once

// The hand-over message that a later launch sends to the running instance. Standard library
// only: the later launch builds it before any Qt object exists.
//
// One message per connection:
//
//   frame   = length payload
//   length  = 4 bytes, unsigned, big-endian: the payload's size in bytes, 1 to kMaxPayloadBytes
//   payload = "handover/1" NUL working-directory NUL argument NUL { argument NUL }
//
// The arguments are the later launch's command line, program path first, so a payload has at
// least three fields. Fields are bytes (POSIX arguments and paths cannot hold NUL). A message of
// another version, a length out of range or a payload that does not split as above is malformed
// and dropped whole.
//
// The running instance answers on the same connection:
//
//   acknowledgement = 1 byte, 0x06 (kAcknowledgement)
//
// It writes it once it has read a whole well-formed frame and taken the launch, then closes the
// connection. A malformed frame gets no answer. The later launch ends only on the
// acknowledgement: a connection that ends without it (the running instance died) leaves the
// launch to the later launch itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell::handover {

inline constexpr std::string_view kVersionField = "handover/1";
inline constexpr std::size_t kLengthBytes = 4;
inline constexpr std::size_t kMaxPayloadBytes = 1024 * 1024;
inline constexpr char kAcknowledgement = '\x06';  // ASCII ACK

// A later launch of the program, as the running instance receives it.
struct Launch {
    std::vector<std::string> arguments;  // program path first
    std::string working_directory;

    friend bool operator==(const Launch&, const Launch&) = default;
};

// The whole frame, length included. A launch that cannot be carried whole (a payload over
// kMaxPayloadBytes, a field holding NUL, no arguments) is sent with its program path only, as a
// plain hand-over, so the running instance still comes forward.
std::string encode(const Launch& launch);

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
