#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "shell/api/config.h"

namespace app {

inline constexpr std::size_t kConfigurationStackSize = 8 * 1024 * 1024;

struct ConfigurationFailure {
    enum class Kind { ThreadNotStarted, CreationFailed };
    Kind kind;
    std::string message;
};

using ConfigurationFactory = std::function<shell::Result<shell::Config>()>;

// Runs `factory` on one thread with an 8 MiB stack, waits for it and hands its value back.
std::expected<shell::Config, ConfigurationFailure> create_on_configuration_thread(
    const ConfigurationFactory& factory);

}  // namespace app
