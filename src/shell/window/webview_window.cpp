#include "shell/window/webview_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include "shell/window/web_page.h"

namespace shell {

namespace {

int to_pixels(double logical) {
    return static_cast<int>(logical + 0.5);
}

}  // namespace

WebViewWindow::WebViewWindow(const WindowConfig& config, QWebEngineProfile* profile,
                             QWidget* parent)
    : QWidget(parent), label_(config.label) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromStdString(config.title));

    Qt::WindowFlags flags = Qt::Window;
    if (!config.decorations) {
        flags |= Qt::FramelessWindowHint;
    }
    if (config.always_on_top) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    if (config.always_on_bottom) {
        flags |= Qt::WindowStaysOnBottomHint;
    }
    setWindowFlags(flags);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    page_ = new WebPage(profile, view_);
    view_->setPage(page_);
    layout->addWidget(view_);

    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, config.javascript);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);

    connect(page_->action(QWebEnginePage::InspectElement), &QAction::triggered, this,
            &WebViewWindow::open_inspector);

    resize(to_pixels(config.inner_size.width), to_pixels(config.inner_size.height));
    if (config.min_inner_size) {
        setMinimumSize(to_pixels(config.min_inner_size->width),
                       to_pixels(config.min_inner_size->height));
    }
    if (config.max_inner_size) {
        setMaximumSize(to_pixels(config.max_inner_size->width),
                       to_pixels(config.max_inner_size->height));
    }
    if (!config.resizable) {
        setFixedSize(size());
    }
    if (config.maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (config.fullscreen) {
        setWindowState(windowState() | Qt::WindowFullScreen);
    }
}

WebViewWindow::~WebViewWindow() {
    delete inspector_;
    // The page must go before the profile it was created with.
    view_->setPage(nullptr);
    delete page_;
}

void WebViewWindow::open_inspector() {
    if (inspector_) {
        return;
    }
    auto* inspector = new QWebEngineView();
    inspector->setAttribute(Qt::WA_DeleteOnClose);
    inspector->setWindowTitle(windowTitle() + QStringLiteral(" \u2014 Inspector"));
    inspector->resize(900, 600);
    page_->setDevToolsPage(inspector->page());
    inspector_ = inspector;
    inspector->show();
}

void WebViewWindow::toggle_inspector() {
    if (inspector_) {
        inspector_->close();
        return;
    }
    open_inspector();
}

void WebViewWindow::closeEvent(QCloseEvent* event) {
    emit window_event(WindowEventKind::CloseRequested);
    event->accept();
}

void WebViewWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        emit window_event(isActiveWindow() ? WindowEventKind::Focused : WindowEventKind::Unfocused);
    }
    QWidget::changeEvent(event);
}

bool WebViewWindow::withdrawn() const {
    // Hidden and shown again there, it would be a new window, made where the user is now.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return false;
    }
    const QWindow* native = windowHandle();
    return isVisible() && exposed_since_shown_ && native != nullptr && !native->isExposed() &&
           !(windowState() & Qt::WindowMinimized);
}

bool WebViewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        exposed_since_shown_ = true;
    }
    return QWidget::eventFilter(watched, event);
}

void WebViewWindow::hideEvent(QHideEvent* event) {
    exposed_since_shown_ = false;
    QWidget::hideEvent(event);
}

void WebViewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window exists from the first show on (and may be a new one after a
    // re-creation); its exposure comes later, from the window system. Installing the same
    // filter again keeps one.
    if (windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
    }
    // Hidden while it was active, the window can stay Qt's focus window on the window-system
    // side (on X11 when the focus-out comes late or not at all) while its widgets have dropped
    // their activation. Shown and focused again, it then gets no activation at all, since the
    // focus window did not change: keys, and the page's focus, go nowhere until the user
    // clicks another window and back. The two are brought back in line here.
    if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow()) {
        // Deprecated since Qt 6.5 in favour of activateWindow(), which asks the window
        // manager and changes nothing here: for it, the window is focused already.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(this);
        QT_WARNING_POP
    }
}

void WebViewWindow::moveEvent(QMoveEvent* event) {
    emit window_event(WindowEventKind::Moved);
    QWidget::moveEvent(event);
}

void WebViewWindow::resizeEvent(QResizeEvent* event) {
    emit window_event(WindowEventKind::Resized);
    QWidget::resizeEvent(event);
}

}  // namespace shell
