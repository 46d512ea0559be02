#include "shell/rendering/render_nodes.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace shell::rendering {

std::vector<RenderNode> read_render_nodes(const std::filesystem::path& drm_class,
                                          const std::filesystem::path& devices) {
    std::vector<RenderNode> nodes;
    std::error_code error;
    std::filesystem::directory_iterator entries(drm_class, error);
    if (error) {
        return nodes;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("renderD")) {
            continue;
        }
        RenderNode node{name, "", false};
        const auto driver =
            std::filesystem::read_symlink(entry.path() / "device" / "driver", error);
        if (!error) {
            node.driver = driver.filename().string();
        }
        node.accessible = ::access((devices / name).c_str(), R_OK | W_OK) == 0;
        nodes.push_back(std::move(node));
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const RenderNode& a, const RenderNode& b) { return a.name < b.name; });
    return nodes;
}

}  // namespace shell::rendering
