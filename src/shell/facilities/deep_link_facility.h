#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/deep_link.h"
#include "shell/api/facilities.h"
#include "shell/api/facility.h"
#include "shell/facilities/single_instance_wire.h"
#include "shell/url/url.h"

namespace shell {

// The argument that marks a launch by a link: the desktop entry runs
// `solvarinde-meet --open-url %u`.
inline constexpr std::string_view kOpenUrlArgument = "--open-url";
// The page command that answers the current link (facility command naming: "<facility>/<name>").
inline constexpr std::string_view kCurrentLinkCommand = "deep-link/current";

// The URL texts of a launch whose arguments, after the program path, start with --open-url (all
// the arguments after it); nothing for any other launch.
std::optional<std::vector<std::string>> open_url_texts(std::span<const std::string> arguments);

// Each text parsed with the URL parser, in order; texts that do not parse are dropped.
std::vector<url::Url> parse_open_urls(std::span<const std::string> texts);

// The current-link command's answer: a JSON array of the URLs' serialised forms, or null.
std::string current_links_json(const std::optional<std::vector<url::Url>>& links);

// The deep-link facility (Parts 1.1, 2.1). Every way a URL reaches the program ends in one
// delivery to the attached handler, the deep-link router, on the GUI thread:
// - the first instance's own `--open-url` launch (kept until the handler is attached: the cold
//   start);
// - a later `--open-url` launch, handed over by the single-instance guard;
// - on macOS, the open-URL event.
class DeepLinkFacilityImpl final : public Facility, public DeepLinkFacility {
  public:
    std::string_view name() const override { return kDeepLinkFacility; }
    Result<> prepare(const LaunchContext& launch) override;
    Result<> setup(FacilityContext& context) override;

    // GUI thread.
    void on_open_url(OpenUrlHandler handler) override;
    // Any thread.
    std::optional<std::vector<url::Url>> current() const override;

    // One delivery, on the GUI thread. A delivery without URLs leaves no trace.
    void deliver(std::vector<url::Url> urls);
    // A later launch handed over by the single-instance guard: takes it (and delivers its URLs)
    // when it is an --open-url launch.
    bool take_launch(const handover::Launch& launch);

  private:
    OpenUrlHandler handler_;
    std::vector<std::vector<url::Url>> pending_;
    mutable std::mutex current_mutex_;
    std::optional<std::vector<url::Url>> current_;
    bool delivered_before_ = false;
};

}  // namespace shell
