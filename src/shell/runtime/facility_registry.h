#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/facility.h"
#include "shell/api/result.h"
#include "shell/facilities/facility_context.h"

namespace shell {

class DeepLinkFacility;

// The registered facilities, in registration order, and what they add while they are set up:
// native commands for the bridge, page scripts, the deep-link facility.
class FacilityRegistry {
  public:
    explicit FacilityRegistry(std::vector<std::unique_ptr<Facility>> facilities);

    // Each facility's step in registration order; the first failure names its facility.
    Result<> prepare(const LaunchContext& launch);
    Result<> setup(FacilityContext& context);

    // A registered facility, or nullptr.
    Facility* find(std::string_view name) const;

    void add_command(std::string name, FacilityCommand command);
    void add_page_script(PageScript script);
    void provide_deep_link(DeepLinkFacility& facility);

    const std::map<std::string, FacilityCommand>& commands() const { return commands_; }
    const std::vector<PageScript>& page_scripts() const { return page_scripts_; }
    // The deep-link facility once one has provided itself, or nullptr.
    DeepLinkFacility* deep_link() const { return deep_link_; }

  private:
    std::vector<std::unique_ptr<Facility>> facilities_;
    std::map<std::string, FacilityCommand> commands_;
    std::vector<PageScript> page_scripts_;
    DeepLinkFacility* deep_link_ = nullptr;
};

}  // namespace shell
