// The holder at the end of the workshop: the mould stands upside down on it, three taps tip the jelly
// out (the jelly picture rises and fades in, the holder panel floats up), and when the workshop ends
// its three pictures are saved into the tray record the live stream uses.
#pragma once

#include <memory>

#include "engine/object.h"
#include "engine/ui.h"
#include "game/flow/JellyHolderData.h"

namespace jl {

class JellyHolder : public Component {
    JL_COMPONENT(JellyHolder)
public:
    Ref<Image> Jelly;           // = none // the finished jelly picture; hidden until the third tap
    Ref<Image> Blink;           // = none // highlight overlay
    Ref<Image> Topping;         // = none // topping picture; saved as it is when the workshop ends
    Ref<Object> JellyMolde;     // = none // the mould the player taps
    Ref<Object> targetObject;   // = none // where the mould stands while tapped
    Ref<Object> skeleton;       // = none // the jelly's skeleton view, hidden on the third tap
    float MoveDuration = 0.5f;  // = 0.5 // seconds of the jelly picture's rise
    float FadeDuration = 0.3f;  // = 0.3 // seconds of its fade-in
    // = the scene's record // the finished jelly; replaced by SaveCurrentImagesToData
    std::shared_ptr<JellyHolderData> jellyData = std::make_shared<JellyHolderData>();

    void OnFoodClicked();
    void SaveCurrentImagesToData();

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("Jelly", &JellyHolder::Jelly)
            .field("Blink", &JellyHolder::Blink)
            .field("Topping", &JellyHolder::Topping)
            .field("JellyMolde", &JellyHolder::JellyMolde)
            .field("targetObject", &JellyHolder::targetObject)
            .readonly("clickCount", &JellyHolder::clickCount)
            .field("skeleton", &JellyHolder::skeleton)
            .field("MoveDuration", &JellyHolder::MoveDuration)
            .field("FadeDuration", &JellyHolder::FadeDuration)
            .readonly("originalPosition", &JellyHolder::originalPosition)
            .field("jellyData", &JellyHolder::jellyData)
            .op("OnFoodClicked", &JellyHolder::OnFoodClicked)
            .op("SaveCurrentImagesToData", &JellyHolder::SaveCurrentImagesToData);
    }

private:
    void PlayJellyDropEffect();
    int clickCount = 0;     // = 0 // taps on the mould so far
    Vec3 originalPosition;  // = the jelly picture's world position at start
};

}  // namespace jl
