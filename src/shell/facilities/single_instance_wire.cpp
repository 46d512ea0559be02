#include "shell/facilities/single_instance_wire.h"

#include <algorithm>

namespace shell::handover {

namespace {

bool carriable(std::string_view field) {
    return field.find('\0') == std::string_view::npos;
}

std::string payload_of(const Launch& launch) {
    std::string payload(kVersionField);
    payload.push_back('\0');
    payload += launch.working_directory;
    payload.push_back('\0');
    for (const std::string& argument : launch.arguments) {
        payload += argument;
        payload.push_back('\0');
    }
    return payload;
}

// The launch as it can be sent: itself when every field fits, else only its program path.
Launch sendable(const Launch& launch) {
    bool whole = carriable(launch.working_directory) && !launch.arguments.empty();
    std::size_t size = kVersionField.size() + launch.working_directory.size() + 2;
    for (const std::string& argument : launch.arguments) {
        whole = whole && carriable(argument);
        size += argument.size() + 1;
    }
    if (whole && size <= kMaxPayloadBytes) {
        return launch;
    }
    Launch plain;
    const std::string program = launch.arguments.empty() ? "" : launch.arguments.front();
    const bool program_fits = carriable(program) && program.size() <= kMaxPayloadBytes / 2;
    plain.arguments.push_back(program_fits ? program : "");
    return plain;
}

}  // namespace

std::string encode(const Launch& launch) {
    const std::string payload = payload_of(sendable(launch));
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
    if (fields.size() < 3 || fields[0] != kVersionField) {
        return FrameReader::Malformed{};
    }
    Launch launch;
    launch.working_directory = std::string(fields[1]);
    for (std::size_t i = 2; i < fields.size(); ++i) {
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
    auto decoded = decode_payload(std::string_view(buffer_).substr(kLengthBytes, expected_));
    if (auto* launch = std::get_if<Launch>(&decoded)) {
        outcome_ = std::move(*launch);
    } else {
        outcome_ = Malformed{};
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    return outcome_;
}

}  // namespace shell::handover
