#pragma once

#include <functional>

class QDialog;

namespace shell {

class WebPage;

namespace network_auth {

enum class QuestionEnd { Accepted, Cancelled, Withdrawn };

// Shows `dialog`, a window-modal question on the page's window, and waits for its answer in a
// nested event loop: the engine's sign-in signals take their answer before they return. The
// question is withdrawn (closed as cancelled) once the page no longer shows the document, or
// makes the navigation, it was asked for. The dialog takes the focus as any new window does:
// the desktop decides, on X11 as on Wayland. `ended` hears the end as the dialog closes, before
// this returns: a question asked in a nested loop inside this one waits for it there.
QuestionEnd ask_in_window(QDialog& dialog, WebPage& page,
                          const std::function<void(QuestionEnd)>& ended = {});

}  // namespace network_auth
}  // namespace shell
