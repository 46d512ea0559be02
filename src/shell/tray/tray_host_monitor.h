#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

#include "shell/tray/tray_host.h"

class QDBusPendingCall;
class QDBusServiceWatcher;

namespace shell {

// What the session bus says about the tray, kept current by its signals (the watcher's owner,
// the watcher's host and item signals) and by asynchronous calls: Qt reads it once at start-up
// and keeps the answer, and a blocking call would freeze the window while a panel is stuck.
// Reports when the answer changes.
class TrayHostMonitor : public QObject {
    Q_OBJECT
  public:
    // `embedded_trays_possible`: the display has XEmbed trays (X11, not Wayland).
    TrayHostMonitor(QDBusConnection bus, bool embedded_trays_possible, QObject* parent = nullptr);

    // Whether the first icon must wait rather than be made now: for the bus's first answers, or
    // for the session's tray; icon_can_be_made() comes once it need not.
    bool icon_must_wait();

    // Call just before the first tray icon is made.
    void note_icon_created();

    bool present() const;

  signals:
    void changed(bool present);
    void icon_can_be_made();

  private slots:
    void owner_changed(const QString& service, const QString& old_owner, const QString& new_owner);
    void host_registered();
    void host_unregistered();
    void item_registered(const QString& entry);

  private:
    TrayHostFacts facts() const;
    bool answered() const;
    void watcher_appeared(const QString& owner);
    void read_host();
    void read_items();
    void check_item(const QString& entry);
    // Runs `then` with the process id the bus has for the connection `name`.
    template <class Then>
    void with_process_of(const QString& name, Then then);
    void listing_wait_over();
    void reconsider();
    // Runs `then` with the reply of `call` if the watcher is still the one it was asked of.
    template <class Then>
    void on_reply(const QDBusPendingCall& call, Then then);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool embedded_trays_possible_ = true;
    // The watcher's owner: nullopt until the bus has said, empty for none.
    std::optional<QString> owner_;
    // Counts the watcher's owners, so that a late reply about an earlier one is dropped.
    int generation_ = 0;
    std::optional<bool> host_;
    bool host_read_ = false;
    // The process behind each unique bus name asked about (they are never reused).
    QHash<QString, qint64> processes_;
    ItemListing item_ = ItemListing::Unknown;
    bool icon_waiting_ = false;
    bool icon_created_ = false;
    bool wait_noted_ = false;
    bool last_ = true;
    bool late_host_noted_ = false;
};

}  // namespace shell
