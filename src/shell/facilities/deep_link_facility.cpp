#include <utility>

#include "shell/api/deep_link.h"
#include "shell/api/facilities.h"
#include "shell/facility_context.h"

namespace shell {

namespace {

class DeepLink : public Facility, public DeepLinkFacility {
  public:
    std::string_view name() const override { return kDeepLinkFacility; }

    Result<> setup(FacilityContext& context) override {
        context.provide_deep_link(*this);
        return {};
    }

    void on_open_url(OpenUrlHandler handler) override {
        handler_ = std::move(handler);
        for (const auto& delivery : pending_) {
            handler_(delivery);
        }
        pending_.clear();
    }

    std::optional<std::vector<url::Url>> current() const override { return current_; }

  private:
    OpenUrlHandler handler_;
    std::vector<std::vector<url::Url>> pending_;
    std::optional<std::vector<url::Url>> current_;
};

}  // namespace

std::unique_ptr<Facility> make_deep_link_facility() {
    return std::make_unique<DeepLink>();
}

}  // namespace shell
