#pragma once

namespace shell::recovery {

// Decides when Qt's reachability backend is loaded, once for the whole program. On Linux that
// backend asks the system's network manager with blocking bus calls as it loads, which a manager
// that has stopped answering holds for the calls' whole timeout (25 s), and the loading thread
// with them. So it is loaded only after the manager has answered a call made without waiting
// (a probe); a probe that gets no answer is made again the next time the reports are wanted.
class ReachabilityBackendLoad {
  public:
    enum class Step {
        None,
        // Ask the network manager without waiting, and report the outcome to probe_ended().
        Probe,
        // Load the backend now, and report the outcome to load_ended().
        Load,
    };

    // The reports are wanted (a load failed for want of a network).
    Step wanted();
    // The probe ended: with the manager's answer, or without one (a timeout, an error, no
    // manager on the bus).
    Step probe_ended(bool answered);
    void load_ended(bool loaded);

    bool loaded() const { return state_ == State::Loaded; }
    // Loading found no backend for this system: there are no reports to wait for.
    bool no_backend() const { return state_ == State::NoBackend; }

  private:
    enum class State { Unknown, Probing, Loading, Loaded, NoBackend };

    State state_ = State::Unknown;
};

}  // namespace shell::recovery
