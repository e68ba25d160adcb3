// Code and constants that only the start ran stay mapped once touched, and the kernel maps their
// neighbours with every page it reads in: the game's type registration, scene loading and store
// checks, and in the libraries SDL's, X11's and the GL driver's set-up and the shader compiler's
// own start. None of it runs again. Once the first frame's work is known those pages are handed
// back; whatever runs again maps its pages anew from the page cache, where they stay.
#pragma once

#include <cstddef>

namespace jl {

// Unmaps the pages of the read-only segments of the executable and of every library loaded (none
// of which is ever written) and returns how many bytes that covered. Kept: writable segments, a
// page one shares with a writable neighbour, an object with text relocations (its code was
// patched in place), the kernel's vDSO, and everything when a debugger is attached (its
// breakpoints live in those pages).
size_t releaseStartupPages();

}  // namespace jl
