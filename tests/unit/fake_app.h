#pragma once

// A fake application handle for the application layer's tests: it records every window and tray
// operation in order and can be told to fail any of them.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/api/app_handle.h"
#include "shell/api/autostart.h"
#include "shell/api/deep_link.h"
#include "shell/api/tray.h"
#include "shell/api/window.h"
#include "shell/url/url.h"

namespace fake {

class App;

class Window : public shell::Window {
  public:
    Window(App& app, std::string label) : app_(app), label_(std::move(label)) {}

    std::string label() const override { return label_; }
    shell::Result<bool> is_visible() override;
    shell::Result<> show() override;
    shell::Result<> hide() override;
    shell::Result<> unminimize() override;
    shell::Result<> set_focus() override;
    shell::Result<> navigate(const url::Url& target) override;

  private:
    shell::Result<> record(const std::string& operation);
    App& app_;
    std::string label_;
};

class MenuItem : public shell::MenuItem {
  public:
    explicit MenuItem(std::string id, std::string text)
        : id_(std::move(id)), text(std::move(text)) {}
    std::string id() const override { return id_; }
    std::string id_;
    std::string text;
    std::optional<bool> checked;  // set for an item with a check mark
};

class Menu : public shell::Menu {
  public:
    std::vector<std::string> item_ids;
};

class Image : public shell::Image {
  public:
    int width() const override { return 64; }
    int height() const override { return 32; }
};

class Tray : public shell::TrayFacility {
  public:
    explicit Tray(App& app) : app_(app) {}
    shell::Result<std::shared_ptr<shell::MenuItem>> create_menu_item(std::string id,
                                                                     std::string text,
                                                                     bool enabled) override;
    shell::Result<std::shared_ptr<shell::Menu>> create_menu(
        std::vector<std::shared_ptr<shell::MenuItem>> items) override;
    shell::Result<std::shared_ptr<shell::Image>> decode_png(
        std::span<const unsigned char> bytes) override;
    shell::Result<> create_tray_icon(shell::TrayIconSettings settings) override;
    shell::Result<std::shared_ptr<shell::MenuItem>> create_check_menu_item(std::string id,
                                                                           std::string text,
                                                                           bool checked) override;
    shell::Result<> set_menu_item_checked(std::string_view id, bool checked) override;
    bool host_present() override;

    std::optional<shell::TrayIconSettings> icon;
    std::vector<unsigned char> decoded_bytes;
    std::map<std::string, std::shared_ptr<MenuItem>> items;
    bool host = true;

  private:
    App& app_;
};

class DeepLink : public shell::DeepLinkFacility {
  public:
    void on_open_url(shell::OpenUrlHandler handler) override { this->handler = std::move(handler); }
    std::optional<std::vector<url::Url>> current() const override { return std::nullopt; }
    shell::OpenUrlHandler handler;
};

// Starting at login as a flag; reads and writes are recorded and can be failed.
class Autostart : public shell::AutostartFacility {
  public:
    explicit Autostart(App& app) : app_(app) {}
    shell::Result<bool> enabled() override;
    shell::Result<> set_enabled(bool on) override;
    bool on = false;

  private:
    App& app_;
};

class App : public shell::AppHandle {
  public:
    App() : tray_(*this), autostart_(*this) {}

    std::shared_ptr<shell::Window> get_webview_window(std::string_view label) override {
        std::lock_guard lock(mutex);
        log.push_back("find:" + std::string(label));
        if (!windows.contains(std::string(label))) {
            return nullptr;
        }
        return std::make_shared<Window>(*this, std::string(label));
    }
    shell::Result<> request_exit(int status) override {
        return record("request_exit:" + std::to_string(status));
    }
    void cleanup_before_exit() override { (void)record("cleanup"); }
    void exit_process(int status) override {
        (void)record("exit_process:" + std::to_string(status));
    }
    shell::TrayFacility& tray() override { return tray_; }
    shell::DeepLinkFacility& deep_link() override { return deep_link_; }
    shell::AutostartFacility& autostart() override { return autostart_; }
    void spawn(std::function<void()> task) override { task(); }

    // Records `operation`; fails it when it is listed in `failing`.
    shell::Result<> record(const std::string& operation) {
        std::lock_guard lock(mutex);
        log.push_back(operation);
        const std::string kind = operation.substr(0, operation.find(':'));
        if (failing.contains(kind) || failing.contains(operation)) {
            return shell::failure(kind + " failed");
        }
        return {};
    }

    // Window state.
    std::set<std::string> windows{"main"};
    std::map<std::string, bool> visible{{"main", true}};
    std::vector<std::string> navigations;

    std::set<std::string> failing;  // operation kinds ("show") or whole entries ("show:main")
    std::vector<std::string> log;
    std::mutex mutex;

    Tray& fake_tray() { return tray_; }
    DeepLink& fake_deep_link() { return deep_link_; }
    Autostart& fake_autostart() { return autostart_; }

  private:
    Tray tray_;
    DeepLink deep_link_;
    Autostart autostart_;
};

inline shell::Result<> Window::record(const std::string& operation) {
    return app_.record(operation + ":" + label_);
}

inline shell::Result<bool> Window::is_visible() {
    if (auto recorded = record("is_visible"); !recorded) {
        return shell::failure(recorded.error());
    }
    return app_.visible[label_];
}

inline shell::Result<> Window::show() {
    auto recorded = record("show");
    if (recorded) {
        app_.visible[label_] = true;
    }
    return recorded;
}

inline shell::Result<> Window::hide() {
    auto recorded = record("hide");
    if (recorded) {
        app_.visible[label_] = false;
    }
    return recorded;
}

inline shell::Result<> Window::unminimize() {
    return record("unminimize");
}

inline shell::Result<> Window::set_focus() {
    return record("set_focus");
}

inline shell::Result<> Window::navigate(const url::Url& target) {
    auto recorded = record("navigate");
    if (recorded) {
        app_.navigations.push_back(target.href());
    }
    return recorded;
}

inline shell::Result<std::shared_ptr<shell::MenuItem>> Tray::create_menu_item(std::string id,
                                                                              std::string text,
                                                                              bool enabled) {
    if (auto recorded = app_.record("create_menu_item:" + id); !recorded) {
        return shell::failure(recorded.error());
    }
    (void)enabled;
    return std::make_shared<MenuItem>(std::move(id), std::move(text));
}

inline shell::Result<std::shared_ptr<shell::Menu>> Tray::create_menu(
    std::vector<std::shared_ptr<shell::MenuItem>> items) {
    if (auto recorded = app_.record("create_menu"); !recorded) {
        return shell::failure(recorded.error());
    }
    auto menu = std::make_shared<Menu>();
    for (const auto& item : items) {
        menu->item_ids.push_back(item->id());
    }
    return menu;
}

inline shell::Result<std::shared_ptr<shell::Image>> Tray::decode_png(
    std::span<const unsigned char> bytes) {
    if (auto recorded = app_.record("decode_png"); !recorded) {
        return shell::failure(recorded.error());
    }
    decoded_bytes.assign(bytes.begin(), bytes.end());
    return std::make_shared<Image>();
}

inline shell::Result<> Tray::create_tray_icon(shell::TrayIconSettings settings) {
    if (auto recorded = app_.record("create_tray_icon:" + settings.id); !recorded) {
        return recorded;
    }
    icon = std::move(settings);
    return {};
}

inline shell::Result<std::shared_ptr<shell::MenuItem>> Tray::create_check_menu_item(
    std::string id, std::string text, bool checked) {
    if (auto recorded = app_.record("create_check_menu_item:" + id); !recorded) {
        return shell::failure(recorded.error());
    }
    auto item = std::make_shared<MenuItem>(id, std::move(text));
    item->checked = checked;
    items[id] = item;
    return item;
}

inline shell::Result<> Tray::set_menu_item_checked(std::string_view id, bool checked) {
    const std::string name(id);
    if (auto recorded = app_.record("set_checked:" + name + "=" + (checked ? "on" : "off"));
        !recorded) {
        return recorded;
    }
    if (!items.contains(name) || !items[name]->checked) {
        return shell::failure("no item with a check mark");
    }
    items[name]->checked = checked;
    return {};
}

inline bool Tray::host_present() {
    (void)app_.record("host_present");
    return host;
}

inline shell::Result<bool> Autostart::enabled() {
    if (auto recorded = app_.record("autostart_enabled"); !recorded) {
        return shell::failure(recorded.error());
    }
    return on;
}

inline shell::Result<> Autostart::set_enabled(bool value) {
    if (auto recorded = app_.record(std::string("set_autostart:") + (value ? "on" : "off"));
        !recorded) {
        return recorded;
    }
    on = value;
    return {};
}

}  // namespace fake
