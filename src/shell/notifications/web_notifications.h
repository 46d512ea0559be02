#pragma once

#include <QObject>

#include <memory>
#include <string>

class QWebEngineProfile;

namespace shell {

class QtTray;
class WindowLookup;

namespace notifications {

struct NotificationSetup {
    QWebEngineProfile* profile = nullptr;
    const WindowLookup* windows = nullptr;
    // The window notifications are about: brought back by a click, marked for attention.
    std::string window_label;
    QtTray* tray = nullptr;
    std::string service_base_url;
    std::string app_name;
    std::string desktop_entry;
    // The program's icon's name in the desktop's icon theme.
    std::string app_icon;
};

// Shows the pages' notifications on the desktop: the profile's notification presenter hands
// each one to the notification center, which shows it through the desktop's notification
// service and routes clicks and closes back to the page and the window. Returns the object that
// owns all of it (deleting it takes the presenter off the profile), or null on macOS, where
// Qt's own presenter stays.
std::unique_ptr<QObject> install_web_notifications(const NotificationSetup& setup);

}  // namespace notifications
}  // namespace shell
