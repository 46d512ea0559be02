#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::process {

// A program that could not be started, or whose end could not be learned (ECHILD when someone
// else collected it): the operating system's error number.
struct LaunchFailure {
    int error_number = 0;

    // The operating system's description followed by the number, e.g.
    // "No such file or directory (errno 2)".
    std::string describe() const;
    // The operating system's description alone.
    std::string description() const;
};

struct Completed {
    // The raw status from waitpid(): an exit code of 1 reads 256.
    int wait_status = 0;
    std::string standard_output;
    std::string standard_error;
};

// The environment of a launched program: this program's, without the grant the desktop gave this
// program to bring its window forward (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID). That belongs
// to this program's window; a program that inherited it could take the focus with it.
//
// fix_launch_environment() fixes it, with the search path programs are found on, to what the
// environment holds now. The runtime calls it at start-up, while the program has one thread: from
// then on no launch reads the process's environment, which the toolkit may change on its own
// thread (it puts a tray host's activation token there) while a launch runs on another. Until
// then each launch copies the environment as it is. Later calls change nothing.
void fix_launch_environment();

// What a program launched now gets, as NAME=value texts.
std::vector<std::string> launch_environment();

// The value of `name` in the environment as fixed (as it is, until then); nothing when unset.
// For code on other threads than the toolkit's, which must not read the process's environment.
std::optional<std::string> environment_value(std::string_view name);

// Runs `program` (looked up on the launch environment's PATH unless it contains a "/") with
// `arguments`, without a shell, with the launch environment, the working directory inherited,
// standard input empty and both outputs
// captured, and waits for it to end. It is the program's own end that is waited for, not the end
// of its outputs: what it wrote up to then is captured, while a program it started in turn
// (a browser started by the system opener) may keep running and keep the outputs open. Of each
// output the first 64 KiB are kept; where there was more, "… cut" follows them, and the rest is
// read all the same, so the program never blocks on a full pipe.
// No descriptor above standard error reaches the program, close-on-exec or not.
std::expected<Completed, LaunchFailure> run_and_wait(const std::string& program,
                                                     const std::vector<std::string>& arguments);

// Starts `program` the same way but detached: in a session of its own, with all standard
// streams on /dev/null and no other descriptor. Returns once it has started; a thread of its own
// reaps it when it ends, so it never lingers as a zombie.
std::expected<pid_t, LaunchFailure> start_detached(const std::string& program,
                                                   const std::vector<std::string>& arguments);

}  // namespace shell::process
