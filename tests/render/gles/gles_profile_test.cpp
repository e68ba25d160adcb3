/*
 * Feeds renderer strings to GlesBackend::profileFor and checks the covered-clear flag, name and
 * early-flush flag of the profile it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/gles/gles_backend.h"

namespace jl {
namespace {

// The back-end's profile comes from GL_RENDERER alone; no kind of GL flushes early unless asked.
TEST(GlesProfile, SoftwareRasterisersLeaveOutACoveredClearAndNothingFlushesEarlyByDefault) {
    struct Case {
        const char* renderer;
        bool software;
    };
    // The software names share no common word, so each has its own row; the Intel row shows that
    // "Mesa" alone must not count as software.
    for (const Case& c : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Case{"softpipe", true},
                          Case{"Software Rasterizer (swrast)", true}, Case{"Google SwiftShader", true},
                          Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}, Case{"Mali-G78", false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.renderer);
        GlesBackend::Profile p = GlesBackend::profileFor(c.renderer);
        EXPECT_EQ(p.leaveOutCoveredClear, c.software);
        // Wrapped in std::string so that the text is compared; EXPECT_EQ compares two char
        // pointers by address.
        EXPECT_EQ(std::string(p.name), c.software ? "software rasteriser" : "gpu");
        EXPECT_FALSE(p.earlyFlush);
    }
}

}  // namespace
}  // namespace jl
