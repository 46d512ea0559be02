#include "shell/capture/window_capture.h"

#include "shell/capture/media_capture_policy.h"
#include "shell/capture/page_media_requests.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell::capture {

void attach_capture(WebViewWindow& window, const std::string& service_base_url,
                    const QString& product_name, SharingIndicator indicator) {
    WebPage& page = *window.page();
    // Made after the page follows its documents: it drops the requests of a document once gone.
    auto* requests = new PageMediaRequests(page, page.document(), [&page, service_base_url] {
        return may_capture_media(page.document().address(), service_base_url);
    });
    page.add_permission_handler([requests](const PermissionRequest& request) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        return requests->take(request);
#else
        return requests->take(request.origin, request.feature);
#endif
    });
    new ScreenShareController(window, *requests, service_base_url, product_name,
                              std::move(indicator));
}

}  // namespace shell::capture
