// Runs the program's start-up with test doubles in place of its configuration or setup hook.
//   startup_probe failing-configuration | failing-setup | setup-order
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/configuration.h"
#include "lib/run.h"
#include "shell/api/builder.h"
#include "shell/api/config.h"
#include "shell/api/facilities.h"

namespace {

class RecordingFacility : public shell::Facility {
  public:
    explicit RecordingFacility(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    shell::Result<> prepare(const shell::LaunchContext&) override {
        std::printf("prepare %s\n", name_.c_str());
        return {};
    }
    shell::Result<> setup(shell::FacilityContext&) override {
        std::printf("setup %s\n", name_.c_str());
        return {};
    }

  private:
    std::string name_;
};

}  // namespace

int main(int argc, char** argv) {
    shell::remember_process_arguments(1, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    app::Startup startup = app::default_startup();

    if (mode == "failing-configuration") {
        startup.create_configuration = []() -> shell::Result<shell::Config> {
            return shell::failure("the version text does not parse");
        };
        app::run(startup);
    }
    if (mode == "failing-setup") {
        startup.setup_hook = [](shell::AppHandle&) -> shell::Result<> {
            return shell::failure("no tray for you");
        };
        app::run(startup);
    }
    if (mode == "setup-order") {
        // The registration order of the program, replayed with facilities that say when they
        // are prepared and set up.
        shell::Builder builder;
        for (const std::string& name : app::assemble(startup).facility_names()) {
            std::printf("registered %s\n", name.c_str());
            builder.add_facility(std::make_unique<RecordingFacility>(name));
        }
        std::fflush(stdout);
        auto built = std::move(builder).build(*config::create_configuration());
        std::fflush(stdout);
        return built ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
