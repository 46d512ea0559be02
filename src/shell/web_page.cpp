#include "shell/web_page.h"

namespace shell {

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
    return nullptr;
}

bool WebPage::acceptNavigationRequest(const QUrl&, NavigationType, bool) {
    return true;
}

}  // namespace shell
