#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::navigation {

// A move in the window's history.
enum class HistoryStep { None, Back, Forward };

// The keys that may move in the history, as the desktop names them; every other key is Other.
enum class Key { Left, Right, Back, Forward, Other };

struct Modifiers {
    bool alt = false;
    bool control = false;
    bool shift = false;
    bool meta = false;
};

// The mouse's buttons that may move in the history; every other button is Other.
enum class MouseButton { Back, Forward, Other };

// As in a browser: Alt+Left and Alt+Right, and the keyboard's own back and forward keys, with
// no other modifier held (Alt with Shift or Control is the page's, for text selection).
HistoryStep step_for_key(Key key, Modifiers modifiers);
HistoryStep step_for_button(MouseButton button);

// The index of the history entry `step` leads to from `current` among `entries` (their
// addresses, oldest first), or none. Forward goes to the next entry. Back goes to the entry
// before; but while the current entry is on another site than the service's, it goes to the
// service's latest entry before it, so that one press brings the meeting back however far the
// user went on there through links.
std::optional<std::size_t> history_target(HistoryStep step, const std::vector<std::string>& entries,
                                          std::size_t current, std::string_view service_base_url);

}  // namespace shell::navigation
