#include "lib/oauth_signin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "lib/quoted_output.h"
#include "shell/api/process.h"
#include "shell/url/utf8.h"

namespace app {

namespace {

constexpr std::string_view kFallbackHome = "/tmp";

struct Home {
    std::string path;
    // The fallback is a folder every user may write to; see open_file().
    bool shared = false;
};

// From the environment as the program started with it: the command runs on a worker thread,
// which must not read the process's environment while the toolkit may change it.
Home home_directory() {
    const std::optional<std::string> value = shell::process::environment_value("HOME");
    if (!value || !url::detail::is_valid_utf8(*value)) {
        return Home{std::string(kFallbackHome), true};
    }
    return Home{*value, false};
}

// New files get 0666 less the umask. In the shared fallback folder another user could have put
// a symbolic link at our file's name, so there the link is not followed.
int open_file(const std::string& path, int flags, const Home& home) {
    flags |= O_CLOEXEC;
    if (home.shared) {
        flags |= O_NOFOLLOW;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// One write per line, so lines of calls running at the same time never tear. A failed or short
// write is dropped.
void write_line(int fd, const std::string& line) {
    if (fd < 0) {
        return;
    }
    while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
    }
}

void close_file(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

long long seconds_since_epoch() {
    using namespace std::chrono;
    const long long seconds =
        duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : seconds;
}

std::string wait_status_text(int status) {
    return "status(" + std::to_string(status) + ")";
}

}  // namespace

std::string signin_url(std::string_view base_url) {
    const std::string base(base_url);
    return base + "/auth/signin?callbackUrl=" + base + "/auth/desktop-bridge&auto=1";
}

std::expected<void, std::string> open_oauth_signin(std::string_view base_url) {
    const std::string url = signin_url(base_url);
    const std::string program(kSigninOpener);
    const Home home = home_directory();

    const int marker =
        open_file(home.path + "/Desktop/solvar-oauth-RAN.txt", O_WRONLY | O_CREAT | O_TRUNC, home);
    write_line(marker, "solvarinde open_oauth_signin ran for url=" + url + "\n");
    close_file(marker);

    const int log = open_file(home.path + "/solvar-oauth.log", O_WRONLY | O_CREAT | O_APPEND, home);
    const std::string stamp = "[" + std::to_string(seconds_since_epoch()) + "] ";
    write_line(log, stamp + "open_oauth_signin invoked, url=" + url + "\n");

    std::expected<void, std::string> result;
    auto ran = shell::process::run_and_wait(program, {url});
    if (!ran) {
        const std::string error = ran.error().describe();
        write_line(log, stamp + "'" + program + "' spawn-err: " + error + "\n");
        result = std::unexpected("failed to launch '" + program + " " + url + "': " + error);
    } else {
        const std::string status = wait_status_text(ran->wait_status);
        write_line(log, stamp + "'" + program + "' exit=" + status +
                            " stdout=" + quote_output(ran->standard_output) +
                            " stderr=" + quote_output(ran->standard_error) + "\n");
        if (ran->wait_status != 0) {
            result = std::unexpected("'" + program + " " + url + "' exited with " + status + ": " +
                                     decode_output(ran->standard_error));
        }
    }
    close_file(log);
    return result;
}

}  // namespace app
