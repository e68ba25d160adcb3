// The benchmarks run on the allocator the game sets for itself at start.
#include "platform/common/boot.h"

namespace {
const bool kTuned = (jl::tuneAllocator(), true);
}  // namespace
