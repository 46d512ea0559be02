#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <string>
#include <vector>

#include "shell/document/document_tracker.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

namespace shell {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// A permission the engine asks the page for.
using PermissionRequest = QWebEnginePermission;
#else
// A permission the engine asks the page for: the asking frame's origin and the feature.
struct PermissionRequest {
    QUrl origin;
    QWebEnginePage::Feature feature;
};
#endif

// A capability's part in the page's permission requests: it takes a request it decides,
// answering now or later, and returns true; any other it leaves alone and returns false.
using PermissionHandler = std::function<bool(const PermissionRequest& request)>;

// The page of every window: carries the web view's fixed policies.
class WebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    WebPage(QWebEngineProfile* profile, QObject* parent);

    // The document committed in the main frame: what grants, camera and microphone are judged
    // by, and what decides whether an answer may still reach the page.
    const DocumentTracker& document() const { return document_; }

    // The capabilities decide the permissions: each request goes to the handlers in the order
    // they were added, until one takes it. One that none takes is refused.
    void add_permission_handler(PermissionHandler handler);

  protected:
    // New windows and tabs are refused: the page gets no window.
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

  private:
    void follow_documents();
    void answer(const PermissionRequest& request);

    DocumentTracker document_;
    std::vector<PermissionHandler> permission_handlers_;
};

}  // namespace shell
