#pragma once

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)

#include <QString>

class QWebEngineDesktopMediaRequest;
class QWidget;

namespace shell::capture {

struct PickedSource {
    bool chosen = false;
    QString source;  // `screen "<name>"` or "a window", when chosen
    int screens_offered = 0;
    int windows_offered = 0;
};

// Lets the user pick the screen or window to share, in a dialog modal on `window` with the
// primary screen chosen first, "Share" (Alt+S) and "Cancel" (the default button), and answers
// `request` before it returns: on Qt 6.7 a request cannot be kept, and one left unanswered
// shares the first screen.
//
// Qt 6.7 and later list the sources; this is not built on Debian 12's Qt 6.4.
PickedSource pick_desktop_source(QWidget& window, const QWebEngineDesktopMediaRequest& request,
                                 const QString& host);

// On Wayland with an engine that captures through PipeWire the one source on offer stands for
// the desktop's ScreenCast portal, whose own picker asks what to share: it is taken without a
// second picker of ours.
PickedSource take_portal_source(const QWebEngineDesktopMediaRequest& request);

}  // namespace shell::capture

#endif
