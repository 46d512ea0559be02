#pragma once

#include "lib/configuration_thread.h"
#include "shell/api/builder.h"

namespace app {

// The pieces start-up wires together. The defaults are the program's own; tests swap them.
struct Startup {
    ConfigurationFactory create_configuration;
    shell::SetupHook setup_hook;
};

// The program's own pieces.
Startup default_startup();

// Registers the facilities and handlers, in their fixed order.
shell::Builder assemble(const Startup& startup);

// Starts the application and never returns: the process ends with the exit status of the run
// loop, or with 101 when start-up fails.
[[noreturn]] void run();
[[noreturn]] void run(const Startup& startup);

}  // namespace app
