#include "lib/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace app {

void write_stderr_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace app
