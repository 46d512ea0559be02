#include "shell/fullscreen/full_screen_controller.h"

#include <QAction>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineSettings>

#include "shell/fullscreen/full_screen_policy.h"
#include "shell/web_page.h"
#include "shell/webview_window.h"

namespace shell::fullscreen {

FullScreenController::FullScreenController(WebViewWindow& window, std::string service_base_url)
    : QObject(&window), window_(window), service_base_url_(std::move(service_base_url)) {
    WebPage* page = window_.page();
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(page, &QWebEnginePage::fullScreenRequested, this, &FullScreenController::answer);

    // The engine leaves the way out to the host; Escape is what every browser offers.
    leave_ = new QAction(&window_);
    leave_->setShortcut(Qt::Key_Escape);
    leave_->setShortcutContext(Qt::WindowShortcut);
    leave_->setEnabled(false);
    window_.addAction(leave_);
    connect(leave_, &QAction::triggered, page,
            [page] { page->triggerAction(QWebEnginePage::ExitFullScreen); });
}

void FullScreenController::answer(QWebEngineFullScreenRequest request) {
    if (!request.toggleOn()) {
        request.accept();
        leave_->setEnabled(false);
        window_.setWindowState(state_before_);
        return;
    }
    const std::string origin = request.origin().toString(QUrl::FullyEncoded).toStdString();
    if (!may_go_full_screen(window_.page()->document().address(), origin, service_base_url_)) {
        request.reject();
        return;
    }
    request.accept();
    if (!leave_->isEnabled()) {
        state_before_ = window_.windowState();
    }
    leave_->setEnabled(true);
    window_.setWindowState(state_before_ | Qt::WindowFullScreen);
}

}  // namespace shell::fullscreen
