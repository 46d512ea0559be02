#include "shell/recovery/load_retry_policy.h"

#include <algorithm>
#include <array>

namespace shell::recovery {

namespace {

// The network stack's codes for a service that cannot be reached now but may be later: among
// them a proxy that is not up yet at login or refuses the tunnel for now, a service that closes
// without answering while it restarts, and a network that sleeps with the machine. A sign-in
// that loops (-375, too many retries) is not among them: trying again would only loop again.
constexpr std::array kNetworkErrors{
    -7,    // timed out
    -21,   // the network changed
    -100,  // connection closed
    -101,  // connection reset
    -102,  // connection refused
    -103,  // connection aborted
    -104,  // connection failed
    -105,  // name not resolved
    -106,  // internet disconnected
    -109,  // address unreachable
    -111,  // tunnel connection failed (the proxy's CONNECT)
    -118,  // connection timed out
    -120,  // SOCKS proxy connection failed
    -121,  // SOCKS proxy: host unreachable
    -130,  // proxy connection failed
    -137,  // name resolution failed
    -324,  // empty response
    -331,  // network I/O suspended
};

}  // namespace

LoadFailure classify_load_failure(ErrorDomain domain, int code) {
    switch (domain) {
        case ErrorDomain::Certificate:
            return LoadFailure::Certificate;
        case ErrorDomain::HttpStatusCode:
            return LoadFailure::HttpStatus;
        case ErrorDomain::Dns:
            // Every resolver failure: the name may resolve once the network is back.
            return LoadFailure::Network;
        case ErrorDomain::None:
            return LoadFailure::Other;
        case ErrorDomain::Internal:
        case ErrorDomain::Connection:
        case ErrorDomain::Http:
        case ErrorDomain::Ftp:
            break;
    }
    const bool network =
        std::find(kNetworkErrors.begin(), kNetworkErrors.end(), code) != kNetworkErrors.end();
    return network ? LoadFailure::Network : LoadFailure::Other;
}

LoadRetryPolicy::Step LoadRetryPolicy::load_started(std::string_view address) {
    if (!address_) {
        return Step::none();
    }
    if (address != *address_) {
        // The user or the page went elsewhere: that load decides what is shown now.
        return stop();
    }
    // Our attempt, or a reload of the same address: wait for its outcome.
    waiting_ = false;
    return Step::none();
}

LoadRetryPolicy::Step LoadRetryPolicy::load_succeeded() {
    return stop();
}

LoadRetryPolicy::Step LoadRetryPolicy::load_stopped() {
    return stop();
}

LoadRetryPolicy::Step LoadRetryPolicy::load_failed(std::string address, LoadFailure failure,
                                                   Clock::time_point now) {
    if (failure != LoadFailure::Network) {
        return stop();
    }
    if (address_ != address) {
        address_ = std::move(address);
        next_delay_ = first_delay;
    }
    waiting_ = true;
    Step step{now + next_delay_, *address_};
    next_delay_ = std::min(next_delay_ * 2, longest_delay);
    return step;
}

LoadRetryPolicy::Step LoadRetryPolicy::network_reachable(Clock::time_point now) {
    if (!address_ || !waiting_) {
        // Nothing to recover, or an attempt is already loading.
        return Step::none();
    }
    return Step{now, *address_};
}

LoadRetryPolicy::Step LoadRetryPolicy::stop() {
    address_.reset();
    waiting_ = false;
    next_delay_ = first_delay;
    return Step::none();
}

}  // namespace shell::recovery
