#include "shell/capture/page_media_requests.h"

#include <QWebEngineLoadingInfo>

#include <cstdio>
#include <string>

namespace shell::capture {

namespace {

std::string address_text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
constexpr const char* kInterface = "the permission API";
using Type = QWebEnginePermission::PermissionType;
bool is_screen(int feature) {
    return feature == int(Type::DesktopVideoCapture) ||
           feature == int(Type::DesktopAudioVideoCapture);
}
bool is_media(Type type) {
    return is_screen(int(type)) || type == Type::MediaAudioCapture ||
           type == Type::MediaVideoCapture || type == Type::MediaAudioVideoCapture;
}
#else
constexpr const char* kInterface = "the feature permission signal";
bool is_screen(int feature) {
    return feature == QWebEnginePage::DesktopVideoCapture ||
           feature == QWebEnginePage::DesktopAudioVideoCapture;
}
bool is_media(QWebEnginePage::Feature feature) {
    return is_screen(feature) || feature == QWebEnginePage::MediaAudioCapture ||
           feature == QWebEnginePage::MediaVideoCapture ||
           feature == QWebEnginePage::MediaAudioVideoCapture;
}
#endif

// One line per camera and microphone answer, naming the engine interface that asked: the
// interface differs between Qt versions, and the line shows which one a build answers.
void report_media_answer(const std::string& origin, bool granted) {
    std::fprintf(stderr, "[permission] camera or microphone for %s: %s, through %s\n",
                 origin.c_str(), granted ? "granted" : "refused", kInterface);
}

}  // namespace

PageMediaRequests::PageMediaRequests(QWebEnginePage& page, const DocumentTracker& document,
                                     std::function<bool()> may_capture_media)
    : QObject(&page),
      page_(page),
      document_(document),
      may_capture_media_(std::move(may_capture_media)) {
    // The engine drops the requests of a document that goes without a word (tried: a reload
    // while the screen question was open, then a new request, which the next answer reached).
    const auto drop_gone = [this] {
        const auto before = queue_.deciding();
        after_drop(queue_.drop_gone(document_), before);
    };
    connect(&page_, &QWebEnginePage::urlChanged, this, drop_gone);
    connect(&page_, &QWebEnginePage::loadingChanged, this, drop_gone);
    connect(&page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        const auto before = queue_.deciding();
        queue_.clear();
        after_drop(std::nullopt, before);
    });
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    connect(&page_, &QWebEnginePage::featurePermissionRequestCanceled, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                if (is_media(feature)) {
                    const auto before = queue_.deciding();
                    after_drop(queue_.cancelled(address_text(origin), feature), before);
                }
            });
#endif
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
bool PageMediaRequests::take(const QWebEnginePermission& permission) {
    if (!is_media(permission.permissionType())) {
        return false;
    }
    told(permission.origin(), int(permission.permissionType()),
         [this, permission](std::uint64_t id) { permissions_.emplace(id, permission); });
    return true;
}
#else
bool PageMediaRequests::take(const QUrl& origin, QWebEnginePage::Feature feature) {
    if (!is_media(feature)) {
        return false;
    }
    told(origin, feature);
    return true;
}
#endif

void PageMediaRequests::set_screen_request_handler(ScreenRequestHandler handler) {
    screen_requests_ = std::move(handler);
}

bool PageMediaRequests::answer_screen_request(std::uint64_t id, bool granted) {
    const auto deciding = queue_.deciding();
    if (!deciding || deciding->id != id) {
        return false;
    }
    return answer(*deciding, granted);
}

void PageMediaRequests::told(const QUrl& origin, int feature,
                             const std::function<void(std::uint64_t id)>& keep) {
    const std::size_t waiting = queue_.size();
    const auto told = queue_.told({address_text(origin), feature, document_.ticket()});
    if (told.added != 0 && keep) {
        keep(told.added);
    }
    if (told.added != 0 && !told.next && waiting > 0) {
        std::fprintf(stderr, "[permission] %s for %s waits for %zu request(s) before it\n",
                     is_screen(feature) ? "screen" : "camera or microphone",
                     address_text(origin).c_str(), waiting);
    }
    decide(told.next);
}

void PageMediaRequests::after_drop(std::optional<MediaRequest> next,
                                   const std::optional<MediaRequest>& before) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    std::erase_if(permissions_, [this](const auto& kept) { return !queue_.holds(kept.first); });
#endif
    const auto now = queue_.deciding();
    const bool gone = before && (!now || now->id != before->id);
    if (gone && is_screen(before->feature) && screen_requests_.dropped) {
        screen_requests_.dropped();
    }
    decide(std::move(next));
}

void PageMediaRequests::decide(std::optional<MediaRequest> next) {
    if (!next) {
        return;
    }
    if (is_screen(next->feature)) {
        if (screen_requests_.decide) {
            screen_requests_.decide(
                {QUrl(QString::fromStdString(next->origin)), next->ticket, next->id});
        } else {
            answer(*next, false);
        }
        return;
    }
    // Decided when its turn comes, by the document shown then.
    const bool granted = may_capture_media_();
    report_media_answer(next->origin, granted);
    answer(*next, granted);
}

bool PageMediaRequests::answer(const MediaRequest& request, bool granted) {
    if (!queue_.answer(request.id)) {
        return false;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const auto kept = permissions_.find(request.id);
    if (kept != permissions_.end()) {
        QWebEnginePermission permission = kept->second;
        permissions_.erase(kept);
        if (granted) {
            permission.grant();
        } else {
            permission.deny();
        }
    }
#else
    page_.setFeaturePermission(
        QUrl(QString::fromStdString(request.origin)), QWebEnginePage::Feature(request.feature),
        granted ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
#endif
    return true;
}

}  // namespace shell::capture
