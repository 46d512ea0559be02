#include "shell/rendering/rendering_choice.h"

#include <algorithm>
#include <array>

namespace shell::rendering {

namespace {

// Render nodes of devices that have no 3D engine: virtual GEM, virtual KMS and the display-only
// adapters of virtual machines and servers. Mesa draws on them with llvmpipe.
constexpr std::array<std::string_view, 12> kSoftwareDrivers = {
    "vgem", "vkms", "simpledrm", "simple-framebuffer", "bochs-drm", "bochs", "cirrus",
    "qxl",  "ast",  "mgag200",   "hyperv_drm",         "udl"};

Result<Requested> parse_text(std::string_view text, std::string_view name) {
    const std::string source = std::string(name) + "=" + std::string(text);
    if (text == "auto") {
        return Requested{Override::Auto, source};
    }
    if (text == "gpu") {
        return Requested{Override::Gpu, source};
    }
    if (text == "software") {
        return Requested{Override::Software, source};
    }
    return failure("unknown rendering path \"" + std::string(text) + "\" in " + source +
                   ": use auto, gpu or software");
}

}  // namespace

Result<Requested> parse_override(const OverrideTexts& texts) {
    if (texts.command_line) {
        return parse_text(*texts.command_line, kOption);
    }
    if (texts.environment) {
        return parse_text(*texts.environment, kEnvironmentVariable);
    }
    return Requested{};
}

bool is_software_driver(std::string_view driver) {
    return std::ranges::find(kSoftwareDrivers, driver) != kSoftwareDrivers.end();
}

Choice choose(const Requested& requested, const Machine& machine) {
    if (requested.value == Override::Gpu) {
        return {Path::Gpu, "asked for by " + requested.source};
    }
    if (requested.value == Override::Software) {
        return {Path::Software, "asked for by " + requested.source};
    }
    if (machine.gl_forced_to_software) {
        return {Path::Software, "LIBGL_ALWAYS_SOFTWARE makes OpenGL a software rasterizer"};
    }
    for (const RenderNode& node : machine.render_nodes) {
        if (!node.driver.empty() && !is_software_driver(node.driver) && node.accessible) {
            return {Path::Gpu, "GPU driver " + node.driver + " on " + node.name};
        }
    }
    for (const RenderNode& node : machine.render_nodes) {
        if (!node.driver.empty() && !is_software_driver(node.driver)) {
            return {Path::Software, "GPU driver " + node.driver + " on " + node.name +
                                        ", but its device cannot be opened"};
        }
    }
    if (machine.render_nodes.empty()) {
        return {Path::Software, "no GPU render node: OpenGL would be a software rasterizer"};
    }
    const RenderNode& first = machine.render_nodes.front();
    const std::string driver = first.driver.empty() ? "no driver" : first.driver;
    return {Path::Software, "no GPU driver on the render nodes (" + first.name + ": " + driver +
                                "): OpenGL would be a software rasterizer"};
}

std::string_view path_name(Path path) {
    return path == Path::Gpu ? "gpu" : "software";
}

std::string log_line(const Choice& choice) {
    const std::string how = choice.path == Path::Gpu
                                ? "OpenGL"
                                : "Qt Quick's software backend and software compositing";
    return "[rendering] " + std::string(path_name(choice.path)) + " (" + how +
           "): " + choice.reason;
}

}  // namespace shell::rendering
