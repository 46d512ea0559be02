#include "shell/capture/media_request_queue.h"

#include <algorithm>

namespace shell::capture {

namespace {

bool same_ask(const MediaRequest& a, const MediaRequest& b) {
    return a.origin == b.origin && a.feature == b.feature;
}

}  // namespace

MediaRequestQueue::Told MediaRequestQueue::told(MediaRequest request) {
    if (retelling_due_ && !queue_.empty() && same_ask(queue_.front(), request)) {
        // Requests that ask the same are alike to the engine: which of them this telling was
        // for does not change what it applies the next answer to.
        retelling_due_ = false;
        return {0, next_if_idle()};
    }
    request.id = next_id_++;
    const std::uint64_t id = request.id;
    queue_.push_back(std::move(request));
    return {id, next_if_idle()};
}

bool MediaRequestQueue::answer(std::uint64_t id) {
    if (!deciding_ || queue_.empty() || queue_.front().id != id) {
        return false;
    }
    queue_.pop_front();
    deciding_ = false;
    retelling_due_ = !queue_.empty();
    return true;
}

std::optional<MediaRequest> MediaRequestQueue::cancelled(const std::string& origin, int feature) {
    const auto found = std::find_if(queue_.begin(), queue_.end(), [&](const MediaRequest& r) {
        return r.origin == origin && r.feature == feature;
    });
    if (found == queue_.end()) {
        return std::nullopt;
    }
    if (found == queue_.begin()) {
        deciding_ = false;
    }
    queue_.erase(found);
    if (queue_.empty()) {
        retelling_due_ = false;
    }
    return next_if_idle();
}

std::optional<MediaRequest> MediaRequestQueue::drop_gone(const DocumentTracker& document) {
    if (!queue_.empty() && !document.still_current(queue_.front().ticket)) {
        deciding_ = false;
    }
    std::erase_if(queue_, [&](const MediaRequest& r) { return !document.still_current(r.ticket); });
    if (queue_.empty()) {
        retelling_due_ = false;
    }
    return next_if_idle();
}

void MediaRequestQueue::clear() {
    queue_.clear();
    deciding_ = false;
    retelling_due_ = false;
}

bool MediaRequestQueue::holds(std::uint64_t id) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [id](const MediaRequest& r) { return r.id == id; });
}

std::optional<MediaRequest> MediaRequestQueue::deciding() const {
    if (!deciding_ || queue_.empty()) {
        return std::nullopt;
    }
    return queue_.front();
}

std::optional<MediaRequest> MediaRequestQueue::next_if_idle() {
    if (deciding_ || retelling_due_ || queue_.empty()) {
        return std::nullopt;
    }
    deciding_ = true;
    return queue_.front();
}

}  // namespace shell::capture
