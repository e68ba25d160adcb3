// Driver scripts from arbitrary bytes against the driver's fixture scenes: the words, references,
// numbers and dates of every command are read without a crash. Lines that would run more frames
// than the input's budget are left out, so a single "wait 1e9" cannot stall the run.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/driver_fixture.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "platform/headless/driver.h"

namespace {
constexpr double kFrameBudget = 2000;

// The frames a line may run by its own numbers (commands without numbers run one or two).
double framesOf(const std::vector<std::string>& w) {
    auto number = [&](size_t i) {
        if (i >= w.size()) return 0.0;
        double v = std::strtod(w[i].c_str(), nullptr);
        return std::isfinite(v) ? std::fabs(v) : 0.0;
    };
    if (w.empty()) return 0;
    if (w[0] == "frames") return number(1);
    if (w[0] == "wait") return number(1) * 60;
    if (w[0] == "hold") return number(2) + 1;
    return 2;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jl::Log::setOutputEnabled(false);
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string script;
    double frames = 0;
    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> words;
        std::string error;
        if (jl::Driver::splitWords(line, &words, &error)) {
            double f = framesOf(words);
            if (frames + f > kFrameBudget) continue;
            frames += f;
        }
        script += line + "\n";
    }
    jl::resetStatics();
    jl::Random::seed(1);
    {
        jl::Engine engine;
        jl::registerDriverScenes(engine);
        jl::installDriverDispatcher(engine);
        std::ostringstream out;
        jl::Driver driver(engine, out);
        driver.setNow("2024-02-04T10:00:00+08:00");
        std::string error;
        if (!driver.start("", &error)) __builtin_trap();
        int status = driver.runScript(script);
        if (status != 0 && status != 1) __builtin_trap();
        if (status != driver.exitStatus()) __builtin_trap();
    }
    jl::resetStatics();
    return 0;
}
