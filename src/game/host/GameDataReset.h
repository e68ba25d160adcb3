// The parents' "clear data" and "cancel account" when no host app does them: every stored value and
// every copy of them goes (the store's clear()), and the game starts again as on a first start (the
// kept objects and the run's state let go, the first scene loaded, so the consent is asked again),
// with a card that says what was done. When the store cannot be cleared the card says so and the
// game goes on as it was.
#pragma once

#include <string>

#include "engine/object.h"

namespace jl {

class GameDataReset {
public:
    enum class What { ClearData, CancelAccount };
    // True when the store was cleared and the game restarted.
    static bool clearAndRestart(What what);
};

// The card: a line over everything, until a tap or `seconds` of play.
class GameDataNotice : public Component {
    JL_COMPONENT(GameDataNotice)
public:
    static constexpr const char* kObjectName = "GameDataNotice";
    static constexpr const char* kCleared = "游戏数据已清除";
    static constexpr const char* kCancelled = "账号已注销，游戏数据已清除";
    static constexpr const char* kFailed = "没能清除数据，请再试一次";
    float seconds = 5;  // = 5

    static GameDataNotice* show(const std::string& text);
    void Close();
    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("seconds", &GameDataNotice::seconds).op("Close", &GameDataNotice::Close);
    }

private:
    double shownAt_ = -1;
};

}  // namespace jl
