#include "shell/notifications/web_notifications.h"

#if !defined(Q_OS_MACOS)

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWebEngineNotification>
#include <QWebEngineProfile>

#include <cstdio>
#include <optional>

#include "shell/activation/attention_request.h"
#include "shell/activation/pending_token.h"
#include "shell/activation/window_activation.h"
#include "shell/notifications/dbus_notification_presenter.h"
#include "shell/notifications/notification_center.h"
#include "shell/notifications/notification_policy.h"
#include "shell/tray/qt_tray.h"
#include "shell/url/url.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"
#include "shell/window/window_handle.h"
#include "shell/window/window_lookup.h"

namespace shell::notifications {

namespace {

IconImage icon_image(const QImage& source) {
    IconImage icon;
    if (source.isNull()) {
        return icon;
    }
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    icon.width = image.width();
    icon.height = image.height();
    icon.rgba.reserve(static_cast<std::size_t>(icon.width) * icon.height * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = image.constScanLine(y);
        icon.rgba.insert(icon.rgba.end(), row, row + static_cast<std::size_t>(icon.width) * 4);
    }
    return icon;
}

// The engine's notification. Letting it go closes it in the page (Qt 6.4 does so when the object
// is deleted); it is deleted later, as it may be the one whose signal is being delivered when
// the center lets it go.
class EngineNotification : public PageNotification {
  public:
    explicit EngineNotification(std::unique_ptr<QWebEngineNotification> notification)
        : notification_(std::move(notification)) {}
    ~EngineNotification() override { notification_.release()->deleteLater(); }

    void shown() override { notification_->show(); }
    void click() override { notification_->click(); }
    void close() override { notification_->close(); }

  private:
    std::unique_ptr<QWebEngineNotification> notification_;
};

}  // namespace

class WebNotifications : public QObject {
  public:
    explicit WebNotifications(const NotificationSetup& setup);
    ~WebNotifications() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class TargetWindow;

    void present(std::unique_ptr<QWebEngineNotification> notification);

    QPointer<QWebEngineProfile> profile_;
    std::unique_ptr<TargetWindow> window_;
    DbusNotificationPresenter* presenter_ = nullptr;
    std::unique_ptr<NotificationCenter> center_;
};

// The notified window, found by label for every question, and the tray.
class WebNotifications::TargetWindow : public NotifiedWindow {
  public:
    TargetWindow(const WindowLookup& windows, std::string label, QtTray* tray)
        : windows_(windows), label_(std::move(label)), tray_(tray) {}

    WebViewWindow* find() const { return windows_.find(label_); }

    bool is_active() const override {
        const WebViewWindow* window = find();
        return window != nullptr && window->isVisible() && window->isActiveWindow() &&
               !(window->windowState() & Qt::WindowMinimized);
    }

    void bring_back() override {
        // As a later launch of the program does.
        WindowHandle handle(windows_, label_, activation::activate);
        (void)handle.show();
        (void)handle.unminimize();
        (void)handle.set_focus();
    }

    void set_attention(bool on) override {
        // The demands-attention state on X11, a request to the compositor on Wayland; Qt takes
        // the X11 state off when the window is activated. Only a window on screen (minimised
        // counts) is marked: a hidden one has no state on the desktop, and a window mapped again
        // with the state already set has made a window manager (openbox) abort.
        if (WebViewWindow* window = find(); on && window != nullptr && window->isVisible()) {
            activation::request_attention(*window);
        }
        if (tray_) {
            tray_->set_attention(on);
        }
    }

  private:
    const WindowLookup& windows_;
    std::string label_;
    QPointer<QtTray> tray_;
};

WebNotifications::WebNotifications(const NotificationSetup& setup)
    : profile_(setup.profile),
      window_(std::make_unique<TargetWindow>(*setup.windows, setup.window_label, setup.tray)),
      presenter_(new DbusNotificationPresenter(this)) {
    Sender sender{setup.app_name, setup.desktop_entry, setup.app_icon,
                  icon_image(QApplication::windowIcon().pixmap(32, 32).toImage())};
    // Shown only from the service's origin while the notified window's committed top-level
    // document is on it: the presenter is the profile's, and a notification does not say which
    // page made it.
    auto may_show = [this, service = setup.service_base_url](std::string_view origin) {
        const WebViewWindow* window = window_->find();
        return window != nullptr &&
               may_notify(window->page()->document().address(), origin, service);
    };
    center_ = std::make_unique<NotificationCenter>(
        std::move(sender), std::move(may_show), *presenter_, *window_, [](std::string_view line) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        });

    connect(presenter_, &DbusNotificationPresenter::action_invoked, this,
            [this](uint id, const QString& action) {
                // The server's token for this click goes with the activation the click brings,
                // and with no later one.
                std::optional<activation::OfferedToken> offered;
                if (std::optional<QString> token = presenter_->take_activation_token(id)) {
                    offered.emplace(activation::pending_token(), token->toStdString());
                }
                center_->action_invoked(id, action.toStdString());
            });
    connect(presenter_, &DbusNotificationPresenter::closed, this,
            [this](uint id) { center_->closed_on_desktop(id); });
    connect(presenter_, &DbusNotificationPresenter::service_changed, this,
            [this] { center_->service_changed(); });
    if (WebViewWindow* window = window_->find()) {
        window->installEventFilter(this);
    }
    profile_->setNotificationPresenter(
        [this](std::unique_ptr<QWebEngineNotification> notification) {
            present(std::move(notification));
        });
}

WebNotifications::~WebNotifications() {
    if (profile_) {
        // Nothing may reach this object once it is gone.
        profile_->setNotificationPresenter([](std::unique_ptr<QWebEngineNotification>) {});
    }
}

bool WebNotifications::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            // Activation alone is not enough: Qt, like the window manager, may still count a
            // window it hid as the active one, and then reports no activation when it is shown
            // again.
            if (window_->is_active()) {
                center_->window_activated();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void WebNotifications::present(std::unique_ptr<QWebEngineNotification> notification) {
    QWebEngineNotification* engine = notification.get();
    PageNotificationContent content;
    const auto origin = url::parse(engine->origin().toString(QUrl::FullyEncoded).toStdString());
    content.origin = origin ? origin->origin() : std::string("null");
    content.title = engine->title().toStdString();
    content.body = engine->message().toStdString();
    content.tag = engine->tag().toStdString();
    content.icon = icon_image(engine->icon());
    const auto key = center_->add(std::move(content),
                                  std::make_unique<EngineNotification>(std::move(notification)));
    if (key) {
        connect(engine, &QWebEngineNotification::closed, this,
                [this, key = *key] { center_->closed_by_page(key); });
    }
}

}  // namespace shell::notifications

#endif

namespace shell::notifications {

std::unique_ptr<QObject> install_web_notifications(const NotificationSetup& setup) {
#if defined(Q_OS_MACOS)
    (void)setup;
    return nullptr;
#else
    return std::make_unique<WebNotifications>(setup);
#endif
}

}  // namespace shell::notifications
