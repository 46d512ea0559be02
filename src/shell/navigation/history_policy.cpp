#include "shell/navigation/history_policy.h"

#include "shell/capture/media_capture_policy.h"

namespace shell::navigation {

namespace {

bool on_service(std::string_view address, std::string_view service_base_url) {
    // The origin rule of the service's camera: opaque and unparsable origins never match.
    return may_capture_media(address, service_base_url);
}

}  // namespace

HistoryStep step_for_key(Key key, Modifiers modifiers) {
    const bool others = modifiers.control || modifiers.shift || modifiers.meta;
    if (others) {
        return HistoryStep::None;
    }
    switch (key) {
        case Key::Left:
            return modifiers.alt ? HistoryStep::Back : HistoryStep::None;
        case Key::Right:
            return modifiers.alt ? HistoryStep::Forward : HistoryStep::None;
        case Key::Back:
            return modifiers.alt ? HistoryStep::None : HistoryStep::Back;
        case Key::Forward:
            return modifiers.alt ? HistoryStep::None : HistoryStep::Forward;
        case Key::Other:
            break;
    }
    return HistoryStep::None;
}

HistoryStep step_for_button(MouseButton button) {
    switch (button) {
        case MouseButton::Back:
            return HistoryStep::Back;
        case MouseButton::Forward:
            return HistoryStep::Forward;
        case MouseButton::Other:
            break;
    }
    return HistoryStep::None;
}

std::optional<std::size_t> history_target(HistoryStep step, const std::vector<std::string>& entries,
                                          std::size_t current, std::string_view service_base_url) {
    if (current >= entries.size()) {
        return std::nullopt;
    }
    if (step == HistoryStep::Forward) {
        return current + 1 < entries.size() ? std::optional<std::size_t>(current + 1)
                                            : std::nullopt;
    }
    if (step != HistoryStep::Back || current == 0) {
        return std::nullopt;
    }
    if (!on_service(entries[current], service_base_url)) {
        for (std::size_t index = current; index-- > 0;) {
            if (on_service(entries[index], service_base_url)) {
                return index;
            }
        }
    }
    return current - 1;
}

}  // namespace shell::navigation
