#include "shell/window/window_handle.h"

#include <QUrl>
#include <QWebEngineView>

#include "shell/url/url.h"
#include "shell/window/gui_thread.h"
#include "shell/window/webview_window.h"
#include "shell/window/window_lookup.h"

namespace shell {

WindowHandle::WindowHandle(const WindowLookup& windows, std::string label, ActivateWindow activate)
    : windows_(windows), label_(std::move(label)), activate_(activate) {}

template <class T, class Operation>
Result<T> WindowHandle::with_window(Operation operation) {
    return on_gui_thread<T>([this, operation]() -> Result<T> {
        WebViewWindow* window = windows_.find(label_);
        if (window == nullptr) {
            return failure("window \"" + label_ + "\" not found");
        }
        return operation(*window);
    });
}

Result<bool> WindowHandle::is_visible() {
    return with_window<bool>(
        [](WebViewWindow& window) -> Result<bool> { return window.isVisible(); });
}

Result<> WindowHandle::show() {
    return with_window<void>([](WebViewWindow& window) -> Result<> {
        // show() alone would leave a withdrawn window off screen: it is taken down and mapped
        // again. A minimised window is left as it is; restoring it is unminimize()'s.
        if (window.withdrawn()) {
            window.hide();
        }
        window.show();
        return {};
    });
}

Result<> WindowHandle::hide() {
    return with_window<void>([](WebViewWindow& window) -> Result<> {
        window.hide();
        return {};
    });
}

Result<> WindowHandle::unminimize() {
    return with_window<void>([](WebViewWindow& window) -> Result<> {
        if (window.windowState() & Qt::WindowMinimized) {
            window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        }
        return {};
    });
}

Result<> WindowHandle::set_focus() {
    return with_window<void>([this](WebViewWindow& window) -> Result<> {
        activate_(window, window.exposed_since_shown());
        window.view()->setFocus(Qt::ActiveWindowFocusReason);
        return {};
    });
}

Result<> WindowHandle::navigate(const url::Url& target) {
    const QUrl address(QString::fromStdString(target.href()), QUrl::StrictMode);
    if (!address.isValid()) {
        // QUrl's own error text quotes the address, which may carry a secret: keep it out.
        return failure("the web view cannot load this address");
    }
    return with_window<void>([address](WebViewWindow& window) -> Result<> {
        window.view()->load(address);
        return {};
    });
}

}  // namespace shell
