#include "shell/runtime/facility_registry.h"

namespace shell {

FacilityRegistry::FacilityRegistry(std::vector<std::unique_ptr<Facility>> facilities)
    : facilities_(std::move(facilities)) {}

Result<> FacilityRegistry::prepare(const LaunchContext& launch) {
    for (auto& facility : facilities_) {
        if (auto prepared = facility->prepare(launch); !prepared) {
            return failure(std::string(facility->name()) + ": " + prepared.error());
        }
    }
    return {};
}

Result<> FacilityRegistry::setup(FacilityContext& context) {
    for (auto& facility : facilities_) {
        if (auto ready = facility->setup(context); !ready) {
            return failure(std::string(facility->name()) + ": " + ready.error());
        }
    }
    return {};
}

Facility* FacilityRegistry::find(std::string_view name) const {
    for (const auto& facility : facilities_) {
        if (facility->name() == name) {
            return facility.get();
        }
    }
    return nullptr;
}

void FacilityRegistry::add_command(std::string name, FacilityCommand command) {
    commands_[std::move(name)] = std::move(command);
}

void FacilityRegistry::add_page_script(PageScript script) {
    page_scripts_.push_back(std::move(script));
}

void FacilityRegistry::provide_deep_link(DeepLinkFacility& facility) {
    deep_link_ = &facility;
}

}  // namespace shell
