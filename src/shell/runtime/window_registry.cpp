#include "shell/runtime/window_registry.h"

#include "shell/bridge/command_bridge.h"
#include "shell/window/webview_window.h"

namespace shell {

void WindowRegistry::add(WebViewWindow& window, bridge::CommandBridge& bridge) {
    std::lock_guard lock(mutex_);
    entries_[window.label()] = Entry{&window, &bridge};
}

WebViewWindow* WindowRegistry::find(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(label);
    return found == entries_.end() ? nullptr : found->second.window.data();
}

bridge::CommandBridge* WindowRegistry::bridge(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(label);
    return found == entries_.end() ? nullptr : found->second.bridge.data();
}

std::vector<WebViewWindow*> WindowRegistry::windows() const {
    std::lock_guard lock(mutex_);
    std::vector<WebViewWindow*> windows;
    for (const auto& [label, entry] : entries_) {
        if (entry.window) {
            windows.push_back(entry.window.data());
        }
    }
    return windows;
}

std::vector<bridge::CommandBridge*> WindowRegistry::bridges() const {
    std::lock_guard lock(mutex_);
    std::vector<bridge::CommandBridge*> bridges;
    for (const auto& [label, entry] : entries_) {
        if (entry.window && entry.bridge) {
            bridges.push_back(entry.bridge.data());
        }
    }
    return bridges;
}

void WindowRegistry::destroy_all() {
    std::map<std::string, Entry, std::less<>> entries;
    {
        std::lock_guard lock(mutex_);
        entries.swap(entries_);
    }
    for (auto& [label, entry] : entries) {
        delete entry.window.data();
    }
}

bool WindowRegistry::contains(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(label);
}

}  // namespace shell
