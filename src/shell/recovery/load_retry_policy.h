#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace shell::recovery {

// Why a main-frame load failed, as far as retrying is concerned.
enum class LoadFailure {
    // The service could not be reached: name resolution, a refused, reset or timed-out
    // connection, a changed or lost network. Worth trying again.
    Network,
    // The service's certificate was refused. Never bypassed, so trying again only repeats it.
    Certificate,
    // The service answered with an error status: that answer is the service's own page.
    HttpStatus,
    // Anything else: a stopped load, a blocked scheme, an internal error.
    Other,
};

// The engine's error domains, as its loading information reports them.
enum class ErrorDomain { None, Internal, Connection, Certificate, Http, Ftp, Dns, HttpStatusCode };

// The engine reports network errors by their network-stack code (negative numbers).
LoadFailure classify_load_failure(ErrorDomain domain, int code);

// Decides when a window tries again to load an address whose load failed for want of a
// network: after a delay that grows from 2 s, doubling up to 60 s, and at once when the
// network comes back. It stops when a load succeeds or the window goes elsewhere.
//
// It is told what happens to the main frame's loads and answers with the next step; the window
// carries the step out (a timer, a load of the same address) and reports the load it starts.
class LoadRetryPolicy {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds first_delay{2000};
    static constexpr std::chrono::milliseconds longest_delay{60000};

    struct Step {
        // Nothing to do: no retry is due (cancel one that was waiting).
        static Step none() { return Step{}; }

        // Load `address` at `at` (now or earlier: at once).
        std::optional<Clock::time_point> at;
        std::string address;

        bool retry() const { return at.has_value(); }
    };

    // A main-frame load of `address` started: one of ours, a reload, or a navigation elsewhere.
    Step load_started(std::string_view address);
    Step load_succeeded();
    // A load was stopped before it ended: by the user, or by a navigation that took its place.
    Step load_stopped();
    Step load_failed(std::string address, LoadFailure failure, Clock::time_point now);
    // The system reports the network reachable again.
    Step network_reachable(Clock::time_point now);

    // The address being recovered, while there is one.
    const std::optional<std::string>& recovering() const { return address_; }

  private:
    Step stop();

    std::optional<std::string> address_;
    // Set while waiting for the next attempt; cleared while one is loading.
    bool waiting_ = false;
    std::chrono::milliseconds next_delay_ = first_delay;
};

}  // namespace shell::recovery
