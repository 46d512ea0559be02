#pragma once

// When a window is brought forward on Wayland. Plain C++.

namespace shell::activation {

enum class WaylandRoute {
    // Shown, and the compositor has had no frame of it yet: an activation before the first frame
    // is lost (sway 1.7, KWin), so it goes once the window is first exposed.
    AfterFirstFrame,
    // Now. A window that was on screen since it was shown may count as unexposed all the same:
    // Qt says so of a surface whose frames the compositor holds back (on another workspace), and
    // its exposure comes back only once the activation has brought it forward.
    Now,
};

// `exposed`: what Qt says of the window now; `exposed_since_shown`: it was exposed at least once
// since it was last shown.
WaylandRoute wayland_route(bool visible, bool exposed, bool exposed_since_shown);

}  // namespace shell::activation
