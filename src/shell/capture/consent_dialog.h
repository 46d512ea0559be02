#pragma once

class QDialog;
class QString;
class QWidget;

namespace shell::capture {

struct ConsentText;

// The shell's question, window-modal on `window`, not shown yet: "Share screen" (Alt+S) and
// "Cancel". Cancel is the default button and has the focus; Escape and closing the dialog
// cancel. The dialog ends accepted only through "Share screen", and deletes itself when closed.
QDialog* make_consent_dialog(QWidget& window, const ConsentText& text);

// Tells the user, window-modal on `window`, that the screen cannot be shared on Wayland with
// this engine, and what to do instead.
void show_wayland_notice(QWidget& window, const QString& product_name);

}  // namespace shell::capture
