// The viewer's request: drawing it, the popup's two timers and the process-wide flag.
#include <gtest/gtest.h>

#include <set>

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "game/live/LiveComment.h"
#include "game/live/RequestCard.h"
#include "game/live/RequestPopupJelly.h"
#include "game/live/ViewerRequestController.h"

using namespace jl;

namespace {

// Tests for the request popup, with the wish card that reads it and the controller that shows and
// hides it. A request draws a jelly and a topping from the popup's lists, narrowed to what a
// workshop in the scene can make, and an avatar from the comment feed. The result goes both to the
// popup's images and to two records, jellyRequestData and viewer; the card works from the first of
// these on each tick. The controller has its own fixture further down, since it only switches the
// popup object on and off and guards it with a static flag.
class RequestPopupJellyTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        Random::seed(11);
        Object* popup = e.createObject("Popup");
        p = popup->addComponent<RequestPopupJelly>();
        p->jelly = e.createObject("Jelly", popup)->addComponent<Image>();
        p->blink = e.createObject("Blink", popup)->addComponent<Image>();
        p->blink->sprite = "blink_a";
        p->topping = e.createObject("Topping", popup)->addComponent<Image>();
        p->ViewerAvt = e.createObject("Avt", popup)->addComponent<Image>();
        p->jellyImageList = {"j1", "j2", "j3"};
        p->toppingImage = {"t1", "t2"};
        // The popup gets its avatars from this feed, which is never started here: drawing an
        // avatar needs only its list and its default.
        feed = e.createObject("Chat")->addComponent<LiveComment>();
        feed->defaultAvatar = "default_avt";
        p->liveComment = feed;
    }
    void TearDown() override { resetStatics(); }
    Engine e;
    RequestPopupJelly* p = nullptr;
    LiveComment* feed = nullptr;
};

TEST_F(RequestPopupJellyTest, RequestShowsAndHoldsTheDrawnJellyToppingAndAvatar) {
    feed->avatarList = {"a1", "a2"};
    std::set<std::string> jellies, toppings;
    // With 60 draws from at most three names, a missing one is practically ruled out, and the
    // fixed seed keeps the outcome the same on each run.
    for (int i = 0; i < 60; ++i) {
        p->GetRandomRequestJelly();
        auto& r = *p->jellyRequestData;
        EXPECT_EQ(r.JellySprite, p->jelly->sprite);
        EXPECT_EQ(r.ToppingSprite, p->topping->sprite);
        EXPECT_EQ(r.BlinkSprite, Sprite("blink_a"));  // the popup's own, never drawn
        // Must hold before the next line looks through the pointer: the list of eating sprites
        // exists but is empty.
        ASSERT_TRUE(r.eatAnimationSprites);
        EXPECT_TRUE(r.eatAnimationSprites->empty());
        EXPECT_EQ(p->viewer->avatar, p->ViewerAvt->sprite);
        EXPECT_EQ(p->viewer->name, "观众");
        EXPECT_EQ(p->viewer->reward, 100);
        jellies.insert(r.JellySprite.name);
        toppings.insert(r.ToppingSprite.name);
    }
    EXPECT_EQ(jellies, (std::set<std::string>{"j1", "j2", "j3"}));
    EXPECT_EQ(toppings, (std::set<std::string>{"t1", "t2"}));
}

TEST_F(RequestPopupJellyTest, EachRequestReplacesTheRecordsAndFeedWithoutAvatarsGivesItsDefault) {
    p->GetRandomRequestJelly();
    // Keeping the old record alive means its address cannot be used again, so comparing pointers
    // really tells a new record from a reused one.
    auto first = p->jellyRequestData;
    auto firstViewer = p->viewer;
    p->GetRandomRequestJelly();
    EXPECT_NE(p->jellyRequestData, first);
    EXPECT_NE(p->viewer, firstViewer);
    EXPECT_EQ(p->ViewerAvt->sprite, Sprite("default_avt"));
}

// A workshop that can make only some of the pictures.
class FakeMaker : public Component, public WishMaker {
    // Answers by sprite name from two sets the test fills. The popup is never handed this
    // component; it has to find it in the scene.
    JL_COMPONENT(FakeMaker)
public:
    std::set<std::string> jellies, toppings;
    bool canMakeJelly(const Sprite& j) const override { return jellies.count(j.name) > 0; }
    bool canMakeTopping(const Sprite& t) const override { return toppings.count(t.name) > 0; }
};

TEST_F(RequestPopupJellyTest, AWishIsDrawnOnlyFromWhatTheWorkshopCanMakeOrFromAllWhenItCanMakeNone) {
    struct Case {
        std::set<std::string> canJellies, canToppings, wantJellies, wantToppings;
    } cases[] = {
        {{"j2", "j3"}, {"t2"}, {"j2", "j3"}, {"t2"}},
        {{}, {"t1"}, {"j1", "j2", "j3"}, {"t1"}},  // nothing makeable: any of them, as without a workshop
    };
    for (auto& c : cases) {
        Object* w = e.createObject("Workshop");
        auto* maker = w->addComponent<FakeMaker>();
        maker->jellies = c.canJellies;
        maker->toppings = c.canToppings;
        std::set<std::string> jellies, toppings;
        for (int i = 0; i < 60; ++i) {
            p->GetRandomRequestJelly();
            jellies.insert(p->jellyRequestData->JellySprite.name);
            toppings.insert(p->jellyRequestData->ToppingSprite.name);
        }
        EXPECT_EQ(jellies, c.wantJellies);
        EXPECT_EQ(toppings, c.wantToppings);
        // The workshop has to be gone before the next case, or the popup could still ask the old
        // one what it can make.
        e.destroy(w);
        e.tick();
    }
}

// The wish card shows the wished colour's mark, the one its bottle carries.
TEST_F(RequestPopupJellyTest, TheWishCardShowsTheMarkOfTheWishedColour) {
    // The record is set by hand, without a draw, and the card picks it up on the next tick. The
    // colour comes from the end of the jelly's name: jelly_mold1_blue gives mark_blue. A name
    // without a colour, such as jelly_mold1, or an empty one hides the mark.
    Object* cardObj = e.createObject("Card");
    auto* card = cardObj->addComponent<RequestCard>();
    card->request = p;
    card->mark = e.createObject("Mark", cardObj)->addComponent<Image>();
    struct Case {
        const char* jelly;
        const char* mark;  // "": hidden
    } cases[] = {{"jelly_mold1_blue", "mark_blue"}, {"jelly_mold6_rainbow", "mark_rainbow"}, {"jelly_mold1", ""}, {"", ""}};
    for (auto& c : cases) {
        p->jellyRequestData = std::make_shared<JellyHolderData>(Sprite(c.jelly), Sprite(), Sprite("t1"), SpriteArray{});
        e.tick();
        EXPECT_EQ(card->mark->sprite.name, c.mark) << c.jelly;
        // The first character of an empty string is 0, so this expects the mark to be visible
        // exactly when a name is given.
        EXPECT_EQ(card->mark->gameObject()->activeSelf(), *c.mark != 0) << c.jelly;
    }
}

TEST_F(RequestPopupJellyTest, EmptyListLogsAndLeavesThatPictureEmpty) {
    p->toppingImage.clear();
    // A leftover picture, to show that an empty list clears the image rather than leaving the
    // previous wish on it.
    p->topping->sprite = "old";
    LogCapture log;
    p->GetAndSetRandomImages();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Sprite list is empty!"));
    EXPECT_FALSE(p->topping->sprite);
    EXPECT_FALSE(p->jellyRequestData->ToppingSprite);
    // One empty list does not stop the other draw: the jelly is still chosen and recorded.
    EXPECT_TRUE(p->jellyRequestData->JellySprite);
}

// The popup starts hidden and is not a child of the controller, so it outlives it. The tick at the
// end of SetUp lets the controller start before a test begins to count frames.
class ViewerRequestControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        popup = e.createObject("Popup");
        popup->setActive(false);
        c = e.createObject("Ctl")->addComponent<ViewerRequestController>();
        c->requestPopup = popup;
        e.tick();
    }
    void TearDown() override { resetStatics(); }
    Engine e;
    Object* popup = nullptr;
    ViewerRequestController* c = nullptr;
};

// At 60 frames a second the popup opens on frame 60 and closes on frame 60 + 180 = 240, so it
// stays up for 3 s after the wait of 1 s.
TEST_F(ViewerRequestControllerTest, ShowViewerRequestShowsAfterOneSecondAndHidesAfterFour) {
    c->ShowViewerRequest();
    e.runFrames(59);
    EXPECT_FALSE(popup->activeSelf());
    e.tick();  // 1 s
    EXPECT_TRUE(popup->activeSelf());
    e.runFrames(179);
    EXPECT_TRUE(popup->activeSelf());
    e.tick();  // 4 s
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_FALSE(ViewerRequestController::isFirst);
}

// isFirst is true while this popup is up, and a call made then does nothing. The second call comes
// at frame 120; had it restarted the timer, the popup would close at frame 300 instead of 180.
TEST_F(ViewerRequestControllerTest, DoWaitShowsAtOnceForThreeSecondsAndIgnoresCallsMeanwhile) {
    c->ShowViewerRequestDoWait();
    EXPECT_TRUE(popup->activeSelf());
    EXPECT_TRUE(ViewerRequestController::isFirst);
    e.runFrames(120);
    c->ShowViewerRequestDoWait();  // ignored: the first one still closes at 3 s
    e.runFrames(59);
    EXPECT_TRUE(popup->activeSelf());
    e.tick();
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_FALSE(ViewerRequestController::isFirst);
    // The ignored call was not kept for later either: nothing opens until a new call is made,
    // which works again because the flag is down.
    e.runSeconds(2.0);
    EXPECT_FALSE(popup->activeSelf());
    c->ShowViewerRequestDoWait();
    EXPECT_TRUE(popup->activeSelf());
}

// The flag is static and outlives the controller. Left up after the popup's timer died with its
// controller, it would make every later controller ignore its calls.
TEST_F(ViewerRequestControllerTest, FlagComesDownWhenThePopupIsCutShortByTheControllersEnd) {
    c->ShowViewerRequestDoWait();
    ASSERT_TRUE(ViewerRequestController::isFirst);
    e.destroy(c->gameObject());  // as a scene reload does
    e.tick();
    EXPECT_FALSE(ViewerRequestController::isFirst);
    auto* next = e.createObject("Ctl2")->addComponent<ViewerRequestController>();
    next->requestPopup = popup;
    // The popup was left open when its controller went, so it is hidden by hand; otherwise the
    // last check would pass without the new controller doing anything.
    popup->setActive(false);
    next->ShowViewerRequestDoWait();
    EXPECT_TRUE(popup->activeSelf());
}

// With no popup to show, the call logs one error and has lowered the flag by the time it returns,
// without a tick.
TEST_F(ViewerRequestControllerTest, FlagComesDownWhenThePopupIsMissing) {
    c->requestPopup = nullptr;
    LogCapture log;
    c->ShowViewerRequestDoWait();
    EXPECT_FALSE(ViewerRequestController::isFirst);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

}  // namespace
