// The executable's code and constants that only the start ran (type registration, scene
// loading, the store's checks) stay mapped once touched, and the kernel maps its neighbours
// with every page it reads in: most of the executable ends up resident. Once the first frame's
// work is known, they are handed back; what runs again maps its pages anew from the page cache.
#pragma once

#include <cstddef>

namespace jl {

// Unmaps the pages of the executable's read-only segments (none of which is ever written) and
// returns how many bytes that covered; 0 where nothing could be (no such segment, text
// relocations). A page shared with a writable segment is kept.
size_t releaseStartupPages();

}  // namespace jl
