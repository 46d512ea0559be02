#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "shell/api/tray.h"

class QSystemTrayIcon;
class QAction;

namespace shell {
class TrayHostMonitor;
}

namespace shell {

class AppHandle;

// The system tray on Qt: StatusNotifierItem with dbusmenu where a host is on the session bus,
// the XEmbed tray otherwise, the menu bar on macOS.
class QtTray : public QObject, public TrayFacility {
    Q_OBJECT
  public:
    explicit QtTray(AppHandle& app);
    ~QtTray() override;

    Result<std::shared_ptr<MenuItem>> create_menu_item(std::string id, std::string text,
                                                       bool enabled) override;
    Result<std::shared_ptr<MenuItem>> create_check_menu_item(std::string id, std::string text,
                                                             bool checked) override;
    Result<> set_menu_item_checked(std::string_view id, bool checked) override;
    Result<std::shared_ptr<Menu>> create_menu(
        std::vector<std::shared_ptr<MenuItem>> items) override;
    Result<std::shared_ptr<Image>> decode_png(std::span<const unsigned char> bytes) override;
    Result<> create_tray_icon(TrayIconSettings settings) override;
    bool host_present() override;

    // Shows the attention figure (the figure with a dot) on every tray icon, or the icon's own
    // figure again. Qt offers no way to set the item's status, so it stays "Active".
    void set_attention(bool on);

    // A line under every tray icon's tooltip, for as long as something the user must know
    // lasts (the screen being shared); an empty text takes `owner`'s line off again.
    void set_tooltip_note(const void* owner, const QString& note);

  private:
    struct TrayIcon {
        std::unique_ptr<QSystemTrayIcon> icon;
        QIcon normal;
        QIcon attention;
        QString tooltip;
    };

    // Makes the icon of settings that create_tray_icon() has checked.
    void make_icon(TrayIconSettings settings);
    void make_waiting_icons();
    QString tooltip_with_notes(const QString& tooltip) const;
    QAction* find_action(std::string_view id) const;

    AppHandle& app_;
    std::vector<TrayIcon> icons_;
    bool attention_ = false;
    std::vector<std::pair<const void*, QString>> notes_;
    std::vector<std::shared_ptr<Menu>> menus_;
    // Icons asked for before the session had a tray that could show them.
    std::vector<TrayIconSettings> waiting_icons_;
    TrayHostMonitor* host_ = nullptr;
};

}  // namespace shell
