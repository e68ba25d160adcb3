// One chat bubble: fills in its text and avatar, fits its background to the text and reveals itself
// by widening its mask.
#pragma once

#include <string>

#include "engine/assets.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class Comment : public Component {
    JL_COMPONENT(Comment)
public:
    Ref<Image> backgroundImage;   // = none // resized to the text
    Ref<Image> Avt;               // = none // the viewer's avatar
    Ref<Text> commentText;        // = none
    Ref<Object> maskRect;         // = none // its width is tweened to reveal the bubble
    float animationDuration = 1;  // = 1 s // the reveal

    void SetupComment(const std::string& content, const Sprite& avt);

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("backgroundImage", &Comment::backgroundImage)
            .field("Avt", &Comment::Avt)
            .field("commentText", &Comment::commentText)
            .field("maskRect", &Comment::maskRect)
            .field("animationDuration", &Comment::animationDuration);
    }

private:
    void AdjustBackgroundSize();
    void ShowCommentWithAnimation();
};

}  // namespace jl
