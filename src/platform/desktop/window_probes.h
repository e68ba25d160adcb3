// What the window's bench and its peer (bench/peer) read about their own process the same way.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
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

// Turns taken with another bench through two FIFOs (JL_BENCH_TURNS=IN,OUT): each timed block waits
// for a byte on IN and hands one on through OUT, so that two benches on one shared machine run
// their blocks by turns and a burst of other load falls on both alike. Without the variable a turn
// is free.
class BenchTurns {
public:
    BenchTurns() {
        const char* v = std::getenv("JL_BENCH_TURNS");
        std::string s = v ? v : "";
        size_t comma = s.find(',');
        if (comma == std::string::npos) return;
        // Read-write opens do not wait for the other end to open.
        in_ = open(s.substr(0, comma).c_str(), O_RDWR);
        out_ = open(s.substr(comma + 1).c_str(), O_RDWR);
    }
    ~BenchTurns() {
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
    }
    BenchTurns(const BenchTurns&) = delete;
    BenchTurns& operator=(const BenchTurns&) = delete;
    // A partner gone quiet for 30 s (exited, or stuck) ends the turns: this bench goes on alone.
    void wait() {
        if (in_ < 0) return;
        pollfd p{in_, POLLIN, 0};
        char c;
        if (poll(&p, 1, 30000) != 1 || read(in_, &c, 1) != 1) in_ = -1;
    }
    void pass() {
        char c = 't';
        if (out_ >= 0 && write(out_, &c, 1) != 1) out_ = -1;
    }

private:
    int in_ = -1, out_ = -1;
};

}  // namespace jl
