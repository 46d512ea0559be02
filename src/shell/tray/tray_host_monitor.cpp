#include "shell/tray/tray_host_monitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QSystemTrayIcon>

#include <cstdio>

namespace shell {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that does not answer within this time counts as having no host.
constexpr int kReplyTimeoutMs = 1500;

// The release loaded at run time decides, not the one built against.
StatusNotifierRule loaded_qt_rule() {
    const QVersionNumber qt = QLibraryInfo::version();
    return status_notifier_rule(qt.majorVersion(), qt.minorVersion());
}

}  // namespace

TrayHostMonitor::TrayHostMonitor(QDBusConnection bus, bool embedded_trays_possible, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), embedded_trays_possible_(embedded_trays_possible) {
    if (!bus_.isConnected()) {
        return;
    }
    watcher_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &TrayHostMonitor::reconsider);
    // The second is KDE's; the StatusNotifier protocol's watcher only announces a host.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface, QLatin1String(signal), this,
                     SLOT(reconsider()));
    }
}

bool TrayHostMonitor::icon_must_wait() {
    if (icon_created_) {
        return false;
    }
    const TrayHostFacts now = facts();
    icon_waiting_ = icon_waits_for_status_notifier(loaded_qt_rule(), embedded_trays_possible_,
                                                   now.watcher_present, now.host_registered);
    return icon_waiting_;
}

void TrayHostMonitor::note_icon_created() {
    if (icon_created_) {
        return;
    }
    const TrayHostFacts now = facts();
    item_on_status_notifier_ =
        item_goes_on_status_notifier(loaded_qt_rule(), now.watcher_present, now.host_registered);
    icon_created_ = true;
    icon_waiting_ = false;
    last_ = present();
}

TrayHostFacts TrayHostMonitor::facts() {
    TrayHostFacts facts;
    facts.item_on_status_notifier = item_on_status_notifier_;
    if (icon_created_ && !item_on_status_notifier_) {
        facts.embedded_tray_present = QSystemTrayIcon::isSystemTrayAvailable();
    }
    QDBusConnectionInterface* bus_daemon = bus_.isConnected() ? bus_.interface() : nullptr;
    if (bus_daemon == nullptr) {
        return facts;
    }
    facts.watcher_present = bus_daemon->isServiceRegistered(kWatcherService).value();
    if (!facts.watcher_present) {
        return facts;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, kReplyTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QVariant value =
            qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
        if (value.typeId() == QMetaType::Bool) {
            facts.host_registered = value.toBool();
        }
    }
    return facts;
}

bool TrayHostMonitor::present() {
    return tray_host_present(facts());
}

void TrayHostMonitor::reconsider() {
    if (!icon_created_) {
        if (icon_waiting_ && !icon_must_wait()) {
            emit icon_can_be_made();
        }
        return;
    }
    const TrayHostFacts facts_now = facts();
    if (!item_on_status_notifier_ && !late_host_noted_ && facts_now.watcher_present &&
        facts_now.host_registered.value_or(false)) {
        late_host_noted_ = true;
        std::fprintf(stderr,
                     "[tray] a tray host appeared after start-up: the icon shows there "
                     "after the next start\n");
    }
    const bool now = tray_host_present(facts_now);
    if (now != last_) {
        last_ = now;
        emit changed(now);
    }
}

}  // namespace shell
