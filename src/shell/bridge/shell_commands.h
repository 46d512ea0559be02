#pragma once

namespace shell {

class AppRuntime;
class FacilityContext;

namespace bridge {

// Registers the window shell's own commands: application information, events, paths, the
// window and web-view queries, the inspector and maximize toggles and the deep-link facility's
// current link. Granted commands of these groups without a handler here answer "not found".
void register_shell_commands(FacilityContext& context, AppRuntime& runtime);

}  // namespace bridge
}  // namespace shell
