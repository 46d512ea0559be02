#pragma once

#include <QString>
#include <QWidget>

namespace shell::page_recovery {

// Covers the window when the engine can no longer start the page's process: no web page can be
// shown then, not even the program's own, so this one is drawn by the window. Its one button
// restarts the program, and has the focus so that Enter presses it.
class EngineLostNotice : public QWidget {
    Q_OBJECT
  public:
    EngineLostNotice(QWidget& window, const QString& product_name);

  signals:
    void restart_asked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace shell::page_recovery
