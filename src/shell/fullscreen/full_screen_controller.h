#pragma once

#include <QObject>

#include <string>

class QAction;
class QWebEngineFullScreenRequest;

namespace shell {
class WebViewWindow;
}

namespace shell::fullscreen {

// Lets the service's page show an element on the whole screen: the window goes full screen
// with it and returns to its earlier state when the page leaves full screen or the user
// presses Escape.
class FullScreenController : public QObject {
    Q_OBJECT
  public:
    FullScreenController(WebViewWindow& window, std::string service_base_url);

  private:
    bool allowed() const;
    void offer();
    void answer(QWebEngineFullScreenRequest request);

    WebViewWindow& window_;
    std::string service_base_url_;
    QAction* leave_ = nullptr;
    Qt::WindowStates state_before_{};
};

}  // namespace shell::fullscreen
