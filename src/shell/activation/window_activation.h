#pragma once

class QWidget;

namespace shell::activation {

// GUI thread. Brings `window` to the front with the keyboard focus, with the token on offer in
// pending_token() when there is one (and takes it):
// - on Wayland, where only a token from the compositor moves the focus, Qt's Wayland plugin reads
//   it from XDG_ACTIVATION_TOKEN when the window asks to be activated; the variable is cleared
//   again afterwards, whether Qt used it or not;
//   a window that was on screen since it was shown is activated at once, even one that Qt counts
//   as unexposed (on another workspace), and one just shown once its first frame is there;
// - on X11 the startup id's time goes with the request, for window managers that keep the focus
//   from programs the user did not just ask for, and the launcher's busy feedback is ended.
// `exposed_since_shown`: the window was exposed at least once since it was last shown.
void activate(QWidget& window, bool exposed_since_shown);

}  // namespace shell::activation
