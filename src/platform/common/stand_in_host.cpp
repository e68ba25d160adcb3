/*
 * Answers the game's host calls from a parsed Config, and plays adverts as a timed overlay. call
 * either posts a settings answer back through the engine or opens the overlay; a hook at the end
 * of each frame closes it when its game time is up and then posts the reward, if one is due. The
 * working state sits in a shared State that the hook holds only weakly, so the hook does nothing
 * once the host is gone.
 */
#include "platform/common/stand_in_host.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/engine.h"
#include "game/host/host_call.h"

namespace jl {

struct StandInHost::State {
    Engine* engine;
    Config config;
    StandInHost* owner;
    std::optional<Overlay> overlay;
    double overlayEnds = 0;
    bool rewardPending = false;  // the open overlay pays when it ends
    void setOverlay(std::optional<Overlay> o) {
        // Stored before the callback runs, so a front-end that reads overlay() from it sees the
        // new state.
        overlay = std::move(o);
        if (owner && owner->onOverlayChanged) owner->onOverlayChanged(overlay ? &*overlay : nullptr);
    }
    void tick() {
        // The small tolerance keeps rounding in the summed frame times from holding the overlay a
        // frame too long.
        if (!overlay || engine->time() < overlayEnds - 1e-6) return;
        // Copied and cleared before the panel closes, so the reward is posted once, and after the
        // front-end has heard of the closing.
        bool pay = rewardPending;
        rewardPending = false;
        setOverlay(std::nullopt);
        if (pay) engine->postMessage("ADSS", "RVCallBack", "1");
    }
};

std::optional<StandInHost::Config> StandInHost::parseConfig(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Config> {
        if (error) *error = why;
        return std::nullopt;
    };
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("the stand-in host's settings are not a JSON object");
    Config c;
    if (j.contains("answers")) {
        if (!j["answers"].is_object()) return fail("\"answers\" is not an object");
        for (auto& [k, v] : j["answers"].items()) {
            if (!v.is_string()) return fail("the answer to " + k + " is not a text");
            c.answers[k] = v.get<std::string>();
        }
    }
    // A missing key succeeds and leaves out at its default; a negative or non-numeric value fails.
    auto seconds = [&](const nlohmann::json& o, const char* key, float& out) {
        if (!o.contains(key)) return true;
        if (!o[key].is_number() || o[key].get<double>() < 0) return false;
        out = o[key].get<float>();
        return true;
    };
    if (j.contains("adverts")) {
        if (!j["adverts"].is_boolean()) return fail("\"adverts\" is not true or false");
        c.adverts = j["adverts"].get<bool>();
    }
    if (!seconds(j, "advertSeconds", c.advertSeconds)) return fail("\"advertSeconds\" is not a number of seconds");
    // Has to follow advertSeconds and precede "rewarded": {"advertSeconds": 5} alone makes the
    // reward wait 5 seconds too, unless afterSeconds says otherwise.
    c.rewardAfterSeconds = c.advertSeconds;
    if (j.contains("rewarded")) {
        auto& r = j["rewarded"];
        if (!r.is_object()) return fail("\"rewarded\" is not an object");
        if (r.contains("callsBack")) {
            if (!r["callsBack"].is_boolean()) return fail("\"rewarded.callsBack\" is not true or false");
            c.rewardCallsBack = r["callsBack"].get<bool>();
        }
        if (!seconds(r, "afterSeconds", c.rewardAfterSeconds)) return fail("\"rewarded.afterSeconds\" is not a number of seconds");
    }
    return c;
}

std::optional<StandInHost::Config> StandInHost::loadConfig(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parseConfig(ss.str(), error);
}

StandInHost::StandInHost(Engine& engine, Config config) : state_(std::make_shared<State>()) {
    state_->engine = &engine;
    state_->config = std::move(config);
    state_->owner = this;
    std::weak_ptr<State> weak = state_;
    engine.addHook(Engine::Hook::EndOfFrame, [weak] {
        if (auto s = weak.lock()) s->tick();
    });
}

// A tick in progress holds the state alive, so it could outlast the host; the null owner stops it
// from calling back into it.
StandInHost::~StandInHost() { state_->owner = nullptr; }

bool StandInHost::isApp() const { return state_->config.adverts; }

const std::optional<StandInHost::Overlay>& StandInHost::overlay() const { return state_->overlay; }

void StandInHost::dismissOverlay() {
    // Cleared first, so closing the panel early forfeits the reward.
    state_->rewardPending = false;
    if (state_->overlay) state_->setOverlay(std::nullopt);
}

void StandInHost::call(const std::string& method, const std::vector<std::string>& args) {
    if (!isHostMethod(method, args.size())) return;
    if (onCall) onCall(method, args);
    State& s = *state_;
    // Three arguments mark a settings call: the receiver, its method and the value sent, which is
    // the answer when the config has none.
    if (args.size() == 3) {
        auto it = s.config.answers.find(method);
        s.engine->postMessage(args[0], args[1], it != s.config.answers.end() ? it->second : args[2]);
        return;
    }
    bool rewarded = method == "ShowAD_JL";
    if (rewarded || method == "ShowAD_Panel" || method == "ShowAD_YS" || method == "ShowAD_Test") {
        if (!s.config.adverts) return;  // no host app, no advert
        Log::info("An advert would play here: " + method);
        // A new advert replaces the open one along with its end time and any reward still due.
        s.rewardPending = rewarded && s.config.rewardCallsBack;
        // Counted in engine time: a rewarded advert opened at 10 with afterSeconds 3 ends at 13.
        s.overlayEnds = s.engine->time() + (rewarded ? s.config.rewardAfterSeconds : s.config.advertSeconds);
        s.setOverlay(Overlay{method, OverlayText});
        return;
    }
    Log::info("The host would handle " + method + " here");
}

}  // namespace jl
