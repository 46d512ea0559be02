#include "shell/facilities/facility_context.h"

#include "shell/runtime/facility_registry.h"
#include "shell/runtime/process_arguments.h"

namespace shell {

const Config& FacilityContext::config() const {
    return config_;
}

AppHandle& FacilityContext::app() {
    return app_;
}

std::span<const std::string> FacilityContext::arguments() const {
    return process_arguments();
}

void FacilityContext::add_page_script(PageScript script) {
    registry_.add_page_script(std::move(script));
}

void FacilityContext::add_command(std::string name, FacilityCommand command) {
    registry_.add_command(std::move(name), std::move(command));
}

void FacilityContext::provide_deep_link(DeepLinkFacility& facility) {
    registry_.provide_deep_link(facility);
}

Facility* FacilityContext::find_facility(std::string_view name) {
    return registry_.find(name);
}

}  // namespace shell
