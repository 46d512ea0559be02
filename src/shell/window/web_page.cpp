#include "shell/window/web_page.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

#include <cstdio>

#include "shell/assets/asset_scheme.h"
#include "shell/capture/media_capture_policy.h"
#include "shell/capture/page_media_requests.h"
#include "shell/notifications/notification_policy.h"

namespace shell {

namespace {

std::string address_text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// Schemes the engine loads in the frame; others (mailto:, the program's own link scheme) go to
// another program and leave the document as it is.
bool loads_a_document(const QUrl& url) {
    static const QStringList kSchemes = {QStringLiteral("http"),  QStringLiteral("https"),
                                         QStringLiteral("about"), QStringLiteral("data"),
                                         QStringLiteral("blob"),  QStringLiteral("file")};
    return kSchemes.contains(url.scheme()) || url.scheme() == QLatin1String(assets::kAssetScheme);
}

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // A script's window.open() without a click gets null from the engine's popup blocking;
    // one with a click reaches createWindow() below and gets nothing usable either.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    follow_documents();
    // Made after the documents are followed: it drops the requests of a document once gone.
    media_requests_ = new capture::PageMediaRequests(
        *this, document_, [this] { return top_level_may_capture_media(); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(this, &QWebEnginePage::permissionRequested, this, &WebPage::answer_permission);
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            &WebPage::answer_feature_permission);
#endif
}

void WebPage::set_service_base_url(std::string service_base_url) {
    service_base_url_ = std::move(service_base_url);
}

void WebPage::follow_documents() {
    // The engine reports main-frame navigations to other documents only; same-document
    // changes arrive as address changes alone.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                document_.navigation_started(address_text(info.url()));
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
            case QWebEngineLoadingInfo::LoadFailedStatus:
                // A failed load commits the engine's error page in place of the document.
                document_.navigation_finished(address_text(url()), true);
                break;
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                document_.navigation_finished(address_text(url()), false);
                break;
        }
    });
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& displayed) {
        document_.address_changed(address_text(displayed),
                                  address_text(history()->currentItem().url()));
    });
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
    return nullptr;
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    // A history navigation may stay in its document (an entry pushState made); one to another
    // document starts a load of its own.
    if (is_main_frame && type != NavigationTypeBackForward && loads_a_document(url)) {
        document_.navigation_requested(address_text(url));
    }
    return true;
}

bool WebPage::top_level_may_capture_media() const {
    return may_capture_media(document_.address(), service_base_url_);
}

// Every request is decided anew each time, without a question to the user: camera and
// microphone by the top-level document's origin, in the engine's order (media_requests()),
// notifications for the service's own documents under it, everything else refused. Screen
// capture is left to the window's capture capability, which asks the user: only where it has
// turned the engine's screen capture on does the engine ask at all.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void WebPage::answer_permission(QWebEnginePermission permission) {
    if (media_requests_->take(permission)) {
        return;
    }
    const bool service_notifications =
        permission.permissionType() == QWebEnginePermission::PermissionType::Notifications &&
        notifications::may_notify(document_.address(), address_text(permission.origin()),
                                  service_base_url_);
    if (service_notifications) {
        permission.grant();
    } else {
        permission.deny();
    }
}
#else
void WebPage::answer_feature_permission(const QUrl& origin, Feature feature) {
    if (media_requests_->take(origin, feature)) {
        return;
    }
    const bool service_notifications =
        feature == Notifications &&
        notifications::may_notify(document_.address(), address_text(origin), service_base_url_);
    setFeaturePermission(origin, feature,
                         service_notifications ? PermissionGrantedByUser : PermissionDeniedByUser);
}
#endif

}  // namespace shell
