#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/events.h"
#include "shell/api/result.h"

namespace shell {

class AppHandle;

class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual std::string id() const = 0;
};

class Menu {
  public:
    virtual ~Menu() = default;
};

class Image {
  public:
    virtual ~Image() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

using MenuEventHandler = std::function<void(AppHandle&, std::string_view item_id)>;
using TrayEventHandler = std::function<void(AppHandle&, const TrayEvent&)>;
// Called when a tray host comes to show the icon, or no longer shows it.
using TrayHostHandler = std::function<void(AppHandle&, bool host_present)>;
// Called just before the menu opens, to bring items up to date.
using MenuOpeningHandler = std::function<void(AppHandle&)>;

struct TrayIconSettings {
    std::string id;
    std::shared_ptr<Image> icon;
    // The figure is drawn by alpha only and takes the panel's own colour.
    bool icon_is_template = false;
    std::string tooltip;
    std::string title;
    std::shared_ptr<Menu> menu;
    bool menu_on_left_click = true;
    MenuEventHandler on_menu_event;
    TrayEventHandler on_tray_event;
    TrayHostHandler on_host_change;
    MenuOpeningHandler on_menu_opening;
};

// The system tray. The icon it creates lives as long as the application.
class TrayFacility {
  public:
    virtual ~TrayFacility() = default;
    virtual Result<std::shared_ptr<MenuItem>> create_menu_item(std::string id, std::string text,
                                                               bool enabled) = 0;
    // An item with a check mark; a click toggles the mark before the menu handler runs.
    virtual Result<std::shared_ptr<MenuItem>> create_check_menu_item(std::string id,
                                                                     std::string text,
                                                                     bool checked) = 0;
    virtual Result<> set_menu_item_checked(std::string_view id, bool checked) = 0;
    virtual Result<std::shared_ptr<Menu>> create_menu(
        std::vector<std::shared_ptr<MenuItem>> items) = 0;
    virtual Result<std::shared_ptr<Image>> decode_png(std::span<const unsigned char> bytes) = 0;
    virtual Result<> create_tray_icon(TrayIconSettings settings) = 0;
    // Whether a tray host shows the icon now, so that a hidden window can be brought back from
    // it. Asked of the session each time.
    virtual bool host_present() = 0;
};

}  // namespace shell
