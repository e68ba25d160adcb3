/*
 * Registers the component, which has no behaviour of its own.
 */
#include "game/flow/CompleteConterller.h"

#include "scene/reflect.h"

namespace jl {

JL_REGISTER(CompleteConterller)

}  // namespace jl
