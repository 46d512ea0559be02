#pragma once

#include <string_view>

#include "shell/api/config.h"

namespace config {

// The compiled-in configuration. Built once, on the configuration thread.
shell::Result<shell::Config> create_configuration();

}  // namespace config
