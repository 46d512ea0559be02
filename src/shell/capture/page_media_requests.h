#pragma once

#include <QObject>
#include <QUrl>
#include <QWebEnginePage>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "shell/capture/media_request_queue.h"
#include "shell/document/document_tracker.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

namespace shell::capture {

// A screen request that is the oldest of the page's camera, microphone and screen requests: the
// one the engine applies the next answer to.
struct ScreenRequest {
    QUrl origin;
    // The document shown when it came.
    DocumentTracker::Ticket ticket;
    std::uint64_t id = 0;
};

// Decides the page's screen requests, one at a time; without one they are refused.
struct ScreenRequestHandler {
    // Answered through PageMediaRequests::answer_screen_request().
    std::function<void(const ScreenRequest&)> decide;
    // The request being decided went with its document, or the engine cancelled it: any
    // question about it is off, and no answer reaches anyone.
    std::function<void()> dropped;
};

// A page's camera, microphone and screen requests, copied into a queue as the engine tells of
// them and answered one at a time, the oldest first, as the engine applies answers. Camera and
// microphone are decided when their turn comes, by `may_capture_media` then; the screen by the
// handler.
class PageMediaRequests : public QObject {
    Q_OBJECT
  public:
    // Made after the page follows its documents: it drops the requests of a document that went
    // once `document` knows.
    PageMediaRequests(QWebEnginePage& page, const DocumentTracker& document,
                      std::function<bool()> may_capture_media);

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Takes the request if it is for a camera, a microphone or the screen.
    bool take(const QWebEnginePermission& permission);
#else
    bool take(const QUrl& origin, QWebEnginePage::Feature feature);
#endif

    void set_screen_request_handler(ScreenRequestHandler handler);
    // Answers the screen request `id`. Returns false, answering nothing, when it is no longer
    // the one being decided.
    bool answer_screen_request(std::uint64_t id, bool granted);

  private:
    // `keep` learns the id a new request was given, before any request is decided.
    void told(const QUrl& origin, int feature,
              const std::function<void(std::uint64_t id)>& keep = {});
    // After the queue dropped requests: the next one to decide, and the one decided before.
    void after_drop(std::optional<MediaRequest> next, const std::optional<MediaRequest>& before);
    void decide(std::optional<MediaRequest> next);
    bool answer(const MediaRequest& request, bool granted);

    QWebEnginePage& page_;
    const DocumentTracker& document_;
    std::function<bool()> may_capture_media_;
    MediaRequestQueue queue_;
    ScreenRequestHandler screen_requests_;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The engine's handle of each request in the queue, by the queue's id.
    std::map<std::uint64_t, QWebEnginePermission> permissions_;
#endif
};

}  // namespace shell::capture
