#pragma once

#include <QString>

#include <functional>

namespace shell {
class WebViewWindow;
}

namespace shell::context_menu {

struct MenuOptions {
    // Whether the window offers the web inspector.
    bool inspect = false;
    // Adds a misspelt word to the user's dictionary; empty where words cannot be added.
    std::function<bool(const QString& word)> add_word;
};

// The window's web view shows this menu, built from the engine's context-menu request, in place
// of the engine's own, whose entries for tabs, windows, saving and page source do nothing here.
void attach_context_menu(WebViewWindow& window, MenuOptions options);

}  // namespace shell::context_menu
