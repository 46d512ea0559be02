#include "shell/notifications/dbus_notification_presenter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The "image-data" hint: (iiibiiay) width, height, bytes per row, alpha, bits per sample,
// channels, pixels.
struct ImageData {
    int width = 0;
    int height = 0;
    int row_stride = 0;
    bool has_alpha = true;
    int bits_per_sample = 8;
    int channels = 4;
    QByteArray pixels;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.row_stride << image.has_alpha
             << image.bits_per_sample << image.channels << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.row_stride >> image.has_alpha >>
        image.bits_per_sample >> image.channels >> image.pixels;
    argument.endStructure();
    return argument;
}

}  // namespace

Q_DECLARE_METATYPE(ImageData)

namespace shell::notifications {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QVariantMap hints_of(const DesktopNotification& notification) {
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), text(notification.desktop_entry));
    const IconImage& image = notification.image;
    if (!image.empty() &&
        image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4) {
        ImageData data;
        data.width = image.width;
        data.height = image.height;
        data.row_stride = image.width * 4;
        data.pixels = QByteArray(reinterpret_cast<const char*>(image.rgba.data()),
                                 static_cast<qsizetype>(image.rgba.size()));
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(data));
    }
    return hints;
}

}  // namespace

DbusNotificationPresenter::DbusNotificationPresenter(QObject* parent) : QObject(parent) {
    qDBusRegisterMetaType<ImageData>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // By the service's name: the bus lets through only what its owner sends, and follows the
    // name to a service that starts later.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(on_action_invoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(on_notification_closed(uint, uint)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                SLOT(on_activation_token(uint, QString)));
    // A restarted service numbers its notifications anew.
    auto* owner =
        new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& old_owner, const QString&) {
                on_owner_changed(old_owner);
            });
}

void DbusNotificationPresenter::show(const DesktopNotification& notification, Answer answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer(failure("no session bus: " + bus.lastError().message().toStdString()));
        return;
    }
    if (capabilities_) {
        notify(notification, *capabilities_, std::move(answer));
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, answer = std::move(answer),
             asked = owner_](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                // Without an answer of the present owner the body goes as plain text. A failed
                // question is asked again with the next notification.
                std::vector<std::string> listed;
                if (!reply.isError() && asked == owner_) {
                    for (const QString& capability : reply.value()) {
                        listed.push_back(capability.toStdString());
                    }
                    capabilities_ = listed;
                }
                notify(notification, listed, std::move(answer));
            });
}

void DbusNotificationPresenter::notify(const DesktopNotification& notification,
                                       const std::vector<std::string>& capabilities,
                                       Answer answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QStringList actions;
    for (const std::string& action : notification.actions) {
        actions << text(action);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The service chooses how long it stays.
    const int expire_timeout = -1;
    call << text(notification.app_name) << static_cast<uint>(notification.replaces_id)
         << text(notification.app_icon) << text(notification.summary)
         << text(body_for_service(notification.body, capabilities)) << actions
         << hints_of(notification) << expire_timeout;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    answer(failure(reply.error().name().toStdString() + ": " +
                                   reply.error().message().toStdString()));
                    return;
                }
                answer(static_cast<std::uint32_t>(reply.value()));
            });
}

void DbusNotificationPresenter::close(std::uint32_t id) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << static_cast<uint>(id);
    // Nobody waits for the answer: a notification that is already gone needs nothing more.
    QDBusConnection::sessionBus().send(call);
}

void DbusNotificationPresenter::on_action_invoked(uint id, const QString& action) {
    emit action_invoked(id, action);
}

void DbusNotificationPresenter::on_notification_closed(uint id, uint) {
    activation_tokens_.erase(id);
    emit closed(id);
}

void DbusNotificationPresenter::on_activation_token(uint id, const QString& token) {
    if (!token.isEmpty()) {
        activation_tokens_[id] = token;
    }
}

std::optional<QString> DbusNotificationPresenter::take_activation_token(uint id) {
    auto found = activation_tokens_.find(id);
    if (found == activation_tokens_.end()) {
        return std::nullopt;
    }
    QString token = std::move(found->second);
    activation_tokens_.erase(found);
    return token;
}

void DbusNotificationPresenter::on_owner_changed(const QString& old_owner) {
    // A question asked while the name had no owner is what starts a service the bus can
    // activate, and only that service can answer it: its owner arrives before the answer.
    if (!old_owner.isEmpty()) {
        ++owner_;
    }
    capabilities_.reset();
    // Its tokens were for notifications of the owner that has gone.
    activation_tokens_.clear();
    emit service_changed();
}

}  // namespace shell::notifications
