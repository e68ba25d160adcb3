// Holiday tables from arbitrary bytes, parsed on a 1 MB stack as a small device's thread would: the
// entries found are the matches of the table's regular expression (checked against std::regex on
// inputs short enough for its recursion), and parsing or looking a day up never crashes.
#include <pthread.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "game/host/AreaAdMgr.h"

namespace {
std::string gText;

void* parse(void*) {
    jl::Engine engine;
    engine.registerScene("Entry", [](jl::Engine& e, jl::Scene&) {
        e.createObject("InEntry");
        return true;
    });
    engine.loadSceneNow(0);
    jl::AreaAdMgr::holidayMsg = gText;
    jl::AreaAdMgr* gate = jl::AreaAdMgr::Ins();
    gate->RequestSpecialDay();
    if (!jl::AreaAdMgr::specialDayList) __builtin_trap();
    for (auto& d : jl::AreaAdMgr::specialDayList->specialDays)
        if (auto dt = jl::DateTime::parseIso(d.date)) jl::AreaAdMgr::specialDayList->FindInfo(*dt);
    (void)gate->IsWorkDay();
    (void)jl::AreaAdMgr::specialDayList->FindInfo(jl::DateTime{2024, 10, 1});
    return nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jl::Log::setOutputEnabled(false);
    gText.assign(reinterpret_cast<const char*>(data), size);
    if (size <= 256) {
        static const std::regex entry(jl::AreaAdMgr::HolidayEntryPattern);
        std::vector<std::string> want;
        for (std::sregex_iterator it(gText.begin(), gText.end(), entry), end; it != end; ++it) want.push_back(it->str());
        auto got = jl::AreaAdMgr::holidayEntries(gText);
        if (got.size() != want.size()) __builtin_trap();
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) __builtin_trap();
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attr, parse, nullptr) != 0) __builtin_trap();
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    jl::resetStatics();
    return 0;
}
