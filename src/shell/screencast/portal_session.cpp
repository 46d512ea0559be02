#include "shell/screencast/portal_session.h"

namespace shell::screencast {

namespace {

bool holds_session(PortalStep step) {
    return step == PortalStep::SelectingSources || step == PortalStep::Starting ||
           step == PortalStep::OpeningRemote || step == PortalStep::Streaming;
}

PortalStep next_of(PortalStep step) {
    switch (step) {
        case PortalStep::Probing:
            return PortalStep::Asking;
        case PortalStep::Asking:
            return PortalStep::CreatingSession;
        case PortalStep::CreatingSession:
            return PortalStep::SelectingSources;
        case PortalStep::SelectingSources:
            return PortalStep::Starting;
        case PortalStep::Starting:
            return PortalStep::OpeningRemote;
        case PortalStep::OpeningRemote:
        case PortalStep::Streaming:
            return PortalStep::Streaming;
        case PortalStep::Idle:
        case PortalStep::Ended:
            break;
    }
    return step;
}

}  // namespace

PortalTransition portal_transition(PortalStep step, PortalEvent event) {
    if (step == PortalStep::Ended) {
        return {step, PortalEnd::None, false};
    }
    const auto end = [step](PortalEnd how, bool close) {
        return PortalTransition{PortalStep::Ended, how, close && holds_session(step)};
    };
    switch (event) {
        case PortalEvent::Begin:
            return {step == PortalStep::Idle ? PortalStep::Probing : step, PortalEnd::None, false};
        case PortalEvent::Succeeded:
            return {next_of(step), PortalEnd::None, false};
        case PortalEvent::Cancelled:
            return end(PortalEnd::Cancelled, true);
        case PortalEvent::Failed:
            return end(PortalEnd::Failed, true);
        case PortalEvent::SessionClosed:
            // Closed already: nothing to close.
            return end(PortalEnd::ClosedByDesktop, false);
        case PortalEvent::StopAsked:
            return end(PortalEnd::Stopped, true);
    }
    return {step, PortalEnd::None, false};
}

PortalEvent event_of_response(std::uint32_t response) {
    switch (response) {
        case 0:
            return PortalEvent::Succeeded;
        case 1:
            return PortalEvent::Cancelled;
        default:
            return PortalEvent::Failed;
    }
}

std::string request_path(std::string_view unique_name, std::string_view token) {
    std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + std::string(token);
}

std::uint32_t source_types_to_ask(std::uint32_t available) {
    const std::uint32_t wanted = available & 3u;
    return wanted == 0 ? 1u : wanted;
}

std::uint32_t cursor_mode_to_ask(std::uint32_t available) {
    return (available & 2u) != 0 ? 2u : 1u;
}

}  // namespace shell::screencast
