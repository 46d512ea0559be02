#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/notifications/notification_center.h"

namespace shell::notifications {

// The desktop's notification service, org.freedesktop.Notifications on the session bus. Its
// answers and signals come through the GUI thread's event loop. The service's capabilities are
// asked for before the first notification, and again once another program owns the name.
class DbusNotificationPresenter : public QObject, public NotificationPresenter {
    Q_OBJECT
  public:
    explicit DbusNotificationPresenter(QObject* parent = nullptr);

    void show(const DesktopNotification& notification, Answer answer) override;
    void close(std::uint32_t id) override;

    // The compositor's activation token that the service sent for notification `id` (servers of
    // notification protocol version 1.2 send it just before ActionInvoked), once: each token
    // works once.
    std::optional<QString> take_activation_token(uint id);

  signals:
    void action_invoked(uint id, const QString& action);
    void closed(uint id);
    // Another program owns the service's name now, or none does.
    void service_changed();

  private slots:
    // Connected by name to the service's signals.
    void on_action_invoked(uint id, const QString& action);
    void on_notification_closed(uint id, uint reason);
    void on_activation_token(uint id, const QString& token);

  private:
    void notify(const DesktopNotification& notification,
                const std::vector<std::string>& capabilities, Answer answer);
    void on_owner_changed(const QString& old_owner);

    // What the service's present owner said it can do; nothing until it was asked.
    std::optional<std::vector<std::string>> capabilities_;
    // Counts the owners that have gone, so that an answer of an earlier one is not kept.
    unsigned owner_ = 0;
    // Notification id -> the token its service sent for the click to come.
    std::map<uint, QString> activation_tokens_;
};

}  // namespace shell::notifications
