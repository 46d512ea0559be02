#include "shell/facilities/single_instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "shell/facilities/single_instance_wire.h"

namespace shell::single_instance {

namespace {

constexpr int kSendTimeoutSeconds = 5;

std::string system_error(int error) {
    return std::strerror(error);
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// $XDG_RUNTIME_DIR is ours alone by the XDG base-directory rules; it is used only when it
// really is.
bool usable_runtime_dir(const char* runtime_dir) {
    if (runtime_dir == nullptr || runtime_dir[0] != '/') {
        return false;
    }
    struct stat status {};
    return ::stat(runtime_dir, &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

bool fits_socket_address(const std::string& path) {
    return path.size() < sizeof(sockaddr_un{}.sun_path);
}

bool fill_address(const std::string& path, sockaddr_un& address) {
    if (!fits_socket_address(path)) {
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool send_all(int fd, std::string_view bytes) {
#if defined(MSG_NOSIGNAL)
    constexpr int kFlags = MSG_NOSIGNAL;
#else
    constexpr int kFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), kFlags);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The listener's answer to a whole frame, until `wait` has passed: the acknowledgement; the
// receipt of a version-3 frame without the acknowledgement after it (the connection ended, or
// `wait` passed); the end of the connection without either (an error or any other byte counts as
// that); or nothing at all.
Delivery answer_to(int fd, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    bool received = false;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero()));
        const auto timeout =
            std::min<std::chrono::milliseconds::rep>(left.count(), std::numeric_limits<int>::max());
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(timeout));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return received ? Delivery::Received : Delivery::Unanswered;
        }
        char byte = 0;
        const ssize_t got = ready < 0 ? -1 : ::recv(fd, &byte, 1, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 1 && byte == handover::kAcknowledgement) {
            return Delivery::Delivered;
        }
        if (got == 1 && byte == handover::kReceipt && !received) {
            received = true;
            continue;
        }
        return received ? Delivery::Received : Delivery::Closed;
    }
}

}  // namespace

std::string file_name_part(std::string_view identifier) {
    std::string part;
    for (char c : identifier) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        part.push_back(kept ? c : '_');
    }
    return part.empty() ? std::string("_") : part;
}

Result<> make_private_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return failure("cannot create " + path + ": " + system_error(errno));
    }
    // Opened without following a symbolic link, then checked through the descriptor, so what is
    // checked is what is there.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            return failure(path + " is not a directory of its own");
        }
        return failure("cannot open " + path + ": " + system_error(error));
    }
    struct stat status {};
    const bool stated = ::fstat(fd, &status) == 0;
    const int error = errno;
    ::close(fd);
    if (!stated) {
        return failure("cannot examine " + path + ": " + system_error(error));
    }
    if (!S_ISDIR(status.st_mode)) {
        return failure(path + " is not a directory of its own");
    }
    if (status.st_uid != ::geteuid()) {
        return failure(path + " belongs to another user");
    }
    if ((status.st_mode & 07777) != 0700) {
        return failure(path + " may be entered by other users");
    }
    return {};
}

Result<> make_directories(const std::string& path) {
    // Each folder made here is ours alone; the profile folder may exist already (the web engine
    // makes it with the user's umask).
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return failure("cannot create " + part + ": " + system_error(errno));
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return failure("cannot examine " + path + ": " + system_error(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return failure(path + " is not a folder");
    }
    if (status.st_uid != ::geteuid()) {
        return failure(path + " belongs to another user");
    }
    return {};
}

Result<Paths> locate(std::string_view identifier, const std::string& profile_dir,
                     const char* runtime_dir, const char* temp_dir) {
    const std::string name = file_name_part(identifier);
    if (profile_dir.empty() || profile_dir[0] != '/') {
        return failure("no profile folder: " + (profile_dir.empty() ? "none" : profile_dir));
    }
    const std::string profile = without_trailing_slashes(profile_dir);
    if (auto made = make_directories(profile); !made) {
        return failure(made.error());
    }
    Paths paths;
    paths.lock = profile + "/" + name + ".lock";
    paths.rendezvous = profile + "/" + name + ".socket-path";

    if (usable_runtime_dir(runtime_dir)) {
        paths.directory = without_trailing_slashes(runtime_dir);
    } else {
        const std::string temp = temp_dir != nullptr && temp_dir[0] == '/'
                                     ? without_trailing_slashes(temp_dir)
                                     : std::string("/tmp");
        paths.directory =
            (temp == "/" ? std::string() : temp) + "/" + name + "-" + std::to_string(::geteuid());
        if (auto made = make_private_directory(paths.directory); !made) {
            return failure(made.error());
        }
    }
    paths.socket = paths.directory + "/" + name + ".sock";
    paths.session_lock = paths.directory + "/" + name + ".lock";
    if (!fits_socket_address(paths.socket)) {
        return failure("the socket path " + paths.socket + " is too long");
    }
    return paths;
}

Result<> write_rendezvous(const std::string& path, const std::string& socket) {
    if (socket.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return failure("cannot remove " + path + ": " + system_error(errno));
        }
        return {};
    }
    // Written beside and renamed over it, so a later launch reads a whole path or the old one.
    const std::string written = path + ".new";
    (void)::unlink(written.c_str());
    const int fd =
        ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return failure("cannot write " + written + ": " + system_error(errno));
    }
    const std::string text = socket + "\n";
    std::string_view left = text;
    bool whole = true;
    while (!left.empty()) {
        const ssize_t put = ::write(fd, left.data(), left.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            whole = false;
            break;
        }
        left.remove_prefix(static_cast<std::size_t>(put));
    }
    const int error = errno;
    ::close(fd);
    if (!whole || ::rename(written.c_str(), path.c_str()) != 0) {
        const int failed = whole ? errno : error;
        (void)::unlink(written.c_str());
        return failure("cannot write " + path + ": " + system_error(failed));
    }
    return {};
}

std::string read_rendezvous(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat status {};
    std::string text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 022) == 0) {
        char buffer[sizeof(sockaddr_un{}.sun_path) + 1];
        ssize_t got;
        do {
            got = ::read(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            text.assign(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (text.empty() || text[0] != '/' || text.find('\n') != std::string::npos ||
        text.find('\0') != std::string::npos || !fits_socket_address(text)) {
        return {};
    }
    return text;
}

Result<std::optional<PrimaryLock>> PrimaryLock::try_acquire(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return failure("cannot open " + path + ": " + system_error(errno));
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return std::optional<PrimaryLock>(PrimaryLock(fd));
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::optional<PrimaryLock>();
        }
        return failure("cannot lock " + path + ": " + system_error(error));
    }
}

PrimaryLock::PrimaryLock(PrimaryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PrimaryLock& PrimaryLock::operator=(PrimaryLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PrimaryLock::~PrimaryLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Delivery send_frame(const std::string& socket_path, std::string_view frame,
                    std::chrono::milliseconds wait) {
    sockaddr_un address{};
    if (!fill_address(socket_path, address)) {
        return Delivery::NoListener;
    }
#if defined(SOCK_CLOEXEC)
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0) {
        (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
#endif
    if (fd < 0) {
        return Delivery::NoListener;
    }
#if defined(SO_NOSIGPIPE)
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    const timeval timeout{kSendTimeoutSeconds, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);

    // Only a listener of our own user gets the arguments.
    Delivery delivery = Delivery::NoListener;
    if (connected == 0 && peer_is_current_user(fd) && send_all(fd, frame)) {
        delivery = answer_to(fd, wait);
    }
    ::close(fd);
    return delivery;
}

Result<Lookout> hand_over_or_lead(const Paths& paths, const handover::Launch& launch,
                                  const Patience& patience) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience.give_up_after;
    const std::vector<std::string> frames = handover::frames_newest_first(launch);
    std::size_t next_frame = 0;
    // Once a whole frame went out unanswered the primary may have taken it (one that died after
    // taking it, or one so old that it does not answer): it is not sent again, the lock is
    // awaited instead.
    bool sent_unanswered = false;
    std::string held_by;  // the lock that another process holds, for the message
    for (;;) {
        auto lock = PrimaryLock::try_acquire(paths.lock);
        if (!lock) {
            return failure(lock.error());
        }
        std::string socket;
        if (lock->has_value()) {
            auto session = PrimaryLock::try_acquire(paths.session_lock);
            if (!session) {
                return failure(session.error());
            }
            if (session->has_value()) {
                return Lookout{BecamePrimary{std::move(**lock), std::move(**session)}};
            }
            // The session's place is taken by an instance of an earlier version, which knows
            // no lock beside the profile, or by one of another profile: it takes the launch, as
            // it always has. Our lock goes, so that it is free for a launch to come.
            lock->reset();
            socket = paths.socket;
            held_by = paths.session_lock;
        } else {
            socket = read_rendezvous(paths.rendezvous);
            held_by = paths.lock;
        }
        if (!sent_unanswered && !socket.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                std::max(deadline - Clock::now(), Clock::duration::zero()));
            switch (send_frame(socket, frames[next_frame], left)) {
                case Delivery::Delivered:
                case Delivery::Received:
                    // The primary has it whole: sent again, a sign-in link would be redeemed
                    // twice.
                    return Lookout{HandedOver{}};
                case Delivery::Closed:
                    if (next_frame + 1 < frames.size()) {
                        // A running instance that predates this version closes on it unread.
                        ++next_frame;
                        continue;
                    }
                    sent_unanswered = true;
                    break;
                case Delivery::Unanswered:
                    sent_unanswered = true;
                    break;
                case Delivery::NoListener:
                    break;  // still starting: it listens once it is ready
            }
        }
        if (Clock::now() >= deadline) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(patience.give_up_after).count();
            return Lookout{GaveUp{"another instance holds " + held_by +
                                  " but has not taken this launch within " +
                                  std::to_string(seconds) +
                                  " s; not starting a second instance on the same profile"}};
        }
        std::this_thread::sleep_for(patience.retry_interval);
    }
}

bool peer_is_current_user(int fd) {
#if defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return false;
    }
    return credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

}  // namespace shell::single_instance
