#pragma once

// The POSIX half of the single-instance guard: where its files live, the lock that decides which
// launch is the primary, and a later launch's connect-and-send. It uses no Qt, so a later launch
// hands over and ends before any GUI object exists.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/api/result.h"
#include "shell/facilities/single_instance_wire.h"

namespace shell::single_instance {

// The guard's files. The lock that elects the primary lies beside the profile it protects, so
// that every launch on that profile meets it, whatever its environment says of runtime or
// temporary folders. The primary's socket lies in a private folder of the session; the primary
// names it in the rendezvous file beside the lock, where a later launch finds it.
struct Paths {
    std::string lock;        // beside the profile: whoever holds an exclusive flock() on it leads
    std::string rendezvous;  // beside the lock: the path of the primary's socket
    std::string directory;   // the socket's private folder
    std::string socket;      // where this launch listens as the primary
    // In `directory`: also held by the primary, for launches that look only there (those of
    // earlier versions, which kept the lock beside the socket).
    std::string session_lock;
};

// The identifier with every byte outside A-Z, a-z, 0-9, ".", "-" and "_" replaced by "_".
std::string file_name_part(std::string_view identifier);

// The guard's files for `identifier`. The lock ("<identifier>.lock") and the rendezvous file
// ("<identifier>.socket-path") in `profile_dir`, which is made (mode 0700 for each folder made)
// if need be and must be a folder of ours. The socket ("<identifier>.sock") and the session lock
// ("<identifier>.lock") in `runtime_dir` ($XDG_RUNTIME_DIR) when it is an absolute path to a
// directory of ours that no one else may enter; otherwise in "<temp_dir>/<identifier>-<uid>"
// ($TMPDIR, else /tmp), a directory of our own made by make_private_directory. Fails when the
// profile folder or the socket's folder cannot be used, or the socket's path is too long for a
// local socket.
Result<Paths> locate(std::string_view identifier, const std::string& profile_dir,
                     const char* runtime_dir, const char* temp_dir);

// Creates `path` with mode 0700 unless it exists, then checks that it is a directory and not a
// symbolic link, that we own it and that its mode is exactly 0700.
Result<> make_private_directory(const std::string& path);

// An exclusive flock() on the lock file. The kernel drops it when the process ends, however it
// ends, so a crashed primary never blocks the next launch. The descriptor is close-on-exec:
// programs the primary launches do not inherit the lock.
class PrimaryLock {
  public:
    // The lock, nothing when another process holds it, or an error when the file is unusable.
    static Result<std::optional<PrimaryLock>> try_acquire(const std::string& path);

    PrimaryLock(PrimaryLock&& other) noexcept;
    PrimaryLock& operator=(PrimaryLock&& other) noexcept;
    PrimaryLock(const PrimaryLock&) = delete;
    PrimaryLock& operator=(const PrimaryLock&) = delete;
    ~PrimaryLock();

  private:
    explicit PrimaryLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

enum class Delivery {
    // A listener of our own user took the whole frame and acknowledged it.
    Delivered,
    // Nothing (of ours) listens there, or the connection broke before the whole frame went out:
    // the listener cannot have taken it.
    NoListener,
    // The listener read the whole version-3 frame and said so, but did not acknowledge it (the
    // connection ended, or the wait passed): it holds the launch and must not get it again.
    Received,
    // The whole frame went out, and the listener closed the connection without any answer: it
    // refused the frame, or it died, before or after taking it (after only for versions 1 and 2,
    // which have no receipt).
    Closed,
    // The whole frame went out, and `wait` passed with the connection open and no answer: the
    // listener is stopped or busy, and may still take it.
    Unanswered,
};

// A later launch's hand-over: connects to `socket_path`, checks that the listener runs as our
// user, sends `frame`, waits at most `wait` for the listener's acknowledgement and closes.
// Plain POSIX; sending blocks for at most a few seconds more.
Delivery send_frame(const std::string& socket_path, std::string_view frame,
                    std::chrono::milliseconds wait);

// How long a launch looks for a running instance that holds the lock but has not taken the
// launch, and how often it tries again meanwhile.
struct Patience {
    std::chrono::milliseconds give_up_after;
    std::chrono::milliseconds retry_interval;
};

// What became of a launch that looked for the running instance.
struct BecamePrimary {
    PrimaryLock lock;
    PrimaryLock session_lock;
};
struct HandedOver {};
// Another process holds the lock and has not taken the launch in time. Running anyway would
// make two instances on one profile, so the launch must end.
struct GaveUp {
    std::string reason;
};
using Lookout = std::variant<BecamePrimary, HandedOver, GaveUp>;

// Names `socket` in the rendezvous file at `path` (written whole, mode 0600), or removes the
// file when `socket` is empty. Only the primary writes it.
Result<> write_rendezvous(const std::string& path, const std::string& socket);

// The socket path that the rendezvous file at `path` names; empty when there is no such file,
// or it is not a regular file of ours that only we may write, or it names no absolute path.
std::string read_rendezvous(const std::string& path);

// Becomes the primary when the lock (and the session lock, where there is one) is free;
// otherwise hands `launch` over to the running instance, at the socket the rendezvous file
// names (or, when only the session lock is held, at the session's socket: an instance of an
// earlier version, or of another profile in the same session), retrying while it is not yet
// listening and waiting for its acknowledgement. Once a frame has gone out whole it is never sent
// again, but for the resends in older versions to an instance that closed on it without the
// receipt; after that only the lock is awaited (a primary that dies lets go of it). The receipt
// ends the launch like the acknowledgement. Fails only when the lock file cannot be used.
Result<Lookout> hand_over_or_lead(const Paths& paths, const handover::Launch& launch,
                                  const Patience& patience);

// Whether the process at the other end of the connected local socket `fd` runs as our user.
bool peer_is_current_user(int fd);

}  // namespace shell::single_instance
