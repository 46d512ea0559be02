#include "shell/notifications/notification_permission.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>

#include "shell/notifications/notification_policy.h"
#include "shell/url/url.h"
#include "shell/window/web_page.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

namespace shell::notifications {

namespace {

std::string address_text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// The answer to one request; requests for anything but notifications are left to others.
bool answer(WebPage& page, const PermissionRequest& request, const std::string& service_base_url) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (request.permissionType() != QWebEnginePermission::PermissionType::Notifications) {
        return false;
    }
    if (may_notify(page.document().address(), address_text(request.origin()), service_base_url)) {
        request.grant();
    } else {
        request.deny();
    }
#else
    if (request.feature != QWebEnginePage::Notifications) {
        return false;
    }
    const bool granted =
        may_notify(page.document().address(), address_text(request.origin), service_base_url);
    page.setFeaturePermission(
        request.origin, request.feature,
        granted ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
#endif
    return true;
}

void settle_for(WebPage& page, const std::string& address, const std::string& service_base_url) {
    const auto parsed = url::parse(address);
    if (!parsed) {
        return;
    }
    const std::string origin = parsed->origin();
    // An opaque origin (about:blank, data:) is never asked about: the engine refuses it.
    if (origin == "null") {
        return;
    }
    const QUrl security_origin(QString::fromStdString(origin));
    const bool granted = on_service_origin(origin, service_base_url);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QWebEnginePermission permission = page.profile()->queryPermission(
        security_origin, QWebEnginePermission::PermissionType::Notifications);
    if (granted) {
        permission.grant();
    } else {
        permission.deny();
    }
#else
    page.setFeaturePermission(
        security_origin, QWebEnginePage::Notifications,
        granted ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
#endif
}

}  // namespace

void attach_notification_permission(WebPage& page, std::string service_base_url) {
    page.add_permission_handler([&page, service_base_url](const PermissionRequest& request) {
        return answer(page, request, service_base_url);
    });
    // Connected after the page's own document tracking, so the tracker is up to date here.
    QObject::connect(&page, &QWebEnginePage::loadingChanged, &page,
                     [&page, service_base_url](const QWebEngineLoadingInfo& info) {
                         if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                             settle_for(page, address_text(info.url()), service_base_url);
                         }
                     });
    QObject::connect(&page, &QWebEnginePage::urlChanged, &page, [&page, service_base_url] {
        settle_for(page, page.document().address(), service_base_url);
    });
}

}  // namespace shell::notifications
