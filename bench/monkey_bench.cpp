// The monkey player's speed: game seconds of random play per CPU second, with every check on and
// the back-to-Home search at its checkpoints (its forked copies' CPU time counted too).
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "platform/headless/monkey.h"

namespace {

const std::string kSource = JL_SOURCE_DIR;

// Adds this process's CPU time to the user and system time of its children. The system counts a
// child only once it has ended and been waited for, so a copy still running isn't in the sum. Only
// the difference between two readings is of use.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage c{};
    getrusage(RUSAGE_CHILDREN, &c);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9 + static_cast<double>(c.ru_utime.tv_sec) +
           static_cast<double>(c.ru_stime.tv_sec) + static_cast<double>(c.ru_utime.tv_usec + c.ru_stime.tv_usec) / 1e6;
}

// Keeps the lines to play, dropping empty ones and those whose first character is '#'. A file that
// can't be opened gives an empty list.
std::vector<std::string> scriptLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') lines.push_back(l);
    return lines;
}

void monkeyPlay(benchmark::State& state, const std::string& scene, const std::string& prefix) {
    jl::Log::setOutputEnabled(false);
    constexpr double kGameSeconds = 600;
    jl::MonkeyOptions o;
    o.scenesDir = kSource + "/assets/scenes";
    o.scene = scene;
    if (!prefix.empty()) o.prefix = scriptLines(kSource + "/" + prefix);
    double game = 0, cpu = 0;
    // Seeds count up from 1 within a call, so three iterations play seeds 1, 2 and 3, and another
    // call repeats the same ones.
    unsigned long long seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        o.seed = seed++;
        jl::MonkeyGame g(o);
        std::string err;
        if (!g.start(&err)) {
            state.SkipWithError(err.c_str());
            break;
        }
        // The prefix brings the game to its starting point before the clocks are read, so neither
        // its CPU time nor its game time is counted.
        for (auto& l : o.prefix) g.play(l);
        std::mt19937_64 rng(o.seed);
        state.ResumeTiming();
        double c0 = cpuSeconds(), t0 = g.engine().time(), nextCheck = t0 + o.checkpointSeconds;
        // The time is tested between batches of input, so a run can end a little past 600 seconds.
        // The sum below therefore adds the time really played.
        while (g.engine().time() - t0 < kGameSeconds) {
            for (auto& l : g.nextInput(rng)) g.play(l);
            if (g.engine().time() >= nextCheck) {
                // Counted from now rather than from the moment the check was due: with an interval
                // of 30, a check due at 30 but reached at 33 puts the next at 63.
                nextCheck = g.engine().time() + o.checkpointSeconds;
                g.checkHome();
            }
        }
        cpu += cpuSeconds() - c0;
        game += g.engine().time() - t0;
    }
    // A ratio of the totals, not a mean of each run's ratio: 1,800 game seconds for 2 CPU seconds
    // gives 900.
    state.counters["game_s_per_cpu_s"] = cpu > 0 ? game / cpu : 0;
    jl::Log::setOutputEnabled(true);
    jl::resetStatics();
}

// Initialising this constant registers the benchmarks as the program starts; its value isn't used.
const bool registered = [] {
    for (const char* scene : {"Splash", "Home", "1", "TeaShop"})
        benchmark::RegisterBenchmark((std::string("BM_Monkey_") + scene).c_str(),
                                     [scene](benchmark::State& s) { monkeyPlay(s, scene, ""); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    benchmark::RegisterBenchmark("BM_Monkey_LiveStream",
                                 [](benchmark::State& s) { monkeyPlay(s, "1", "tests/monkey/live_stream.jls"); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

}  // namespace
