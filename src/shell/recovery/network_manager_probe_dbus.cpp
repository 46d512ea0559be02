#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

#include "shell/recovery/network_manager_probe.h"

namespace shell::recovery {

void probe_network_manager(QObject& context, std::function<void(bool answered)> ended) {
    // The call the backend itself makes first as it loads.
    const QString manager = QStringLiteral("org.freedesktop.NetworkManager");
    QDBusMessage call = QDBusMessage::createMethodCall(
        manager, QStringLiteral("/org/freedesktop/NetworkManager"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << manager;
    // Without a system bus the call fails at once, and the watcher reports that failure too.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), &context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context,
                     [ended = std::move(ended)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         ended(!QDBusPendingReply<QVariantMap>(*finished).isError());
                     });
}

}  // namespace shell::recovery
