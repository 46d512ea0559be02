#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/api/facilities.h"
#include "shell/api/facility.h"
#include "shell/facilities/single_instance_guard.h"
#include "shell/facilities/single_instance_wire.h"

class QLocalServer;
class QLocalSocket;

namespace shell {

class AppHandle;

// The single-instance guard.
//
// prepare(), before any GUI object exists: the launch that gets the exclusive lock beside the
// profile is the primary, removes a stale socket and names its socket beside the lock; every
// other launch, of whatever session, connects to the socket named there (retrying while the
// primary is still starting), sends its arguments, working directory and the desktop's
// activation token, and ends with status 0 once the primary acknowledges them, or says it has
// them whole. When the
// connection ends without the acknowledgement (the primary died), the launch takes the lock and
// is the primary itself, with its own arguments. While another process holds the lock, a launch
// never runs beside it: one whose launch is not taken within a minute fails instead (a stopped
// or hung primary). setup(), in the primary: listens on the socket, with QLocalServer, for later
// launches. A later launch is offered to the launch receivers first (the deep-link facility takes
// `--open-url` launches), on the GUI thread; any other is handed to the hand-over handler on a
// worker thread of the task runtime, one hand-over after the other. Either way it is acknowledged
// as soon as it is taken, and a newest-version launch hears before that that it was read whole.
//
// When the guard's files cannot be used at all, the program says so on standard error and runs
// on without it.
class SingleInstanceFacility final : public Facility {
  public:
    // Returns true when it has taken the launch. Called on the GUI thread.
    using LaunchReceiver = std::function<bool(const handover::Launch&)>;

    explicit SingleInstanceFacility(HandoverHandler handler);
    ~SingleInstanceFacility() override;

    std::string_view name() const override { return kSingleInstanceFacility; }
    Result<> prepare(const LaunchContext& launch) override;
    Result<> setup(FacilityContext& context) override;

    void add_launch_receiver(LaunchReceiver receiver);

    // Whether this process is the primary and listens for later launches.
    bool listening() const;

  private:
    struct HandoverQueue;

    void accept_connections();
    void read_from(QLocalSocket* socket, handover::FrameReader& reader);
    void dispatch(handover::Launch launch);

    HandoverHandler handler_;
    std::optional<single_instance::PrimaryLock> lock_;
    std::optional<single_instance::PrimaryLock> session_lock_;
    std::string socket_path_;
    std::string rendezvous_path_;
    QPointer<QLocalServer> server_;
    AppHandle* app_ = nullptr;
    std::vector<LaunchReceiver> receivers_;
    std::shared_ptr<HandoverQueue> queue_;
};

}  // namespace shell
