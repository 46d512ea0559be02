#pragma once

#include <QObject>
#include <QString>

#include "shell/notifications/notification_center.h"

namespace shell::notifications {

// The desktop's notification service, org.freedesktop.Notifications on the session bus. Its
// answers and signals come through the GUI thread's event loop.
class DbusNotificationPresenter : public QObject, public NotificationPresenter {
    Q_OBJECT
  public:
    explicit DbusNotificationPresenter(QObject* parent = nullptr);

    void show(const DesktopNotification& notification, Answer answer) override;
    void close(std::uint32_t id) override;

  signals:
    void action_invoked(uint id, const QString& action);
    void closed(uint id);

  private slots:
    // Connected by name to the service's signals.
    void on_action_invoked(uint id, const QString& action);
    void on_notification_closed(uint id, uint reason);
};

}  // namespace shell::notifications
