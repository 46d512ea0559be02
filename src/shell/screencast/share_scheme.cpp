#include "shell/screencast/share_scheme.h"

#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace shell::screencast {

void register_share_scheme() {
    QWebEngineUrlScheme scheme(kShareScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and CORS-enabled: an XHR from the service's https page reaches it. The service's
    // own Content-Security-Policy (a strict connect-src) is about the web; it does not govern
    // the program's own channel to the page, which the handler guards itself.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ShareSchemeHandler& ShareSchemeHandler::of(QWebEngineProfile& profile) {
    auto* installed =
        const_cast<QWebEngineUrlSchemeHandler*>(profile.urlSchemeHandler(QByteArray(kShareScheme)));
    if (auto* handler = qobject_cast<ShareSchemeHandler*>(installed)) {
        return *handler;
    }
    auto* handler = new ShareSchemeHandler(&profile);
    profile.installUrlSchemeHandler(QByteArray(kShareScheme), handler);
    return *handler;
}

void ShareSchemeHandler::add(const QString& key, ShareEndpoint* endpoint) {
    endpoints_.insert(key, endpoint);
}

void ShareSchemeHandler::remove(const QString& key) {
    endpoints_.remove(key);
}

void ShareSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    ShareEndpoint* endpoint = endpoints_.value(job->requestUrl().host());
    if (endpoint == nullptr || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    endpoint->serve(job);
}

}  // namespace shell::screencast
