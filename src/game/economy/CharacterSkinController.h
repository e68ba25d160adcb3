// The two streamer characters: which one is shown, the skins on them, the saved skin, and each
// character's animation names for the eating show.
#pragma once

#include <memory>
#include <string>

#include "engine/object.h"
#include "game/flow/CharacterAnimationSet.h"
#include "skeleton/skeleton_view.h"

namespace jl {

class CharacterSkinController : public Component {
    JL_COMPONENT(CharacterSkinController)
public:
    static constexpr const char* kSaveKey1 = "SavedSkin_Player1";
    static constexpr const char* kSaveKey2 = "SavedSkin_Player2";

    Ref<SkeletonView> skeletonView;         // = none // the first character ("Player1")
    Ref<SkeletonView> skeletonViewPlayer2;  // = none // the second character ("Player2")
    std::shared_ptr<CharacterAnimationSet> animationSet1;  // built at start
    std::shared_ptr<CharacterAnimationSet> animationSet2;  // built at start

    void SetSkin(const std::string& skinName, bool save);
    bool SetSkinAutoSelect(const std::string& skinName);
    void ToggleActiveSkeleton(bool usePlayer2);
    void SwitchToPlayer1();
    void SwitchToPlayer2();
    void LoadSavedSkinForPlayer(int playerIndex);
    void SaveCurrentSkin();
    std::string GetCurrentSkinName() const;
    int GetActivePlayerIndex() const;
    Ref<SkeletonView> GetActiveGraphic() const { return activeGraphic; }
    std::shared_ptr<CharacterAnimationSet> GetCurrentAnimationSet() const;

    void onStart() override;
    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("skeletonView", &CharacterSkinController::skeletonView)
            .field("skeletonViewPlayer2", &CharacterSkinController::skeletonViewPlayer2)
            .field("animationSet1", &CharacterSkinController::animationSet1)
            .field("animationSet2", &CharacterSkinController::animationSet2)
            .readonly("activeGraphic", &CharacterSkinController::activeGraphic)
            .readonly("savedSkinName", &CharacterSkinController::savedSkinName)
            .op("SetSkinAutoSelect", &CharacterSkinController::SetSkinAutoSelect)
            .op("ToggleActiveSkeleton", &CharacterSkinController::ToggleActiveSkeleton)
            .op("SwitchToPlayer1", &CharacterSkinController::SwitchToPlayer1)
            .op("SwitchToPlayer2", &CharacterSkinController::SwitchToPlayer2)
            .op("LoadSavedSkinForPlayer", &CharacterSkinController::LoadSavedSkinForPlayer)
            .op("SaveCurrentSkin", &CharacterSkinController::SaveCurrentSkin);
    }

private:
    Ref<SkeletonView> activeGraphic;  // unset until start
    std::string savedSkinName;        // the skin last put on by SetSkin / LoadSavedSkinForPlayer

    std::string GetSaveKey() const;
    void show(const Ref<SkeletonView>& view);
};

}  // namespace jl
