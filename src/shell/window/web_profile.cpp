#include "shell/window/web_profile.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "shell/assets/asset_scheme.h"

namespace shell {

QWebEngineProfile* create_web_profile(const Config& config, QObject* parent) {
    auto* profile = new QWebEngineProfile(QStringLiteral("default"), parent);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Each permission request is decided anew by the page's policy; no answer is kept.
    profile->setPersistentPermissionsPolicy(
        QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
#endif
    if (!config.windows.empty()) {
        profile->setHttpUserAgent(QString::fromStdString(config.windows.front().user_agent));
    }
    profile->installUrlSchemeHandler(assets::kAssetScheme, new assets::AssetSchemeHandler(profile));
    // Nothing is ever saved: a navigation the engine marks as a download, a response it cannot
    // display among them, is cancelled and the page stays where it is.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return profile;
}

}  // namespace shell
