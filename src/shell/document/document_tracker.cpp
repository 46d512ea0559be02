#include "shell/document/document_tracker.h"

#include "shell/url/url.h"

namespace shell {

void DocumentTracker::navigation_started(std::string target) {
    // The engine tells of a start after it asked: the same navigation counts once.
    if (pending_ != target) {
        ++navigations_;
    }
    pending_ = std::move(target);
}

void DocumentTracker::navigation_requested(std::string target) {
    // The standard's navigation to a fragment: the same address up to a fragment it adds or
    // changes.
    const std::string_view shown = address_;
    const std::string_view asked = target;
    const auto fragment = asked.find('#');
    if (fragment != std::string_view::npos &&
        shown.substr(0, shown.find('#')) == asked.substr(0, fragment)) {
        return;
    }
    ++navigations_;
    pending_ = std::move(target);
}

void DocumentTracker::address_changed(std::string displayed, std::string_view history) {
    if (!pending_) {
        // Same document: pushState, replaceState or a fragment.
        address_ = std::move(displayed);
        return;
    }
    if (displayed == history) {
        commit(std::move(displayed));
    }
    // Otherwise the engine displays a navigation that has not committed yet; the document
    // that runs is still the previous one.
}

void DocumentTracker::navigation_finished(std::string address, bool committed) {
    if (!pending_) {
        return;
    }
    if (committed) {
        commit(std::move(address));
    } else {
        pending_.reset();
    }
}

bool DocumentTracker::still_current(const Ticket& ticket) const {
    if (ticket.generation == generation_) {
        return true;
    }
    return ticket.during_navigation && generation_ == ticket.generation + 1;
}

void DocumentTracker::commit(std::string address) {
    address_ = std::move(address);
    ++generation_;
    pending_.reset();
}

std::string document_origin(std::string_view address) {
    const auto parsed = url::parse(address);
    if (!parsed) {
        return std::string(address);
    }
    std::string origin = parsed->origin();
    if (origin != "null") {
        return origin;
    }
    // Opaque by the standard, yet the shell's own scheme has a host that tells its documents
    // apart from any other.
    return parsed->protocol() + "//" + parsed->host_and_port();
}

}  // namespace shell
