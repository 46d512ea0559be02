#include "shell/facilities/shell_facility.h"

#include <utility>

#include "shell/api/app_handle.h"
#include "shell/api/facilities.h"
#include "shell/bridge/page_scripts.h"
#include "shell/facilities/facility_context.h"
#include "shell/opener/open_command.h"

namespace shell {

namespace {

// Opens addresses and programs for web content: the link interception page script, the page
// function "open" and the open command behind both.
class ShellFacility : public Facility {
  public:
    explicit ShellFacility(std::string opener) : opener_(std::move(opener)) {}

    std::string_view name() const override { return kShellFacility; }

    Result<> setup(FacilityContext& context) override {
        if (!scope_.is_valid()) {
            return failure("the open scope is not a valid expression");
        }
        context.add_page_script(
            {"shell-link-interception", bridge::read_page_script("link_interception")});
        context.add_page_script({"shell-facility-api", bridge::read_page_script("shell_api")});
        // Scope 1 of the grant is not read: the open scope alone decides what may be opened.
        context.add_command("shell/open", [this](AppHandle& app, const Invocation& call,
                                                 const std::vector<Scope>&) {
            app.spawn([this, call] { open(call); });
        });
        return {};
    }

  private:
    void open(const Invocation& call) const {
        auto done = carry_out(call);
        if (done) {
            call.responder->resolve("null");
        } else {
            call.responder->reject(done.error());
        }
    }

    Result<> carry_out(const Invocation& call) const {
        auto request = opener::parse_open_request(call.payload_json);
        if (!request) {
            return failure(request.error());
        }
        auto launch = opener::plan_open(*request, scope_, opener_);
        if (!launch) {
            return failure(launch.error());
        }
        return opener::carry_out(*launch);
    }

    std::string opener_;
    // Built once at start-up; read-only afterwards, shared by the tasks without a lock.
    const opener::OpenScope scope_;
};

}  // namespace

std::unique_ptr<Facility> make_shell_facility_with_opener(std::string opener) {
    return std::make_unique<ShellFacility>(std::move(opener));
}

std::unique_ptr<Facility> make_shell_facility() {
    return make_shell_facility_with_opener(opener::kSystemOpener);
}

}  // namespace shell
