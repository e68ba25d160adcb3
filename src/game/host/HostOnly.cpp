/*
 * Tests hostApp() afresh at each activation and remembers no earlier result.
 */
#include "game/host/HostOnly.h"

#include "game/host/host_call.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(HostOnly)

void HostOnly::onEnabled() {
    if (!hostApp()) gameObject()->setActive(false);
}

}  // namespace jl
