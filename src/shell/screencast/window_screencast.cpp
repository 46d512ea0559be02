#include "shell/screencast/window_screencast.h"

#include <QFile>
#include <QGuiApplication>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "shell/capture/screen_capture_policy.h"
#include "shell/document/document_tracker.h"
#include "shell/screencast/screen_cast_share.h"
#include "shell/screencast/share_scheme.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell::screencast {

namespace {

#if defined(SOLVARINDE_ENGINE_PIPEWIRE)
constexpr bool kEngineUsesPipewire = true;
#else
constexpr bool kEngineUsesPipewire = false;
#endif

}  // namespace

bool screencast_active() {
    return capture::platform_from_plugin(QGuiApplication::platformName().toStdString(),
                                         kEngineUsesPipewire) == capture::Platform::Wayland;
}

void attach_screencast(WebViewWindow& window, const std::string& service_base_url,
                       const QString& product_name, std::function<void(const QString&)> indicator) {
    if (!screencast_active()) {
        return;
    }
    auto* share = new ScreenCastShare(window, service_base_url, product_name, std::move(indicator));
    QFile file(QStringLiteral(":/screencast/screen_share.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QString source = QString::fromUtf8(file.readAll());
    source.replace(QStringLiteral("@ORIGIN@"),
                   QString::fromStdString(document_origin(service_base_url)));
    source.replace(QStringLiteral("@SCHEME@"), QString::fromLatin1(kShareScheme));
    source.replace(QStringLiteral("@KEY@"), share->page_key());
    QWebEngineScript script;
    script.setName(QStringLiteral("solvarinde-screen-share"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's own world: it replaces the page's getDisplayMedia(). The scheme ignores the
    // page's Content-Security-Policy, so a strict connect-src does not cut the frames off.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    window.page()->scripts().insert(script);
}

}  // namespace shell::screencast
