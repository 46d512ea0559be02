#pragma once

#include "shell/api/permissions.h"

namespace config {

// The compiled-in permission table with its catalogue, generated from permissions.json.
shell::PermissionTable permission_table();

}  // namespace config
