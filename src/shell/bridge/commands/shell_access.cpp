#include "shell/bridge/commands/shell_access.h"

#include "shell/bridge/command_bridge.h"

namespace shell::bridge {

WebViewWindow* ShellAccess::window(const std::string& label) const {
    return find_window_(label);
}

CommandBridge* ShellAccess::bridge(const std::string& label) const {
    return CommandBridge::for_window(label);
}

std::vector<CommandBridge*> ShellAccess::bridges() const {
    return CommandBridge::all();
}

std::vector<std::string> ShellAccess::window_labels() const {
    std::vector<std::string> labels;
    for (CommandBridge* bridge : bridges()) {
        if (window(bridge->window_label()) != nullptr) {
            labels.push_back(bridge->window_label());
        }
    }
    return labels;
}

}  // namespace shell::bridge
