#pragma once

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)

class QString;
class QWebEngineDesktopMediaRequest;
class QWidget;

namespace shell::capture {

// Lets the user pick the screen or window to share, in a dialog modal on `window` with the
// primary screen chosen first, "Share" (Alt+S) and "Cancel" (the default button), and answers
// `request` before it returns: on Qt 6.7 a request cannot be kept, and one left unanswered
// shares the first screen. True when a source was chosen.
//
// Qt 6.7 and later list the sources; this is not built on the Qt this project is tested with.
bool pick_desktop_source(QWidget& window, const QWebEngineDesktopMediaRequest& request,
                         const QString& host);

}  // namespace shell::capture

#endif
