#include "shell/clipboard/clipboard_access.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

#include "shell/clipboard/clipboard_policy.h"
#include "shell/window/web_page.h"

namespace shell::clipboard {

ClipboardAccess::ClipboardAccess(WebPage& page, std::string service_base_url)
    : QObject(&page), page_(page), service_base_url_(std::move(service_base_url)) {
    // Pasting by script would read the clipboard: never offered.
    page_.settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    offer(false);
    // Connected after the page's own tracking, so the document is known when these run.
    connect(&page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                    offer(false);
                } else if (!page_.document().navigation_pending()) {
                    offer(may_write_clipboard(page_.document().address(), service_base_url_));
                }
            });
    connect(&page_, &QWebEnginePage::urlChanged, this, [this] {
        if (!page_.document().navigation_pending()) {
            offer(may_write_clipboard(page_.document().address(), service_base_url_));
        }
    });
}

void ClipboardAccess::offer(bool allowed) {
    page_.settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, allowed);
}

void attach_clipboard(WebPage& page, std::string service_base_url) {
    new ClipboardAccess(page, std::move(service_base_url));
}

}  // namespace shell::clipboard
