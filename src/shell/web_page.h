#pragma once

#include <QWebEnginePage>

namespace shell {

// The page of every window: carries the web view's fixed policies.
class WebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    WebPage(QWebEngineProfile* profile, QObject* parent);

  protected:
    // New windows and tabs are refused: the page gets no window.
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

}  // namespace shell
