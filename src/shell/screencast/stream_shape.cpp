#include "shell/screencast/stream_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell::screencast {

namespace {

int even_at_least_two(double value) {
    const int rounded = static_cast<int>(std::floor(value / 2.0)) * 2;
    return std::max(rounded, 2);
}

}  // namespace

StreamShape choose_shape(int source_width, int source_height, const StreamAsk& ask) {
    const double width = std::max(source_width, 1);
    const double height = std::max(source_height, 1);
    constexpr double kAny = std::numeric_limits<double>::infinity();
    // Only one side asked: the other follows from the aspect ratio.
    const bool asked = ask.width > 0 || ask.height > 0;
    const double box_width = ask.width > 0 ? ask.width : (asked ? kAny : kDefaultMaxWidth);
    const double box_height = ask.height > 0 ? ask.height : (asked ? kAny : kDefaultMaxHeight);
    const double scale = std::min({1.0, box_width / width, box_height / height});
    const double rate =
        ask.frame_rate > 0 ? std::clamp(ask.frame_rate, 1.0, kMaxFrameRate) : kDefaultFrameRate;
    return {even_at_least_two(width * scale), even_at_least_two(height * scale), rate};
}

bool frame_due(Clock::time_point now, std::optional<Clock::time_point> last_sent,
               double frame_rate) {
    if (!last_sent || frame_rate <= 0) {
        return true;
    }
    // A source at the page's own rate jitters around it: three quarters of the interval pass.
    const auto interval = std::chrono::duration<double>(0.75 / frame_rate);
    return now - *last_sent >= interval;
}

}  // namespace shell::screencast
