// The automation driver in process: script words, every command, every kind of reference, error
// lines and exit status, against the scenes of driver_fixture.h.
#include "platform/headless/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <streambuf>
#include <thread>

#include "scene/reflect.h"
#include "support/driver_fixture.h"
#include "engine/random.h"
#include "engine/services.h"
#include "engine/settings_store.h"
#include "engine/ui.h"

using namespace jl;

namespace {

// Each line is parsed as a JSON document of its own, so a blank line in the middle is not
// expected. Empty text gives an empty vector, and the newline after the last line adds no entry,
// so a test can check size() to see exactly how many lines were printed.
std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(Json::parse(line));
    return out;
}

// Gives each test its own engine, scenes and started driver. Scripts go in through run(), and what
// the driver prints collects in out. Values are read either from that text, straight from the
// components with counter(), or through the driver with get().
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Statics outlive an engine, so they are reset before the new one is built. Otherwise
        // values such as DrvCounter.created, which is expected to be 1 after the start, would
        // carry over from the test before.
        resetStatics();
        Random::seed(1);
        engine = std::make_unique<Engine>();
        registerDriverScenes(*engine);
        installDriverDispatcher(*engine);
        driver = std::make_unique<Driver>(*engine, out);
        // The time is set before start(), because start() already runs a frame and that frame
        // moves the clock on. The clock test counts from this instant plus one frame.
        ASSERT_TRUE(driver->setNow("2024-02-04T10:00:00+08:00"));
        std::string err;
        // The empty name picks the scene with build index 0. One frame has run when a test body
        // begins, which is why the tests compare against a frameCount() taken at their own start
        // instead of a fixed number.
        ASSERT_TRUE(driver->start("", &err)) << err;
    }
    void TearDown() override {
        // The driver holds a reference to the engine and has to go first.
        driver.reset();
        engine.reset();
    }
    // Clears the earlier output, so lines() shows this script alone, with its line numbers counted
    // from 1 again. The exit status is not cleared: the driver is shared by the whole test, so
    // after one failing line each later run() returns 1 too. Checks for 0 therefore have to come
    // before the first failure.
    int run(const std::string& script) {
        out.str("");
        return driver->runScript(script);
    }
    std::vector<Json> lines() const { return jsonLines(out.str()); }
    // Reads a reference without running a script line, so nothing is printed and the exit status
    // is untouched by it. An unreadable reference fails the test with its reason and yields a
    // marker string, so that the empty optional is not dereferenced and the comparison after it
    // fails as well.
    Json get(const std::string& ref) {
        std::string err;
        auto v = driver->read(ref, &err);
        EXPECT_TRUE(v.has_value()) << ref << ": " << err;
        return v ? *v : Json("<unreadable>");
    }
    // Looked up at each use and not kept, because the component goes away with its scene: after
    // "scene DrvOther" there is none, and the result must not be dereferenced there.
    DrvCounter* counter() { return engine->findAny<DrvCounter>(); }

    // Declared before the driver that writes to it. Members are destroyed in reverse order, so the
    // stream outlives the driver.
    std::ostringstream out;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Driver> driver;
};

// ---------------------------------------------------------------- words

TEST(DriverWords, SplitsAtSpacesKeepsQuotedSpacesAndStopsAtComments) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"get /Canvas/OK.name", {"get", "/Canvas/OK.name"}},
        {"  frames   3  ", {"frames", "3"}},
        {"\tframes\t3", {"frames", "3"}},
        {"echo \"two words\" x", {"echo", "two words", "x"}},
        {R"(echo "say \"hi\" \\ ok")", {"echo", R"(say "hi" \ ok)"}},
        {"call X.SetLabel \"\"", {"call", "X.SetLabel", ""}},
        {"# a comment", {}},
        {"frames 2 # two more", {"frames", "2"}},
        {"echo a#b", {"echo", "a#b"}},
        {"echo \"# not a comment\"", {"echo", "# not a comment"}},
        {R"(expect X == {"id":1})", {"expect", "X", "==", R"({"id":1})"}},
        {"", {}},
    };
    for (auto& c : cases) {
        std::vector<std::string> w;
        std::string err;
        EXPECT_TRUE(Driver::splitWords(c.line, &w, &err)) << c.line;
        EXPECT_EQ(w, c.words) << c.line;
    }
    std::vector<std::string> w;
    std::string err;
    // A quote that is still open at the end of the line is refused; the rest of the line is not
    // taken as the last word.
    EXPECT_FALSE(Driver::splitWords("echo \"open", &w, &err));
    EXPECT_EQ(err, "unterminated quote");
}

// ---------------------------------------------------------------- script and errors

TEST_F(DriverTest, EmptyAndCommentLinesRunNothingAndExitZero) {
    long long before = engine->frameCount();
    EXPECT_EQ(run("\n# only a comment\n   \n"), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(engine->frameCount(), before);
}

TEST_F(DriverTest, ErrorLinesNameTheLineSkipTheCommandAndTheRunGoesOn) {
    EXPECT_EQ(run("echo one\nfly away\necho three\n"), 1);
    auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], (Json{{"echo", "one"}}));
    EXPECT_EQ(l[1]["error"], "unknown command 'fly'");
    EXPECT_EQ(l[1]["line"], 2);
    EXPECT_EQ(l[2], (Json{{"echo", "three"}}));
    // The status stays 1 for the rest of the run.
    EXPECT_EQ(run("echo fine"), 1);
}

TEST_F(DriverTest, BadWordsAreErrorsThatRunNoFrame) {
    // The table mixes missing and surplus words, bad numbers, unknown names and commands used in
    // the wrong state, such as release and move with no pointer down. 99999999999 is a well-formed
    // number but is above 2147483647, the largest 32-bit integer. For expect, ">" is not an
    // operator.
    const char* bad[] = {
        "frames", "frames x", "frames -1", "frames 1 2", "wait abc", "wait -1", "wait nan", "key Nope", "hold Space 0",
        "hold Space x", "key", "release", "move 1,2", "drag /Canvas/Piece /Canvas/Target", "scene Nowhere",
        "setpref k float 1", "setpref k int 99999999999", "setpref k int x", "expect DrvCounter.clicks > 1",
        "clock +xd", "clock tomorrow", "call DrvCounter", "echo \"open", "get", "host-calls now", "log more",
    };
    for (const char* line : bad) {
        // Each line gets a driver of its own on the shared engine. The exit status never goes back
        // to 0 within a driver, so with a shared one the first bad line would hide a later line
        // that was wrongly accepted.
        auto fresh = std::make_unique<std::ostringstream>();
        Driver d(*engine, *fresh);
        long long before = engine->frameCount();
        // The line number is handed in by the caller; 7 is an arbitrary value that has to come
        // back in the error.
        d.runLine(line, 7);
        EXPECT_EQ(d.exitStatus(), 1) << line;
        auto l = jsonLines(fresh->str());
        ASSERT_EQ(l.size(), 1u) << line;
        EXPECT_TRUE(l[0].contains("error")) << line;
        EXPECT_EQ(l[0]["line"], 7) << line;
        EXPECT_EQ(engine->frameCount(), before) << line;
    }
}

// Interactive use: each command's output is flushed before the next line is read.
TEST_F(DriverTest, OutputOfALineIsThereBeforeTheNextLineIsRead) {
    // A stream buffer that holds one line at a time. The reader has to come back through
    // underflow() for each next line, and that is the moment when the output so far is recorded,
    // so seen[i] is what had been printed just before line i was handed over.
    struct LineFeeder : std::streambuf {
        std::vector<std::string> lines;
        size_t next = 0;
        std::string cur;
        std::ostringstream* out;
        std::vector<std::string> seen;  // the output when each line was fetched
        // Called once the current characters are used up, so cur can be overwritten here. The end
        // of input is reported before anything is recorded, which keeps seen at one entry per
        // line: three for the three lines below.
        int_type underflow() override {
            if (next >= lines.size()) return traits_type::eof();
            seen.push_back(out->str());
            cur = lines[next++] + "\n";
            // The read area points into cur, so cur has to be a member: a local string would be
            // gone when the stream reads from it.
            setg(cur.data(), cur.data(), cur.data() + cur.size());
            return traits_type::to_int_type(cur[0]);
        }
    } feeder;
    feeder.lines = {"echo first", "get DrvCounter.clicks", "echo last"};
    feeder.out = &out;
    out.str("");
    std::istream in(&feeder);
    EXPECT_EQ(driver->run(in), 0);
    ASSERT_EQ(feeder.seen.size(), 3u);
    EXPECT_EQ(feeder.seen[1], "{\"echo\":\"first\"}\n");
    EXPECT_EQ(feeder.seen[2], "{\"echo\":\"first\"}\n{\"get\":\"DrvCounter.clicks\",\"value\":0}\n");
}

// ---------------------------------------------------------------- frames, waits, scenes

TEST_F(DriverTest, FramesAndWaitRunTheFixedStep) {
    long long f0 = engine->frameCount();
    EXPECT_EQ(run("frames 3"), 0);
    EXPECT_EQ(engine->frameCount(), f0 + 3);
    double t0 = engine->time();
    // Frames last 1/60 s, so 2.5 s make 150 of them. The time is compared with a tolerance because
    // it is a sum of many steps.
    EXPECT_EQ(run("wait 2.5"), 0);
    EXPECT_EQ(engine->frameCount(), f0 + 3 + 150);
    EXPECT_NEAR(engine->time() - t0, 2.5, 1e-6);
    // Zero is a valid amount for both commands and runs no frame at all, unlike a negative one,
    // which is an error.
    EXPECT_EQ(run("wait 0\nframes 0"), 0);
    EXPECT_EQ(engine->frameCount(), f0 + 153);
}

TEST_F(DriverTest, StartLoadsBuildIndexZeroAndRunsOneFrameInIt) {
    EXPECT_EQ(engine->activeScene()->name, "DrvMain");
    EXPECT_EQ(engine->frameCount(), 1);
    EXPECT_EQ(get("DrvCounter.created"), 1);
}

TEST_F(DriverTest, SceneReplacesTheLoadedSceneAndRunsAFrameInIt) {
    // The keeper is a root object marked to survive loads, so /Keeper must still be found in the
    // new scene, while DrvCounter, which was not marked, must read as null.
    Object* keeper = engine->createObject("Keeper");
    engine->keepAcrossLoads(keeper);
    EXPECT_EQ(run("scene DrvOther\nget /Canvas/Title.text\nget /Keeper.name\nexpect DrvCounter == null"), 0) << out.str();
    EXPECT_EQ(engine->activeScene()->name, "DrvOther");
    auto l = lines();
    // Only the two get lines print. The scene command and an expect that holds are silent.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]["value"], "other");
    EXPECT_EQ(l[1]["value"], "Keeper");
    EXPECT_EQ(run("scene Nowhere"), 1);
    EXPECT_EQ(lines()[0]["error"], "unknown scene 'Nowhere'");
}

TEST(DriverStart, UnknownStartingSceneAndNoScenesAreRefused) {
    Engine e;
    std::ostringstream out;
    Driver d(e, out);
    std::string err;
    // The engine has no scenes at first, and that is reported before any name is looked up. A
    // refused start() leaves the driver usable: the same one is started successfully further down,
    // once the scenes are registered.
    EXPECT_FALSE(d.start("", &err));
    EXPECT_EQ(err, "there are no scenes");
    registerDriverScenes(e);
    EXPECT_FALSE(d.start("Nowhere", &err));
    EXPECT_EQ(err, "unknown scene 'Nowhere'");
    EXPECT_TRUE(d.start("DrvOther", &err));
    EXPECT_EQ(e.activeScene()->name, "DrvOther");
}

// ---------------------------------------------------------------- pointer

TEST_F(DriverTest, ClickRunsTheButtonsBoundOperationsAndTheRoutineTheyStart) {
    // The two waits bracket the end of the routine that the click starts. It must still be running
    // after 1.9 s and be over after 2.1 s in all, give or take the frames of the click itself, and
    // the mode has to follow it from busy back to idle.
    EXPECT_EQ(run("click /Canvas/OK\nexpect DrvCounter.clicks == 1\nexpect DrvCounter.mode == 忙碌\n"
                  "wait 1.9\nexpect DrvCounter.timerDone == false\nwait 0.2\nexpect DrvCounter.timerDone == true\n"
                  "expect DrvCounter.mode == 空闲"),
              0)
        << out.str();
}

TEST_F(DriverTest, PressAndReleaseRunAFrameEachAndReleaseClicksWhenNotDragged) {
    // Press and release cost one frame each, and click is the same pair in one command. The count
    // therefore goes from f0 to f0 + 2 and then to f0 + 4.
    long long f0 = engine->frameCount();
    EXPECT_EQ(run("press /Canvas/OK\nexpect /Canvas/OK.Button.isPressed == true\nrelease"), 0) << out.str();
    EXPECT_EQ(engine->frameCount(), f0 + 2);
    EXPECT_EQ(counter()->clicks, 1);
    EXPECT_EQ(run("click /Canvas/OK"), 0);
    EXPECT_EQ(engine->frameCount(), f0 + 4);
    EXPECT_EQ(counter()->clicks, 2);
}

TEST_F(DriverTest, TargetsEndingAtAComponentOrAReferenceFieldMeanTheirObject) {
    // A component, a field holding a reference and a field inside a list element all lead to
    // /Canvas/OK here, so the three clicks add up on one counter.
    EXPECT_EQ(run("click /Canvas/OK.Button\nclick DrvCounter.okButton\nclick DrvCounter.items[0].slot"), 0) << out.str();
    EXPECT_EQ(counter()->clicks, 3);
}

TEST_F(DriverTest, PointerTargetsThatAreInactiveAbsentOrValuesAreErrors) {
    // Two of the rows end at something that is not an object at all: clicks is a number, and the
    // slot of items[1] is null. The icon inside the template is refused because its parent is
    // inactive, although the icon itself is switched on.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"click /Canvas/Hidden", "target '/Canvas/Hidden' is not active"},
        {"press /Canvas/Template/Icon", "target '/Canvas/Template/Icon' is not active"},
        {"click DrvCounter.clicks", "target 'DrvCounter.clicks' is not a screen object"},
        {"click DrvCounter.items[1].slot", "target 'DrvCounter.items[1].slot' is not a screen object"},
        {"click /Canvas/Nope", "unknown target '/Canvas/Nope': /Canvas has no child 'Nope'"},
    };
    for (auto& c : cases) {
        // A target is checked before anything is pressed. A refused command must neither run a
        // frame nor leave the pointer down for the lines after it.
        long long f0 = engine->frameCount();
        EXPECT_EQ(run(c.line), 1) << c.line;
        ASSERT_EQ(lines().size(), 1u) << c.line;
        EXPECT_EQ(lines()[0]["error"], c.error) << c.line;
        EXPECT_EQ(engine->frameCount(), f0) << c.line;
        EXPECT_FALSE(engine->input().pointerPressed()) << c.line;
    }
}

TEST_F(DriverTest, DragOntoTheTargetRectangleDeliversBeginDragDragAndEndDrag) {
    long long f0 = engine->frameCount();
    // The drag is a press, a single move straight to the target and a release. That makes three
    // frames and exactly one drag event, and the piece ends at the target's position.
    EXPECT_EQ(run("drag /Canvas/Piece to /Canvas/Target\nexpect DrvDraggable.dropped == true\n"
                  "expect DrvDraggable.begins == 1\nexpect DrvDraggable.drags == 1\nexpect DrvDraggable.ends == 1\n"
                  "expect /Canvas/Piece.worldPosition == [400,0,0]"),
              0)
        << out.str();
    EXPECT_EQ(engine->frameCount(), f0 + 3);
}

TEST_F(DriverTest, MovesToWorldPointsDragAndOnlyTheFirstBeginsTheDrag) {
    // The first move both begins the drag and counts as a drag, so two moves give one begin and
    // two drags. The release leaves the piece at the last point, 10.5,-20, away from the target,
    // so it is not dropped.
    EXPECT_EQ(run("press /Canvas/Piece\nmove 0,0\nmove 10.5,-20\nrelease\n"
                  "expect DrvDraggable.begins == 1\nexpect DrvDraggable.drags == 2\nexpect DrvDraggable.dropped == false\n"
                  "expect /Canvas/Piece.worldPosition == [10.5,-20,0]"),
              0)
        << out.str();
    // The release above ended the press, so a move has nothing to carry and is refused.
    EXPECT_EQ(run("move 1,1"), 1);
    EXPECT_EQ(lines()[0]["error"], "move: no pointer is down (press first)");
}

// ---------------------------------------------------------------- finger commands

// The main scene with what a finger meets beyond it: a label on the OK button, a button out of
// sight in a small window (a mask), and a list that scrolls: a 300-wide view over three buttons.
class FingerTest : public DriverTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: object() resolves through the driver and needs the
        // main scene loaded.
        DriverTest::SetUp();
        canvas = object("/Canvas");
        // The caption lies over the middle of the button, where a tap lands, so a tap on OK meets
        // the label first and has to be passed on to its parent.
        add("Caption", object("/Canvas/OK"), {0, 0}, {100, 40})->addComponent<Text>()->text = "OK";
        Object* window = add("Window", canvas, {-800, 300}, {100, 100});
        window->addComponent<Mask>();
        // The window reaches 50 to each side of its centre, and this button covers 260 to 340 from
        // there, so the mask hides all of it.
        add("Far", window, {300, 0}, {80, 80})->addComponent<Button>();
        Object* view = add("Scroller", canvas, {0, 250}, {300, 100});
        view->addComponent<Mask>();
        auto* scroll = view->addComponent<ScrollView>();
        Object* content = add("Content", view, {0, 0}, {900, 100});
        // Anchored and pivoted at its left edge, the content starts flush with the left of the
        // view. At 900 wide in a view of 300 it can scroll by 600, a number the scroll test relies
        // on.
        content->rect().setAnchors({0, 0.5f}, {0, 0.5f});
        content->rect().setPivot({0, 0.5f});
        scroll->content = content;
        scroll->viewport = view;
        for (int i = 0; i < 3; ++i) {
            // The centres are at 150, 450 and 750 from the content's left edge. The buttons are
            // 300 wide, so they fill the content without gaps and each one fills the view exactly
            // when scrolled to.
            Object* b = add(("Item" + std::to_string(i)).c_str(), content, {150.f + 300.f * static_cast<float>(i), 0}, {300, 100});
            b->rect().setAnchors({0, 0.5f}, {0, 0.5f});
            b->addComponent<Button>()->onClick.addListener([this, i] { itemClicks.push_back(i); });
        }
        // Runs one frame with the new objects in place before a test takes its frame count.
        engine->tick();
    }
    // Goes through the driver's own resolver, so a path means the same object here as it does in a
    // script. A failed lookup is reported with its reason but does not stop the test.
    Object* object(const std::string& ref) {
        Driver::Value v;
        std::string err;
        EXPECT_TRUE(driver->resolve(ref, &v, &err)) << err;
        return v.object;
    }
    // The position is relative to the parent under the default anchors, which are in the middle:
    // OK at 800,-450 has just that world position under the canvas. Callers that need other
    // anchors set them afterwards.
    Object* add(const char* name, Object* parent, Vec2 pos, Vec2 size) {
        Object* o = engine->createObject(name, parent);
        o->rect().setAnchoredPosition(pos);
        o->rect().setSizeDelta(size);
        return o;
    }
    Object* canvas = nullptr;
    std::vector<int> itemClicks;
};

TEST_F(FingerTest, TapGoesDownAndUpThroughTheHitTestAndPrintsWhatItHit) {
    // A target can be a reference or a world point; 800,-450 is the centre of OK. A finger that
    // meets nothing is a valid outcome: the line prints a null hit and the status stays 0.
    struct Case {
        const char* line;
        Json hit;
        int clicks;
    } cases[] = {
        {"tap /Canvas/OK", "/Canvas/OK", 1},
        {"tap 800,-450", "/Canvas/OK", 1},
        {"tap /Canvas/OK/Caption", "/Canvas/OK", 1},  // a label hands the tap to its button
        {"tap DrvCounter.okButton", "/Canvas/OK", 1},
        {"tap 0,-150", nullptr, 0},      // on nothing that takes a tap
        {"tap /Canvas/Label", nullptr, 0},  // a label on nothing: a finger there hits nothing too
    };
    for (auto& c : cases) {
        int clicks = counter()->clicks;
        long long f0 = engine->frameCount();
        EXPECT_EQ(run(c.line), 0) << c.line << "\n" << out.str();
        ASSERT_EQ(lines().size(), 1u) << c.line;
        // Drops the four characters of "tap ", which leaves the target as it was typed. The output
        // repeats it unchanged, next to the path of what was really hit.
        std::string where = std::string(c.line).substr(4);
        EXPECT_EQ(lines()[0], (Json{{"tap", where}, {"hit", c.hit}})) << c.line;
        EXPECT_EQ(counter()->clicks, clicks + c.clicks) << c.line;
        EXPECT_EQ(engine->frameCount(), f0 + 2) << c.line;
        EXPECT_FALSE(engine->input().pointerPressed()) << c.line;
    }
}

TEST_F(FingerTest, WhereAFingerWouldHitSomethingElseOrTheWordsAreWrongNothingIsTouched) {
    // The cover sits at the same point as OK and measures 400 by 200 against 160 by 80, and as the
    // newest child of the canvas it lies on top. A finger aimed at the button therefore meets the
    // cover.
    add("Cover", canvas, {800, -450}, {400, 200})->addComponent<Button>();
    engine->tick();
    // For a reference, the finger commands compare what lies at its centre with the object asked
    // for, and refuse when they differ. A target that is not two numbers is read as a reference,
    // which is why "1,x" ends in a message about a missing type.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"tap /Canvas/OK", "a finger at the centre of /Canvas/OK hits /Canvas/Cover, not /Canvas/OK"},
        {"tap /Canvas/Window/Far", "a finger at the centre of /Canvas/Window/Far hits nothing, not /Canvas/Window/Far"},
        {"tap /Canvas/Hidden", "target '/Canvas/Hidden' is not active"},
        {"tap 1,x", "unknown target '1,x': no type '1,x'"},
        {"tap", "usage: tap TARGET|X,Y"},
        {"touch /Canvas/OK", "a finger at the centre of /Canvas/OK hits /Canvas/Cover, not /Canvas/OK"},
        {"swipe /Canvas/Piece /Canvas/Target", "usage: swipe FROM to TO [SECONDS]"},
        {"swipe /Canvas/Piece to", "usage: swipe FROM to TO [SECONDS]"},
        {"swipe /Canvas/Piece to /Canvas/Nope", "unknown target '/Canvas/Nope': /Canvas has no child 'Nope'"},
        {"swipe /Canvas/Piece to 0,0 0", "swipe: bad number of seconds '0'"},
        {"swipe /Canvas/OK to 0,0", "a finger at the centre of /Canvas/OK hits /Canvas/Cover, not /Canvas/OK"},
        {"wheel /Canvas/Scroller x", "wheel: bad amount 'x'"},
        {"wheel /Canvas/OK 1", "a finger at the centre of /Canvas/OK hits /Canvas/Cover, not /Canvas/OK"},
    };
    // The hit test and the word checks come before the finger goes down, so a refused line costs
    // no frame and changes no input state.
    for (auto& c : cases) {
        long long f0 = engine->frameCount();
        EXPECT_EQ(run(c.line), 1) << c.line;
        ASSERT_EQ(lines().size(), 1u) << c.line << "\n" << out.str();
        EXPECT_EQ(lines()[0], (Json{{"error", c.error}, {"line", 1}})) << c.line;
        EXPECT_EQ(engine->frameCount(), f0) << c.line;
        EXPECT_FALSE(engine->input().pointerPressed()) << c.line;
    }
    EXPECT_EQ(counter()->clicks, 0);
    // The contract's click still hands the press to its target, under the cover or not.
    run("click /Canvas/OK");  // (the run's status stays 1 from the errors above)
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(counter()->clicks, 1);
    // One finger at a time.
    run("press /Canvas/Piece\ntap /Canvas/Scroller\nswipe 0,0 to 1,1\nrelease");
    EXPECT_EQ(lines(), (std::vector<Json>{{{"error", "tap: a pointer is down (release first)"}, {"line", 2}},
                                          {{"error", "swipe: a pointer is down (release first)"}, {"line", 3}}}));
    EXPECT_FALSE(engine->input().pointerPressed());
}

TEST_F(FingerTest, SwipeMovesAFingerFrameByFrameFromWhatItHitsAndLiftsItAtTheEnd) {
    long long f0 = engine->frameCount();
    EXPECT_EQ(run("swipe /Canvas/Piece to /Canvas/Target"), 0) << out.str();
    EXPECT_EQ(out.str(), "{\"swipe\":\"/Canvas/Piece to /Canvas/Target\",\"hit\":\"/Canvas/Piece\"}\n");
    auto* piece = engine->findAny<DrvDraggable>();
    EXPECT_EQ(engine->frameCount(), f0 + 20);  // down, 18 moves over 0.3 s, up
    EXPECT_EQ(piece->begins, 1);
    // 0.3 s is the default duration and makes 18 frames of 1/60 s, each with one move and thus one
    // drag event.
    EXPECT_EQ(piece->drags, 18);
    EXPECT_EQ(piece->ends, 1);
    EXPECT_TRUE(piece->dropped);
    EXPECT_EQ(get("/Canvas/Piece.worldPosition"), Json::parse("[400,0,0]"));
    // Starts at 400,0, where the piece now lies. 0.1 s makes 6 more moves, taking the total from
    // 18 to 24, and the last one has to land exactly on the end point.
    EXPECT_EQ(run("swipe 400,0 to -100.5,20 0.1"), 0) << out.str();
    EXPECT_EQ(piece->drags, 24);
    EXPECT_FALSE(piece->dropped);
    EXPECT_EQ(get("/Canvas/Piece.worldPosition"), Json::parse("[-100.5,20,0]"));
    EXPECT_FALSE(engine->input().pointerPressed());
}

TEST_F(FingerTest, TouchLeavesTheFingerDownForMoveAndRelease) {
    // The finger going down does not begin a drag; the move does. The wait holds the finger still
    // for a second, and only the release drops the piece, which must still lie over the target by
    // then.
    EXPECT_EQ(run("touch /Canvas/Piece\nexpect DrvDraggable.begins == 0\nmove /Canvas/Target\nwait 1\nrelease"), 0) << out.str();
    EXPECT_EQ(lines()[0], (Json{{"touch", "/Canvas/Piece"}, {"hit", "/Canvas/Piece"}}));
    EXPECT_TRUE(engine->findAny<DrvDraggable>()->dropped);
}

TEST_F(FingerTest, AListScrollsByASwipeThatStartsOnAnItemAndByTheWheelAndTapsStillPressItems) {
    const char* pos = "/Canvas/Scroller.ScrollView.horizontalNormalizedPosition";
    // The swipe drags the list by 200 of its 600, a third of the way, so reaching 1 takes the
    // glide during the wait. It starts on Item0, yet the press has become a scroll and must not
    // click the button.
    EXPECT_EQ(run("swipe /Canvas/Scroller/Content/Item0 to -200,250 0.1\nwait 2"), 0) << out.str();
    EXPECT_TRUE(itemClicks.empty());
    EXPECT_NEAR(get(pos).get<double>(), 1, 1e-6);  // a fling: it glides on to the end
    // The tap needs the list at its end, where Item2 fills the view. The wheel then goes back 5
    // times 60, which is 300 of 600 and leaves the position at 0.5. Its hit is still Item2, the
    // item under the finger before the list moved.
    EXPECT_EQ(run("tap /Canvas/Scroller/Content/Item2\nwheel /Canvas/Scroller -5"), 0) << out.str();
    EXPECT_EQ(itemClicks, (std::vector<int>{2}));
    EXPECT_EQ(lines()[1], (Json{{"wheel", "/Canvas/Scroller"}, {"hit", "/Canvas/Scroller/Content/Item2"}}));
    EXPECT_NEAR(get(pos).get<double>(), 0.5, 1e-6);  // five notches of 60 back
    // A hundred notches are worth far more than the 600 there is to scroll, so the position has to
    // stop at 1.
    EXPECT_EQ(run("wheel 0,250 100"), 0);
    EXPECT_NEAR(get(pos).get<double>(), 1, 1e-6);
}

TEST_F(FingerTest, WaitRealSleepsAndThenRunsAFrameInWhichAnAnswerFromAnotherThreadArrives) {
    // As the desktop's web requests hand over answers that finished on their own threads.
    std::atomic<bool> answered{false};
    std::string seen;
    // exchange(false) lets the answer be posted once, however many frames follow. The hook refers
    // to locals of this test, so the engine must not run frames after the body has returned.
    engine->addHook(Engine::Hook::EndOfFrame, [&] {
        if (answered.exchange(false)) engine->postMainThread([&] { seen = "answer"; });
    });
    // The answer is ready after about 20 ms, well inside the 100 ms of real sleep.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answered = true;
    });
    long long f0 = engine->frameCount();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run("wait-real 0.1"), 0) << out.str();
    // Joined before the checks. Destroying a thread that is still joinable ends the process, so no
    // ASSERT that returns early may be placed above this line.
    worker.join();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_EQ(seen, "answer");
    EXPECT_EQ(engine->frameCount(), f0 + 2);  // handed over in the first, run in the second
    EXPECT_EQ(run("wait-real 0"), 0);
    // With no answer on its way, even a wait of zero seconds runs one frame.
    EXPECT_EQ(engine->frameCount(), f0 + 3);
    EXPECT_EQ(run("wait-real -1"), 1);
    EXPECT_EQ(lines()[0]["error"], "bad number of seconds '-1'");
}

// ---------------------------------------------------------------- keys

TEST_F(DriverTest, KeyGoesDownInOneFrameAndUpInTheNext) {
    long long f0 = engine->frameCount();
    // The two frames are one in which the key is held and one in which it goes up.
    EXPECT_EQ(run("key Space"), 0);
    EXPECT_EQ(engine->frameCount(), f0 + 2);
    EXPECT_EQ(counter()->keyDowns, 1);
    EXPECT_EQ(counter()->keyHeldFrames, 1);
    EXPECT_EQ(counter()->keyUps, 1);
}

TEST_F(DriverTest, HoldKeepsTheKeyDownForNFramesThenLiftsIt) {
    long long f0 = engine->frameCount();
    // Four held frames and one for the key to go up make five. The key is written in lower case
    // here and as Space in the test before; both name the same key.
    EXPECT_EQ(run("hold space 4"), 0);
    EXPECT_EQ(engine->frameCount(), f0 + 5);
    EXPECT_EQ(counter()->keyDowns, 1);
    EXPECT_EQ(counter()->keyHeldFrames, 4);
    EXPECT_EQ(counter()->keyUps, 1);
}

// ---------------------------------------------------------------- call, host

TEST_F(DriverTest, CallRunsAnOperationWithNoneOneIntegerOrOneTextAndRunsNoFrame) {
    long long f0 = engine->frameCount();
    // One click plus 5 plus 10 gives 16. The target can name the type, the object with the type,
    // or the object alone, in which case the component that has the operation is found. The
    // operation's parameter decides how a word is read: 42 goes to SetLabel as text and replaces
    // "two words".
    EXPECT_EQ(run("call DrvCounter.Click\ncall DrvCounter.Add 5\ncall /Canvas/Manager.DrvCounter.SetLabel \"two words\"\n"
                  "call /Canvas/Manager.Add 10\ncall DrvCounter.SetLabel 42\ncall DrvCounter.SetMode 忙碌"),
              0)
        << out.str();
    EXPECT_EQ(engine->frameCount(), f0);
    EXPECT_EQ(counter()->clicks, 16);
    EXPECT_EQ(counter()->label, "42");
    EXPECT_EQ(counter()->mode, DrvMode::Busy);
}

TEST_F(DriverTest, CallErrors) {
    // The message depends on how far the line gets: finding the target, then a component, then the
    // operation, and at last its argument. None of the rows may reach the operation, which the
    // click count below confirms.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"call DrvCounter.Nope", "call: DrvCounter has no operation 'Nope'"},
        {"call DrvCounter.Add", "call: Add takes an argument (int)"},
        {"call DrvCounter.Add many", "call: Add takes an integer, not 'many'"},
        {"call DrvCounter.Click 1", "call: Click takes no argument"},
        {"call DrvCounter.clicks.Add 1", "call: 'DrvCounter.clicks' is not a component"},
        {"call Nobody.Add 1", "unknown target 'Nobody': no type 'Nobody'"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(run(c.line), 1) << c.line;
        ASSERT_EQ(lines().size(), 1u) << c.line;
        EXPECT_EQ(lines()[0]["error"], c.error) << c.line;
    }
    EXPECT_EQ(counter()->clicks, 0);
    // An enum member the type lacks: the reflection's reason.
    EXPECT_EQ(run("call DrvCounter.SetMode 飞"), 1);
    EXPECT_NE(lines()[0]["error"].get<std::string>().find("unknown enum member"), std::string::npos);
}

TEST_F(DriverTest, AFaultInsideACalledOperationIsLoggedLikeAnyHandlerAndTheRunGoesOn) {
    // The fault is no error of the command, so the status stays 0, and it shows up only through
    // the log.
    EXPECT_EQ(run("call DrvCounter.Fault\nlog"), 0);
    auto l = lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0]["log"], "error");
}

TEST_F(DriverTest, HostDeliversAMessageAtOnceAndHostCallsListsNewCallsOnly) {
    long long f0 = engine->frameCount();
    // The message arrives without a frame. CallHost makes two host calls, both printed by the
    // first host-calls; the second has nothing new to print. The argument "b c" stays one entry.
    EXPECT_EQ(run("host Manager OnHostMessage \"hello there\"\ncall DrvCounter.CallHost\nhost-calls\nhost-calls"), 0) << out.str();
    EXPECT_EQ(engine->frameCount(), f0);
    EXPECT_EQ(counter()->lastMessage, "hello there");
    EXPECT_EQ(out.str(), "{\"host\":\"ShowAD_JL\",\"args\":[]}\n{\"host\":\"Share\",\"args\":[\"a\",\"b c\",\"d\"]}\n");
    // The game refusing a message is the game's behaviour, printed, not a failed command.
    EXPECT_EQ(run("host Manager NoSuchMethod x"), 0);
    EXPECT_EQ(lines()[0]["refused"], "host Manager NoSuchMethod");
    EXPECT_EQ(lines()[0]["line"], 1);
    // Unlike a missing method, a missing receiver is an error of the command itself and sets the
    // exit status.
    EXPECT_EQ(run("host Nobody M x"), 1);
    EXPECT_EQ(lines()[0]["error"], "host: no active object named 'Nobody'");
}

// ---------------------------------------------------------------- references

TEST_F(DriverTest, ReferencesReadObjectsComponentsFieldsAndObjectValues) {
    // The "active" value counts the parents and activeSelf does not: the template's icon has
    // activeSelf true but active false. A type that is known but has no component in the scene
    // reads as null, while DrvAbsent.total still gives 3. The childCount row has to follow when
    // the fixture scene gains or loses children of the canvas.
    struct Case {
        const char* ref;
        Json value;
    } cases[] = {
        {"/Canvas/OK", {{"object", "/Canvas/OK"}, {"active", true}}},
        {"/Canvas/0", {{"object", "/Canvas/OK"}, {"active", true}}},
        {"/Canvas/Template/Icon", {{"object", "/Canvas/Template/Icon"}, {"active", false}}},
        {"DrvCounter", {{"component", "DrvCounter"}, {"object", "/Canvas/Manager"}}},
        {"/Canvas/Manager.DrvSpawner", {{"component", "DrvSpawner"}, {"object", "/Canvas/Manager"}}},
        {"/Canvas/Manager.DrvCounter.clicks", 0},
        {"DrvCounter.mode", "空闲"},
        {"DrvCounter.ratio", 0.25},
        {"DrvCounter.secret", 7},
        {"DrvCounter.doubled", 0},
        {"DrvCounter.created", 1},
        {"DrvCounter.Instance", {{"component", "DrvCounter"}, {"object", "/Canvas/Manager"}}},
        {"DrvCounter.okButton", {{"object", "/Canvas/OK"}, {"active", true}}},
        {"DrvCounter.okButton.sprite", "ok"},
        {"DrvCounter.items[0].label", "a"},
        {"DrvCounter.items[1].id", 2},
        {"DrvCounter.items[1].slot", nullptr},
        {"DrvCounter.items[0].slot.name", "OK"},
        {"DrvCounter.items.Count", 2},
        {"DrvAbsent", nullptr},
        {"DrvAbsent.total", 3},
        {"Button", {{"component", "Button"}, {"object", "/Canvas/OK"}}},
        {"/Canvas/Hidden.Button.interactable", true},
        {"/Canvas/Hidden.active", false},
        {"/Canvas/Hidden.activeSelf", false},
        {"/Canvas/Template/Icon.activeSelf", true},
        {"/Canvas/OK.name", "OK"},
        {"/Canvas/OK.path", "/Canvas/OK"},
        {"/Canvas.childCount", 9},
        {"/Canvas/OK.sprite", "ok"},
        {"/Canvas/Manager.sprite", nullptr},
        {"/Canvas/Target.sprite", nullptr},
        {"/Canvas/OK.color", {1, 1, 1, 1}},
        {"/Canvas/Label.color", {0, 0, 0, 1}},
        {"/Canvas/Label.text", "hello"},
        {"/Canvas/OK.text", nullptr},
        {"/Canvas/OK.interactable", true},
        {"/Canvas/Label.alpha", 0.5},
        {"/Canvas/Slider.value", 0.75},
        {"/Canvas/OK.anchoredPosition", {800, -450}},
        {"/Canvas/OK.localPosition", {800, -450, 0}},
        {"/Canvas/OK.worldPosition", {800, -450, 0}},
        {"/Canvas/OK.size", {160, 80}},
        {"/Canvas/OK.corners", {{720, -490, 0}, {720, -410, 0}, {880, -410, 0}, {880, -490, 0}}},
        {"/Canvas/OK.scale", {1, 1, 1}},
        {"/Canvas/OK.rotation", 0},
        {"/Canvas/OK.skin", nullptr},
        {"/Canvas/OK.animation", nullptr},
    };
    // The corners follow from centre and size: 800 ± 80 and -450 ± 40 give 720 to 880 and -490 to
    // -410, listed from the lower left, up, across and down.
    for (auto& c : cases) {
        EXPECT_EQ(get(c.ref), c.value) << c.ref;
    }
}

TEST_F(DriverTest, ChildStepsAfterAReferenceFieldAndAfterAComponent) {
    // A slash after a field goes on from the object the field refers to, inactive or not, and a
    // number in place of a name picks the child at that index, counted from 0.
    EXPECT_EQ(get("DrvSpawner.itemTemplate/Icon.path"), "/Canvas/Template/Icon");
    EXPECT_EQ(get("DrvSpawner.itemTemplate/0.name"), "Icon");
    EXPECT_EQ(get("/Canvas/Manager.DrvSpawner.itemTemplate.sprite"), "item");
}

TEST_F(DriverTest, UnreadableReferencesAreErrors) {
    // "bad reference" is for text that cannot be taken apart, such as an empty step or a missing
    // bracket. "unknown target" is for a well-formed reference that leads nowhere, and it says at
    // which step. A number with no child at that index is reported like a missing name.
    struct Case {
        const char* ref;
        const char* error;
    } cases[] = {
        {"/Nope", "unknown target '/Nope': no root object 'Nope'"},
        {"/Canvas/Nope", "unknown target '/Canvas/Nope': /Canvas has no child 'Nope'"},
        {"/Canvas/99", "unknown target '/Canvas/99': /Canvas has no child '99'"},
        {"/Canvas/OK.nope", "unknown target '/Canvas/OK.nope': /Canvas/OK has no component or value 'nope'"},
        {"DrvCounter.nope", "unknown target 'DrvCounter.nope': DrvCounter has no field 'nope'"},
        {"NoSuchType", "unknown target 'NoSuchType': no type 'NoSuchType'"},
        {"DrvAbsent.nope", "unknown target 'DrvAbsent.nope': there is no DrvAbsent in the loaded scenes"},
        {"DrvCounter.items[5]", "unknown target 'DrvCounter.items[5]': index 5 is outside the list (size 2)"},
        {"DrvCounter.items[x]", "unknown target 'DrvCounter.items[x]': bad index [x]"},
        {"DrvCounter.items[0", "bad reference 'DrvCounter.items[0': missing ]"},
        {"DrvCounter.clicks[0]", "unknown target 'DrvCounter.clicks[0]': [0] after a value that is not a list"},
        {"DrvCounter.items[1].slot.name", "unknown target 'DrvCounter.items[1].slot.name': .name after null"},
        {"DrvCounter.items[0].nope", "unknown target 'DrvCounter.items[0].nope': the value has no field 'nope'"},
        {"/Canvas.", "bad reference '/Canvas.'"},
        {"/", "bad reference '/'"},
        {"/Canvas//OK.name", "bad reference '/Canvas//OK.name'"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(run(std::string("get ") + c.ref), 1) << c.ref;
        ASSERT_EQ(lines().size(), 1u) << c.ref;
        EXPECT_EQ(lines()[0]["error"], c.error) << c.ref;
    }
}

TEST_F(DriverTest, TypeFindsTheFirstComponentInTreeOrderActiveOrNot) {
    // The only button on an inactive object comes second; the first one is OK's.
    engine->findByPath("/Canvas/OK")->setActive(false);
    EXPECT_EQ(get("Button"), (Json{{"component", "Button"}, {"object", "/Canvas/OK"}}));
    // The search has to move on to the next button once the first is destroyed. A frame is run
    // before looking again, so that the removal has taken effect.
    engine->destroy(engine->findByPath("/Canvas/OK"));
    EXPECT_EQ(run("frames 1"), 0);
    EXPECT_EQ(get("Button"), (Json{{"component", "Button"}, {"object", "/Canvas/Hidden"}}));
}

TEST_F(DriverTest, TemplateCopiesShareANameAndListElementsStillReachTheirOwnCopy) {
    // The three copies are all called Template, so a path by name means the first of them, and the
    // path printed for spawned[2] does not single it out. A list element, or a child index such as
    // /Canvas/List/1, reaches the copy itself. The template stays inactive although its copies are
    // active.
    EXPECT_EQ(run("call DrvSpawner.Spawn\ncall DrvSpawner.Spawn\ncall DrvSpawner.Spawn\nframes 1"), 0) << out.str();
    EXPECT_EQ(get("/Canvas/List.childCount"), 3);
    EXPECT_EQ(get("DrvSpawner.spawned[2]"), (Json{{"object", "/Canvas/List/Template"}, {"active", true}}));
    EXPECT_EQ(get("DrvSpawner.spawned[0].text"), "item 0");
    EXPECT_EQ(get("DrvSpawner.spawned[2].text"), "item 2");
    EXPECT_EQ(get("/Canvas/List/1.text"), "item 1");
    EXPECT_EQ(get("/Canvas/List/Template.text"), "item 0");
    EXPECT_EQ(get("/Canvas/Template.activeSelf"), false);
}

TEST_F(DriverTest, GetPrintsOrderedJsonWithEnumNamesAndShortFloats) {
    EXPECT_EQ(run("get DrvCounter.okButton\nget DrvCounter\nget DrvCounter.mode\nget DrvCounter.ratio\nget /Canvas/Label.alpha\n"
                  "get DrvCounter.items[1]\nget \"DrvCounter.label\""),
              0);
    // The raw text is compared instead of parsed values, so the order of the keys and the spelling
    // of the numbers count too.
    EXPECT_EQ(out.str(),
              "{\"get\":\"DrvCounter.okButton\",\"value\":{\"object\":\"/Canvas/OK\",\"active\":true}}\n"
              "{\"get\":\"DrvCounter\",\"value\":{\"component\":\"DrvCounter\",\"object\":\"/Canvas/Manager\"}}\n"
              "{\"get\":\"DrvCounter.mode\",\"value\":\"空闲\"}\n"
              "{\"get\":\"DrvCounter.ratio\",\"value\":0.25}\n"
              "{\"get\":\"/Canvas/Label.alpha\",\"value\":0.5}\n"
              "{\"get\":\"DrvCounter.items[1]\",\"value\":{\"id\":2,\"label\":\"b\",\"slot\":null}}\n"
              "{\"get\":\"DrvCounter.label\",\"value\":\"\"}\n");
    // 0.3f widened to a double is about 0.30000001192, and those extra digits must not be printed.
    counter()->ratio = 0.3f;
    EXPECT_EQ(run("get DrvCounter.ratio"), 0);
    EXPECT_EQ(out.str(), "{\"get\":\"DrvCounter.ratio\",\"value\":0.3}\n");
}

// ---------------------------------------------------------------- expect

TEST_F(DriverTest, ExpectComparesJsonValues) {
    counter()->label = "two words";
    // Numbers are compared with a small tolerance: 0.25 equals 0.250001 but not 0.26. The right
    // side may be JSON, a bare word taken as text, or the path of an object. Inside a larger
    // value, an object stands as its path, as in the slot of items[0].
    const char* holds[] = {
        "expect DrvCounter.clicks == 0",
        "expect DrvCounter.clicks != 1",
        "expect DrvCounter.ratio == 0.25",
        "expect DrvCounter.ratio == 0.250001",
        "expect DrvCounter.ratio != 0.26",
        "expect DrvCounter.label == \"two words\"",
        "expect DrvCounter.mode == 空闲",
        "expect DrvCounter.mode == \"\\\"空闲\\\"\"",
        "expect DrvCounter.timerDone == false",
        "expect DrvCounter.items[1].slot == null",
        "expect DrvCounter.okButton == /Canvas/OK",
        "expect DrvCounter.okButton != /Canvas/Hidden",
        "expect DrvCounter == /Canvas/Manager.DrvCounter",
        "expect /Canvas/OK.size == [160,80]",
        "expect /Canvas/OK.size != [160,81]",
        "expect DrvCounter.items[0] == {\"id\":1,\"label\":\"a\",\"slot\":\"/Canvas/OK\"}",
        "expect DrvAbsent == null",
        "expect /Canvas/Slider.value == 0.75",
    };
    for (const char* line : holds) {
        EXPECT_EQ(run(line), 0) << line << "\n" << out.str();
        // An expectation that holds prints nothing, so the output of a script shows only what it
        // asked for and what failed.
        EXPECT_EQ(out.str(), "") << line;
    }
}

TEST_F(DriverTest, AFailedExpectPrintsTheExpectationTheValueAndItsLineAndTheRunExitsOne) {
    // A failed expectation does not stop the script: the echo after it still runs.
    EXPECT_EQ(run("expect DrvCounter.clicks == 3\necho after"), 1);
    EXPECT_EQ(out.str(), "{\"expect\":\"DrvCounter.clicks == 3\",\"value\":0,\"line\":1}\n{\"echo\":\"after\"}\n");
    EXPECT_EQ(run("echo one\n\nexpect DrvCounter.label != \"\""), 1);
    EXPECT_EQ(out.str(), "{\"echo\":\"one\"}\n{\"expect\":\"DrvCounter.label != \\\"\\\"\",\"value\":\"\",\"line\":3}\n");
    EXPECT_EQ(run("expect DrvCounter.nope == 1"), 1);
    // A reference that cannot be read gives an error line, not a failed expectation with a value.
    EXPECT_TRUE(lines()[0].contains("error"));
}

// ---------------------------------------------------------------- prefs, echo, log

TEST_F(DriverTest, PrefsReadWriteAndDeleteTheStore) {
    // An absent key reads as null, both before the first write and after the delete. An int comes
    // back as a JSON number and a text as a string.
    EXPECT_EQ(run("pref coins\nsetpref coins int 500\nsetpref name text \"Jelly Cat\"\npref coins\npref name\ndelpref coins\npref coins"), 0);
    EXPECT_EQ(out.str(),
              "{\"pref\":\"coins\",\"value\":null}\n{\"pref\":\"coins\",\"value\":500}\n"
              "{\"pref\":\"name\",\"value\":\"Jelly Cat\"}\n{\"pref\":\"coins\",\"value\":null}\n");
    EXPECT_EQ(engine->store().getString("name"), "Jelly Cat");
}

TEST_F(DriverTest, AStoreThatRefusesWritesMakesSetprefAnError) {
    auto store = std::make_unique<MemoryStore>();
    // Set before the store is moved into the engine; after the move this pointer is empty.
    store->setFailWrites(true);
    engine->setStore(std::move(store));
    EXPECT_EQ(run("setpref coins int 5"), 1);
    EXPECT_EQ(lines().back()["error"], "setpref: the store did not take coins");
}

TEST_F(DriverTest, EchoJoinsItsWords) {
    // Words are joined with one space, so the run of spaces between a and b shrinks, while those
    // inside the quotes stay. With no words the text is empty.
    EXPECT_EQ(run("echo\necho a   b\necho \"x  y\""), 0);
    EXPECT_EQ(out.str(), "{\"echo\":\"\"}\n{\"echo\":\"a b\"}\n{\"echo\":\"x  y\"}\n");
}

TEST_F(DriverTest, LogPrintsTheLinesSinceTheLastLog) {
    Log::info("before");
    // The first log takes the lines it prints, so the second has none left.
    EXPECT_EQ(run("log\nlog"), 0);
    EXPECT_EQ(out.str(), "{\"log\":\"info\",\"text\":\"before\"}\n");
    Log::warning("careful");
    Log::error("broken");
    EXPECT_EQ(run("log"), 0);
    EXPECT_EQ(out.str(), "{\"log\":\"warning\",\"text\":\"careful\"}\n{\"log\":\"error\",\"text\":\"broken\"}\n");
}

// A run that never reads its log (hours of monkey play) keeps only the latest lines, and says how
// many it left out.
TEST_F(DriverTest, LogKeepsTheLatestTenThousandLinesAndCountsTheRest) {
    // Empties the buffer first, so that lines written during the set-up do not add to the count.
    run("log");
    for (int i = 0; i < 10250; ++i) Log::info("line " + std::to_string(i));
    EXPECT_EQ(run("log"), 0);
    auto l = lines();
    ASSERT_EQ(l.size(), 10001u);
    EXPECT_EQ(l[0], Json::parse(R"({"logDropped":250})"));
    EXPECT_EQ(l[1]["text"], "line 250");
    EXPECT_EQ(l.back()["text"], "line 10249");
    Log::info("after");
    EXPECT_EQ(run("log"), 0);
    EXPECT_EQ(out.str(), "{\"log\":\"info\",\"text\":\"after\"}\n");  // the count starts again
}

TEST_F(DriverTest, EchoLogPrintsEachLineAsItIsWrittenAndLogStillHasIt) {
    driver->setEchoLog(true);
    out.str("");
    Log::info("now");
    EXPECT_EQ(out.str(), "{\"log\":\"info\",\"text\":\"now\"}\n");
    // run() has cleared the output, so the line seen here is a second copy, taken from the buffer.
    EXPECT_EQ(run("log"), 0);
    EXPECT_EQ(out.str(), "{\"log\":\"info\",\"text\":\"now\"}\n");
}

// ---------------------------------------------------------------- clock

TEST_F(DriverTest, TheDeviceClockStartsAtNowAndAdvancesWithGameTime) {
    auto local = [] { return deviceClock().localNow(); };
    // Expects TZ to be unset for the test process: then the +08:00 given to setNow, 480 minutes,
    // holds for every instant, 1970 included.
    EXPECT_EQ(deviceClock().utcOffsetMinutesAt(0), 480);
    // start() ran one frame of 1/60 s.
    EXPECT_EQ(local().isoDateTime(480), "2024-02-04T10:00:00+08:00");
    EXPECT_EQ(run("wait 60"), 0);
    EXPECT_EQ(local().isoDateTime(480), "2024-02-04T10:01:00+08:00");
    // Relative moves add to the running clock: 10:01 plus a day, two hours and thirty minutes is
    // 12:31 on the next day.
    EXPECT_EQ(run("clock +1d"), 0);
    EXPECT_EQ(local().isoDate(), "2024-02-05");
    EXPECT_EQ(run("clock +2h\nclock +30m"), 0);
    EXPECT_EQ(local().isoDateTime(480), "2024-02-05T12:31:00+08:00");
    // A time without an offset keeps the current one, +08:00. The wait then carries the clock over
    // midnight.
    EXPECT_EQ(run("clock 2024-03-01T23:59:00\nwait 60"), 0);
    EXPECT_EQ(local().isoDateTime(480), "2024-03-02T00:00:00+08:00");
    // The Z sets the offset to 0 from here on. Going back a day from 1 March then gives 29
    // February, as 2024 is a leap year.
    EXPECT_EQ(run("clock 2024-03-01T08:00:00Z"), 0);
    EXPECT_EQ(deviceClock().utcOffsetMinutesAt(0), 0);
    EXPECT_EQ(local().isoDateTime(0), "2024-03-01T08:00:00+00:00");
    EXPECT_EQ(run("clock -1d"), 0);
    EXPECT_EQ(local().isoDate(), "2024-02-29");
}

TEST_F(DriverTest, AClockMoveBeyondTheYears1To9999IsAnErrorAndLeavesTheClock) {
    // Some amounts overflow 64-bit milliseconds when multiplied out. 106751991167 days just fit,
    // but adding the present time would overflow. 3000000 days are about 8214 years and pass the
    // year 9999, and 740000 days back, about 2026 years, fall before the year 1.
    const std::vector<std::string> refused = {"clock +99999999999999d", "clock -99999999999999d",
                                              "clock +106751991167d", "clock +3000000d", "clock -740000d",
                                              "clock +99999999999999999m"};
    for (auto& line : refused) {
        // The frame afterwards shows that the clock still runs from where it was and that the
        // refused move prints just its one error.
        EXPECT_EQ(run(line + "\nframes 1"), 1) << line;
        auto l = lines();
        ASSERT_EQ(l.size(), 1u) << line;
        EXPECT_TRUE(l[0].contains("error")) << line;
        EXPECT_EQ(deviceClock().localNow().isoDate(), "2024-02-04") << line;
    }
    run("clock +2900000d\nwait 1");  // the exit status stays 1 from the refusals
    EXPECT_TRUE(lines().empty()) << "year 9964 is still a date: " << out.str();
    EXPECT_EQ(deviceClock().localNow().year, 9964);
}

TEST_F(DriverTest, TheDriverPutsThePreviousClockBack) {
    // The clock's numbers are arbitrary, as the checks compare addresses and not times. The
    // replacements nest: the inner driver puts this clock back, and the scope ends before the
    // fixture's own driver is torn down.
    auto mine = std::make_shared<FixedClock>(123456, 60);
    ScopedDeviceClock scoped(mine);
    {
        std::ostringstream o;
        Driver d(*engine, o);
        EXPECT_NE(&deviceClock(), mine.get());
    }
    EXPECT_EQ(&deviceClock(), mine.get());
}

// ---------------------------------------------------------------- tween, determinism

TEST_F(DriverTest, ATweenStartedByACallAdvancesWithTheFrames) {
    // The call itself runs no frame, so the whole second of the tween falls into the two waits:
    // halfway from 1 to 2 after 30 frames and at its end after 60.
    EXPECT_EQ(run("call DrvCounter.Grow\nwait 0.5\nexpect /Canvas/Manager.scale == [1.5,1.5,1.5]\nwait 0.5\n"
                  "expect /Canvas/Manager.scale == [2,2,2]"),
              0)
        << out.str();
}

// Does a whole run from nothing and returns its output. Resetting the statics, the seed and the
// clock each time removes what an earlier run in the same process could leave behind. The wait
// outlasts the routine started by the click.
std::string pressWaitRead(uint64_t seed) {
    resetStatics();
    Random::seed(seed);
    Engine e;
    registerDriverScenes(e);
    std::ostringstream out;
    Driver d(e, out);
    d.setNow("2024-02-04T10:00:00+08:00");
    EXPECT_TRUE(d.start("", nullptr));
    EXPECT_EQ(d.runScript("click /Canvas/OK\nwait 2.5\nget DrvCounter.rolled\nget DrvCounter.timerDone\n"), 0);
    return out.str();
}

TEST(DriverDeterminism, TheSameSeedGivesTheSameOutputOnEveryRun) {
    std::string first = pressWaitRead(42);
    // Checked first, so that equal outputs mean runs that got to the end and not ones that stopped
    // short in the same way.
    EXPECT_NE(first.find("timerDone\",\"value\":true"), std::string::npos) << first;
    EXPECT_EQ(pressWaitRead(42), first);
    EXPECT_EQ(pressWaitRead(42), first);
    // Shows that the seed really reaches the rolled value. It relies on 42 and 43 giving different
    // rolls, so a change to the generator or to the range may call for another pair.
    EXPECT_NE(pressWaitRead(43), first);
}

}  // namespace
