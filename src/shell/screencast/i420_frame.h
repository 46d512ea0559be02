#pragma once

#include <cstdint>
#include <vector>

namespace shell::screencast {

// Memory order of a source frame's four bytes a pixel.
enum class PixelLayout { Bgrx, Rgbx, Xbgr, Xrgb };

// A frame as the page is handed it: the Y plane, then U and V at half width and height
// (rounded up), without padding.
struct I420Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    // Which bands of rows differ from the frame before it (see frame_damage.h).
    std::vector<bool> changed_bands;
};

// Converts a source frame (`stride` bytes a row) to I420 at `width` × `height`, scaling with a
// box filter where the sizes differ. `scratch` keeps the unscaled conversion between calls.
void convert_to_i420(const std::uint8_t* pixels, int stride, int source_width, int source_height,
                     PixelLayout layout, int width, int height, I420Frame& out,
                     std::vector<std::uint8_t>& scratch);

}  // namespace shell::screencast
