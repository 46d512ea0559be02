#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "shell/api/config.h"
#include "shell/api/events.h"

class QWebEngineProfile;
class QWebEngineView;

namespace shell {

class WebPage;

// A top-level window holding one web view. The title stays the configured one whatever the page
// calls itself.
class WebViewWindow : public QWidget {
    Q_OBJECT
  public:
    WebViewWindow(const WindowConfig& config, QWebEngineProfile* profile,
                  QWidget* parent = nullptr);
    ~WebViewWindow() override;

    const std::string& label() const { return label_; }
    QWebEngineView* view() const { return view_; }
    WebPage* page() const { return page_; }

    void toggle_inspector();

    // Shown here, but taken off screen by another program (unmapped): Qt still counts such a
    // window as visible. A window whose first map since show() is still on its way is not
    // withdrawn; nor is a minimised one, nor any on Wayland, where no other program can unmap
    // it (Qt counts a window whose frames the compositor holds back as unexposed).
    bool withdrawn() const;
    // Exposed at least once since it was last shown.
    bool exposed_since_shown() const { return exposed_since_shown_; }

  signals:
    void window_event(shell::WindowEventKind kind);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void open_inspector();

    std::string label_;
    QWebEngineView* view_ = nullptr;
    WebPage* page_ = nullptr;
    QPointer<QWidget> inspector_;
    bool exposed_since_shown_ = false;
};

}  // namespace shell
