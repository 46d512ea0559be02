#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Which document a window's main frame shows, followed from the engine's navigation
// notifications. A page's authority (its grants, camera and microphone) comes from this
// committed document, never from the address a pending navigation may already display, and an
// answer reaches a page only while the document that asked is still there.
//
// The engine tells four things: a main-frame navigation is about to start; one to another
// document has started (only when no load is in progress); the
// displayed address has changed (at a commit, and for same-document changes such as
// pushState, replaceState and fragments); a navigation has ended. A commit is taken as known
// when the displayed address and the session history's current entry agree on the new
// address: a pending new navigation may be displayed before it commits, but it is not in the
// history yet, and a pending history navigation moves the history's current entry early, but
// it is not displayed before it commits. A navigation that ends without changing the address
// (a reload) commits a new document at the same address.
class DocumentTracker {
  public:
    // What a call or a listener remembers of the document that made it.
    struct Ticket {
        std::uint64_t generation = 0;
        // Made while a navigation was pending: the caller may be the document going away or,
        // just after a commit not yet reported, the one that replaced it.
        bool during_navigation = false;
    };

    // A main-frame navigation to another document has started.
    void navigation_started(std::string target);
    // The main frame is about to navigate to `target`. The engine asks before each one, yet
    // tells of a start only when no load is in progress: a page held loading by one response
    // would commit its next document unannounced. A change of the fragment alone stays in the
    // document.
    void navigation_requested(std::string target);
    // The displayed address is now `displayed`; the history's current entry is `history`.
    void address_changed(std::string displayed, std::string_view history);
    // A main-frame navigation has ended; `committed` is false when no document replaced the
    // current one (it was stopped before a response, or the response was not a document).
    void navigation_finished(std::string address, bool committed);

    // The committed document's address; empty before the first commit.
    const std::string& address() const { return address_; }
    // Counts the documents committed so far; same-document changes do not count.
    std::uint64_t generation() const { return generation_; }
    bool navigation_pending() const { return pending_.has_value(); }
    // Counts the main-frame navigations to another document started or asked for so far: a
    // question for the document shown stands only until the next one.
    std::uint64_t navigations() const { return navigations_; }

    Ticket ticket() const { return Ticket{generation_, pending_.has_value()}; }
    // True while the document that took `ticket` may still be the one shown.
    bool still_current(const Ticket& ticket) const;

  private:
    void commit(std::string address);

    std::string address_;
    std::uint64_t generation_ = 0;
    std::uint64_t navigations_ = 0;
    std::optional<std::string> pending_;
};

// The part of an address that decides whose document it is: the origin for http(s) and other
// special schemes; scheme and host for the others (the shell's own asset scheme). An address
// that does not parse gives itself, which matches no other document's.
std::string document_origin(std::string_view address);

}  // namespace shell
