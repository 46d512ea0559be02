#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/api/process.h"

extern char** environ;

namespace shell::process {

namespace {

// How often the end of a program is checked where the kernel gives no descriptor for it.
constexpr int kExitCheckInterval = 20;  // milliseconds

// Read from one pipe in one turn while the program runs.
constexpr std::size_t kChunk = 16384;

// What is kept of each output. The system opener may run the browser in the foreground, whose
// output then grows with the whole browser session; the rest is read and dropped.
constexpr std::size_t kKeptOutput = 64 * 1024;
constexpr std::string_view kCutMark = "\u2026 cut";

// Owns a file descriptor for the length of a launch.
class Descriptor {
  public:
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            // Not retried on EINTR: the descriptor is gone either way.
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

// Close-on-exec, so a pipe made for one launch never leaks into a program that another thread
// starts at the same moment. The read end does not block: the program's end, not the end of
// its outputs, is what the launch waits for.
int open_pipe(Pipe& pipe) {
    int fds[2];
#ifdef __APPLE__
    // No pipe2() there; the short window before FD_CLOEXEC is set is accepted.
    if (::pipe(fds) != 0) {
        return errno;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
#endif
    pipe.read_end.reset(fds[0]);
    pipe.write_end.reset(fds[1]);
    const int flags = ::fcntl(fds[0], F_GETFL);
    if (flags < 0 || ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) < 0) {
        return errno;
    }
    return 0;
}

// Every descriptor above standard error is closed in the launched program, whether or not its
// owner (the web engine, the toolkit, a library) asked for close-on-exec.
class SpawnActions {
  public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

    // The last action, after the standard streams are in place.
    void close_the_rest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
        // Where the spawn flag POSIX_SPAWN_CLOEXEC_DEFAULT exists, SpawnAttributes asks for it
        // instead; a system with neither passes on what was left inheritable.
    }

  private:
    posix_spawn_file_actions_t actions_;
};

// The launched program starts with no blocked signals and SIGPIPE at its default, whatever the
// launching thread had.
class SpawnAttributes {
  public:
    explicit SpawnAttributes(bool new_session) {
        ::posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
        if (new_session) {
            flags |= POSIX_SPAWN_SETSID;
        }
#else
        (void)new_session;
#endif
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
        // Only the descriptors the file actions set up reach the program.
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
        ::posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() {
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const {
        return &attributes_;
    }

  private:
    posix_spawnattr_t attributes_;
};

std::vector<char*> argument_vector(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Names of what a launched program does not inherit.
constexpr std::array<std::string_view, 2> kWithheld = {"XDG_ACTIVATION_TOKEN",
                                                       "DESKTOP_STARTUP_ID"};

bool withheld(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::find(kWithheld.begin(), kWithheld.end(), name) != kWithheld.end();
}

std::vector<std::string> copy_of_environment() {
    std::vector<std::string> copy;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!withheld(*entry)) {
            copy.emplace_back(*entry);
        }
    }
    return copy;
}

// Set once, never freed: launches on any thread read it for the rest of the run.
std::atomic<const std::vector<std::string>*> fixed_environment{nullptr};

// The launch environment with the pointers posix_spawn() takes.
class Environment {
  public:
    Environment() : entries_(launch_environment()) {
        for (const std::string& entry : entries_) {
            pointers_.push_back(const_cast<char*>(entry.c_str()));
        }
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

    // The search path, as execvp() reads it: absent means the system's default.
    std::string_view search_path() const {
        for (const std::string& entry : entries_) {
            if (entry.starts_with("PATH=")) {
                return std::string_view(entry).substr(5);
            }
        }
        return "/bin:/usr/bin";
    }

  private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Where `program` is found on the search path of `environment` (itself when it names a path),
// or the error number execvp() would give: ENOENT, or EACCES when only files that may not be run
// were found.
std::expected<std::string, int> find_program(const std::string& program,
                                             const Environment& environment) {
    if (program.empty()) {
        return std::unexpected(ENOENT);
    }
    if (program.find('/') != std::string::npos) {
        return program;
    }
    int error = ENOENT;
    std::string_view path = environment.search_path();
    for (;;) {
        const std::size_t colon = path.find(':');
        const std::string_view folder = path.substr(0, colon);
        // An empty entry is the working directory.
        const std::string candidate =
            (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            error = EACCES;
        }
        if (colon == std::string_view::npos) {
            return std::unexpected(error);
        }
        path.remove_prefix(colon + 1);
    }
}

// Starts `program` as posix_spawnp() would, but on the launch environment's search path and with
// that environment: nothing here reads the process's own.
int spawn(pid_t& pid, const std::string& program, const SpawnActions& actions,
          const SpawnAttributes& attributes, const std::vector<std::string>& arguments) {
    const Environment environment;
    const auto found = find_program(program, environment);
    if (!found) {
        return found.error();
    }
    std::vector<char*> argv = argument_vector(program, arguments);
    return ::posix_spawn(&pid, found->c_str(), actions.get(), attributes.get(), argv.data(),
                         environment.get());
}

// The raw wait status, or the error number of a wait that failed (ECHILD when someone else
// collected the program, e.g. with SIGCHLD ignored).
using Waited = std::expected<int, int>;

Waited wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
    return status;
}

// Nothing while the program runs.
std::optional<Waited> collect_if_ended(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            return Waited(status);
        }
        if (got == 0) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            return Waited(std::unexpected(errno));
        }
    }
}

// Someone must collect a program the launch no longer waits for, or it lingers as a zombie.
void reap_later(pid_t pid) {
    std::thread([pid] { (void)wait_for(pid); }).detach();
}

// A descriptor that becomes readable when the program ends, or -1 where there is none (before
// Linux 5.3, other systems); the caller then checks now and then.
int exit_descriptor(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);  // close-on-exec by itself
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

// One output as it is kept: its beginning, and a mark where the rest was dropped.
class Capture {
  public:
    explicit Capture(std::string& kept) : kept_(kept) {}

    void append(const char* data, std::size_t size) {
        const std::size_t room = kKeptOutput - std::min(kept_.size(), kKeptOutput);
        kept_.append(data, std::min(size, room));
        cut_ = cut_ || size > room;
    }
    void finish() {
        if (cut_) {
            kept_.append(kCutMark);
        }
    }

  private:
    std::string& kept_;
    bool cut_ = false;
};

enum class Stream { open, ended };

// Reads what the pipe holds now, at most `limit` bytes.
Stream read_available(int fd, Capture& sink, std::size_t limit) {
    std::array<char, kChunk> buffer;
    while (limit > 0) {
        const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), limit));
        if (got > 0) {
            sink.append(buffer.data(), static_cast<std::size_t>(got));
            limit -= static_cast<std::size_t>(got);
        } else if (got == 0) {
            return Stream::ended;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Stream::open;
        } else if (errno != EINTR) {
            return Stream::ended;
        }
    }
    return Stream::open;
}

// What the program wrote and had not yet been read when it ended. Anything a program it left
// running writes later is not its output, so reading stops at what was queued at this point.
void read_remainder(int fd, Capture& sink) {
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) < 0) {
        queued = INT_MAX;
    }
    if (queued > 0) {
        read_available(fd, sink, static_cast<std::size_t>(queued));
    }
}

// Reads both outputs while the program runs, so neither pipe fills up and stalls it, until the
// program itself ends. A program it started that keeps the outputs open does not hold the wait.
Waited follow(pid_t pid, int out_fd, int err_fd, Completed& completed) {
    Descriptor exit_fd;
    exit_fd.reset(exit_descriptor(pid));
    std::array<pollfd, 3> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0},
                              pollfd{exit_fd.get(), POLLIN, 0}};
    std::array<Capture, 2> sinks{Capture(completed.standard_output),
                                 Capture(completed.standard_error)};
    const int timeout = exit_fd.get() >= 0 ? -1 : kExitCheckInterval;
    std::optional<Waited> ended;
    while (!ended) {
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            reap_later(pid);
            return std::unexpected(error);
        }
        for (std::size_t i = 0; i < sinks.size(); ++i) {
            // One buffer per turn, so a program that never stops writing cannot hide its end.
            if (fds[i].fd >= 0 && fds[i].revents != 0 &&
                read_available(fds[i].fd, sinks[i], kChunk) == Stream::ended) {
                fds[i].fd = -1;
            }
        }
        if (exit_fd.get() < 0) {
            ended = collect_if_ended(pid);
        } else if (fds[2].revents != 0) {
            ended = wait_for(pid);
        }
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
        if (fds[i].fd >= 0) {
            read_remainder(fds[i].fd, sinks[i]);
        }
        sinks[i].finish();
    }
    return *ended;
}

}  // namespace

void fix_launch_environment() {
    if (fixed_environment.load() == nullptr) {
        auto* fixed = new std::vector<std::string>(copy_of_environment());
        const std::vector<std::string>* none = nullptr;
        if (!fixed_environment.compare_exchange_strong(none, fixed)) {
            delete fixed;
        }
    }
}

std::vector<std::string> launch_environment() {
    if (const std::vector<std::string>* fixed = fixed_environment.load()) {
        return *fixed;
    }
    return copy_of_environment();
}

std::optional<std::string> environment_value(std::string_view name) {
    if (const std::vector<std::string>* fixed = fixed_environment.load()) {
        for (const std::string& entry : *fixed) {
            if (entry.size() > name.size() && entry.starts_with(name) &&
                entry[name.size()] == '=') {
                return entry.substr(name.size() + 1);
            }
        }
        return std::nullopt;
    }
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::string LaunchFailure::description() const {
    return std::error_code(error_number, std::generic_category()).message();
}

std::string LaunchFailure::describe() const {
    return description() + " (errno " + std::to_string(error_number) + ")";
}

std::expected<Completed, LaunchFailure> run_and_wait(const std::string& program,
                                                     const std::vector<std::string>& arguments) {
    Pipe out;
    Pipe err;
    if (int error = open_pipe(out); error != 0) {
        return std::unexpected(LaunchFailure{error});
    }
    if (int error = open_pipe(err); error != 0) {
        return std::unexpected(LaunchFailure{error});
    }

    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO);
    actions.close_the_rest();
    SpawnAttributes attributes(false);

    pid_t pid = 0;
    const int error = spawn(pid, program, actions, attributes, arguments);
    if (error != 0) {
        return std::unexpected(LaunchFailure{error});
    }
    // Only the child (and whatever it starts) holds the write ends now.
    out.write_end.reset();
    err.write_end.reset();

    Completed completed;
    const Waited waited = follow(pid, out.read_end.get(), err.read_end.get(), completed);
    if (!waited) {
        return std::unexpected(LaunchFailure{waited.error()});
    }
    completed.wait_status = *waited;
    return completed;
}

std::expected<pid_t, LaunchFailure> start_detached(const std::string& program,
                                                   const std::vector<std::string>& arguments) {
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    actions.close_the_rest();
    SpawnAttributes attributes(true);

    pid_t pid = 0;
    const int error = spawn(pid, program, actions, attributes, arguments);
    if (error != 0) {
        return std::unexpected(LaunchFailure{error});
    }
    // The caller does not wait, but someone must collect the exit status.
    reap_later(pid);
    return pid;
}

}  // namespace shell::process
