// The places in the game the monkey player reports reaching: the workshop's finished card and its
// coins, a viewer's wish matched, the end of a live stream, the tea shop won, a skin bought, an item
// unlocked, the parents' drawer, a cleared store, the hub and each of its panels. Each is seen from
// the game's own state after a frame, and counted each time it comes about.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/object.h"

namespace jl {

class Engine;

class MonkeyStates {
public:
    // The states every run reports (each hub panel is added as "panel:NAME" once the hub is seen).
    static const std::vector<std::string>& fixedNames();

    // After each frame of the game as played (not of the way-home search).
    void frame(Engine& e);
    // The host app was asked to clear the game's data, as the drawer's clear-data and the account's
    // cancel ask after the adult's confirmation (the app clears it).
    void hostCleared(double at) { reach("storeCleared", at); }

    // How often each state came about (0: not reached), and the game time of the first.
    const std::map<std::string, long long>& counts() const { return counts_; }
    const std::map<std::string, double>& firstAt() const { return firstAt_; }
    // The states reached since the last call, in order.
    std::vector<std::string> takeNew();

private:
    void reach(const std::string& name, double at);
    void edge(const std::string& name, bool now, double at);
    void sceneChanged(Engine& e);

    std::map<std::string, long long> counts_;
    std::map<std::string, double> firstAt_;
    std::map<std::string, bool> was_;  // the frame-seen states as of the last frame
    std::vector<std::string> new_;
    uint64_t scene_ = 0;  // the serial of the scene last seen
    std::vector<std::pair<std::string, Ref<Object>>> panels_;  // the hub's panels, while it is shown
    Ref<Object> drawerButton_;                                  // a button inside the drawer
    int coins_ = -1;
    bool cardShown_ = false, liveShown_ = false;
    std::set<std::string> owned_;  // stored keys set to 1 that the game does not keep for itself
};

}  // namespace jl
