#include "shell/bridge/commands/shell_access.h"

#include "shell/bridge/command_bridge.h"

namespace shell::bridge {

WebViewWindow* ShellAccess::window(const std::string& label) const {
    return windows_.find(label);
}

CommandBridge* ShellAccess::bridge(const std::string& label) const {
    return windows_.bridge(label);
}

std::vector<CommandBridge*> ShellAccess::bridges() const {
    return windows_.bridges();
}

std::vector<std::string> ShellAccess::window_labels() const {
    std::vector<std::string> labels;
    for (CommandBridge* bridge : bridges()) {
        labels.push_back(bridge->window_label());
    }
    return labels;
}

}  // namespace shell::bridge
