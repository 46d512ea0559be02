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
};

// The system tray. The icon it creates lives as long as the application.
class TrayFacility {
  public:
    virtual ~TrayFacility() = default;
    virtual Result<std::shared_ptr<MenuItem>> create_menu_item(std::string id, std::string text,
                                                               bool enabled) = 0;
    virtual Result<std::shared_ptr<Menu>> create_menu(
        std::vector<std::shared_ptr<MenuItem>> items) = 0;
    virtual Result<std::shared_ptr<Image>> decode_png(std::span<const unsigned char> bytes) = 0;
    virtual Result<> create_tray_icon(TrayIconSettings settings) = 0;
};

}  // namespace shell
