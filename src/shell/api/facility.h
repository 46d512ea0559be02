#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/api/result.h"

namespace shell {

struct Config;
class FacilityContext;  // the window shell's own; see shell/facilities/facility_context.h

// What a facility sees before the GUI exists: no widget, no web engine.
struct LaunchContext {
    const Config& config;
    std::span<const std::string> arguments;  // program path first
    std::string working_directory;
};

// A platform facility registered with the builder. Facilities are prepared and then set up in
// registration order while the application is built.
class Facility {
  public:
    virtual ~Facility() = default;
    virtual std::string_view name() const = 0;
    // Runs before the GUI application object exists. May end a later launch early.
    virtual Result<> prepare(const LaunchContext&) { return {}; }
    // Runs once the GUI application object exists and before the run loop starts.
    virtual Result<> setup(FacilityContext& context) = 0;
};

}  // namespace shell
