#pragma once

#include <QObject>
#include <QString>
#include <QWebEnginePage>

#include <string>

#include "shell/page_recovery/reload_policy.h"

class QWebEngineLoadingInfo;
class QWidget;

namespace shell {

class WebPage;

namespace page_recovery {

// Carries out the reload policy for one window: when the page's renderer dies, loads the
// service again in place of the dead page, or shows the program's own page once reloading has
// not helped; a hidden window does so as it is shown. The page's other parts (camera and
// microphone requests, screen sharing) reset themselves on the same signal. When the engine can
// no longer start a renderer, the window says so and offers to restart the program.
class PageRecovery : public QObject {
    Q_OBJECT
  public:
    PageRecovery(QWidget& window, WebPage& page, std::string service_base_url,
                 QString product_name);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow(const QWebEngineLoadingInfo& info);
    void renderer_ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code);
    void carry_out(Step step);
    void reload();
    void show_stopped();
    void show_engine_lost();
    void restart();

    QWidget& window_;
    WebPage& page_;
    std::string service_base_url_;
    QString product_name_;
    ReloadPolicy policy_;
    // Of the last death: what to load, and what to tell.
    std::string address_;
    RendererEnd end_ = RendererEnd::Normal;
    int exit_code_ = 0;
    // Our own page is loading: its end is said on stderr.
    bool stopped_loading_ = false;
};

}  // namespace page_recovery
}  // namespace shell
