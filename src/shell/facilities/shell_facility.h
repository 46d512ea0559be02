#pragma once

#include <memory>
#include <string>

#include "shell/api/facility.h"

namespace shell {

// The shell facility with its opener given: the program started for addresses opened without
// "with". make_shell_facility() gives it the system's opener.
std::unique_ptr<Facility> make_shell_facility_with_opener(std::string opener);

}  // namespace shell
