// The parents' play-time limit: off, or 10, 20 or 30 minutes a day ("PlayTimeLimit", set in the
// parents' drawer). It counts the game's running time across scenes (engine time: a paused or
// closed game does not count), kept in the store so a restart goes on counting, and starts again
// each day by the device's date. When the time is up the step in progress is finished first (a
// jelly being eaten, a tea order begun, a finger still down; at most kGraceSeconds), then a calm
// goodbye covers everything: the streamer waves, the music fades, and only a grown-up past the
// parental gate closes it, which starts a new period.
// One in every scene; the first one stays across loads and later ones remove themselves.
#pragma once

#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/object.h"

namespace jl {

class PlayTimeLimit : public Component {
    JL_COMPONENT(PlayTimeLimit)
public:
    static constexpr const char* kLimitKey = "PlayTimeLimit";      // minutes; 0 or none: off
    static constexpr const char* kSecondsKey = "PlayTimeSeconds";  // played on kDayKey's day
    static constexpr const char* kDayKey = "PlayTimeDay";          // "2024-02-04"
    static constexpr const char* kScreenName = "PlayTimeOver";
    static constexpr const char* kGoodbye = "今天玩够啦，明天见！";
    static constexpr double kGraceSeconds = 90;  // the longest the step in progress is waited for
    static constexpr double kFadeSeconds = 2;
    static constexpr double kSaveEverySeconds = 10;

    double playedSeconds = 0;  // today's
    std::string day;           // the day counted
    bool timeUp = false;       // the limit is reached; the goodbye shows once the step is done
    double upAt = -1;          // engine time it was reached

    static PlayTimeLimit* current();
    int limitMinutes() const;
    bool busy() const;      // a step in progress
    bool showing() const;   // the goodbye is up
    void Dismiss();         // the grown-up's answer: the goodbye goes, a new period starts
    void ShowGoodbye();     // the goodbye, at once

    void onCreated() override;
    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("playedSeconds", &PlayTimeLimit::playedSeconds)
            .readonly("day", &PlayTimeLimit::day)
            .readonly("timeUp", &PlayTimeLimit::timeUp)
            .property("limitMinutes", [](const PlayTimeLimit& p) { return p.limitMinutes(); })
            .property("showing", [](const PlayTimeLimit& p) { return p.showing(); })
            .property("busy", [](const PlayTimeLimit& p) { return p.busy(); })
            .op("Dismiss", &PlayTimeLimit::Dismiss)
            .op("ShowGoodbye", &PlayTimeLimit::ShowGoodbye);
    }

private:
    bool duplicate_ = false;
    double sinceSave_ = 0;
    double shownAt_ = -1;
    std::vector<std::pair<Ref<AudioSource>, float>> music_;  // what fades, at its volume before
    static std::string today();
    void save();
    void fadeMusic();
};

}  // namespace jl
