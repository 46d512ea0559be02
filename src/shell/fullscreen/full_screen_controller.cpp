#include "shell/fullscreen/full_screen_controller.h"

#include <QAction>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

#include "shell/fullscreen/full_screen_policy.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell::fullscreen {

FullScreenController::FullScreenController(WebViewWindow& window, std::string service_base_url)
    : QObject(&window), window_(window), service_base_url_(std::move(service_base_url)) {
    WebPage* page = window_.page();
    // Offered to the service's documents only: elsewhere the engine refuses the page's request
    // itself, which settles the page's promise (a request refused here would stay unsettled).
    // The offer is brought up to date once a navigation has ended, not while one commits.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
            !window_.page()->document().navigation_pending()) {
            offer();
        }
    });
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

bool FullScreenController::allowed() const {
    return may_go_full_screen(window_.page()->document().address(), service_base_url_);
}

void FullScreenController::offer() {
    QWebEngineSettings* settings = window_.page()->settings();
    if (settings->testAttribute(QWebEngineSettings::FullScreenSupportEnabled) != allowed()) {
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, allowed());
    }
}

void FullScreenController::answer(QWebEngineFullScreenRequest request) {
    if (!request.toggleOn()) {
        request.accept();
        // Only a window this controller put in full screen goes back to its earlier state.
        if (leave_->isEnabled()) {
            leave_->setEnabled(false);
            window_.setWindowState(state_before_);
        }
        return;
    }
    if (!allowed()) {
        // Asked just as another document committed, before the engine learnt it is no longer
        // offered.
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
