// The chat feed of the live stream: a pool of comment bubbles and one new comment every period.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/object.h"

namespace jl {

class LiveComment : public Component {
    JL_COMPONENT(LiveComment)
public:
    LiveComment();

    Ref<Object> commentTemplate;    // = none // the bubble every comment is copied from (Comment + AlphaGroup)
    Ref<Object> commentsParent;     // = none // where bubbles are created
    float moveDuration = 3;         // = 3 s // the rise
    float fadeDuration = 1;         // = 1 s // the fade-out
    Sprite defaultAvatar;           // = none // used when avatarList is empty
    Ref<Object> target;             // = none // its world Y is the bubbles' local Y destination
    std::vector<Sprite> avatarList;  // = {} // viewer avatars
    float commentFrequency = 1.5f;  // = 1.5 s // period of new comments

    static constexpr int kInitialPoolSize = 20;
    static constexpr float kHoldSeconds = 0.5f;  // between the rise and the fade
    static constexpr float kBubbleGap = 12;      // world units kept between two bubbles in flight

    void ShowComment(const std::string& commentText, const Sprite& avatar);
    Sprite GetRandomAvatar();

    const std::vector<std::string>& comments() const { return commentList; }
    void setComments(std::vector<std::string> list) { commentList = std::move(list); }
    int pooledCount() const { return static_cast<int>(commentPool.size()); }

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("commentTemplate", &LiveComment::commentTemplate)
            .field("commentsParent", &LiveComment::commentsParent)
            .field("moveDuration", &LiveComment::moveDuration)
            .field("fadeDuration", &LiveComment::fadeDuration)
            .field("defaultAvatar", &LiveComment::defaultAvatar)
            .field("target", &LiveComment::target)
            .field("commentList", &LiveComment::commentList)
            .field("avatarList", &LiveComment::avatarList)
            .field("commentFrequency", &LiveComment::commentFrequency)
            .readonly("commentPool", &LiveComment::commentPool)
            .op("GenerateComment", &LiveComment::GenerateComment);
    }

private:
    std::vector<std::string> commentList;  // = the 19 default texts // editor-settable
    std::deque<Ref<Object>> commentPool;   // inactive bubbles, oldest first
    struct Flight {
        Ref<Object> bubble;
        float risen;  // where its rise has brought it (local Y), before the bubbles under it push it up
    };
    std::vector<Flight> flights_;  // bubbles in flight, oldest first

    Flight* flightOf(Object* bubble);
    static float bubbleHeight(Object* bubble);
    void stackFlights();

    void GenerateComment();
    Object* GetCommentFromPool();
    void ReturnCommentToPool(Object* comment);
    Object* makeBubble();
};

}  // namespace jl
