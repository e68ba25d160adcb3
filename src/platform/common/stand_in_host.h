// A stand-in for the host app, in the window and on the page: answers the settings calls as a JSON
// file (the page's config) says, shows every advert as an overlay panel saying that an advert would
// play here, and reports a rewarded advert as watched after a set time of the game. Calls outside the
// host's method list are refused. The front-end draws the panel: the renderer in the window, the
// page's own element in the browser.
//
// The file (every key optional):
//   {"answers": {"SetEmail": "jellylive", "SetGameName": "果冻直播", "SetZhuXiao": "-1", ...},
//    "adverts": false,                                       // act as a host app that serves adverts
//    "advertSeconds": 3,                                     // how long an overlay stays
//    "rewarded": {"callsBack": true, "afterSeconds": 3}}     // RVCallBack to "ADSS", or never
// A settings call with no answer in the file is answered with the value the game sent. Without
// "adverts" (or the window's --adverts) the window is no host app: the game offers no advert, and an
// advert asked for all the same shows nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/services.h"

namespace jl {

class Engine;

class StandInHost : public HostBridge {
public:
    struct Config {
        std::map<std::string, std::string> answers;  // by settings method ("SetEmail")
        bool adverts = false;                        // = false // stand in for a host app's adverts
        float advertSeconds = 3;                     // = 3 // an overlay's time on screen
        bool rewardCallsBack = true;                 // = true // a rewarded advert calls RVCallBack
        float rewardAfterSeconds = 3;                // = 3 // game time until it does
    };
    // nullopt (and *error) when the file cannot be read or is not such an object.
    static std::optional<Config> loadConfig(const std::string& path, std::string* error);
    static std::optional<Config> parseConfig(const std::string& text, std::string* error);

    struct Overlay {
        std::string method;  // the advert asked for ("ShowAD_JL")
        std::string text;    // what the panel says
    };
    static constexpr const char* OverlayText = "广告将在这里播放";

    StandInHost(Engine& engine, Config config);
    ~StandInHost() override;

    void call(const std::string& method, const std::vector<std::string>& args) override;
    bool isApp() const override;

    const std::optional<Overlay>& overlay() const;  // the panel on screen, if any
    void dismissOverlay();                           // the player closed it (no reward)
    // The front-end's hook: called with the panel when one opens and with null when it closes.
    std::function<void(const Overlay*)> onOverlayChanged;
    // Every call the host takes (those on its method list), before it is answered: the page's record.
    std::function<void(const std::string& method, const std::vector<std::string>& args)> onCall;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace jl
