#include "shell/tray/tray_event_mapping.h"

namespace shell {

std::optional<TrayEvent> tray_event_from(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return TrayEvent{TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up};
        case QSystemTrayIcon::Context:
            return TrayEvent{TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Up};
        case QSystemTrayIcon::MiddleClick:
            return TrayEvent{TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Up};
        case QSystemTrayIcon::DoubleClick:
            return TrayEvent{TrayEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Up};
        case QSystemTrayIcon::Unknown:
            break;
    }
    return std::nullopt;
}

}  // namespace shell
