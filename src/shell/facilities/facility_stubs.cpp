// Placeholder facilities: registered by name and set up in order; their behaviour lives in
// their own files as it is built.
#include "shell/api/facilities.h"
#include "shell/facility_context.h"

namespace shell {

namespace {

class NamedFacility : public Facility {
  public:
    explicit NamedFacility(std::string_view name) : name_(name) {}
    std::string_view name() const override { return name_; }
    Result<> setup(FacilityContext&) override { return {}; }

  private:
    std::string_view name_;
};

}  // namespace

std::unique_ptr<Facility> make_single_instance_facility(HandoverHandler) {
    return std::make_unique<NamedFacility>(kSingleInstanceFacility);
}

}  // namespace shell
