#pragma once

#include <chrono>
#include <optional>

namespace shell::screencast {

// What the page asked for; 0 where it asked nothing.
struct StreamAsk {
    int width = 0;
    int height = 0;
    double frame_rate = 0;
};

// The size and rate of the frames handed to the page.
struct StreamShape {
    int width = 0;
    int height = 0;
    double frame_rate = 0;
};

inline constexpr int kDefaultMaxWidth = 1920;
inline constexpr int kDefaultMaxHeight = 1080;
inline constexpr double kDefaultFrameRate = 30;
inline constexpr double kMaxFrameRate = 60;

// The source's frames scaled down, never up, to fit what the page asked (by default 1920×1080
// at 30 frames/s), keeping their aspect ratio; even sizes, as I420's halved chroma planes want.
StreamShape choose_shape(int source_width, int source_height, const StreamAsk& ask);

using Clock = std::chrono::steady_clock;

// Whether a frame arriving at `now` goes to the page at `frame_rate`, the last one having gone
// at `last_sent`: frames above the rate are dropped, with some slack for a source's jitter.
bool frame_due(Clock::time_point now, std::optional<Clock::time_point> last_sent,
               double frame_rate);

// While the screen is still the source sends nothing: the last frame goes again this often, so
// that a peer joining late gets a picture.
inline constexpr std::chrono::milliseconds kResendInterval{1000};

}  // namespace shell::screencast
