#include "shell/recovery/reachability_backend_load.h"

namespace shell::recovery {

ReachabilityBackendLoad::Step ReachabilityBackendLoad::wanted() {
    if (state_ != State::Unknown) {
        // A probe or a load is under way, or its outcome is known.
        return Step::None;
    }
    state_ = State::Probing;
    return Step::Probe;
}

ReachabilityBackendLoad::Step ReachabilityBackendLoad::probe_ended(bool answered) {
    if (state_ != State::Probing) {
        return Step::None;
    }
    if (!answered) {
        // The manager may be busy, restarting or not started yet: asked again when next wanted.
        state_ = State::Unknown;
        return Step::None;
    }
    state_ = State::Loading;
    return Step::Load;
}

void ReachabilityBackendLoad::load_ended(bool loaded) {
    if (state_ == State::Loading) {
        // Without a backend for this system, loading again finds none again.
        state_ = loaded ? State::Loaded : State::NoBackend;
    }
}

}  // namespace shell::recovery
