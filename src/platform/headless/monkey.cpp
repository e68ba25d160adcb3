#include "platform/headless/monkey.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/flow/PlayTimeLimit.h"
#include "game/flow/SceneLoader.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "engine/services.h"
#include "game/host/ParentGate.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/panels/HintHand.h"
#include "game/workshop/FanAndFoodInteraction.h"
#include "game/economy/Ledger.h"
#include "platform/headless/driver.h"
#include "platform/headless/monkey_states.h"
#include "scene/scene_file.h"

#ifndef __EMSCRIPTEN__
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
// Forking, pipes and signals are used where this is 1. Where it is 0, checkHome() finds nothing,
// monkeyShrink() returns its input and runMonkey() reports a setup failure.
#define JL_MONKEY_FORKS 1
#else
#define JL_MONKEY_FORKS 0
#endif

namespace jl {

namespace {

using Json = nlohmann::json;

// Error lines the game writes by design on paths a child takes: the region lookup with the network
// away (the monkey plays offline), and a mould picked before any bottle, whose colourless jelly has
// no record (the tray jelly stays blank until a bottle is picked). `previous` is the last error line.
bool designedError(const std::string& text, const std::string& previous) {
    auto endsWith = [](const std::string& t, const std::string& tail) {
        return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The null assignment message is excused only directly after a colourless lookup. The log sink
    // stores excused lines as the previous one too, so any other error line in between makes it
    // count.
    bool colourless = [&](const std::string& t) {
        return t.rfind("GetJellyData 返回为 null，", 0) == 0 && endsWith(t, "颜色: None");
    }(previous);
    return text.rfind("Failed to get city address: ", 0) == 0 ||
           (text.rfind("GetJellyData 返回为 null，", 0) == 0 && endsWith(text, "颜色: None")) ||
           (colourless && text == "jellyData 为 null，无法赋值 eatAnimationSprites。");
}

// nextInput() picks one with equal chance and sends it as "key NAME".
const char* const kKeys[] = {"Space", "A", "Escape", "Return", "M", "Left", "Right", "Up", "Down", "Z", "Backspace", "1"};

// Seconds a tray may stay empty, and a draggable outside the canvas, before it counts.
constexpr double kStreamEndGrace = CharacterEatingInteraction::kShowEndDelay + 5.0;
constexpr double kOutsideGrace = 2.0;
constexpr double kSettle = 1.5;  // game seconds after each tap of the way home
constexpr double kSettledSeconds = 120;  // in a scene before its leaving buttons draw the child

// Failure details travel as one tab-separated line through a pipe and end up in a one-line script
// comment, so a break or tab inside them would split the record.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

// Lets two failures compare equal when just their numbers differ: "exited 3 without a report" and
// "exited 1 without a report" both become "exited  without a report". Dots and minus signs go too,
// so 3.5 and -12 leave nothing behind.
std::string digitsOut(const std::string& s) {
    std::string r;
    for (char c : s)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-') r += c;
    return r;
}

// Rounds to whole units, so (12.6, -3.4) becomes "13,-3". The rounded text is what gets played, so
// a replay of the line aims at the same point.
std::string pointText(Vec2 p) {
    return std::to_string(static_cast<long>(std::lround(p.x))) + "," + std::to_string(static_cast<long>(std::lround(p.y)));
}

// Two decimals, so 1.5 gives "1.50". As with points, the first run already plays the rounded
// value.
std::string secondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

// Axis-aligned bounds in world units; contains() counts the border as inside.
struct Box {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool contains(Vec2 p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
    Vec2 centre() const { return {(minX + maxX) / 2, (minY + maxY) / 2}; }
    float w() const { return maxX - minX; }
    float h() const { return maxY - minY; }
};

// A rotated or mirrored rect has its corners in any order, so the bounds are taken over all of
// them. Starting from the first corner and not from zero keeps an object far from the origin from
// being stretched to it.
Box boxOf(const Object& o) {
    auto c = o.rect().worldCorners();
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (auto& v : c) {
        b.minX = std::min(b.minX, v.x);
        b.minY = std::min(b.minY, v.y);
        b.maxX = std::max(b.maxX, v.x);
        b.maxY = std::max(b.maxY, v.y);
    }
    return b;
}

// A handler for press or release alone is enough; a full click handler is not required.
bool takesTap(const Object& o) { return enabledOfKind(o, kPointerClick | kPointerDown | kPointerUp) != nullptr; }
bool takesDrag(const Object& o) { return enabledOfKind(o, kDrag | kBeginDrag) != nullptr; }

// How likely a button is to lead back home, by its name and its parents' names.
int homeScore(const Object& o) {
    // Words match as case-sensitive substrings and the first group that hits decides: "CloseHome"
    // scores 100, not 50, because the home words are tried first. A name with none of the words
    // still scores 1, so it stays a candidate of last resort.
    std::string name = o.name();
    auto has = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (name.find(w) != std::string::npos) return true;
        return false;
    };
    if (has({"Home", "home", "首页", "主页", "返回", "Back", "back"})) return 100;
    if (has({"Close", "close", "关闭", "Agree", "同意", "Play", "OK", "Ok", "Continue", "Cancel", "Collect", "Skip"})) return 50;
    if (has({"Refuse", "Policy", "Read"})) return 10;
    return 1;
}

}  // namespace

// Decides whether a shortened list still shows the same problem. The time is ignored, since
// removing lines shifts it. Messages are compared, without numbers, for errors, crashes and driver
// complaints; for the other kinds the kind alone settles it, so a "balance" failure at -5 matches
// one at -20.
bool MonkeyFailure::same(const MonkeyFailure& o) const {
    if (kind != o.kind) return false;
    if (kind == "error" || kind == "crash" || kind == "driver") return digitsOut(detail) == digitsOut(o.detail);
    return true;
}

// ---------------------------------------------------------------- one game

struct MonkeyGame::State {
    std::unique_ptr<Engine> engine;
    std::ostringstream out;
    std::unique_ptr<Driver> driver;
    int logSink = -1;
    std::optional<MonkeyFailure> failure;
    std::string lastError;
    bool inLive = false;
    bool beenHome = false;
    std::map<const Object*, int> tapped;  // taps aimed at each object of the scene now shown
    std::string lastScene;
    double trayEmptySince = -1;
    std::map<std::string, double> outsideSince;  // by path: objects of a reloaded scene are new
    bool checking = true;  // off while the way home is searched: those taps are not the child's
    MonkeyStates states;
    double sceneSince = 0;  // game time the scene now shown was entered
    double lastAdultAt = -1e9;  // game time of the last adult input
    bool sceneByAdult = false;  // the scene now shown came of an adult's input
    bool sceneFromEntry = false;  // the scene now shown was opened from the entry scene
    int lastSceneIndex = -1;
    std::string lastSceneName;
    int guideLeft = 0, guideWaits = 0;  // inputs left in a stretch of following the hand; waits for it
    int adultLeft = 0, adultWaits = 0;  // inputs left in a stretch of adult play; inputs it waited

    // The sink goes first because its callback works through s_, which reset() has already cleared
    // when this destructor runs: an error logged during teardown would reach a null state. The
    // driver was built on the engine, so it goes before it.
    ~State() {
        if (logSink >= 0) Log::removeSink(logSink);
        driver.reset();
        engine.reset();
    }
    // The first failure wins; later ones are often its consequences, and shrinking needs one fixed
    // target. While checking is off nothing is recorded.
    void fail(std::string kind, std::string detail) {
        if (failure || !checking) return;
        failure = MonkeyFailure{std::move(kind), oneLine(std::move(detail)), engine ? engine->time() : 0};
    }
};

MonkeyGame::MonkeyGame(const MonkeyOptions& options) : options_(options) {}
MonkeyGame::~MonkeyGame() = default;

// Valid only after start() has created the engine; there is no null check.
Engine& MonkeyGame::engine() { return *s_->engine; }

// Empty before start() and whenever the engine has no active scene.
std::string MonkeyGame::activeSceneName() const {
    const Scene* sc = s_ && s_->engine ? s_->engine->activeScene() : nullptr;
    return sc ? sc->name : std::string();
}

bool MonkeyGame::start(std::string* error) {
    s_.reset();
    resetStatics();
    s_ = std::make_unique<State>();
    State& s = *s_;
    s.engine = std::make_unique<Engine>();
    Engine& e = *s.engine;
    e.setFixedStep(1.f / 60.f);
    Random::seed(options_.seed);
    e.setStore(std::make_unique<MemoryStore>());
    s.driver = std::make_unique<Driver>(e, s.out);
    if (!options_.now.empty() && !s.driver->setNow(options_.now)) {
        *error = "not a date-time: " + options_.now;
        return false;
    }
    installMessageDispatcher(e);
    std::vector<std::string> errors;
    ledger().loadFolderPrices(options_.scenesDir);
    if (!registerSceneDirectory(e, options_.scenesDir, &errors)) {
        *error = errors.empty() ? "the scene folder " + options_.scenesDir + " does not register" : errors[0];
        return false;
    }

    s.logSink = Log::addSink([this](const LogLine& l) {
        if (l.level != LogLevel::Error) return;
        if (!designedError(l.text, s_->lastError)) s_->fail("error", l.text);
        s_->lastError = l.text;
    });
    if (auto* host = dynamic_cast<RecordingHost*>(&e.host()))
        host->onCall = [this](const RecordingHost::Call& c) {
            // A host app clears the game's data itself when asked.
            if (c.method == "CleanPackageData" && s_->checking) s_->states.hostCleared(s_->engine->time());
        };
    s.driver->afterFrame = [this] {
        State& st = *s_;
        if (st.checking) st.states.frame(*st.engine);
        const Scene* sc = st.engine->activeScene();
        const std::string& name = sc ? sc->name : std::string();
        if (name == options_.homeScene) st.beenHome = true;
        if (name != st.lastScene) {
            st.lastScene = name;
            st.sceneSince = st.engine->time();
            st.sceneByAdult = st.engine->time() - st.lastAdultAt < 5;
            st.sceneFromEntry = st.lastSceneIndex == 0 && st.lastSceneName != options_.homeScene;
            st.lastSceneName = name;
            st.lastSceneIndex = sc ? sc->buildIndex : -1;
            if (sc && std::find(stats_.scenes.begin(), stats_.scenes.end(), sc->name) == stats_.scenes.end())
                stats_.scenes.push_back(sc->name);
            st.outsideSince.clear();
            st.tapped.clear();
            st.trayEmptySince = -1;
        }
    };

    std::string err;
    if (!s.driver->start(options_.scene, &err)) {
        *error = err;
        return false;
    }
    return true;
}

void MonkeyGame::count(const std::string& line) {
    ++stats_.lines;
    if (line.rfind("tap ", 0) == 0) ++stats_.taps;
    else if (line.rfind("swipe ", 0) == 0 || line.rfind("touch ", 0) == 0) ++stats_.swipes;
    else if (line.rfind("key ", 0) == 0) ++stats_.keys;
    else if (line.rfind("wait ", 0) == 0) ++stats_.waits;
}

std::optional<MonkeyFailure> MonkeyGame::play(const std::string& line) {
    State& s = *s_;
    int before = s.driver->exitStatus();
    s.out.str("");
    s.driver->runLine(line, static_cast<int>(stats_.lines) + 1);
    if (s.checking) count(line);
    if (s.driver->exitStatus() != before) s.fail("driver", line + ": " + s.out.str());
    if (!s.failure && s.checking) checkAfterInput();
    stats_.gameSeconds = s.engine->time();
    stats_.reached = s.states.counts();
    stats_.firstReached = s.states.firstAt();
    return s.failure;
}

std::vector<std::string> MonkeyGame::newlyReached() { return s_->states.takeNew(); }

// Checks that need time to pass, run after each line. They compare game time with remembered
// starting points, so a failure shows at the first line that ends past the grace, not at the exact
// moment.
std::optional<MonkeyFailure> MonkeyGame::checkAfterInput() {
    State& s = *s_;
    Engine& e = *s.engine;
    double now = e.time();
    // A live stream whose tray is empty ends.
    Ref<CharacterEatingInteraction> live = CharacterEatingInteraction::Instance();
    bool inLive = live && live->gameObject()->activeInHierarchy();
    if (inLive && !s.inLive) ++stats_.liveStreams;
    s.inLive = inLive;
    if (inLive) {
        // Slots whose reference is null do not count as jelly, so a list of nulls is as empty as a
        // list with no entries.
        bool empty = std::none_of(live->currenyJellyList.begin(), live->currenyJellyList.end(),
                                  [](const Ref<JellyCtrl>& j) { return static_cast<bool>(j); });
        if (!empty) s.trayEmptySince = -1;
        else if (s.trayEmptySince < 0) s.trayEmptySince = now;
        else if (now - s.trayEmptySince > kStreamEndGrace)
            s.fail("stream", "the tray has been empty for " + secondsText(now - s.trayEmptySince) + " s and the live stream goes on");
    } else {
        s.trayEmptySince = -1;
    }
    // Nothing a child must drag lies outside the canvas (once the finger is up).
    Object* canvas = nullptr;
    if (e.activeScene())
        for (auto& r : e.activeScene()->roots)
            if (r->name() == "Canvas" && r->activeInHierarchy()) canvas = r.get();
    // While the finger is down a dragged object may rightly be past the edge, so the timers are
    // left as they are until it lifts.
    if (canvas && !e.input().pointerPressed()) {
        Box bounds = boxOf(*canvas);
        std::set<std::string> seen;
        e.forEachRoot([&](Object& root) {
            root.walk([&](const Object& o) {
                if (!o.activeInHierarchy()) return false;
                // The centre decides: an object that sticks out halfway is still within reach.
                if (takesDrag(o) && !o.getComponent<ScrollView>() && !bounds.contains(boxOf(o).centre())) {
                    std::string path = o.path();
                    seen.insert(path);
                    // emplace() keeps the earlier time when the path is already known, so the
                    // clock runs from the first sighting.
                    auto [it, fresh] = s.outsideSince.emplace(path, now);
                    if (!fresh && now - it->second > kOutsideGrace)
                        s.fail("outside", o.path() + " lies at " + pointText(boxOf(o).centre()) + ", outside the canvas, where no finger reaches it");
                }
                return true;
            });
            return true;
        });
        // An object that came back inside loses its entry, so leaving again starts a full new
        // grace period.
        for (auto it = s.outsideSince.begin(); it != s.outsideSince.end();)
            it = seen.count(it->first) ? std::next(it) : s.outsideSince.erase(it);
    }
    return s.failure;
}

namespace {

// The caption of a button: its own label or its child's.
std::string captionOf(const Object& o) {
    if (auto* t = o.getComponent<Text>()) return t->text;
    for (int i = 0; i < o.childCount(); ++i)
        if (auto* t = o.child(i)->getComponent<Text>()) return t->text;
    return {};
}

// A button a finger reaches at its centre whose caption reads `label`, inside `in`.
const Object* reachableByCaption(const Engine& e, const Object& in, const std::string& label) {
    const Object* found = nullptr;
    in.walk([&](const Object& o) {
        if (found || !o.activeInHierarchy()) return false;
        if (takesTap(o) && captionOf(o) == label && e.hitTest(boxOf(o).centre()) == &o) found = &o;
        return !found;
    });
    return found;
}

// Buttons that leave what the child is doing: on screen all the time, they would otherwise end
// most plays long before the end of the workshop.
bool leaves(const Object& o) {
    if (o.getComponent<SceneLoader>()) return true;
    const std::string& n = o.name();
    for (const char* w : {"Restart", "Home", "home", "Back", "back", "返回", "首页"})
        if (n.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

// The child who does what the helping hand shows: its target tapped, or its drag carried out and
// held there for a while (the fan must rest on the jelly to cool it). While the hand has not come
// yet the child waits for it.
std::vector<std::string> MonkeyGame::guidedInput(std::mt19937_64& rng) {
    State& s = *s_;
    Engine& e = *s.engine;
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    if (s.guideLeft <= 0) {
        if (uni(0, 1) >= options_.guideShare) return {};
        s.guideLeft = static_cast<int>(uni(6, 40));
        s.guideWaits = 0;
    }
    Object *from = nullptr, *to = nullptr;
    for (HintHand* h : e.findAll<HintHand>())
        if (Object* t = h->shownTargetObject()) {
            from = t;
            to = h->shownDropObject();
            break;
        }
    // What the hand shows may leave the scene (the hub's start): a child who has only just come
    // plays here a while first.
    if (from && leaves(*from) && e.time() - s.sceneSince <= kSettledSeconds) {
        s.guideLeft = 0;
        return {};
    }
    if (!from) {
        if (++s.guideWaits > 15) {  // no hand here: the child goes back to playing
            s.guideLeft = 0;
            return {};
        }
        ++stats_.guided;
        return {"wait 1"};
    }
    s.guideWaits = 0;
    --s.guideLeft;
    ++stats_.guided;
    Vec2 a = boxOf(*from).centre();
    if (!to) return {"tap " + pointText(a), "wait " + secondsText(uni(0.1, 0.8))};
    Vec2 b = boxOf(*to).centre();
    std::vector<std::string> lines{"touch " + pointText(a)};
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) lines.push_back("move " + pointText(lerp(a, b, static_cast<float>(i) / steps)));
    lines.push_back("wait " + secondsText(uni(0.5, 7)));
    lines.push_back("release");
    return lines;
}

// The parent: answers an open parental gate (it knows the answer), and now and then opens what the
// gate guards (the drawer, the consent's answers) and uses the drawer's buttons.
std::vector<std::string> MonkeyGame::adultInput(std::mt19937_64& rng) {
    State& s = *s_;
    Engine& e = *s.engine;
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    if (ParentGatePanel* panel = ParentGatePanel::current()) {
        if (panel->resting || (s.adultLeft <= 0 && uni(0, 1) >= options_.adultAnswerShare)) return {};  // the child's tap
        const Object& gate = *panel->gameObject();
        std::vector<std::string> lines;
        if (panel->confirming) {
            const Object* b = reachableByCaption(e, gate, uni(0, 1) < 0.85 ? "确定" : "取消");
            if (b) lines = {"tap " + pointText(boxOf(*b).centre())};
        } else if (auto* guard = e.findAny<ParentGate>()) {
            for (char c : guard->expectedAnswer()) {
                const Object* key = reachableByCaption(e, gate, std::string(1, c));
                if (!key) return {};
                lines.push_back("tap " + pointText(boxOf(*key).centre()));
            }
        }
        if (lines.empty()) return {};
        ++stats_.adult;
        s.lastAdultAt = e.time();
        lines.push_back("wait " + secondsText(uni(0.3, 1.5)));
        return lines;
    }
    if (s.adultLeft <= 0) {
        if (uni(0, 1) >= options_.adultShare) return {};
        s.adultLeft = static_cast<int>(uni(2, 6));
        s.adultWaits = 0;
    }
    // What an adult taps: a guarded button, or a button in the drawer, that a finger reaches.
    std::vector<const Object*> buttons;
    e.forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            if (!o.activeInHierarchy()) return false;
            bool adults = o.getComponent<ParentGate>() != nullptr;
            for (const Object* a = o.parent(); a && !adults; a = a->parent()) adults = a->name() == "Drawer";
            if (adults && takesTap(o) && e.hitTest(boxOf(o).centre()) == &o) buttons.push_back(&o);
            return true;
        });
        return true;
    });
    if (buttons.empty()) {
        // Nothing of the adults' in reach yet (a panel over it): the child plays on for a while.
        if (++s.adultWaits > 20) s.adultLeft = 0;
        return {};
    }
    --s.adultLeft;
    ++stats_.adult;
    s.lastAdultAt = e.time();
    const Object* b = buttons[static_cast<size_t>(uni(0, static_cast<double>(buttons.size()) - 1e-9))];
    return {"tap " + pointText(boxOf(*b).centre()), "wait " + secondsText(uni(0.5, 2))};
}

std::vector<std::string> MonkeyGame::nextInput(std::mt19937_64& rng) {
    if (auto lines = adultInput(rng); !lines.empty()) return lines;
    if (auto lines = guidedInput(rng); !lines.empty()) return lines;
    Engine& e = *s_->engine;
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };

    Box canvas{-960, -540, 960, 540};
    if (e.activeScene())
        for (auto& r : e.activeScene()->roots)
            if (r->name() == "Canvas") canvas = boxOf(*r);
    // The buttons that leave (back, home, start over) wait until the child has played here a while.
    bool settled = e.time() - s_->sceneSince > kSettledSeconds;
    auto tapWeight = [&](const Object& o) { return leaves(o) ? (settled ? 0.5 : 0.02) : homeScore(o) >= 100 ? 0.2 : 1.0; };
    std::vector<Box> taps, drags, spots;
    std::vector<const Object*> tapObjects;
    std::vector<double> tapWeights;  // the way home is there for the checks; a child plays on
    e.forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            if (!o.activeInHierarchy()) return false;
            if (o.components().empty()) return true;  // a bare holder: nothing to see or touch
            Box b = boxOf(o);
            if (b.w() < 2 || b.h() < 2) return true;
            if (takesTap(o)) {
                taps.push_back(b);
                tapObjects.push_back(&o);
                tapWeights.push_back(tapWeight(o) / (1.0 + s_->tapped[&o]));
            }
            if (takesDrag(o)) drags.push_back(b);
            if (b.w() < canvas.w() * 0.9f) spots.push_back(b);
            return true;
        });
        return true;
    });
    // Where the screen asks for a drag to end: the jelly under the fan, the streamer's mouth.
    std::vector<Box> goals;
    for (auto* fan : e.findAll<FanAndFoodInteraction>())
        if (fan->foodTransform) goals.push_back(boxOf(*fan->foodTransform));
    if (auto live = CharacterEatingInteraction::Instance(); live && live->gameObject()->activeInHierarchy())
        for (auto* t : {&live->characterTransform, &live->characterTransform2})
            if (*t && (*t)->activeInHierarchy()) goals.push_back(boxOf(**t));
    auto inside = [&](const Box& b) {
        return Vec2{static_cast<float>(uni(b.minX + b.w() * 0.1, b.maxX - b.w() * 0.1)),
                    static_cast<float>(uni(b.minY + b.h() * 0.1, b.maxY - b.h() * 0.1))};
    };
    // Anywhere a finger can land on the screen: the canvas, or now and then the bars beside it.
    auto anywhere = [&](double outsideShare) {
        Box b = canvas;
        if (uni(0, 1) < outsideShare) {
            float mx = canvas.w() * 0.15f, my = canvas.h() * 0.15f;
            b = Box{canvas.minX - mx, canvas.minY - my, canvas.maxX + mx, canvas.maxY + my};
        }
        return Vec2{static_cast<float>(uni(b.minX, b.maxX)), static_cast<float>(uni(b.minY, b.maxY))};
    };
    // A curious child: what has been tapped less often is tapped more. Only what a finger can
    // reach there counts: a button under a panel is the panel's to take.
    auto tapPoint = [&] {
        if (!taps.empty() && uni(0, 1) >= 0.15)
            for (int tries = 0; tries < 8; ++tries) {
                if (std::all_of(tapWeights.begin(), tapWeights.end(), [](double w) { return w <= 0; })) break;
                size_t i = std::discrete_distribution<size_t>(tapWeights.begin(), tapWeights.end())(rng);
                if (e.hitTest(taps[i].centre()) != tapObjects[i]) {
                    tapWeights[i] = 0;
                    continue;
                }
                ++s_->tapped[tapObjects[i]];
                return inside(taps[i]);
            }
        return anywhere(0.2);
    };

    std::vector<std::string> lines;
    double r = uni(0, 1);
    // Something on screen that can be dragged draws a child's finger to it.
    if (!drags.empty() && r < 0.45 && uni(0, 1) < 0.3) r = 0.61;
    if (r < 0.45) {
        lines.push_back("tap " + pointText(tapPoint()));
    } else if (r < 0.53) {
        std::string t = "tap " + pointText(tapPoint());
        lines = {t, t};
    } else if (r < 0.60) {
        lines.push_back("tap " + pointText(anywhere(0.1)));
    } else if (r < 0.73) {
        // A drag from something draggable: to something on screen, anywhere, or off the canvas; now
        // and then as slowly as a child holding the fan over the jelly.
        Vec2 from = drags.empty() ? tapPoint() : inside(drags[pick(drags.size())]);
        double d = uni(0, 1);
        Vec2 to = d < 0.4 && !goals.empty() ? goals[pick(goals.size())].centre()
                  : d < 0.6 && !spots.empty() ? spots[pick(spots.size())].centre()
                                              : anywhere(d < 0.8 ? 0.0 : 1.0);
        double secs = uni(0, 1) < 0.3 ? uni(8, 25) : uni(0.1, 2.5);
        lines.push_back("swipe " + pointText(from) + " to " + pointText(to) + " " + secondsText(secs));
    } else if (r < 0.81) {
        Vec2 from = uni(0, 1) < 0.5 ? tapPoint() : anywhere(0.1);
        lines.push_back("swipe " + pointText(from) + " to " + pointText(anywhere(0.1)) + " " + secondsText(uni(0.05, 0.8)));
    } else if (r < 0.86) {
        // A long hold: the finger rests, moving a little as fingers do.
        Vec2 at = tapPoint();
        lines.push_back("swipe " + pointText(at) + " to " + pointText(at + Vec2{2, 1}) + " " + secondsText(uni(0.8, 3)));
    } else if (r < 0.89) {
        lines.push_back(std::string("key ") + kKeys[pick(std::size(kKeys))]);
    } else if (r < 0.91) {
        // The mouse wheel of the window and the browser.
        int notches = static_cast<int>(std::uniform_int_distribution<int>(-4, 4)(rng));
        lines.push_back("wheel " + pointText(tapPoint()) + " " + std::to_string(notches == 0 ? 1 : notches));
    } else {
        lines.push_back("wait " + secondsText(uni(0.5, 4)));
    }
    if (lines.back().rfind("wait", 0) != 0 && uni(0, 1) < 0.5) lines.push_back("wait " + secondsText(uni(0.1, 1.2)));
    return lines;
}

// ---------------------------------------------------------------- the way home

#if JL_MONKEY_FORKS
namespace {
// Runs fn in a forked copy of this process; true when it exits 0.
template <class F>
bool inFork(F&& fn) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(fn() ? 0 : 1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace
#endif

namespace {
// A button to try: its homeScore(), its place in the walk and the point to tap.
struct HomeCandidate {
    int score;
    int order;
    Vec2 at;
};
// Buttons a finger can reach (the hit test at their centre finds them), most likely home first;
// among equals the one drawn last (on top: a panel's own button).
std::vector<HomeCandidate> homeCandidates(const Engine& e) {
    std::vector<HomeCandidate> cands;
    int order = 0;
    e.forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            if (!o.activeInHierarchy()) return false;
            // Counts each active object, button or not, so a higher number means later in the
            // walk.
            ++order;
            if (!takesTap(o)) return true;
            Vec2 c = boxOf(o).centre();
            if (e.hitTest(c) == &o) cands.push_back({homeScore(o), order, c});
            return true;
        });
        return true;
    });
    std::sort(cands.begin(), cands.end(), [](const HomeCandidate& a, const HomeCandidate& b) {
        // No two entries share an order number, so the result is fully determined even though
        // std::sort is not stable.
        return a.score != b.score ? a.score > b.score : a.order > b.order;
    });
    return cands;
}
}  // namespace

// A load still pending would replace the scene, so Home does not count until it has settled.
bool MonkeyGame::atHome() { return activeSceneName() == options_.homeScene && !s_->engine->loadPending(); }

void MonkeyGame::tapAndSettle(Vec2 at) {
    play("tap " + pointText(at));
    play("wait " + secondsText(kSettle));
    // A tap may start a scene load that outlasts the wait. The guard ends this after 600 single
    // frames, 10 game seconds at the 1/60 s step, so a load that does not finish cannot trap the
    // search.
    for (int guard = 0; s_->engine->loadPending() && guard < 600; ++guard) play("frames 1");
}

// Depth-first search in which each tap is made in a forked copy. This process stays on its screen,
// so the next button starts from the same state with nothing to undo. Success passes back up as
// exit status 0 from copy to copy.
bool MonkeyGame::searchHome(int depth) {
    if (atHome()) return true;
    if (depth >= options_.homeTaps) return false;
    auto cands = homeCandidates(*s_->engine);
    if (cands.empty()) {
        play("wait 3");  // nothing to tap yet: a splash or a panel on its way
        if (atHome()) return true;
        cands = homeCandidates(*s_->engine);
    }
#if JL_MONKEY_FORKS
    // Three buttons per screen bound the work: with homeTaps at 3 there are at most 3 x 3 x 3 = 27
    // paths.
    const size_t tries = std::min<size_t>(cands.size(), 3);
    for (size_t i = 0; i < tries; ++i)
        if (inFork([&] {
                tapAndSettle(cands[i].at);
                return searchHome(depth + 1);
            }))
            return true;
#endif
    return false;
}

std::optional<MonkeyFailure> MonkeyGame::checkHome() {
#if JL_MONKEY_FORKS
    State& s = *s_;
    if (s.failure) return s.failure;
    // The entry screen's consent is the parent's to give, behind a gate a child cannot pass: until
    // the game has been Home once, its entry scene has no way there for a child, by design.
    const Scene* sc = s.engine->activeScene();
    // So is it when an adult's answer there (the consent asked again) led back to it.
    if (sc && sc->buildIndex == 0 && (!s.beenHome || s.sceneByAdult)) return std::nullopt;
    // The parents' play-time limit, once up, covers the game until a grown-up closes it.
    if (auto* limit = s.engine->findAny<PlayTimeLimit>(); limit && limit->timeUp) return std::nullopt;
    // And a screen the entry opens before the consent is given (its policy link) leads back there.
    if (sc && s.sceneFromEntry && !s.engine->store().hasKey("PolicyConsent")) return std::nullopt;
    ++stats_.checkpoints;
    // Greedy first, the most likely button each time: one short play when the way is plain. A
    // finger still down (a list of inputs cut short while shrinking) is lifted first.
    if (inFork([&] {
            s.checking = false;
            if (s.engine->input().pointerPressed()) play("release");
            for (int i = 0; i < options_.homeTaps && !atHome(); ++i) {
                auto cands = homeCandidates(*s.engine);
                if (cands.empty()) play("wait 3");
                else tapAndSettle(cands[0].at);
            }
            return atHome();
        }))
        return std::nullopt;
    // Then a search that backtracks through the next likeliest buttons.
    if (inFork([&] {
            s.checking = false;
            if (s.engine->input().pointerPressed()) play("release");
            return searchHome(0);
        }))
        return std::nullopt;
    s.fail("home", "from here (scene " + activeSceneName() + ") no " + std::to_string(options_.homeTaps) +
                       " taps lead back to " + options_.homeScene);
    return s.failure;
#else
    return std::nullopt;
#endif
}

// ---------------------------------------------------------------- processes: play, replay, shrink

std::string monkeyScript(const MonkeyOptions& o, const std::vector<std::string>& lines, const MonkeyFailure* f) {
    // Writes a script that can be played again: the options on an args line, the failure, if
    // given, as comments, then the inputs. The detail must be free of line breaks, or its tail
    // would be read as an input line.
    std::ostringstream s;
    s << "# args: --scenes " << o.scenesDir;
    if (!o.scene.empty()) s << " --scene " << o.scene;
    s << " --seed " << o.seed << " --now " << o.now << "\n";
    if (f) {
        s << "# monkey, seed " << o.seed << ": " << f->kind << " at " << secondsText(f->at) << " s: " << f->detail << "\n";
        if (f->kind == "home")
            s << "# (after the last line no " << o.homeTaps << " taps lead back to " << o.homeScene << ")\n";
    }
    for (auto& l : lines) s << l << "\n";
    return s.str();
}

#if JL_MONKEY_FORKS
namespace {

// A pipe may accept just part of the data, so it loops until all is written. On an error it gives
// up silently.
void writeAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = write(fd, s.data() + off, s.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

// Gives, for example, "F balance", a tab, "12.50", a tab and the detail. The detail comes last and
// may hold anything but a line break.
std::string failureLine(const MonkeyFailure& f) {
    return "F " + f.kind + "\t" + secondsText(f.at) + "\t" + f.detail + "\n";
}

// Undoes failureLine() once the leading "F " is cut off. With a tab missing, the fields after it
// keep their defaults.
MonkeyFailure parseFailure(const std::string& rest) {
    MonkeyFailure f;
    auto t1 = rest.find('\t');
    auto t2 = rest.find('\t', t1 == std::string::npos ? rest.size() : t1 + 1);
    f.kind = rest.substr(0, t1);
    if (t1 != std::string::npos) f.at = std::strtod(rest.substr(t1 + 1, t2 - t1 - 1).c_str(), nullptr);
    if (t2 != std::string::npos) f.detail = rest.substr(t2 + 1);
    return f;
}

// A child that ended without saying why: how it ended.
MonkeyFailure endedBadly(int status, bool hung) {
    // Tested first because reap() kills a hung child, and its status would otherwise read as a
    // crash.
    if (hung) return {"hang", "no progress within the time allowed", 0};
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        // The alarm set for a replay ends it this way. It gives the same kind as a silent pipe, so
        // a hang in the run and one in the replay match.
        if (sig == SIGALRM) return {"hang", "no progress within the time allowed", 0};
        return {"crash", std::string("killed by signal ") + strsignal(sig), 0};
    }
    return {"crash", "exited " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " without a report", 0};
}

// A pid of -1 means nothing was started. The descriptor is the reading end, which reap() closes.
struct Child {
    pid_t pid = -1;
    int fd = -1;
};

// Starts fn(writeFd) in a child whose standard output is closed off; the parent reads its lines.
template <class F>
Child spawn(F&& fn) {
    int p[2];
    if (pipe(p) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return {};
    }
    if (pid == 0) {
        close(p[0]);
        fn(p[1]);
        _exit(0);
    }
    // The parent must drop its copy of the writing end, or read() would not see the end of the
    // stream when the child exits.
    close(p[1]);
    return {pid, p[0]};
}

// Reads a child's lines until it closes its end; each line goes to onLine. False when it hung.
template <class F>
bool readLines(const Child& c, double hangSeconds, F&& onLine) {
    // Holds the part of a line that has arrived so far. A last piece without a line break is
    // dropped when the stream ends.
    std::string buf;
    char chunk[4096];
    for (;;) {
        pollfd pfd{c.fd, POLLIN, 0};
        // The limit is on silence, not total time: it starts afresh whenever data arrives.
        int r = poll(&pfd, 1, static_cast<int>(hangSeconds * 1000));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return false;
        ssize_t n = read(c.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buf.append(chunk, static_cast<size_t>(n));
        size_t nl;
        while ((nl = buf.find('\n')) != std::string::npos) {
            onLine(buf.substr(0, nl));
            buf.erase(0, nl + 1);
        }
    }
    return true;
}

int reap(const Child& c, bool hung) {
    // Without the kill, waiting for a hung child would block forever.
    if (hung) kill(c.pid, SIGKILL);
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(c.fd);
    return status;
}

}  // namespace

// Plays the lines in a new child and tells whether they end in the target's failure. A game that
// does not start, or a clean exit without a report, counts as no.
bool monkeyReproduces(const MonkeyOptions& options, const std::vector<std::string>& lines, const MonkeyFailure& target) {
    Child c = spawn([&](int fd) {
        // At least 1, because alarm(0) sets no alarm. The child writes nothing until it ends, so
        // this limit covers the whole replay; the parent waits 5 s longer as a second guard.
        alarm(static_cast<unsigned>(std::max(1.0, options.hangSeconds)));
        MonkeyGame game(options);
        std::string err;
        if (!game.start(&err)) {
            // The reader accepts "F " lines only, and the child then exits with 0, so this is not
            // taken for a failure.
            writeAll(fd, "X\n");
            return;
        }
        std::optional<MonkeyFailure> f;
        for (auto& l : lines)
            if ((f = game.play(l))) break;
        // play() does not look for the way home, so this kind needs its check made after the last
        // line.
        if (!f && target.kind == "home") f = game.checkHome();
        if (f) writeAll(fd, failureLine(*f));
    });
    if (c.pid < 0) return false;
    std::optional<MonkeyFailure> seen;
    bool ok = readLines(c, options.hangSeconds + 5, [&](const std::string& l) {
        if (l.rfind("F ", 0) == 0) seen = parseFailure(l.substr(2));
    });
    int status = reap(c, !ok);
    if (!seen && (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) seen = endedBadly(status, !ok);
    return seen && seen->same(target);
}

// Expects a list that already shows the target. Each change is kept only if a replay still shows
// it, so the result does too. The budget is a number of replays, shared by both passes.
std::vector<std::string> monkeyShrink(const MonkeyOptions& options, std::vector<std::string> lines, const MonkeyFailure& target) {
    int budget = options.shrinkReplays;
    // Delete chunks, halving their size whenever no chunk of the current size can go.
    size_t chunk = std::max<size_t>(1, lines.size() / 2);
    while (budget > 0 && !lines.empty()) {
        bool removed = false;
        // With 8 lines the chunk starts at 4: it tries without the first four, then without the
        // last four, then goes to 2 and to 1. After a removal start stays put, because the
        // following lines have moved down to it.
        for (size_t start = 0; start < lines.size() && budget > 0;) {
            std::vector<std::string> cand(lines.begin(), lines.begin() + static_cast<long>(start));
            cand.insert(cand.end(), lines.begin() + static_cast<long>(std::min(lines.size(), start + chunk)), lines.end());
            --budget;
            if (monkeyReproduces(options, cand, target)) {
                lines = std::move(cand);
                removed = true;
            } else {
                start += chunk;
            }
        }
        if (!removed) {
            // A full pass over single lines that removed none ends the search.
            if (chunk == 1) break;
            chunk = std::max<size_t>(1, chunk / 2);
        }
    }
    // Waits that remain may be longer than needed: try the shortest that still shows it.
    for (auto& l : lines) {
        if (budget <= 0) break;
        if (l.rfind("wait ", 0) != 0 || std::strtod(l.c_str() + 5, nullptr) <= 0.1) continue;
        std::string keep = l;
        l = "wait 0.1";
        --budget;
        if (!monkeyReproduces(options, lines, target)) l = keep;
    }
    return lines;
}

MonkeyResult runMonkey(const MonkeyOptions& options, std::ostream& out) {
    MonkeyResult res;
    out << Json{{"monkey", "start"}, {"seed", options.seed}, {"scene", options.scene}, {"seconds", options.seconds}}.dump() << "\n";
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    Child c = spawn([&](int fd) {
        MonkeyGame game(options);
        std::string err;
        if (!game.start(&err)) {
            writeAll(fd, failureLine({"setup", err, 0}));
            return;
        }
        std::mt19937_64 rng(options.seed * 0x9E3779B97F4A7C15ull + 1);
        double nextCheck = options.checkpointSeconds;
        size_t scenesSeen = 0;
        std::optional<MonkeyFailure> f;
        for (auto& l : options.prefix) {
            writeAll(fd, "L " + l + "\n");
            if ((f = game.play(l))) break;
        }
        while (!f && game.engine().time() < options.seconds) {
            for (auto& l : game.nextInput(rng)) {
                writeAll(fd, "L " + l + "\n");
                if ((f = game.play(l))) break;
            }
            for (; scenesSeen < game.stats().scenes.size(); ++scenesSeen)
                writeAll(fd, "S " + game.stats().scenes[scenesSeen] + "\t" + secondsText(game.engine().time()) + "\n");
            for (auto& r : game.newlyReached())
                writeAll(fd, "R " + r + "\t" + secondsText(game.stats().firstReached.count(r) ? game.stats().firstReached.at(r) : game.engine().time()) + "\n");
            if (!f && options.checkpointSeconds > 0 && game.engine().time() >= nextCheck) {
                nextCheck = game.engine().time() + options.checkpointSeconds;
                f = game.checkHome();
            }
        }
        if (f) {
            writeAll(fd, failureLine(*f));
            return;
        }
        const MonkeyStats& st = game.stats();
        writeAll(fd, "D " + Json{{"gameSeconds", st.gameSeconds}, {"taps", st.taps}, {"swipes", st.swipes}, {"keys", st.keys},
                                 {"waits", st.waits}, {"lines", st.lines}, {"liveStreams", st.liveStreams}, {"checkpoints", st.checkpoints},
                                 {"guided", st.guided}, {"adult", st.adult}, {"reached", st.reached}}
                                .dump() +
                         "\n");
    });
    if (c.pid < 0) {
        res.failure = MonkeyFailure{"setup", "cannot start the player", 0};
        return res;
    }
    bool done = false;
    bool ok = readLines(c, options.hangSeconds, [&](const std::string& l) {
        if (l.size() < 2) return;
        std::string rest = l.substr(2);
        switch (l[0]) {
            case 'L':
                res.lines.push_back(rest);
                if (options.verbose) out << rest << "\n";
                break;
            case 'S': {
                auto tab = rest.find('\t');
                res.stats.scenes.push_back(rest.substr(0, tab));
                out << Json{{"monkey", "scene"}, {"name", rest.substr(0, tab)}, {"at", std::strtod(rest.c_str() + tab + 1, nullptr)}}.dump() << "\n";
                break;
            }
            case 'R': {
                auto tab = rest.find('\t');
                double at = std::strtod(rest.c_str() + tab + 1, nullptr);
                res.stats.firstReached[rest.substr(0, tab)] = at;
                out << Json{{"monkey", "reached"}, {"state", rest.substr(0, tab)}, {"at", at}}.dump() << "\n";
                break;
            }
            case 'F': res.failure = parseFailure(rest); break;
            case 'D': {
                done = true;
                Json j = Json::parse(rest, nullptr, false);
                if (j.is_object()) {
                    res.stats.gameSeconds = j.value("gameSeconds", 0.0);
                    res.stats.taps = j.value("taps", 0LL);
                    res.stats.swipes = j.value("swipes", 0LL);
                    res.stats.keys = j.value("keys", 0LL);
                    res.stats.waits = j.value("waits", 0LL);
                    res.stats.lines = j.value("lines", 0LL);
                    res.stats.checkpoints = j.value("checkpoints", 0LL);
                    res.stats.liveStreams = j.value("liveStreams", 0LL);
                    res.stats.guided = j.value("guided", 0LL);
                    res.stats.adult = j.value("adult", 0LL);
                    if (j.contains("reached") && j["reached"].is_object())
                        for (auto& [k, v] : j["reached"].items())
                            if (v.is_number_integer()) res.stats.reached[k] = v.get<long long>();
                }
                break;
            }
            default: break;
        }
    });
    int status = reap(c, !ok);
    if (!res.failure && !done) res.failure = endedBadly(status, !ok);
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                 ((after.ru_utime.tv_usec - before.ru_utime.tv_usec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec)) / 1e6;

    if (!res.failure) {
        Json j{{"monkey", "done"}, {"seed", options.seed}, {"gameSeconds", res.stats.gameSeconds}, {"taps", res.stats.taps},
               {"swipes", res.stats.swipes}, {"keys", res.stats.keys}, {"waits", res.stats.waits},
               {"homeChecks", res.stats.checkpoints}, {"liveStreams", res.stats.liveStreams}, {"guided", res.stats.guided},
               {"adult", res.stats.adult}, {"scenes", res.stats.scenes}, {"reached", res.stats.reached}, {"cpuSeconds", cpu}};
        out << j.dump() << "\n";
        return res;
    }
    const MonkeyFailure& f = *res.failure;
    out << Json{{"monkey", "failure"}, {"seed", options.seed}, {"kind", f.kind}, {"detail", f.detail}, {"at", f.at},
                {"inputs", res.lines.size()}}
               .dump(-1, ' ', false, Json::error_handler_t::replace)
        << "\n";
    if (f.kind == "setup") return res;
    res.shrunk = res.lines;
    if (options.shrink) {
        if (monkeyReproduces(options, res.lines, f)) {
            res.shrunk = monkeyShrink(options, res.lines, f);
        } else {
            out << Json{{"monkey", "not reproduced"}, {"note", "a replay of the inputs does not show it again; the whole list follows"}}.dump() << "\n";
        }
    }
    out << Json{{"monkey", "shrunk"}, {"inputs", res.shrunk.size()}}.dump() << "\n";
    out << monkeyScript(options, res.shrunk, &f);
    return res;
}

#else

bool monkeyReproduces(const MonkeyOptions&, const std::vector<std::string>&, const MonkeyFailure&) { return false; }
// Without replays nothing can be shown to be unneeded, so the list comes back unchanged.
std::vector<std::string> monkeyShrink(const MonkeyOptions&, std::vector<std::string> lines, const MonkeyFailure&) { return lines; }
MonkeyResult runMonkey(const MonkeyOptions&, std::ostream& out) {
    MonkeyResult r;
    r.failure = MonkeyFailure{"setup", "the monkey needs processes (not in the browser build)", 0};
    out << "the monkey needs processes (not in the browser build)\n";
    return r;
}

#endif

}  // namespace jl
