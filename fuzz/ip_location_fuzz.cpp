// IP-location answers from arbitrary bytes, through the gate's own lookup: the body the web request
// returns is read when the lookup routine resumes; nothing may crash, and a non-JSON body leaves the
// player outside the restricted cities.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/app_settings.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/services.h"
#include "game/host/AreaAdMgr.h"
#include "nlohmann/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jl::Log::setOutputEnabled(false);
    std::string body(reinterpret_cast<const char*>(data), size);
    jl::appSettings().ipEndpoint = "https://ip.example";
    {
        jl::Engine engine;
        auto web = std::make_shared<jl::FakeWebRequests>();
        engine.setWeb(web);
        engine.registerScene("Entry", [](jl::Engine& e, jl::Scene&) {
            e.createObject("InEntry");
            return true;
        });
        engine.loadSceneNow(0);
        jl::AreaAdMgr* gate = jl::AreaAdMgr::Ins();
        gate->RequestAdress();
        if (web->pending.size() != 1) __builtin_trap();
        engine.tick();
        web->pending[0].done(true, body);
        engine.runFrames(2);
        if (gate->是禁区 && nlohmann::json::parse(body, nullptr, false).is_discarded()) __builtin_trap();
    }
    jl::resetStatics();
    return 0;
}
