#pragma once

#include <string_view>
#include <vector>

#include "shell/window/window_lookup.h"

namespace shell::bridge {

class CommandBridge;

// The windows with the command bridge each one's pages reach, as the shell's commands see
// them. The runtime owns both and implements this. GUI thread only.
class WindowBridges : public WindowLookup {
  public:
    // The bridge of the window labelled `label`, or nullptr.
    virtual CommandBridge* bridge(std::string_view label) const = 0;
    // Every open window's bridge, in label order.
    virtual std::vector<CommandBridge*> bridges() const = 0;
};

}  // namespace shell::bridge
