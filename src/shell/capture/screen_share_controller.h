#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/capture/screen_capture_policy.h"
#include "shell/capture/source_picker.h"
#include "shell/document/document_tracker.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
class QWebEngineDesktopMediaRequest;
#endif

namespace shell {
class WebViewWindow;
}

namespace shell::capture {

class PageMediaRequests;

// Shows that the screen may be being shared: a line of text, or an empty one once it cannot be
// any more.
using SharingIndicator = std::function<void(const QString& note)>;

// Screen sharing for one window: turns the engine's screen capture on for the window's page,
// decides each request with the capture policy as the page hands it over in the engine's order,
// asks the user in a window-modal dialog, and answers the engine. While a capture it granted may be
// live the indicator says so.
//
// The engine reports nothing when a capture ends (the page stopping its tracks included). A
// capture cannot outlive the document that made it, so the state is shown until another
// document commits, the page's process ends or the window goes.
class ScreenShareController : public QObject {
    Q_OBJECT
  public:
    // `requests` are the page's camera, microphone and screen requests, which hand the screen
    // requests here in the engine's order.
    ScreenShareController(WebViewWindow& window, PageMediaRequests& requests,
                          std::string service_base_url, QString product_name,
                          SharingIndicator indicator);
    ~ScreenShareController() override;

  private:
    // The engine's request, answered through `answer` once; `answer` says whether the engine
    // applied it to this request.
    struct Request {
        QUrl origin;
        // The document shown when it came.
        DocumentTracker::Ticket ticket;
        std::function<bool(bool granted)> answer;
        // Lets the engine's request go when its question goes unanswered with its document;
        // empty where the engine drops the request itself.
        std::function<void()> withdraw;
    };
    struct Question {
        Request request;
        DocumentTracker::Ticket ticket;
        QPointer<QDialog> dialog;
    };

    void receive(Request request);
    void ask(Request request);
    void answered(bool share);
    void document_changed();
    void forget_question();
    Decision decide(const QUrl& origin, Answer answer) const;
    void set_shared(bool shared, const QUrl& origin = {});
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    void choose_source(const QWebEngineDesktopMediaRequest& request);
    PickedSource pick_source(const QWebEngineDesktopMediaRequest& request, const QString& host);
#endif

    WebViewWindow& window_;
    std::string service_base_url_;
    QString product_name_;
    SharingIndicator indicator_;
    Platform platform_;
    std::optional<Question> question_;
    // The document a capture was granted to, while that capture may be live.
    std::optional<std::uint64_t> shared_generation_;
    // Granted to a document that is now to choose among the screens and windows the engine
    // offers.
    struct SourceChoice {
        std::uint64_t generation = 0;
        QUrl origin;
    };
    std::optional<SourceChoice> source_choice_due_;
};

}  // namespace shell::capture
