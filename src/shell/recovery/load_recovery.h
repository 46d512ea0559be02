#pragma once

#include <QObject>
#include <QTimer>

#include "shell/recovery/load_retry_policy.h"

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWidget;

namespace shell::recovery {

// Carries out the retry policy for one window: follows its page's main-frame loads and the
// system's network reachability, and loads the failed address again when the policy says so.
// It also gives the window the reload keys (Ctrl+R and F5; Cmd+R on macOS).
class LoadRecovery : public QObject {
    Q_OBJECT
  public:
    LoadRecovery(QWidget& window, QWebEnginePage& page);

  private:
    void follow(const QWebEngineLoadingInfo& info);
    void report_retry(const QWebEngineLoadingInfo& info, LoadRetryPolicy::Clock::duration delay);
    void report_refused_certificate(const QWebEngineLoadingInfo& info);
    void follow_network();
    void network_changed(bool reachable);
    void carry_out(const LoadRetryPolicy::Step& step);
    void retry();

    QWebEnginePage& page_;
    LoadRetryPolicy policy_;
    QTimer timer_;
    std::string due_address_;
    bool following_network_ = false;
};

}  // namespace shell::recovery
