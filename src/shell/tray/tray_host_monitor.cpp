#include "shell/tray/tray_host_monitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

#if defined(SOLVARINDE_X11_ACTIVATION)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#endif

namespace shell {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// A watcher that does not answer within this time counts as having no host.
constexpr int kReplyTimeoutMs = 1500;
// How long after the icon is made its registration may take to show in the watcher's list:
// Qt's call, the watcher's signal, and our question about the name.
constexpr int kListingWaitMs = 5000;

QDBusMessage watcher_property(const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherInterface << name;
    return get;
}

// An XEmbed tray manager owns the screen's system tray selection (System Tray Protocol).
bool embedded_tray_present() {
#if defined(SOLVARINDE_X11_ACTIVATION)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const std::string name = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (atom == nullptr) {
        return false;
    }
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    return owned;
#else
    return false;
#endif
}

}  // namespace

TrayHostMonitor::TrayHostMonitor(QDBusConnection bus, bool embedded_trays_possible, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), embedded_trays_possible_(embedded_trays_possible) {
    if (!bus_.isConnected()) {
        owner_ = QString();
        return;
    }
    watcher_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &TrayHostMonitor::owner_changed);
    // The second is KDE's; the StatusNotifier protocol's watcher only announces a host.
    bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(host_registered()));
    bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(host_unregistered()));
    bus_.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                 QStringLiteral("StatusNotifierItemRegistered"), this,
                 SLOT(item_registered(QString)));

    QDBusMessage get_owner = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                            QStringLiteral("GetNameOwner"));
    get_owner << kWatcherService;
    on_reply(bus_.asyncCall(get_owner, kReplyTimeoutMs), [this](const QDBusMessage& reply) {
        // An owner change seen first has answered already.
        if (owner_) {
            return;
        }
        const bool owned =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        if (owned) {
            watcher_appeared(reply.arguments().constFirst().toString());
        } else {
            owner_ = QString();
        }
        reconsider();
    });
}

template <class Then>
void TrayHostMonitor::on_reply(const QDBusPendingCall& call, Then then) {
    auto* pending = new QDBusPendingCallWatcher(call, this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, then, generation = generation_](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (generation == generation_) {
                    then(done->reply());
                }
            });
}

void TrayHostMonitor::owner_changed(const QString&, const QString&, const QString& new_owner) {
    ++generation_;
    host_.reset();
    host_read_ = false;
    if (new_owner.isEmpty()) {
        owner_ = QString();
    } else {
        watcher_appeared(new_owner);
    }
    reconsider();
}

void TrayHostMonitor::watcher_appeared(const QString& owner) {
    owner_ = owner;
    read_host();
    read_items();
}

void TrayHostMonitor::read_host() {
    on_reply(bus_.asyncCall(watcher_property(QStringLiteral("IsStatusNotifierHostRegistered")),
                            kReplyTimeoutMs),
             [this](const QDBusMessage& reply) {
                 host_.reset();
                 if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                     const QVariant value =
                         qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
                     if (value.typeId() == QMetaType::Bool) {
                         host_ = value.toBool();
                     }
                 }
                 host_read_ = true;
                 reconsider();
             });
}

void TrayHostMonitor::read_items() {
    on_reply(bus_.asyncCall(watcher_property(QStringLiteral("RegisteredStatusNotifierItems")),
                            kReplyTimeoutMs),
             [this](const QDBusMessage& reply) {
                 if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                     return;
                 }
                 const QVariant value =
                     qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
                 for (const QString& entry : value.toStringList()) {
                     check_item(entry);
                 }
             });
}

void TrayHostMonitor::host_registered() {
    host_ = true;
    host_read_ = true;
    reconsider();
}

void TrayHostMonitor::host_unregistered() {
    // Another host may still be there: the watcher says.
    read_host();
}

void TrayHostMonitor::item_registered(const QString& entry) {
    check_item(entry);
}

void TrayHostMonitor::check_item(const QString& entry) {
    const QString name = QString::fromUtf8(item_bus_name(entry.toStdString()));
    if (name.isEmpty()) {
        return;
    }
    auto listed = [this](bool ours) {
        if (ours && icon_created_ && item_ != ItemListing::Listed) {
            item_ = ItemListing::Listed;
            reconsider();
        }
    };
    const QString own = bus_.baseService();
    if (name == own) {
        listed(true);
        return;
    }
    // Qt registers the item from a connection of its own: the item is the program's if the bus
    // has the same process behind that connection as behind ours (which, in a sandbox behind a
    // bus proxy, is the proxy for both).
    with_process_of(own, [this, name, listed](qint64 own_process) {
        with_process_of(name,
                        [listed, own_process](qint64 process) { listed(process == own_process); });
    });
}

template <class Then>
void TrayHostMonitor::with_process_of(const QString& name, Then then) {
    if (auto known = processes_.constFind(name); known != processes_.constEnd()) {
        then(*known);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    ask << name;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kReplyTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, name, then](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusMessage reply = done->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    return;
                }
                const qint64 process = reply.arguments().constFirst().toLongLong();
                // A well-known name may pass to another connection.
                if (name.startsWith(QLatin1Char(':'))) {
                    processes_.insert(name, process);
                }
                then(process);
            });
}

bool TrayHostMonitor::answered() const {
    return owner_ && (owner_->isEmpty() || host_read_);
}

bool TrayHostMonitor::icon_must_wait() {
    if (icon_created_) {
        return false;
    }
    icon_waiting_ = !answered() || icon_waits_for_status_notifier(embedded_trays_possible_,
                                                                  !owner_->isEmpty(), host_);
    if (icon_waiting_ && answered() && !wait_noted_) {
        wait_noted_ = true;
        std::fputs("[tray] no tray host yet: the icon is made when one appears\n", stderr);
    }
    return icon_waiting_;
}

void TrayHostMonitor::note_icon_created() {
    if (icon_created_) {
        return;
    }
    icon_created_ = true;
    icon_waiting_ = false;
    // The list as it is once Qt has asked to be in it, and the signal after, show the item.
    read_items();
    QTimer::singleShot(kListingWaitMs, this, &TrayHostMonitor::listing_wait_over);
}

void TrayHostMonitor::listing_wait_over() {
    if (item_ == ItemListing::Unknown) {
        item_ = ItemListing::NotListed;
        reconsider();
    }
}

TrayHostFacts TrayHostMonitor::facts() const {
    TrayHostFacts facts;
    facts.answered = answered();
    facts.item = item_;
    facts.watcher_present = owner_ && !owner_->isEmpty();
    facts.host_registered = host_;
    if (icon_created_ && item_ != ItemListing::Listed && embedded_trays_possible_) {
        facts.embedded_tray_present = embedded_tray_present();
    }
    return facts;
}

bool TrayHostMonitor::present() const {
    return tray_host_present(facts());
}

void TrayHostMonitor::reconsider() {
    if (!answered()) {
        return;
    }
    if (icon_waiting_ && !icon_must_wait()) {
        emit icon_can_be_made();
    }
    const TrayHostFacts facts_now = facts();
    if (icon_created_ && facts_now.item == ItemListing::NotListed && !late_host_noted_ &&
        facts_now.watcher_present && facts_now.host_registered.value_or(false)) {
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
