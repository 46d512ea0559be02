#pragma once

#include <QWebEnginePage>

#include <string>

#include "shell/document/document_tracker.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

namespace shell {

namespace capture {
class PageMediaRequests;
}

// The page of every window: carries the web view's fixed policies.
class WebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    WebPage(QWebEngineProfile* profile, QObject* parent);

    // Camera and microphone go only to documents on this origin; until it is set, to none.
    void set_service_base_url(std::string service_base_url);

    // The document committed in the main frame: what grants, camera and microphone are judged
    // by, and what decides whether an answer may still reach the page.
    const DocumentTracker& document() const { return document_; }

    // Its camera, microphone and screen requests, answered in the engine's order.
    capture::PageMediaRequests& media_requests() const { return *media_requests_; }

  protected:
    // New windows and tabs are refused: the page gets no window.
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

  private:
    void follow_documents();
    bool top_level_may_capture_media() const;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    void answer_permission(QWebEnginePermission permission);
#else
    void answer_feature_permission(const QUrl& origin, Feature feature);
#endif

    std::string service_base_url_;
    DocumentTracker document_;
    capture::PageMediaRequests* media_requests_ = nullptr;
};

}  // namespace shell
