// What choosing the rendering path costs at each start: the override's parsing, the render
// nodes' listing and their drivers' links, on this machine and on a fixture with two render
// nodes (a virtual GEM one and a GPU), as /sys/class/drm lays them out.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shell/rendering/apply_rendering.h"
#include "shell/rendering/render_nodes.h"

namespace fs = std::filesystem;

namespace {

void this_machine(benchmark::State& state) {
    for (auto _ : state) {
        auto choice = shell::rendering::choose_for_this_machine(std::nullopt);
        benchmark::DoNotOptimize(choice);
    }
}
BENCHMARK(this_machine)->Unit(benchmark::kMicrosecond);

void machine_with_a_gpu(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / "bench-rendering-choice";
    fs::remove_all(root);
    fs::create_directories(root / "dev");
    fs::create_directories(root / "sys");
    for (const auto& [name, driver] : {std::pair{"renderD128", "vgem"}, {"renderD129", "i915"}}) {
        const fs::path device = root / "devices" / name;
        fs::create_directories(device / "device");
        fs::create_symlink(std::string("../../../bus/pci/drivers/") + driver,
                           device / "device/driver");
        fs::create_directory_symlink(device, root / "sys" / name);
        std::ofstream(root / "dev" / name).put('\0');
    }
    for (auto _ : state) {
        const auto nodes = shell::rendering::read_render_nodes(root / "sys", root / "dev");
        auto choice = shell::rendering::choose({}, {nodes, false});
        benchmark::DoNotOptimize(choice);
    }
    fs::remove_all(root);
}
BENCHMARK(machine_with_a_gpu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
