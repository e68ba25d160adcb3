#include "game/live/Comment.h"

#include "scene/reflect.h"
#include "tween/tweens.h"

namespace jl {

void Comment::SetupComment(const std::string& content, const Sprite& avt) {
    commentText->text = content;
    Avt->sprite = avt;
    AdjustBackgroundSize();
    ShowCommentWithAnimation();
}

// A bubble shown for the first time opens from nothing; a reused one opens from its last width.
void Comment::onStart() {
    RectTransform& r = maskRect->rect();
    r.setSize({0, r.size().y});
    ShowCommentWithAnimation();
}

void Comment::AdjustBackgroundSize() {
    float w = commentText->preferredWidth();
    float h = commentText->preferredHeight();
    backgroundImage->rect().setSize({w + 30, h + 40});
}

void Comment::ShowCommentWithAnimation() {
    float w = commentText->preferredWidth();
    Object* mask = maskRect.operator->();
    tween::size(mask, {w + 150, mask->rect().size().y}, animationDuration).setEase(tween::Ease::OutQuint);
}

JL_REGISTER(Comment)

}  // namespace jl
