#pragma once

#include <QObject>
#include <QPointer>

#include <string>

#include "shell/navigation/history_policy.h"

class QWebEngineView;

namespace shell {
class WebPage;
class WebViewWindow;
}  // namespace shell

namespace shell::navigation {

// Back and forward from the keyboard and the mouse's side buttons. The engine hands such keys
// and buttons to the page and does nothing with them, so they are taken before the page: from
// the web view and from the widget inside it that the engine draws in and gives the input to,
// which it replaces when another renderer takes over.
class HistoryNavigation : public QObject {
    Q_OBJECT
  public:
    HistoryNavigation(WebViewWindow& window, std::string service_base_url);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void go(HistoryStep step);

    QWebEngineView* view_;
    QPointer<WebPage> page_;
    std::string service_base_url_;
};

}  // namespace shell::navigation
