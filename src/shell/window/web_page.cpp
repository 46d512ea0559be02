#include "shell/window/web_page.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

#include <cstdio>

#include "shell/assets/asset_scheme.h"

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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(this, &QWebEnginePage::permissionRequested, this,
            [this](QWebEnginePermission permission) { answer(permission); });
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                answer({origin, feature});
            });
#endif
}

void WebPage::add_permission_handler(PermissionHandler handler) {
    permission_handlers_.push_back(std::move(handler));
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

// Every request is decided anew each time by the capabilities' handlers; the page itself
// grants nothing. The screen is asked for only where the capture capability has turned the
// engine's screen capture on.
void WebPage::answer(const PermissionRequest& request) {
    for (const PermissionHandler& handler : permission_handlers_) {
        if (handler(request)) {
            return;
        }
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    request.deny();
#else
    setFeaturePermission(request.origin, request.feature, PermissionDeniedByUser);
#endif
}

}  // namespace shell
