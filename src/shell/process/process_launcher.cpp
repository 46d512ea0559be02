#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

#include "shell/api/process.h"

extern char** environ;

namespace shell::process {

namespace {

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
// starts at the same moment.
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
    return 0;
}

class SpawnActions {
  public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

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
        ::posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() {
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() {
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

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return status;
        }
    }
    return status;
}

// Reads both pipes to their end without letting either one fill up and stall the program.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    std::array<char, 4096> buffer;
    int open = 2;
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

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
    SpawnAttributes attributes(false);

    std::vector<char*> argv = argument_vector(program, arguments);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(),
                                     argv.data(), environ);
    if (error != 0) {
        return std::unexpected(LaunchFailure{error});
    }
    // Only the child holds the write ends now, so the reads end when it does.
    out.write_end.reset();
    err.write_end.reset();

    Completed completed;
    drain(out.read_end.get(), err.read_end.get(), completed.standard_output,
          completed.standard_error);
    completed.wait_status = wait_for(pid);
    return completed;
}

std::expected<pid_t, LaunchFailure> start_detached(const std::string& program,
                                                   const std::vector<std::string>& arguments) {
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    SpawnAttributes attributes(true);

    std::vector<char*> argv = argument_vector(program, arguments);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(),
                                     argv.data(), environ);
    if (error != 0) {
        return std::unexpected(LaunchFailure{error});
    }
    // The caller does not wait, but someone must collect the exit status.
    std::thread([pid] { wait_for(pid); }).detach();
    return pid;
}

}  // namespace shell::process
