#pragma once

#include <QDBusConnection>
#include <QObject>

#include "shell/tray/tray_host.h"

class QDBusServiceWatcher;

namespace shell {

// Asks the session bus whether a tray host is there, when asked rather than once: Qt reads it
// once at start-up and keeps the answer. It also watches the StatusNotifierWatcher's owner and
// its host signals, and reports when the answer changes.
class TrayHostMonitor : public QObject {
    Q_OBJECT
  public:
    // `embedded_trays_possible`: the display has XEmbed trays (X11, not Wayland).
    TrayHostMonitor(QDBusConnection bus, bool embedded_trays_possible, QObject* parent = nullptr);

    // Whether the first icon must wait for the session's tray rather than be made now; while it
    // waits, icon_can_be_made() comes once the session has what Qt needs.
    bool icon_must_wait();

    // Call just before the first tray icon is made: Qt decides its protocol from the same facts
    // at that moment.
    void note_icon_created();

    bool present();

  signals:
    void changed(bool present);
    void icon_can_be_made();

  private slots:
    void reconsider();

  private:
    TrayHostFacts facts();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool embedded_trays_possible_ = true;
    bool icon_waiting_ = false;
    bool icon_created_ = false;
    bool item_on_status_notifier_ = false;
    bool last_ = false;
    bool late_host_noted_ = false;
};

}  // namespace shell
