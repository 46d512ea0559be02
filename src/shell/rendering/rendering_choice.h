#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/api/result.h"

namespace shell::rendering {

// How the window and the web engine draw: OpenGL on the machine's GPU, or on the CPU without
// OpenGL. A software rasterizer behind OpenGL (Mesa's llvmpipe) is far dearer than drawing
// without OpenGL at all: in a call it spends most of the program's CPU on every video frame.
enum class Path { Gpu, Software };
enum class Override { Auto, Gpu, Software };

inline constexpr std::string_view kOption = "--rendering";
inline constexpr std::string_view kEnvironmentVariable = "SOLVARINDE_MEET_RENDERING";

// The user's override as written: the command line wins over the environment.
struct OverrideTexts {
    std::optional<std::string> command_line;
    std::optional<std::string> environment;
};

// One DRM render node (/sys/class/drm/renderD128, ...): the kernel driver bound to its device
// ("" if none) and whether its device file can be opened by this user.
struct RenderNode {
    std::string name;
    std::string driver;
    bool accessible = true;
};

// What the machine offers for drawing.
struct Machine {
    std::span<const RenderNode> render_nodes;
    // LIBGL_ALWAYS_SOFTWARE set: Mesa draws with its software rasterizer whatever the GPU.
    bool gl_forced_to_software = false;
};

// The override and where it came from ("--rendering=gpu", "SOLVARINDE_MEET_RENDERING=gpu").
struct Requested {
    Override value = Override::Auto;
    std::string source;
};

struct Choice {
    Path path;
    std::string reason;
};

Result<Requested> parse_override(const OverrideTexts& texts);
Choice choose(const Requested& requested, const Machine& machine);
// A kernel driver whose render node OpenGL draws on only through a software rasterizer.
bool is_software_driver(std::string_view driver);
std::string_view path_name(Path path);
// The one diagnostic line naming the path taken and why.
std::string log_line(const Choice& choice);

}  // namespace shell::rendering
