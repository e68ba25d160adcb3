/*
 * Feeds the chat: a repeating timer picks a random text and avatar, and ShowComment takes a bubble
 * from the pool, fills it and sends it through rise, hold and fade. The sequence's kill callback
 * ends the flight and puts the bubble back in the pool. Bubbles in flight share flights_, where
 * each rise records its own height and stackFlights then places them all, so the order of that
 * list matters.
 */
#include "game/live/LiveComment.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "game/live/Comment.h"
#include "scene/reflect.h"
#include "tween/tweens.h"

namespace jl {

namespace {
const std::vector<std::string>& defaultComments() {
    static const std::vector<std::string> texts = {
        "主播快开播啦，期待今天的吃播！",
        "今天吃什么呢，快开始吧！",
        "主播准备吃什么，迫不及待了！",
        "每次开播都期待，今天有什么美食？",
        "直播前肚子就开始咕咕叫了！",
        "今天的吃播是什么？希望美味！",
        "主播今天吃什么，太好奇了！",
        "想看到主播准备吃播，快开播！",
        "吃播时间到了，主播有什么惊喜？",
        "主播今天吃甜点吗？想看！",
        "看着开播，我也饿了！",
        "今天一定超好吃，快开始吧！",
        "主播今天有什么特别的计划吗？",
        "每次开播都忍不住想吃东西！",
        "今天吃什么，快开播吧！",
        "主播会吃大餐吗？好期待！",
        "每次看主播开播，都觉得要吃了！",
        "吃播时间到啦，今天尝试新菜式吗？",
        "主播开播啦，一定会有好吃的！",
    };
    return texts;
}
}  // namespace

LiveComment::LiveComment() : commentList(defaultComments()) {}

void LiveComment::onStart() {
    // The pool is filled before the timer starts, as the first comment is due with no delay. With
    // the default times a flight lasts 3 + 0.5 + 1 = 4.5 s and a comment comes every 1.5 s, so
    // about three bubbles are out at once.
    for (int i = 0; i < kInitialPoolSize; ++i) {
        Object* bubble = makeBubble();
        bubble->setActive(false);
        commentPool.push_back(bubble);
    }
    invokeRepeating("GenerateComment", [this] { GenerateComment(); }, 0.f, commentFrequency);
}

Object* LiveComment::makeBubble() {
    return Engine::current().instantiate(*commentTemplate, commentsParent.operator->());
}

Sprite LiveComment::GetRandomAvatar() {
    if (avatarList.empty()) return defaultAvatar;
    return avatarList[static_cast<size_t>(Random::range(0, static_cast<int>(avatarList.size())))];
}

void LiveComment::GenerateComment() {
    // A scene that stores no texts shows no comments rather than faulting on every tick.
    if (commentList.empty()) return;
    const std::string& text = commentList[static_cast<size_t>(Random::range(0, static_cast<int>(commentList.size())))];
    ShowComment(text, GetRandomAvatar());
}

void LiveComment::ShowComment(const std::string& commentText, const Sprite& avatar) {
    Object* bubble = GetCommentFromPool();
    Ref<Comment> comment = bubble->getComponent<Comment>();
    comment.setFieldName("Comment (on the comment template)");
    comment->SetupComment(commentText, avatar);
    bubble->rect().setLocalPosition({0, -100, 0});

    float topY = target->rect().worldPosition().y;
    Ref<AlphaGroup> group = bubble->getComponent<AlphaGroup>();
    group.setFieldName("AlphaGroup (on the comment template)");
    Ref<Object> held = bubble;
    // Added before the rise is built, since its getter and setter look the flight up; -100 matches
    // the position set above. Adding at the back keeps the list oldest first, as stackFlights
    // needs.
    flights_.push_back({held, -100});
    // The rise drives the bubble's own height in the feed; a younger bubble rising under an older
    // one that still lingers pushes it up, so bubbles never cover each other.
    auto rise = tween::value(
        bubble, [this, held] { return flightOf(held.get()) ? flightOf(held.get())->risen : -100.f; },
        [this, held](float y) {
            if (Flight* f = flightOf(held.get())) f->risen = y;
            stackFlights();
        },
        topY, moveDuration);
    tween::sequence(bubble)
        .append(rise.setEase(tween::Ease::OutQuad))
        .appendInterval(kHoldSeconds)
        .append(tween::fade(group.operator->(), 0.f, fadeDuration))
        .onKill([this, held, self = Ref<LiveComment>(this)] {
            if (!self) return;
            // The flight goes before the bubble is pooled, so a reused bubble never has two
            // entries; entries whose bubble was destroyed are swept out too.
            std::erase_if(flights_, [&](const Flight& f) { return !f.bubble || f.bubble.get() == held.get(); });
            if (held) ReturnCommentToPool(held.get());
        });
}

// Null once the flight has ended. The pointer goes stale when flights_ grows or shrinks, so use it
// at once.
LiveComment::Flight* LiveComment::flightOf(Object* bubble) {
    for (auto& f : flights_)
        if (f.bubble.get() == bubble) return &f;
    return nullptr;
}

float LiveComment::bubbleHeight(Object* bubble) {
    // Measures the background because that is what Comment fits to the text; the bubble's own rect
    // is only the fallback.
    auto* c = bubble->getComponent<Comment>();
    Image* bg = c ? c->backgroundImage.get() : nullptr;
    return bg ? bg->rect().size().y * std::abs(bg->rect().localScale().y) : bubble->rect().size().y;
}

void LiveComment::stackFlights() {
    // Youngest (lowest) first: each older bubble keeps above the one that rose after it.
    float floorY = -1e30f;
    for (auto it = flights_.rbegin(); it != flights_.rend(); ++it) {
        Object* b = it->bubble.get();
        if (!b) continue;
        // With heights of 80, a youngest bubble at -100 sets the floor to -100 + 80 + 12 = -8, so
        // an older one risen to -50 is placed at -8. risen itself stays untouched, so pushes do
        // not add up from call to call.
        float y = std::max(it->risen, floorY);
        Vec3 p = b->rect().localPosition();
        p.y = y;
        b->rect().setLocalPosition(p);
        floorY = y + bubbleHeight(b) + kBubbleGap;
    }
}

Object* LiveComment::GetCommentFromPool() {
    Object* bubble = nullptr;
    while (!bubble && !commentPool.empty()) {
        bubble = commentPool.front().get();  // absent if something else destroyed it
        commentPool.pop_front();
    }
    if (bubble) bubble->setActive(true);
    else bubble = makeBubble();
    // The last flight faded the bubble out, so a reused one must be made opaque again.
    if (auto* g = bubble->getComponent<AlphaGroup>()) g->alpha = 1;
    return bubble;
}

// Bubbles made when the pool ran dry come here too, so the pool can outgrow its initial size. A
// bubble must be pooled only once, or two comments would share it.
void LiveComment::ReturnCommentToPool(Object* comment) {
    comment->setActive(false);
    commentPool.push_back(comment);
}

JL_REGISTER(LiveComment)

}  // namespace jl
