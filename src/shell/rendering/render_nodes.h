#pragma once

#include <filesystem>
#include <vector>

#include "shell/rendering/rendering_choice.h"

namespace shell::rendering {

inline constexpr char kDrmClassFolder[] = "/sys/class/drm";
inline constexpr char kDeviceFolder[] = "/dev/dri";

// The render nodes (renderD*) listed in `drm_class`, by name, each with the kernel driver its
// device is bound to (the name its device/driver link points at) and whether its device file in
// `devices` opens for reading and writing. A missing folder is a machine without render nodes.
// Only directory entries and links are read: nothing is opened, nothing loads a GL driver.
std::vector<RenderNode> read_render_nodes(const std::filesystem::path& drm_class,
                                          const std::filesystem::path& devices);

}  // namespace shell::rendering
