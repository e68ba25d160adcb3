// What the window's bench and its peer (bench/peer) share: turns through two FIFOs and the memory
// that costs the machine, read the same way on both sides.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace jl {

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

// The process's memory, MB: Private_Dirty, Anonymous and Pss from /proc/self/smaps_rollup (what
// this process alone costs the machine, and its share of what it shares), beside peak RSS.
inline nlohmann::json memoryFigures() {
    auto mb = [](double kb) { return std::round(kb / 1024 * 10) / 10; };
    nlohmann::json j;
    std::ifstream in("/proc/self/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string key;
        double kb = 0;
        if (!(f >> key >> kb)) continue;
        if (key == "Private_Dirty:") j["privateDirtyMB"] = mb(kb);
        else if (key == "Anonymous:") j["anonymousMB"] = mb(kb);
        else if (key == "Pss:") j["pssMB"] = mb(kb);
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    j["peakRssMB"] = mb(static_cast<double>(ru.ru_maxrss));
    return j;
}

}  // namespace jl
