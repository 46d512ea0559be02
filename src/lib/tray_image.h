#pragma once

#include <span>

namespace app {

// icons/tray.png, compiled in.
std::span<const unsigned char> tray_image_png();

}  // namespace app
