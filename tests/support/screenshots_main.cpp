// jl_screenshots: the window tests' screenshots against their committed references.
//   jl_screenshots check REFERENCE SHOT DIFF   exit 0 when SHOT matches, 1 (and DIFF written) when
//                                              not or when there is no reference, 2 on an unreadable SHOT
//   jl_screenshots update REFERENCE SHOT       writes SHOT as the reference unless the one there matches
#include <cstdio>
#include <iostream>
#include <string>

#include "support/screenshot_compare.h"

namespace {

using jl::ImageRgba;
namespace shots = jl::shots;

int usage() {
    std::cerr << "usage: jl_screenshots check REFERENCE SHOT DIFF | update REFERENCE SHOT\n";
    // The same exit code as an unreadable SHOT, so that 1 is left to mean a mismatch or no usable
    // reference.
    return 2;
}

bool exists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string mode = argv[1], refPath = argv[2], shotPath = argv[3];
    // check needs the fourth operand for DIFF and update refuses one; any other mode ends here
    // too.
    if ((mode == "check" && argc != 5) || (mode == "update" && argc != 4) || (mode != "check" && mode != "update"))
        return usage();
    const shots::Tolerance tolerance;
    std::string err;
    ImageRgba shot;
    if (!jl::loadImage(shotPath, &shot, &err)) {
        std::cerr << "jl_screenshots: " << err << "\n";
        return 2;
    }
    // From here on everything works at half size, the size references are stored in: a 1280x720
    // window is compared and saved as 640x360.
    shot = shots::shrink(shot);
    ImageRgba ref;
    // When the reference exists but can't be loaded, err keeps the reason for the message further
    // down.
    const bool haveRef = exists(refPath) && jl::loadImage(refPath, &ref, &err);
    const shots::Comparison c = haveRef ? shots::compare(ref, shot, tolerance) : shots::Comparison{};
    if (mode == "update") {
        // A reference within tolerance is left as it is, so rounding noise alone doesn't rewrite
        // it.
        if (haveRef && c.matches(tolerance)) {
            std::cout << refPath << ": unchanged\n";
            return 0;
        }
        if (!shots::writeSmallPng(refPath, shot, &err)) {
            std::cerr << "jl_screenshots: " << err << "\n";
            return 2;
        }
        std::cout << refPath << ": " << (haveRef ? "updated" : "new") << "\n";
        return 0;
    }
    if (!haveRef) {
        // Tells a reference that is there but unreadable from one that is missing.
        std::cout << refPath << ": no reference (" << (exists(refPath) ? err : "missing") << ")";
    } else if (!c.sameSize) {
        std::cout << refPath << ": the reference is " << ref.width << "x" << ref.height << ", the screenshot "
                  << shot.width << "x" << shot.height;
    } else {
        std::cout << refPath << ": " << c.differing << " pixels differ by more than " << tolerance.channel
                  << " (at most " << tolerance.pixels << " may), largest difference " << c.largest;
        if (c.matches(tolerance)) {
            std::cout << ": matches\n";
            return 0;
        }
    }
    // Reached by a missing reference, a size change and too many differing pixels alike; each has
    // printed the start of this line.
    std::cout << "; the difference: " << argv[4] << "\n";
    // Failing to write the picture is only reported: the exit code stays 1, since the comparison
    // has already failed.
    if (!shots::writeSmallPng(argv[4], shots::differencePicture(ref, shot, tolerance), &err))
        std::cerr << "jl_screenshots: " << err << "\n";
    return 1;
}
