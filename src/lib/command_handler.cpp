#include "lib/command_handler.h"

namespace app {

bool handle_command(shell::AppHandle&, const shell::Invocation&) {
    return false;
}

}  // namespace app
