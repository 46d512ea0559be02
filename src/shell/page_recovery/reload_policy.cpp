#include "shell/page_recovery/reload_policy.h"

#include "shell/document/document_tracker.h"
#include "shell/document/html_text.h"

namespace shell::page_recovery {

RendererEnd classify_end(RendererEnd reported, int exit_code) {
    return reported == RendererEnd::Abnormal && exit_code == kLaunchFailureCode
               ? RendererEnd::LaunchFailed
               : reported;
}

Step ReloadPolicy::renderer_ended(RendererEnd end, bool window_shown, Clock::time_point now) {
    if (engine_lost_) {
        return Step::Nothing;  // said once; nothing more can be done
    }
    if (end == RendererEnd::LaunchFailed) {
        engine_lost_ = true;
        waiting_for_show_ = false;
        return Step::EngineLost;
    }
    if (!window_shown) {
        waiting_for_show_ = true;
        return Step::WaitForShow;
    }
    return recover(now);
}

Step ReloadPolicy::window_shown(Clock::time_point now) {
    if (!waiting_for_show_) {
        return Step::Nothing;
    }
    waiting_for_show_ = false;
    return recover(now);
}

Step ReloadPolicy::recover(Clock::time_point now) {
    while (!reloads_.empty() && now - reloads_.front() >= period) {
        reloads_.pop_front();
    }
    if (reloads_.size() >= static_cast<std::size_t>(most_reloads)) {
        return Step::ShowStopped;
    }
    reloads_.push_back(now);
    return Step::Reload;
}

std::string start_address(std::string_view service_base_url) {
    std::string address(service_base_url);
    if (address.empty() || address.back() != '/') {
        address += '/';
    }
    return address;
}

std::string reload_address(std::string_view committed, std::string_view previous,
                           std::string_view service_base_url) {
    const std::string service = document_origin(service_base_url);
    for (const std::string_view address : {committed, previous}) {
        if (!address.empty() && document_origin(address) == service) {
            return std::string(address);
        }
    }
    return start_address(service_base_url);
}

std::string stopped_reason(RendererEnd end, int exit_code) {
    const std::string code = " (exit code " + std::to_string(exit_code) + ")";
    switch (end) {
        case RendererEnd::Crashed:
            return "Its process crashed" + code + ".";
        case RendererEnd::Killed:
            return "Its process was killed" + code + ", as the system does when memory runs low.";
        case RendererEnd::Abnormal:
        case RendererEnd::Normal:
        case RendererEnd::LaunchFailed:
            break;
    }
    return "Its process ended unexpectedly" + code + ".";
}

std::string stopped_page(std::string_view product_name, std::string_view reason,
                         std::string_view address) {
    const std::string name = html_text(product_name);
    return "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>" + name +
           "</title><style>body{font:16px system-ui,sans-serif;max-width:34em;"
           "margin:15vh auto;padding:0 1em}button{font:inherit;padding:.4em 1.4em}</style>"
           "<h1>The meeting page stopped</h1><p>" +
           html_text(reason) + "</p><p>" + name +
           " loaded it again, but it kept stopping.</p>"
           "<p><button type=\"button\" autofocus data-address=\"" +
           html_text(address) +
           "\" onclick=\"location.replace(this.dataset.address)\">Reload</button></p></html>";
}

EngineLostText engine_lost_text(std::string_view product_name) {
    const std::string name(product_name);
    return {"The meeting page cannot be shown",
            "The web engine can no longer start the page's process, so reloading the page does "
            "not help. Restarting " +
                name + " brings the meeting back.",
            "Restart " + name};
}

}  // namespace shell::page_recovery
