#include "shell/facilities/single_instance_wire.h"

#include <algorithm>

namespace shell::handover {

namespace {

// Desktop tokens are short; anything longer is no token of theirs and is not carried.
constexpr std::size_t kMaxTokenBytes = 4096;

bool carriable(std::string_view field) {
    return field.find('\0') == std::string_view::npos;
}

std::string carried_token(const std::string& token) {
    return carriable(token) && token.size() <= kMaxTokenBytes ? token : std::string();
}

bool has_token(const Launch& launch) {
    return !launch.activation_token.empty() || !launch.startup_id.empty();
}

// `version` 1 without the tokens; 2 and 3 with them.
std::string payload_of(const Launch& launch, int version) {
    std::string payload(version == 3   ? kVersion3Field
                        : version == 2 ? kVersion2Field
                                       : kVersionField);
    payload.push_back('\0');
    payload += launch.working_directory;
    payload.push_back('\0');
    if (version > 1) {
        payload += launch.activation_token;
        payload.push_back('\0');
        payload += launch.startup_id;
        payload.push_back('\0');
    }
    for (const std::string& argument : launch.arguments) {
        payload += argument;
        payload.push_back('\0');
    }
    return payload;
}

// The launch as it can be sent: itself when every field fits, else only its program path.
Launch sendable(const Launch& launch) {
    Launch tokens;
    tokens.activation_token = carried_token(launch.activation_token);
    tokens.startup_id = carried_token(launch.startup_id);
    bool whole = carriable(launch.working_directory) && !launch.arguments.empty();
    std::size_t size = kVersionField.size() + launch.working_directory.size() + 2;
    if (has_token(tokens)) {
        size += tokens.activation_token.size() + tokens.startup_id.size() + 2;
    }
    for (const std::string& argument : launch.arguments) {
        whole = whole && carriable(argument);
        size += argument.size() + 1;
    }
    if (whole && size <= kMaxPayloadBytes) {
        tokens.arguments = launch.arguments;
        tokens.working_directory = launch.working_directory;
        return tokens;
    }
    const std::string program = launch.arguments.empty() ? "" : launch.arguments.front();
    const bool program_fits = carriable(program) && program.size() <= kMaxPayloadBytes / 2;
    tokens.arguments.push_back(program_fits ? program : "");
    return tokens;
}

std::string frame_of(const std::string& payload) {
    const auto size = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(kLengthBytes + payload.size());
    frame.push_back(static_cast<char>((size >> 24) & 0xFF));
    frame.push_back(static_cast<char>((size >> 16) & 0xFF));
    frame.push_back(static_cast<char>((size >> 8) & 0xFF));
    frame.push_back(static_cast<char>(size & 0xFF));
    frame += payload;
    return frame;
}

}  // namespace

bool needs_version_2(const Launch& launch) {
    return has_token(sendable(launch));
}

std::string encode(const Launch& launch) {
    const Launch carried = sendable(launch);
    return frame_of(payload_of(carried, has_token(carried) ? 3 : 1));
}

std::string encode_plain_version(const Launch& launch) {
    return frame_of(payload_of(sendable(launch), 1));
}

std::string encode_version_2(const Launch& launch) {
    return frame_of(payload_of(sendable(launch), 2));
}

std::vector<std::string> frames_newest_first(const Launch& launch) {
    if (!needs_version_2(launch)) {
        return {encode(launch)};
    }
    return {encode(launch), encode_version_2(launch), encode_plain_version(launch)};
}

int payload_version(std::string_view payload) {
    const std::string_view field = payload.substr(0, payload.find('\0'));
    if (field == kVersionField) {
        return 1;
    }
    if (field == kVersion2Field) {
        return 2;
    }
    return field == kVersion3Field ? 3 : 0;
}

std::variant<FrameReader::Malformed, Launch> decode_payload(std::string_view payload) {
    if (payload.empty() || payload.back() != '\0') {
        return FrameReader::Malformed{};
    }
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < payload.size()) {
        const std::size_t end = payload.find('\0', start);
        fields.push_back(payload.substr(start, end - start));
        start = end + 1;
    }
    // Version, working directory, [activation token, startup id,] at least the program path.
    const int version = payload_version(payload);
    const bool tokens = version > 1;
    const std::size_t first_argument = tokens ? 4 : 2;
    if (version == 0 || fields.size() <= first_argument) {
        return FrameReader::Malformed{};
    }
    Launch launch;
    launch.working_directory = std::string(fields[1]);
    if (tokens) {
        launch.activation_token = std::string(fields[2]);
        launch.startup_id = std::string(fields[3]);
    }
    for (std::size_t i = first_argument; i < fields.size(); ++i) {
        launch.arguments.emplace_back(fields[i]);
    }
    return launch;
}

FrameReader::Outcome FrameReader::feed(std::string_view bytes) {
    if (done_) {
        return outcome_;
    }
    // Never hold more than one frame's worth, whatever the peer sends.
    const std::size_t limit = kLengthBytes + (expected_ ? expected_ : kMaxPayloadBytes);
    buffer_.append(bytes.substr(0, limit - std::min(limit, buffer_.size())));
    return settle();
}

FrameReader::Outcome FrameReader::settle() {
    if (expected_ == 0) {
        if (buffer_.size() < kLengthBytes) {
            return NeedMore{};
        }
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[i]));
        };
        const std::uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        if (length == 0 || length > kMaxPayloadBytes) {
            done_ = true;
            outcome_ = Malformed{};
            buffer_.clear();
            return outcome_;
        }
        expected_ = length;
    }
    if (buffer_.size() < kLengthBytes + expected_) {
        return NeedMore{};
    }
    done_ = true;
    const std::string_view payload = std::string_view(buffer_).substr(kLengthBytes, expected_);
    auto decoded = decode_payload(payload);
    if (auto* launch = std::get_if<Launch>(&decoded)) {
        version_ = payload_version(payload);
        outcome_ = std::move(*launch);
    } else {
        outcome_ = Malformed{};
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    return outcome_;
}

}  // namespace shell::handover
