#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell::screencast {

// Where a share stands in the desktop's ScreenCast handshake. Each step but the last waits for
// the answer to one portal call.
enum class PortalStep {
    Idle,
    Probing,           // reading what sources and cursor modes the portal offers
    Asking,            // the portal is there: the user answers the program's own question
    CreatingSession,   // CreateSession
    SelectingSources,  // SelectSources
    Starting,          // Start: the desktop's own picker may be up
    OpeningRemote,     // OpenPipeWireRemote
    Streaming,
    Ended,
};

enum class PortalEvent {
    Begin,
    Succeeded,      // the step's call answered with response 0, or returned; the user shares
    Cancelled,      // response 1: the user dismissed the desktop's picker
    Failed,         // response 2, an error reply, or a reply that cannot be read
    SessionClosed,  // the desktop closed the session, or the portal left the bus
    StopAsked,      // the page or the program ends the share
};

// How a share ended.
enum class PortalEnd { None, Cancelled, Failed, ClosedByDesktop, Stopped };

struct PortalTransition {
    PortalStep step = PortalStep::Idle;
    // Set once, on the transition into Ended.
    PortalEnd end = PortalEnd::None;
    // The program still holds a session the desktop knows of, and must close it.
    bool close_session = false;
};

// The step after `event` in `step`. Events after the end change nothing, so late answers and a
// second stop are harmless.
PortalTransition portal_transition(PortalStep step, PortalEvent event);

// The event a Request's Response code stands for.
PortalEvent event_of_response(std::uint32_t response);

// The object path the portal gives a request made with `token` by the connection `unique_name`
// (":1.42" → "1_42"), so that its Response can be subscribed to before the call.
std::string request_path(std::string_view unique_name, std::string_view token);

// The source types to ask for (bit 1 monitor, bit 2 window) of those the portal offers; a
// monitor where it names none.
std::uint32_t source_types_to_ask(std::uint32_t available);

// The cursor drawn into the frames (2) where offered, else hidden (1).
std::uint32_t cursor_mode_to_ask(std::uint32_t available);

}  // namespace shell::screencast
