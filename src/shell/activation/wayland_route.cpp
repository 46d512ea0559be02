#include "shell/activation/wayland_route.h"

namespace shell::activation {

WaylandRoute wayland_route(bool visible, bool exposed, bool exposed_since_shown) {
    return visible && !exposed && !exposed_since_shown ? WaylandRoute::AfterFirstFrame
                                                       : WaylandRoute::Now;
}

}  // namespace shell::activation
