// The skin shop: one button per skin of the two streamer characters, a preview on press, a save that
// buys the skin when it is not owned, and a cancel that undoes the last preview.
#pragma once

#include <string>
#include <vector>

#include "game/economy/CharacterSkinController.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class SkinButtonController : public Component {
    JL_COMPONENT(SkinButtonController)
public:
    Ref<Object> buttonTemplatePlayer1;  // copied for each skin of the first character
    Ref<Object> buttonTemplatePlayer2;  // copied for each skin of the second character
    Ref<Object> buttonContainer;        // the skin buttons are made under it, in list order
    Ref<CharacterSkinController> characterSkinController;
    Ref<Button> saveButton;             // shown only while a preview is pending
    Ref<Button> cancelButton;
    int skinPrice = 500;                // = 500

    void onStart() override;

    const std::vector<std::string>& SkinNames() const { return skinNames; }

    template <class B>
    static void reflect(B& t) {
        t.field("buttonTemplatePlayer1", &SkinButtonController::buttonTemplatePlayer1)
            .field("buttonTemplatePlayer2", &SkinButtonController::buttonTemplatePlayer2)
            .field("buttonContainer", &SkinButtonController::buttonContainer)
            .field("characterSkinController", &SkinButtonController::characterSkinController)
            .field("saveButton", &SkinButtonController::saveButton)
            .field("cancelButton", &SkinButtonController::cancelButton)
            .field("skinPrice", &SkinButtonController::skinPrice)
            .readonly("skinNames", &SkinButtonController::skinNames)
            .readonly("previousSkinName", &SkinButtonController::previousSkinName)
            .readonly("selectedSkinName", &SkinButtonController::selectedSkinName)
            .readonly("isSkinSaved", &SkinButtonController::isSkinSaved);
    }

private:
    std::vector<std::string> skinNames;
    std::string previousSkinName;
    std::string selectedSkinName;  // "" until the first press
    bool isSkinSaved = false;
    bool hasPreviousSkinName_ = false;  // a previous skin was taken (an empty one counts)

    void GenerateSkinNames();
    void CreateSkinButtons();
    void OnSkinButtonClicked(const std::string& skinName);
    void SaveSkin();
    void CancelSkinChange();
    void UpdateButtonStates();

    const SkeletonData* dataOf(const Ref<SkeletonView>& view) const;
    void hideSaveButton();
};

}  // namespace jl
