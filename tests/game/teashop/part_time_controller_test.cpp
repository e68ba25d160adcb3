// The tea shop's order game: taps, the check, the marks and the cup, the praise, the win.
#include "support/audio_recorder.h"
#include "support/teashop_fixture.h"

using namespace jl;
using namespace jl::test;

namespace {

// Plays the tea shop's order game on the engine's own clock and compares sprites, texts, log lines
// and sounds with what each moment should show. The usual round is start, activate, wait for an
// order, tap three teas, tick once so the check runs, then wait for the departure before the next
// customer. The count of right orders is static, so it does not belong to one shop, and start-up
// sets it back to 0. Keep t declared before s: members are initialised in that order and s is read
// from t.shop.
struct PartTimeControllerTest : ::testing::Test {
    TeaShop t;
    PartTimeController* s = t.shop;
    // Takes a copy of the order and moves its first tea on by one, wrapping at 3, so the result
    // stays a valid index and differs from the order in exactly one place. For example {2, 1, 0}
    // becomes {0, 1, 0}.
    std::vector<int> wrongFor(std::vector<int> o) {
        o[0] = (o[0] + 1) % 3;
        return o;
    }
};

TEST_F(PartTimeControllerTest, StartUpResetsTheCountHidesFinishAndWaitsForActivation) {
    // A leftover count from an earlier shop, set before start() so that the reset to 0 can be
    // seen.
    PartTimeController::currentCount = 5;
    t.start();
    EXPECT_EQ(PartTimeController::currentCount, 0);
    EXPECT_EQ(t.count->text, "0/8");
    EXPECT_FALSE(t.finish->activeSelf());
    EXPECT_FALSE(s->enabled());
    LogCapture log;
    // Ten seconds is far longer than the walk-in needs, so a figure still at x = 2 shows that the
    // shop waits for activate() and not for time to pass.
    t.e.runSeconds(10);
    EXPECT_FLOAT_EQ(t.figure->rect().worldPosition().x, 2);  // nobody walks
    EXPECT_FALSE(log.contains("当前次数"));
    t.tap(0);
    EXPECT_TRUE(log.contains("请等待，点击无效！"));
    EXPECT_FALSE(t.slots[0]->gameObject()->activeSelf());
    EXPECT_EQ(t.slotIndex(), 0);
}

TEST_F(PartTimeControllerTest, WrongArraySizesWireNoButton) {
    // Two sprites against three slots and three buttons. The list has to shrink before start(),
    // because that is when the sizes are compared and the buttons wired.
    s->sprites.pop_back();
    LogCapture log;
    t.start();
    EXPECT_TRUE(log.contains(LogLevel::Error, "There should be exactly 3 image slots, 3 buttons, and 3 sprites."));
    for (Button* b : t.buttons) EXPECT_EQ(b->onClick.count(), 0);
}

TEST_F(PartTimeControllerTest, TapsAreRefusedDuringTheWalkInAndAcceptedAtTheCounter) {
    t.start();
    t.activate();
    t.e.tick();
    // substr(3) drops the first three characters of the sprite's name and leaves the face: e1
    // while waiting, e0 after a right order, e2 after a wrong one. The test therefore holds
    // whichever customer was picked.
    EXPECT_EQ(t.figureFace().name.substr(3), "e1");  // waiting face on both pictures
    EXPECT_EQ(t.figureFace(), t.bubbleFace());
    LogCapture log;
    t.e.runSeconds(2.2);  // the walk has begun
    EXPECT_LT(t.figure->rect().worldPosition().x, 2);
    EXPECT_FALSE(t.bubble->activeSelf());
    t.tap(1);
    EXPECT_EQ(countLines(log, "请等待，点击无效！"), 1);
    // A refused tap must leave the index alone, or the first accepted tea would land in the second
    // slot.
    EXPECT_EQ(t.slotIndex(), 0);
    ASSERT_TRUE(t.waitForOrder());
    EXPECT_TRUE(t.bubble->activeSelf());
    EXPECT_EQ(t.orderIndices().size(), 3u);
    for (Image* o : t.order) EXPECT_TRUE(o->gameObject()->activeSelf());
    t.tap(2);
    EXPECT_TRUE(t.slots[0]->gameObject()->activeSelf());
    EXPECT_EQ(t.slots[0]->sprite.name, "tea2");
    EXPECT_EQ(t.slotIndex(), 1);
}

TEST_F(PartTimeControllerTest, OrderMatchingIsOrderSensitive) {
    // The last row holds the same teas as its order, one 0 and two 2s, yet is wrong: the slots are
    // compared place by place, not as a set. Only the second and third rows match, so the count
    // runs 0, 1, 2, 2, 2.
    struct Case {
        std::vector<int> order, taps;
        bool right;
    } cases[] = {
        {{2, 1, 0}, {0, 1, 2}, false},
        {{2, 1, 0}, {2, 1, 0}, true},
        {{1, 1, 1}, {1, 1, 1}, true},
        {{1, 1, 1}, {1, 1, 0}, false},
        {{0, 2, 2}, {2, 2, 0}, false},
    };
    t.start();
    t.activate();
    int expected = 0;
    for (auto& k : cases) {
        ASSERT_TRUE(t.waitForOrder());
        // Set after the wait, because the customer's own order is filled in while it arrives and
        // would replace one set earlier.
        t.setOrder(k.order);
        t.tapAll(k.taps);
        t.e.tick();  // the check
        if (k.right) ++expected;
        EXPECT_EQ(t.yes->activeSelf(), k.right);
        EXPECT_EQ(t.no->activeSelf(), !k.right);
        EXPECT_EQ(PartTimeController::currentCount, expected);
        // The marks and slots are cleared by the departure, so the next row starts from a clean
        // counter.
        ASSERT_TRUE(t.waitForDeparture());
    }
}

TEST_F(PartTimeControllerTest, ATapBeyondTheThirdAndAfterTheCheckIsRefused) {
    t.start();
    t.activate();
    ASSERT_TRUE(t.waitForOrder());
    LogCapture log;
    // All four taps arrive before the next tick. The slots are full but not yet checked, so the
    // fourth tap gets the "filled" message and not the "please wait" one.
    t.tapAll({0, 1, 2, 0});
    EXPECT_TRUE(log.contains("All slots are filled."));
    EXPECT_EQ(t.slots[0]->sprite.name, "tea0");
    t.e.tick();
    EXPECT_FALSE(t.canClick());
    log.clear();
    t.tap(0);
    EXPECT_TRUE(log.contains("请等待，点击无效！"));
    // The check has already put the index back to 0 while taps are still refused, so a full row is
    // not what blocks this tap.
    EXPECT_EQ(t.slotIndex(), 0);
}

TEST_F(PartTimeControllerTest, CorrectOrderFloatsTheCupAwayAndTheDepartureRestoresIt) {
    t.start();
    t.activate();
    ASSERT_TRUE(t.waitForOrder());
    // Read before the taps, since the cup starts to rise with the check and both later positions
    // are measured from here.
    Vec3 cupAt = t.cup->rect().worldPosition();
    t.tapAll(t.orderIndices());
    LogCapture log;
    t.e.tick();
    EXPECT_EQ(t.count->text, "1/8");
    EXPECT_EQ(t.figureFace().name.substr(3), "e0");
    EXPECT_EQ(t.figureFace(), t.bubbleFace());
    t.e.runSeconds(0.5);
    auto* alpha = t.cup->getComponent<AlphaGroup>();
    // For a fade of one second, sine in has covered 1 - cos(45°) = 0.29 at the halfway point,
    // which leaves alpha near 0.71; a linear fade would already be at 0.5.
    EXPECT_GT(alpha->alpha, 0.5f);  // sine in: slow at first
    EXPECT_LT(alpha->alpha, 1.f);
    t.e.runSeconds(0.6);
    EXPECT_TRUE(log.contains("Soul Out Effect Complete"));
    EXPECT_FALSE(t.cup->activeSelf());
    EXPECT_FLOAT_EQ(t.cup->rect().worldPosition().y, cupAt.y + 200);
    ASSERT_TRUE(t.waitForDeparture());
    EXPECT_TRUE(t.cup->activeSelf());
    EXPECT_EQ(alpha->alpha, 1.f);
    EXPECT_EQ(t.cup->rect().worldPosition(), cupAt);
    EXPECT_FALSE(t.yes->activeSelf());
    for (Image* sl : t.slots) {
        EXPECT_FALSE(sl->gameObject()->activeSelf());
        EXPECT_FALSE(sl->sprite);
    }
}

// A whole shop: eight correct orders with a wrong one after the fourth.
TEST_F(PartTimeControllerTest, WholeShopPraiseWrongOrderWinAndNoNinthCustomer) {
    t.start();
    t.activate();
    bool wrongDone = false;
    // The loop has no step of its own: served grows only on a right order. The wrong order leaves
    // it at 4 and the round is played again, so nine customers come for eight right orders, and
    // wrongDone keeps the wrong one from repeating forever.
    for (int served = 0; served < 8;) {
        ASSERT_TRUE(t.waitForOrder()) << served;
        if (served == 4 && !wrongDone) {
            wrongDone = true;
            t.tapAll(wrongFor(t.orderIndices()));
            t.e.tick();
            EXPECT_TRUE(t.no->activeSelf());
            EXPECT_FALSE(t.yes->activeSelf());
            EXPECT_EQ(t.figureFace().name.substr(3), "e2");
            EXPECT_EQ(t.bubbleFace(), t.figureFace());
            EXPECT_TRUE(t.tip->activeSelf());
            EXPECT_EQ(t.tipText->text, "");  // a picture, no text
            EXPECT_EQ(t.count->text, "4/8");
            EXPECT_EQ(PartTimeController::currentCount, 4);
            ASSERT_TRUE(t.waitForDeparture());
            EXPECT_EQ(t.tipText->text, "");  // the praise comes only once; the warning is a picture
            continue;
        }
        t.tapAll(t.orderIndices());
        t.e.tick();
        ++served;
        EXPECT_EQ(t.count->text, std::to_string(served) + "/8");
        if (served == 5) {
            EXPECT_FALSE(t.tip->activeSelf());  // the next right order took the warning away
        }
        // The check raises the count to 4 and the praise follows one frame later, so the tip is
        // still hidden right after the check and shown after one more tick.
        if (served == 4) {
            EXPECT_FALSE(t.tip->activeSelf());
            t.e.tick();
            EXPECT_TRUE(t.tip->activeSelf());
            EXPECT_EQ(t.tipText->text, "你太棒啦");
        }
        // Leaves before the departure wait, which would use up the two seconds that are measured
        // frame by frame below.
        if (served == 8) break;
        ASSERT_TRUE(t.waitForDeparture());
    }
    EXPECT_EQ(t.tipText->text, "");
    // The frame after the check is the first to see 8; the panel comes 2 s after it.
    LogCapture log;
    t.e.tick();
    long long first = t.e.frameCount();
    // At 60 frames a second two seconds are 120 frames: after 119 the panel must still be hidden,
    // and the next tick shows it.
    t.e.runFrames(119);
    EXPECT_FALSE(t.finish->activeSelf());
    t.e.tick();
    EXPECT_EQ(t.e.frameCount(), first + 120);
    EXPECT_TRUE(t.finish->activeSelf());
    // The eighth customer still leaves; nobody comes after.
    t.e.runSeconds(20);
    EXPECT_EQ(countLines(log, "Customer has left the screen!"), 1);
    EXPECT_FALSE(t.bubble->activeSelf());
    EXPECT_FALSE(t.yes->activeSelf());
    EXPECT_FLOAT_EQ(t.figure->rect().worldPosition().x, 2);
    EXPECT_FALSE(t.canClick());
    EXPECT_FALSE(log.contains("当前次数"));
    EXPECT_EQ(t.count->text, "8/8");
}

TEST_F(PartTimeControllerTest, AClosedFinishPanelStaysClosed) {
    PartTimeController::currentCount = 0;
    t.start();
    t.activate();
    // Writing the count directly reaches the win without serving eight orders. It has to follow
    // start(), which would reset it to 0.
    PartTimeController::currentCount = 8;
    t.e.runSeconds(2.1);
    ASSERT_TRUE(t.finish->activeSelf());
    t.finish->setActive(false);
    // The count stays at 8 all this time, so a panel opened whenever the count is 8 would come
    // back; it must open once per win.
    t.e.runSeconds(5);
    EXPECT_FALSE(t.finish->activeSelf());
}

TEST_F(PartTimeControllerTest, MismatchedOrderSlotsMakeEveryOrderWrong) {
    t.e.destroy(t.order[2]->gameObject());
    t.order.pop_back();  // the fixture must not read the destroyed slot either
    // Now two order slots face three tapped slots, and the lengths can no longer match.
    s->requestTeaSlots.pop_back();
    t.start();
    t.activate();
    LogCapture log;
    ASSERT_TRUE(t.waitForOrder());
    EXPECT_TRUE(log.contains(LogLevel::Error, "requestTeaSlots"));
    std::vector<int> o = t.orderIndices();
    // The order has two teas but the check needs three filled slots, so a third tap is added. The
    // first two match the order, and it is still judged wrong because of the lengths.
    o.push_back(0);
    t.tapAll(o);
    t.e.tick();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Image slots arrays do not have the same length."));
    EXPECT_TRUE(t.no->activeSelf());
    EXPECT_EQ(PartTimeController::currentCount, 0);
}

TEST_F(PartTimeControllerTest, NoSpritesKeepsTheOldOrder) {
    t.start();
    // Cleared after start(), so the sizes were right when the buttons were wired and the taps
    // still reach the controller.
    s->sprites.clear();
    t.order[0]->sprite = Sprite("old");
    t.activate();
    LogCapture log;
    ASSERT_TRUE(t.waitForOrder());
    EXPECT_TRUE(log.contains(LogLevel::Error, "Sprites array is empty."));
    EXPECT_EQ(t.order[0]->sprite.name, "old");
    t.tap(0);  // the wired button has no picture to give: a contained fault
    EXPECT_TRUE(log.contains(LogLevel::Error, "sprites"));
}

TEST_F(PartTimeControllerTest, NoCustomersWarnsAndNoCustomerComes) {
    s->customers.clear();
    t.start();
    t.activate();
    LogCapture log;
    t.e.runSeconds(5);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "No customers available."));
    EXPECT_FLOAT_EQ(t.figure->rect().worldPosition().x, 2);
    EXPECT_FALSE(t.canClick());
}

}  // namespace

namespace {

// What a child who cannot read gets: a sound for a right and for a wrong order, a picture beside
// each tip, and a celebration (sparkles, no coins) for the last order and again with the panel.
TEST_F(PartTimeControllerTest, RightAndWrongSoundTipsCarryPicturesAndTheWinIsCelebrated) {
    AudioRecorder audio;
    Image* picture = t.tip->addComponent<Image>();
    s->tipPicture = picture;
    s->praisePicture = "icon_star";
    s->warningPicture = "icon_retry";
    s->rightSound = "sfx_success";
    s->wrongSound = "sfx_wrong";
    Object* fxObj = t.e.createObject("Celebration", t.canvas);
    auto* fx = fxObj->addComponent<CelebrationEffect>();
    fx->burstClip = "sfx_cheer";
    fx->counter = t.canvas;  // would catch a coin flying to it
    s->celebration = fx;
    t.start();
    t.activate();
    bool wrongDone = false;
    for (int served = 0; served < 8;) {
        ASSERT_TRUE(t.waitForOrder()) << served;
        audio.played.clear();
        // The third customer gets the wrong order, once; served stays at 2 and the next customer
        // makes up for it.
        bool wrong = served == 2 && !wrongDone;
        wrongDone = wrongDone || wrong;
        t.tapAll(wrong ? wrongFor(t.orderIndices()) : t.orderIndices());
        t.e.tick();
        if (wrong) {
            EXPECT_EQ(audio.played, std::vector<std::string>{"sfx_wrong"});
            EXPECT_EQ(picture->sprite, Sprite("icon_retry"));
        } else {
            ++served;
            // The list is compared whole, so an extra sound or a changed order fails too. The
            // eighth order must give the success sound first and the cheer after it.
            std::vector<std::string> want{"sfx_success"};
            if (served == 8) want = {"sfx_success", "sfx_cheer"};
            EXPECT_EQ(audio.played, want) << served;
            if (served == 4) {
                t.e.tick();
                EXPECT_EQ(picture->sprite, Sprite("icon_star"));
            }
        }
        if (served == 8) break;
        ASSERT_TRUE(t.waitForDeparture());
    }
    EXPECT_EQ(fx->gameObject()->childCount(), fx->sparkCount);  // sparkles only: the shop pays no coins
    // Drops the first cheer, so the one expected below can only come from the panel opening two
    // seconds later.
    audio.played.clear();
    t.e.runSeconds(2.2);
    EXPECT_TRUE(t.finish->activeSelf());
    EXPECT_EQ(audio.played, std::vector<std::string>{"sfx_cheer"});
    t.e.runSeconds(3);
    EXPECT_FALSE(fx->IsPlaying());
}

}  // namespace
