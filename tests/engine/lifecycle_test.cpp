// Lifecycle order, deferred destroy, handles, scenes and fault containment.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"

using namespace jl;

namespace {

// Where Recorder writes its log. It is null outside a running test, so the calls made while the
// fixture's engine is torn down after TearDown are dropped.
std::vector<std::string>* g_calls = nullptr;

// Logs each lifecycle call as "tag:call" and only then runs the optional hook, so a line is
// already in the log when its hook creates objects, deactivates something or throws.
class Recorder : public Component {
    JL_COMPONENT(Recorder)
public:
    std::string tag;
    std::function<void(Recorder&)> onCreate, onUpd;
    void rec(const char* what) {
        if (g_calls) g_calls->push_back(tag + ":" + what);
    }
    void onCreated() override {
        rec("created");
        if (onCreate) onCreate(*this);
    }
    void onEnabled() override { rec("enabled"); }
    void onDisabled() override { rec("disabled"); }
    void onStart() override { rec("start"); }
    void onUpdate() override {
        rec("update");
        if (onUpd) onUpd(*this);
    }
    void onDestroyed() override { rec("destroyed"); }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls = &calls; }
    void TearDown() override { g_calls = nullptr; }
    // The tag is set before the component is added, because adding to an active object can trigger
    // its created call at once. Hooks assigned to the returned pointer may come too late for that
    // call.
    Recorder* rec(Object* o, std::string tag) {
        auto r = std::make_unique<Recorder>();
        r->tag = std::move(tag);
        return static_cast<Recorder*>(o->addComponent(std::move(r)));
    }
    // Returns the log so far and starts a new one, so each expectation covers only what happened
    // since the last take(). The clear() is needed because a moved-from vector has no guaranteed
    // content.
    std::vector<std::string> take() {
        auto c = std::move(calls);
        calls.clear();
        return c;
    }
    std::vector<std::string> calls;
    Engine e;
};

using V = std::vector<std::string>;

TEST_F(EngineTest, LifecycleOrderAcrossParentAndChildrenOnSceneLoad) {
    e.registerScene("S", [this](Engine& en, Scene&) {
        Object* p = en.createObject("P");
        rec(p, "P");
        Object* a = en.createObject("A", p);
        rec(a, "A");
        Object* b = en.createObject("B", p);
        rec(b, "B");
        return true;
    });
    // Scenes are numbered in order of registration, so 0 is "S".
    e.loadSceneNow(0);
    // Nothing is called while the scene is built; then tree order, created before enabled per component.
    EXPECT_EQ(take(), (V{"P:created", "P:enabled", "A:created", "A:enabled", "B:created", "B:enabled"}));
    // The first frame runs all the starts before the first update, so an update can rely on every
    // start of that frame having run.
    e.tick();
    EXPECT_EQ(take(), (V{"P:start", "A:start", "B:start", "P:update", "A:update", "B:update"}));
    e.tick();
    EXPECT_EQ(take(), (V{"P:update", "A:update", "B:update"}));
}

TEST_F(EngineTest, InactiveObjectIsCreatedWhenFirstActivatedAndDisabledComponentStillCreated) {
    Object* p = e.createObject("P");
    // Deactivated before the components are added, so that adding them calls nothing yet.
    p->setActive(false);
    Recorder* r = rec(p, "P");
    Recorder* off = rec(p, "Off");
    off->setEnabled(false);
    EXPECT_TRUE(take().empty());
    // Off is disabled, so it gets created but neither enabled nor start. Those follow only once it
    // is switched on below.
    p->setActive(true);
    EXPECT_EQ(take(), (V{"P:created", "P:enabled", "Off:created"}));
    e.tick();
    EXPECT_EQ(take(), (V{"P:start", "P:update"}));
    // Turning the object off and on repeats disabled and enabled only. The next tick shows no
    // second P:start either.
    p->setActive(false);
    p->setActive(true);
    EXPECT_EQ(take(), (V{"P:disabled", "P:enabled"}));  // created only once
    off->setEnabled(true);
    e.tick();
    EXPECT_EQ(take(), (V{"Off:enabled", "Off:start", "P:update", "Off:update"}));
    (void)r;
}

TEST_F(EngineTest, WhatBecomesReadyToStartIsStartedOnItsOwnEnginesNextFrameWhicheverEngineIsCurrent) {
    Object* p = e.createObject("P");
    Recorder* late = rec(p, "Late");
    late->setEnabled(false);
    // The idle frames matter: an engine that skips its start pass when nothing is new must still
    // notice Late being enabled afterwards.
    e.runFrames(3);  // nothing new for a while: the start pass has nothing to gather
    take();
    {
        Engine other;  // now the current one: the change below goes through it
        late->setEnabled(true);
        // This frame belongs to the other engine and must not start Late. If it did, Late:start
        // would stand before Q:created in the log below.
        other.tick();
        rec(e.createObject("Q", p), "Q");
    }
    e.tick();
    EXPECT_EQ(take(), (V{"Late:enabled", "Q:created", "Q:enabled", "Late:start", "Q:start", "Late:update", "Q:update"}));
}

TEST_F(EngineTest, ComponentCopiedDuringUpdateStartsNextFrameAfterSetupCall) {
    // instantiate() needs the registered factory and copy function. This copy function carries
    // over the tag alone, so the spawner-style hooks of a Recorder are not copied.
    Engine::registerType({"Recorder", [] { return std::make_unique<Recorder>(); },
                          [](const Component& f, Component& t, const CloneMap&) {
                              static_cast<Recorder&>(t).tag = static_cast<const Recorder&>(f).tag;
                          }});
    Object* tmpl = e.createObject("T");
    // An inactive template is never woken. Otherwise its own calls would show up under the same
    // "copy" tag as those of its clone.
    tmpl->setActive(false);
    rec(tmpl, "copy");
    Object* spawner = e.createObject("Spawner");
    bool done = false;
    rec(spawner, "S")->onUpd = [&](Recorder&) {
        // Spawns once only, or the second tick would make another copy and log more calls.
        if (done) return;
        done = true;
        Object* c = e.instantiate(*tmpl, nullptr);
        c->setActive(true);
        // Activation has already run created and enabled, but start waits for the next frame. The
        // spawning code can therefore set the copy up before its start sees it.
        c->getComponent<Recorder>()->rec("setup");
    };
    e.tick();
    EXPECT_EQ(take(), (V{"S:created", "S:enabled", "S:start", "S:update", "copy:created", "copy:enabled", "copy:setup"}));
    e.tick();
    EXPECT_EQ(take(), (V{"copy:start", "S:update", "copy:update"}));
}

TEST_F(EngineTest, InstantiateRemapsInsideReferencesAndKeepsOutsideOnes) {
    struct Holder : Component {
        JL_COMPONENT(Holder)
    public:
        Ref<Object> inside, outside;
    };
    // The copy function must pass each reference through the clone map, which turns an object
    // inside the template into its copy and hands back an outside object unchanged.
    Engine::registerType({"Holder", [] { return std::make_unique<Holder>(); },
                          [](const Component& f, Component& t, const CloneMap& m) {
                              auto& a = static_cast<const Holder&>(f);
                              auto& b = static_cast<Holder&>(t);
                              b.inside = m.map(a.inside.get());
                              b.outside = m.map(a.outside.get());
                          }});
    Object* other = e.createObject("Other");
    Object* tmpl = e.createObject("Tmpl");
    Object* kid = e.createObject("Kid", tmpl);
    auto* h = tmpl->addComponent<Holder>();
    h->inside = kid;
    h->outside = other;
    Object* parent = e.createObject("Parent");
    Object* copy = e.instantiate(*tmpl, parent);
    EXPECT_EQ(copy->name(), "Tmpl");
    EXPECT_EQ(copy->parent(), parent);
    // The copy is appended as the last child of the given parent, and it keeps the template's name
    // without a suffix.
    EXPECT_EQ(parent->child(parent->childCount() - 1), copy);
    auto* hc = copy->getComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    // The reference follows the structure: it held Tmpl's child Kid, so in the copy it must hold
    // the copy's own first child.
    EXPECT_EQ(hc->inside.get(), copy->child(0));
    EXPECT_NE(hc->inside.get(), kid);
    EXPECT_EQ(hc->outside.get(), other);
}

TEST_F(EngineTest, DestroyTakesEffectAtEndOfFrameAndHandlesReadAbsent) {
    Object* p = e.createObject("P");
    Object* c = e.createObject("C", p);
    Recorder* rp = rec(p, "P");
    rec(c, "C");
    Ref<Object> rpObj = p;
    Ref<Recorder> rr = rp;
    e.tick();
    take();
    // K is created after P, so in tree order P and C have had their update by the time K destroys
    // P.
    Object* killer = e.createObject("K");
    rec(killer, "K")->onUpd = [&](Recorder&) {
        e.destroy(p);
        e.destroy(p);  // twice is harmless
        EXPECT_TRUE(rpObj);  // still there until the end of the frame
    };
    e.tick();
    // K was made between frames, so it starts at the beginning of this one.
    EXPECT_EQ(take(), (V{"K:created", "K:enabled", "K:start", "P:update", "C:update", "K:update", "P:disabled", "C:disabled", "P:destroyed", "C:destroyed"}));
    // The handles read as empty after the frame, and using one through the arrow throws
    // NullReference instead of touching freed memory. The raw pointers p, c and rp must not be
    // used from here on.
    EXPECT_FALSE(rpObj);
    EXPECT_FALSE(rr);
    EXPECT_EQ(rr.get(), nullptr);
    EXPECT_THROW((void)rr->tag, NullReference);
}

TEST_F(EngineTest, ReadingThroughAbsentReferenceLogsAndGoesOnWithNextComponent) {
    LogCapture log;
    Object* a = e.createObject("A");
    Ref<Recorder> empty;
    // The field name is what lets the error log say which reference was empty.
    empty.setFieldName("target");
    rec(a, "A")->onUpd = [&](Recorder&) { empty->rec("never"); };
    rec(e.createObject("B"), "B");
    e.tick();
    auto got = take();
    // A's update threw, yet B's still ran in the same frame, so a fault ends only the call it
    // happened in.
    EXPECT_EQ(got.back(), "B:update");
    EXPECT_TRUE(log.contains(LogLevel::Error, "target"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Recorder on /A"));
    std::vector<int> list{1, 2};
    // at() checks both ends: with two elements the valid indexes are 0 and 1, so 2 and -1 both
    // throw.
    EXPECT_THROW(at(list, 2), NullReference);
    EXPECT_THROW(at(list, -1), NullReference);
}

TEST_F(EngineTest, TreeChangesInsideCreatedAreDefined) {
    // A component that adds a child in its created call, and one that deactivates its own object.
    Object* p = e.createObject("P");
    // P must be inactive here, since the hook is assigned only after rec() returns. On an active
    // object the created call could have passed already.
    p->setActive(false);
    rec(p, "P")->onCreate = [&](Recorder& r) {
        Object* k = e.createObject("Kid", r.gameObject());
        rec(k, "Kid");
    };
    Object* q = e.createObject("Q", p);
    // Q switches itself off within created, so its enabled call never comes and the log ends at
    // Q:created.
    rec(q, "Q")->onCreate = [&](Recorder& r) { r.gameObject()->setActive(false); };
    p->setActive(true);
    // The kid is made on an active object, so its calls come at once, inside P's created call.
    EXPECT_EQ(take(), (V{"P:created", "Kid:created", "Kid:enabled", "P:enabled", "Q:created"}));
    EXPECT_FALSE(q->activeInHierarchy());
}

TEST_F(EngineTest, KeepAcrossLoadsRefusedForNestedObjectAndSceneLoadKeepsKeptObject) {
    LogCapture log;
    int builds = 0;
    auto builder = [&](Engine& en, Scene&) {
        ++builds;
        Object* root = en.createObject("Root");
        en.createObject("Nested", root);
        return true;
    };
    e.registerScene("One", builder);
    e.registerScene("Two", builder);
    e.loadSceneNow(0);
    Object* keep = e.createObject("Keep");
    rec(keep, "Keep");
    e.keepAcrossLoads(keep);
    Object* nested = e.findByPath("/Root/Nested");
    ASSERT_NE(nested, nullptr);
    e.keepAcrossLoads(nested);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "root"));
    // Handles are used here because scene "Two" builds a root and a nested object with the same
    // paths. A lookup by path could not show that the old ones are gone.
    Ref<Object> oldRoot = e.findByPath("/Root");
    Ref<Object> oldNested = nested;
    // loadScene() only accepts the request, and the switch takes place in the following tick. An
    // unknown name is refused at once with false, as checked at the end.
    EXPECT_TRUE(e.loadScene("Two"));
    e.tick();
    EXPECT_FALSE(oldRoot);
    EXPECT_FALSE(oldNested);  // the refused nested object went with its scene
    EXPECT_TRUE(keep->alive());
    EXPECT_EQ(e.findByPath("/Keep"), keep);
    EXPECT_NE(e.findByPath("/Root"), nullptr);
    EXPECT_EQ(e.activeScene()->name, "Two");
    // One build for each of the two loads: the refused requests and the kept object cause no extra
    // build.
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(e.loadScene("Missing"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Missing"));
}

TEST_F(EngineTest, AsyncLoadCompletesAfterAFrameAndNewerRequestSupersedes) {
    e.registerScene("A", [](Engine& en, Scene&) { en.createObject("InA"); return true; });
    e.registerScene("B", [](Engine& en, Scene&) { en.createObject("InB"); return true; });
    e.registerScene("C", [](Engine& en, Scene&) { en.createObject("InC"); return true; });
    e.loadSceneNow(0);
    // The load needs two ticks: the first ends the frame of the request and only moves the
    // progress above 0, the second swaps the scene and sets isDone.
    auto op = e.loadSceneAsync("B");
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone);
    e.tick();  // the request's own frame ends: not yet
    EXPECT_FALSE(op->isDone);
    EXPECT_GT(op->progress, 0.f);
    e.tick();
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.f);
    EXPECT_NE(e.findByPath("/InB"), nullptr);
    auto op2 = e.loadSceneAsync("A");
    e.loadScene("C");  // supersedes the pending async load
    e.tick();
    EXPECT_NE(e.findByPath("/InC"), nullptr);
    // A superseded operation is never marked done, so code that waits for isDone alone would wait
    // forever.
    EXPECT_FALSE(op2->isDone);
}

TEST_F(EngineTest, FindFirstSkipsInactiveAndFindOrCreateMakesNamedRoot) {
    Object* a = e.createObject("A");
    a->setActive(false);
    rec(a, "A");
    EXPECT_EQ(e.findFirst<Recorder>(), nullptr);
    EXPECT_NE(e.findAny<Recorder>(), nullptr);
    // The Recorder on inactive A does not count, so a new root is made and named after the
    // component type. The second call finds that one and makes no more.
    Recorder* made = e.findOrCreate<Recorder>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject()->name(), "Recorder");
    EXPECT_EQ(made->gameObject()->parent(), nullptr);
    EXPECT_EQ(e.findOrCreate<Recorder>(), made);
}

TEST_F(EngineTest, KeysGoDownHeldAndUpOnTheRightFrames) {
    struct KeyWatch : Component {
        JL_COMPONENT(KeyWatch)
    public:
        std::vector<std::string> seen;
        void onUpdate() override {
            auto& in = Engine::current().input();
            seen.push_back(std::string(in.getKeyDown(Key::Z) ? "D" : "-") + (in.getKey(Key::Z) ? "H" : "-") +
                           (in.getKeyUp(Key::Z) ? "U" : "-"));
        }
    };
    auto* w = e.createObject("W")->addComponent<KeyWatch>();
    e.tick();
    // Queued keys take effect in the next tick. The down flag lasts one frame and comes together
    // with held; in the frame of the release, held is already false and only the up flag is set.
    e.input().queueKeyDown(Key::Z);
    e.tick();
    e.tick();
    e.input().queueKeyUp(Key::Z);
    e.tick();
    e.tick();
    EXPECT_EQ(w->seen, (V{"---", "DH-", "-H-", "--U", "---"}));
    EXPECT_EQ(keyFromName("space"), Key::Space);
    EXPECT_EQ(keyFromName("z"), Key::Z);
    EXPECT_EQ(keyFromName("nope"), Key::None);
}

}  // namespace

namespace {
// A root that moves itself to the kept objects while the scene is activated (a wallet singleton)
// must not make the root after it miss its lifecycle.
class KeepSelf : public Component {
    JL_COMPONENT(KeepSelf)
public:
    // Runs in the middle of the scene's activation and takes this object out of the scene's roots
    // while they are being walked.
    void onCreated() override { Engine::current().keepAcrossLoads(gameObject()); }
};

TEST_F(EngineTest, RootKeptDuringActivationDoesNotSkipTheNextRoot) {
    e.registerScene("S", [this](Engine& en, Scene&) {
        en.createObject("Wallet")->addComponent<KeepSelf>();
        rec(en.createObject("After"), "After");
        return true;
    });
    e.loadSceneNow(0);
    e.tick();
    EXPECT_EQ(take(), (V{"After:created", "After:enabled", "After:start", "After:update"}));
    // Confirms that the move really happened, without which the test would prove nothing about
    // After.
    EXPECT_EQ(e.findByPath("/Wallet")->scene(), e.keptScene());
}
}  // namespace

// A scene's serial is its identity after it is gone: the next scene may be given its address
// (allocators differ on that), never its serial.
TEST(SceneSerial, ASceneAtAnotherSceneAddressIsStillAnotherScene) {
    // Building both scenes in one buffer forces the same address instead of hoping that the
    // allocator reuses it. Since the storage is not from the heap, the destructors are called by
    // hand.
    alignas(Scene) unsigned char storage[sizeof(Scene)];
    auto* first = new (storage) Scene;
    const uint64_t serial = first->serial;
    first->~Scene();
    auto* second = new (storage) Scene;
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_NE(second->serial, serial);
    second->~Scene();
}

// Whatever a component throws is logged with the component, its object and the call, and the
// frame goes on with the next component: a std::exception and a thrown value that is none.
TEST_F(EngineTest, AnythingAComponentThrowsIsLoggedAndTheNextComponentStillRuns) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        const char* logged;
    };
    const Case cases[] = {
        {"a std::exception", [] { throw std::runtime_error("the jar is empty"); }, "Exception: the jar is empty"},
        {"a number", [] { throw 42; }, "Exception: an unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine en;
        LogCapture log;
        calls.clear();
        auto add = [&](const char* name) {
            // Built by hand rather than with the fixture's rec(), because the onCreate hook must
            // be in place before addComponent() can trigger the created call.
            auto r = std::make_unique<Recorder>();
            r->tag = name;
            r->onCreate = [&](Recorder& self) {
                if (self.tag == "A") c.thrower();
            };
            r->onUpd = [&](Recorder& self) {
                if (self.tag == "A") c.thrower();
            };
            en.createObject(name)->addComponent(std::move(r));
        };
        add("A");
        add("B");
        // Two frames show that a component whose created and update calls throw is not switched
        // off: A is updated again in the second.
        en.tick();
        en.tick();
        EXPECT_TRUE(log.contains(LogLevel::Error, std::string(c.logged) + " (Recorder on /A, created)"));
        EXPECT_TRUE(log.contains(LogLevel::Error, std::string(c.logged) + " (Recorder on /A, update)"));
        // A's faults took nothing from B, nor A's own later calls.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "B:update"), 2);
        // Recorder logs the call before the hook throws, so A's failed updates are counted too.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "A:update"), 2);
    }
}

// A scene whose build throws is left empty, not half made: what it made before the throw is gone,
// the kept objects stay, and the next load builds as usual.
TEST_F(EngineTest, ASceneWhoseBuildThrowsIsLeftEmptyAndTheNextLoadBuilds) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        const char* logged;
    };
    const Case cases[] = {
        {"a std::exception", [] { throw std::runtime_error("no such sprite"); }, "Scene 'Bad' failed to build: no such sprite"},
        {"a number", [] { throw 7; }, "Scene 'Bad' failed to build: an unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine en;
        LogCapture log;
        calls.clear();
        en.registerScene("Good", [](Engine& x, Scene&) {
            x.createObject("Room");
            return true;
        });
        // The object and its component exist before the throw, so there is something to clean up.
        // The tag is set first so that any later call from it would be recognised in the log.
        en.registerScene("Bad", [&](Engine& x, Scene&) {
            Object* half = x.createObject("Half");
            auto* r = half->addComponent<Recorder>();
            r->tag = "Half";
            c.thrower();
            return true;
        });
        // Index 0 is "Good" and 1 is "Bad". Good is loaded first so that the failed load has an
        // old scene to replace.
        en.loadSceneNow(0);
        Object* keep = en.createObject("Keep");
        en.keepAcrossLoads(keep);
        en.loadSceneNow(1);
        EXPECT_TRUE(log.contains(LogLevel::Error, c.logged));
        EXPECT_EQ(en.findByPath("/Half"), nullptr);
        EXPECT_EQ(en.findByPath("/Room"), nullptr);
        EXPECT_EQ(en.findByPath("/Keep"), keep);
        // The failed scene still becomes the active one, with no roots, and the engine does not
        // fall back to Good. Code that asks for the active scene gets a valid pointer.
        ASSERT_NE(en.activeScene(), nullptr);
        EXPECT_TRUE(en.activeScene()->roots.empty());
        // A frame on the empty scene must run without trouble, and it would reveal leftovers of
        // Half still waiting to be woken or updated.
        en.tick();
        // Its objects never woke: nothing of the half-made scene ran.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Half:created"), 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Half:update"), 0);
        en.loadSceneNow(0);
        EXPECT_NE(en.findByPath("/Room"), nullptr);
        EXPECT_EQ(en.findByPath("/Keep"), keep);
    }
}
