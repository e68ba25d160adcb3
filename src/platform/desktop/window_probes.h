// What the window, its benches and their peer (bench/peer) read about their own process the same way.
#pragma once

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace jl {

// Which of SDL's two X11 paths made the current GL context: EGL is loaded only when it did.
inline const char* currentGlPath() {
    bool egl = false;
    if (void* lib = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        auto current = reinterpret_cast<void* (*)()>(dlsym(lib, "eglGetCurrentContext"));
        egl = current && current();
        dlclose(lib);
    }
    return egl ? "egl" : "glx";
}

// Seconds since the process started (loading its libraries included), from /proc; -1 without it.
inline double processAgeSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');  // the command name may hold spaces
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string f;
    for (int i = 3; i < 22 && fields >> f; ++i) {}  // field 22 is the start time, in clock ticks since boot
    unsigned long long startTicks = 0;
    timespec boot{};
    if (!(fields >> startTicks) || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return -1;
    double now = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9;
    return now - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace jl
