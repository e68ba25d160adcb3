// The comment feed: pool, schedule, rise/hold/fade, reuse, and the bubble's sizing and reveal.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "game/live/Comment.h"
#include "game/live/LiveComment.h"
#include "tween/tweens.h"

using namespace jl;

namespace {

// Tests for the comment feed, each in a fresh engine with a hand-built chat area. The feed starts
// on a tick, when it fills its pool and shows a comment; from then on its schedule, or a direct
// call to ShowComment, takes a bubble from the pool, fills it through Comment and lets it rise.
// Bubbles stay children of the Comments object for good, active in flight and inactive in the
// pool, so the tests read the feed's state from child counts and active flags. Settings that
// should affect the first comment have to be made between build() and the first tick.
class LiveCommentTest : public ::testing::Test {
protected:
    // Statics outlive a test, so they are reset on both sides of it; the fixed seed makes the
    // random draws repeat from run to run.
    void SetUp() override {
        resetStatics();
        Random::seed(7);
    }
    void TearDown() override { resetStatics(); }

    Engine e;
    Object* chat = nullptr;
    Object* parent = nullptr;
    Object* top = nullptr;
    Object* tmpl = nullptr;
    LiveComment* feed = nullptr;

    // A chat area with a bubble template (inactive, as a scene keeps it), left inactive until go().
    void build(bool active = false) {
        chat = e.createObject("Chat");
        // An inactive chat area holds the feed back, which lets a test choose the frame in which
        // it starts.
        chat->setActive(active);
        parent = e.createObject("Comments", chat);
        top = e.createObject("Top", chat);
        top->rect().setAnchoredPosition({0, 300});
        tmpl = e.createObject("Bubble", chat);
        tmpl->setActive(false);
        auto* c = tmpl->addComponent<Comment>();
        tmpl->addComponent<AlphaGroup>();
        Object* mask = e.createObject("Mask", tmpl);
        // The reveal changes only the width; the height of 60 has to survive it, and the sizing
        // test checks that.
        mask->rect().setSizeDelta({400, 60});
        c->maskRect = mask;
        c->backgroundImage = e.createObject("Bg", mask)->addComponent<Image>();
        c->Avt = e.createObject("Avatar", mask)->addComponent<Image>();
        c->commentText = e.createObject("Text", mask)->addComponent<Text>();
        // Adding the feed does not start it, even on an active chat: the bubbles come with the
        // next tick, so the fields below are set in time.
        feed = chat->addComponent<LiveComment>();
        feed->commentTemplate = tmpl;
        feed->commentsParent = parent;
        feed->target = top;
        feed->defaultAvatar = "default_avt";
    }
    // Returns the bubbles in child order, which is neither their age nor their height. Together
    // with pooledCount() they add up to the number of children.
    std::vector<Object*> inFlight() const {
        std::vector<Object*> out;
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->activeSelf()) out.push_back(parent->child(i));
        return out;
    }
};

TEST_F(LiveCommentTest, DefaultsHoldTheNineteenTexts) {
    LiveComment c;
    // An assertion, since the reads by position below would run past the end of a shorter list.
    ASSERT_EQ(c.comments().size(), 19u);
    EXPECT_EQ(c.comments().front(), "主播快开播啦，期待今天的吃播！");
    EXPECT_EQ(c.comments()[9], "主播今天吃甜点吗？想看！");
    EXPECT_EQ(c.comments().back(), "主播开播啦，一定会有好吃的！");
    EXPECT_FLOAT_EQ(c.moveDuration, 3);
    EXPECT_FLOAT_EQ(c.fadeDuration, 1);
    EXPECT_FLOAT_EQ(c.commentFrequency, 1.5f);
}

TEST_F(LiveCommentTest, StartMakesTwentyBubblesAndShowsTheFirstCommentInTheSameFrame) {
    build();
    e.tick();
    EXPECT_EQ(parent->childCount(), 0);  // nothing before the chat area is active
    chat->setActive(true);
    e.tick();
    EXPECT_EQ(parent->childCount(), 20);
    EXPECT_EQ(inFlight().size(), 1u);
    EXPECT_EQ(feed->pooledCount(), 19);
    // Frames are 1/60 s, so the interval of 1.5 s is 90 frames: nothing new after 89, the second
    // bubble on the next.
    e.runFrames(89);
    EXPECT_EQ(inFlight().size(), 1u);
    e.tick();
    EXPECT_EQ(inFlight().size(), 2u);
    // Steady state: three or four bubbles in flight and no new bubble made.
    for (int i = 0; i < 600; ++i) {
        e.tick();
        size_t n = inFlight().size();
        // A bubble is gone about 4.5 s after it starts and a new one comes every 1.5 s, which
        // gives 4.5 / 1.5 = 3 in flight, or 4 around a handover. The first 4.6 s are let through
        // because the feed is still filling up.
        ASSERT_TRUE(n == 3 || n == 4 || e.time() < 4.6) << n << " at " << e.time();
    }
    EXPECT_EQ(parent->childCount(), 20);
}

TEST_F(LiveCommentTest, BubbleRisesToTheTargetHoldsThenFadesAndReturnsToThePool) {
    build(true);
    // Puts the second comment far beyond the end of the test, so the one bubble is neither joined
    // nor pushed up by another.
    feed->commentFrequency = 100;
    e.tick();
    ASSERT_EQ(inFlight().size(), 1u);
    Object* b = inFlight()[0];
    auto* g = b->getComponent<AlphaGroup>();
    EXPECT_FLOAT_EQ(b->rect().localPosition().y, -100);
    float targetY = top->rect().worldPosition().y;
    e.runSeconds(3.0);
    EXPECT_NEAR(b->rect().localPosition().y, targetY, 1e-3);
    EXPECT_FLOAT_EQ(b->rect().localPosition().x, 0);
    e.runSeconds(0.45);
    EXPECT_FLOAT_EQ(g->alpha, 1);  // the hold
    // Now 4.05 s in: the rise took 3 s, and the fade, 1 s long, is past its middle.
    e.runSeconds(0.6);
    EXPECT_LT(g->alpha, 0.5f);
    EXPECT_TRUE(b->activeSelf());
    e.runSeconds(0.5);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(feed->pooledCount(), 20);
}

// A bubble rises to the same height as the one before it, which still lingers there: the younger
// one pushes it up instead of covering it, frame after frame, at the feed's own pace.
TEST_F(LiveCommentTest, BubblesInFlightNeverCoverEachOther) {
    build(true);
    float height = 0;
    for (int frame = 0; frame < 60 * 12; ++frame) {
        e.tick();
        auto bubbles = inFlight();
        for (Object* b : bubbles) {
            auto* bg = b->getComponent<Comment>()->backgroundImage.get();
            height = bg->rect().size().y;
        }
        std::vector<float> ys;
        for (Object* b : bubbles) ys.push_back(b->rect().localPosition().y);
        // Once sorted by height, only neighbours need comparing: if each pair keeps its gap, no
        // two bubbles overlap.
        std::sort(ys.begin(), ys.end());
        for (size_t i = 1; i < ys.size(); ++i)
            ASSERT_GE(ys[i] - ys[i - 1], height + LiveComment::kBubbleGap - 1e-3) << "frame " << frame;
    }
    // Fails if no bubble was ever measured, in which case the loop above would have proved
    // nothing.
    EXPECT_GT(height, 0);
    // Alone, a bubble still rises to the target and no further.
    feed->cancelInvoke();
    e.runSeconds(5);
    feed->ShowComment("alone", "a");
    // Just past the 3 s rise and still within the hold, before the fade.
    e.runSeconds(3.1);
    ASSERT_EQ(inFlight().size(), 1u);
    EXPECT_NEAR(inFlight()[0]->rect().localPosition().y, top->rect().worldPosition().y, 1e-3);
}

// The pool works as a queue. Two bubbles are used and return behind the 18 untouched ones, so 18
// further comments leave the first bubble idle and the next two must reach it, whichever of the
// pair returned first. Its last flight left it faded and at the top, so alpha and position have to
// be reset on reuse.
TEST_F(LiveCommentTest, ReusedBubbleStartsAtFullAlphaAndTheStartPositionOldestFirst) {
    build(true);
    feed->commentFrequency = 100;
    e.tick();
    Object* first = inFlight()[0];
    feed->ShowComment("x", "a");  // take a second one
    e.runSeconds(5);  // both back in the pool, the first one at the back
    for (int i = 0; i < 18; ++i) feed->ShowComment("y", "a");
    EXPECT_FALSE(first->activeSelf());
    feed->ShowComment("again", "a");
    feed->ShowComment("again", "a");
    EXPECT_TRUE(first->activeSelf());
    EXPECT_FLOAT_EQ(first->getComponent<AlphaGroup>()->alpha, 1);
    Vec3 p = first->rect().localPosition();
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, -100);
    EXPECT_FLOAT_EQ(p.z, 0);
}

TEST_F(LiveCommentTest, MoreThanTwentyInFlightGrowsThePoolAndKeepsTheExtras) {
    build(true);
    // A comment every 3 frames makes about 40 in 2 s, and none of them has finished by then, so
    // the 20 pooled bubbles run out.
    feed->commentFrequency = 0.05f;
    e.runSeconds(2.0);
    EXPECT_GT(parent->childCount(), 20);
    int made = parent->childCount();
    feed->commentFrequency = 1000;
    feed->cancelInvoke();
    e.runSeconds(5.0);
    // Bubbles made beyond the first 20 go to the pool like the others instead of being destroyed.
    EXPECT_EQ(feed->pooledCount(), made);
    EXPECT_EQ(parent->childCount(), made);
    EXPECT_TRUE(inFlight().empty());
}

TEST_F(LiveCommentTest, AvatarsAndTextsAreDrawnFromTheLists) {
    build(true);
    feed->avatarList.clear();
    feed->setComments({"only"});
    feed->commentFrequency = 0.1f;
    e.runSeconds(1.0);
    for (Object* b : inFlight()) {
        auto* c = b->getComponent<Comment>();
        EXPECT_EQ(c->commentText->text, "only");
        EXPECT_EQ(c->Avt->sprite, Sprite("default_avt"));
    }
    EXPECT_EQ(feed->GetRandomAvatar(), Sprite("default_avt"));
    feed->avatarList = {"a1", "a2", "a3"};
    std::set<std::string> seen;
    // With 200 draws from three names, missing one is practically impossible, so the set shows
    // that each can be drawn.
    for (int i = 0; i < 200; ++i) seen.insert(feed->GetRandomAvatar().name);
    EXPECT_EQ(seen, (std::set<std::string>{"a1", "a2", "a3"}));
}

TEST_F(LiveCommentTest, EmptyCommentListShowsNothingAndDoesNotFault) {
    build(true);
    feed->setComments({});
    LogCapture log;
    // Long enough for the first comment and the scheduled ones at 1.5 s and 3 s, each of which
    // must leave the pool untouched.
    e.runSeconds(4.0);
    EXPECT_TRUE(inFlight().empty());
    EXPECT_EQ(feed->pooledCount(), 20);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(LiveCommentTest, BackgroundFitsTheTextAndTheMaskOpensToTextWidthPlus150) {
    build(true);
    feed->commentFrequency = 100;
    e.tick();
    Object* b = inFlight()[0];
    auto* c = b->getComponent<Comment>();
    e.runSeconds(1.0);  // first reveal done
    for (std::string text : {std::string("短"), std::string("一条很长很长很长很长很长很长的评论")}) {
        SCOPED_TRACE(text);
        // The background takes its size within the call, while the mask needs time to open, hence
        // the wait before its width is read.
        c->SetupComment(text, "s");
        float w = c->commentText->preferredWidth(), h = c->commentText->preferredHeight();
        EXPECT_FLOAT_EQ(c->backgroundImage->rect().size().x, w + 30);
        EXPECT_FLOAT_EQ(c->backgroundImage->rect().size().y, h + 40);
        e.runSeconds(1.0);
        EXPECT_NEAR(c->maskRect->rect().size().x, w + 150, 1e-3);
        EXPECT_FLOAT_EQ(c->maskRect->rect().size().y, 60);
    }
}

TEST_F(LiveCommentTest, ReusedBubbleWidensFromItsLastWidthNotFromZero) {
    build(true);
    feed->commentFrequency = 100;
    e.tick();
    Object* b = inFlight()[0];
    auto* c = b->getComponent<Comment>();
    e.runSeconds(1.2);
    float full = c->commentText->preferredWidth() + 150;
    EXPECT_NEAR(c->maskRect->rect().size().x, full, 1e-3);
    e.runSeconds(4.0);  // back in the pool
    ASSERT_FALSE(b->activeSelf());
    // Uses up the 19 bubbles ahead in the queue, so the longer comment lands on the bubble
    // measured above.
    for (int i = 0; i < 19; ++i) feed->ShowComment("y", "a");
    feed->ShowComment("a much longer comment text than before", "s");
    ASSERT_TRUE(b->activeSelf());
    e.tick();
    e.tick();
    // Two frames in, the mask is already wider than its old full width but short of the new one:
    // it started from the old width and did not jump to the end.
    EXPECT_GT(c->maskRect->rect().size().x, full);
    EXPECT_LT(c->maskRect->rect().size().x, c->commentText->preferredWidth() + 150);
}

}  // namespace
