#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "shell/document/document_tracker.h"

namespace shell::capture {

// One camera, microphone or screen request of a page, as the engine tells of it.
struct MediaRequest {
    // The requesting frame's origin, as the engine names it.
    std::string origin;
    // What is asked for, in the engine's own terms; compared as given.
    int feature = 0;
    // The document that was shown when the engine told of it.
    DocumentTracker::Ticket ticket;
    // Given by the queue: tells an answer for this request from one for another.
    std::uint64_t id = 0;
};

// The program's copy of the engine's queue of camera, microphone and screen requests of one
// page. The engine keeps them in arrival order and applies every answer to the oldest, its
// flags intersected with what that one asked for: an answer meant for another request refuses
// the oldest one and is lost. So requests are decided one at a time, the oldest first, and
// answered only while the engine holds them.
//
// The engine tells of each request as it arrives and, after each answer that leaves requests
// behind, of the oldest one again. A request of a document that has gone is dropped by the
// engine without a word: the copy drops it too, and nothing answers it.
class MediaRequestQueue {
  public:
    struct Told {
        // The id given to the request, or 0 when this was the oldest told of once more.
        std::uint64_t added = 0;
        // The request that is now to be decided, if one is.
        std::optional<MediaRequest> next;
    };
    // The engine told of a request: a new one, or the oldest once more.
    Told told(MediaRequest request);
    // The request `id` is answered. Returns false, changing nothing, when it is not the one
    // being decided: the engine would apply the answer to another request.
    bool answer(std::uint64_t id);
    // The engine cancelled the oldest request of this origin and feature. Returns the request
    // now to be decided, if one is.
    std::optional<MediaRequest> cancelled(const std::string& origin, int feature);
    // Drops the requests of documents that have gone. Returns the request now to be decided,
    // when the one being decided went and the next one was told of already.
    std::optional<MediaRequest> drop_gone(const DocumentTracker& document);
    // Drops everything: the page's process or the page went.
    void clear();

    // The request being decided, if any.
    std::optional<MediaRequest> deciding() const;
    std::size_t size() const { return queue_.size(); }
    bool holds(std::uint64_t id) const;

  private:
    std::optional<MediaRequest> next_if_idle();

    std::deque<MediaRequest> queue_;
    std::uint64_t next_id_ = 1;
    // The oldest request is being decided.
    bool deciding_ = false;
    // The engine is yet to tell of the oldest again: after an answer it does so before it has
    // the next one decided, and that telling is no new request.
    bool retelling_due_ = false;
};

}  // namespace shell::capture
