#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/api/facility.h"

namespace shell {

class AppHandle;

// Called on a worker thread for every later launch of the program.
using HandoverHandler = std::function<void(AppHandle&, std::vector<std::string> arguments,
                                           std::string working_directory)>;

inline constexpr std::string_view kSingleInstanceFacility = "single-instance";
inline constexpr std::string_view kShellFacility = "shell";
inline constexpr std::string_view kDeepLinkFacility = "deep-link";

std::unique_ptr<Facility> make_single_instance_facility(HandoverHandler handler);
std::unique_ptr<Facility> make_shell_facility();
std::unique_ptr<Facility> make_deep_link_facility();

}  // namespace shell
