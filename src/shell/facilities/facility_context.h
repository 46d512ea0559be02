#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/command.h"
#include "shell/api/config.h"
#include "shell/api/facility.h"

namespace shell {

class AppHandle;
class DeepLinkFacility;
class FacilityRegistry;

// A script injected at document start into every top-level document of every window.
struct PageScript {
    std::string name;
    std::string source;
};

// A facility's native command, reached through the page bridge after the permission check.
// `scopes` are the scopes referenced by the grant entries that let the call through.
using FacilityCommand =
    std::function<void(AppHandle&, const Invocation&, const std::vector<Scope>& scopes)>;

// What a facility may use while it is set up. The GUI application object exists; windows and
// the web engine do not yet.
class FacilityContext {
  public:
    FacilityContext(const Config& config, AppHandle& app, FacilityRegistry& registry)
        : config_(config), app_(app), registry_(registry) {}

    const Config& config() const;
    AppHandle& app();
    std::span<const std::string> arguments() const;

    void add_page_script(PageScript script);
    void add_command(std::string name, FacilityCommand command);
    void provide_deep_link(DeepLinkFacility& facility);
    // A facility registered earlier, or nullptr.
    Facility* find_facility(std::string_view name);

  private:
    const Config& config_;
    AppHandle& app_;
    FacilityRegistry& registry_;
};

}  // namespace shell
