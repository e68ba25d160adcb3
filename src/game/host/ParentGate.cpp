/*
 * Takes over a guarded button's click and runs it later, as a callback, if the open panel lets it
 * through. holdClick packs the click into a closure, ask or askAgain stores it in a panel built by
 * make, and finish releases that panel and then runs the closure or drops it. Keys find the panel
 * through one shared reference, which also keeps a second panel from opening. The wrong-try count
 * and the rest deadline are static and outlive a panel, while its progress and typed digits are
 * lost with it.
 */
#include "game/host/ParentGate.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(ParentGate)
JL_REGISTER(ParentGatePanel)
JL_REGISTER(ParentGateKey)

int ParentGatePanel::wrongTries = 0;
double ParentGatePanel::restsUntil = 0;

namespace {

const StaticReset staticsReset{[] {
    ParentGatePanel::wrongTries = 0;
    ParentGatePanel::restsUntil = 0;
}};

const Color kInk{0.22f, 0.16f, 0.3f, 1};
const Color kWhite{1, 1, 1, 1};

struct OpenPanel;
// The single slot for the open panel: make refuses while it is filled, and finish empties it.
Ref<ParentGatePanel>& openPanel() { return staticRef<ParentGatePanel, OpenPanel>("ParentGatePanel.current"); }

Object* box(Engine& e, const std::string& name, Object* parent, Vec2 at, Vec2 size) {
    Object* o = e.createObject(name, parent);
    o->rect().setAnchoredPosition(at);
    o->rect().setSizeDelta(size);
    return o;
}

Image* image(Object* o, const char* sprite, Color c = kWhite) {
    auto* i = o->addComponent<Image>();
    i->sprite = Sprite(sprite);
    i->color = c;
    return i;
}

void label(Engine& e, Object* parent, const std::string& name, Vec2 at, Vec2 size, const std::string& text,
           float fontSize, Color c) {
    auto* t = box(e, name, parent, at, size)->addComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = c;
}

// An empty caption adds no label, which leaves room for an icon; otherwise the font is 45% of the
// height, so 150 gives 67.5.
Object* button(Engine& e, Object* parent, const std::string& name, Vec2 at, Vec2 size, const char* sprite,
               const std::string& caption, std::function<void()> onClick, Component* owner) {
    Object* o = box(e, name, parent, at, size);
    image(o, sprite);
    o->addComponent<Button>()->onClick.addListener(owner, std::move(onClick));
    if (!caption.empty()) label(e, o, "Caption", {0, 0}, size, caption, size.y * 0.45f, kWhite);
    return o;
}

}  // namespace

// False only when neither check is set. It is true even if a panel is already open or the gate
// rests, and the click is then dropped.
bool ParentGate::holdClick(Button& button) {
    if (!askAdult && confirm.empty()) return false;
    Ref<Button> target(&button);
    // Copied, so that the closures need nothing from this component when they run later.
    std::string question = confirm;
    auto act = [target] {
        if (target) target->onClick.invoke();
    };
    // After the sums this runs from finish, once the slot is empty, so askAgain can open its own
    // panel.
    auto second = [question, act] {
        if (question.empty()) act();
        else ParentGatePanel::askAgain(question, act);
    };
    if (askAdult) ParentGatePanel::ask(second);
    else second();
    return true;
}

std::string ParentGate::expectedAnswer() const {
    const ParentGatePanel* p = ParentGatePanel::current();
    return p ? p->expectedKeys() : "";
}

// For the answer {2, 1} this gives "21=" whatever has been typed so far; it describes a fresh
// entry, not the keys still left.
std::string ParentGatePanel::expectedKeys() const {
    if (confirming || resting || answer.empty()) return "";
    std::string labels;
    for (int d : answer) labels += std::to_string(d);
    return labels + kSend;
}

std::string ParentGatePanel::questionFor(const std::vector<int>& f) {
    if (f.size() != 2) return "";
    return std::to_string(f[0]) + " × " + std::to_string(f[1]) + " = ?";
}

ParentGatePanel* ParentGatePanel::current() { return openPanel().get(); }

// Builds what the sums, the question and the card share. On null the callback is discarded, so
// callers must stop there; otherwise they add their own box under the root.
ParentGatePanel* ParentGatePanel::make(std::function<void()> then) {
    if (current()) return nullptr;  // one question at a time; a second tap behind it does nothing
    Engine& e = engine();
    Object* root = e.createObject(kObjectName);
    root->rect().setSizeDelta({1920, 1080});
    e.keepAcrossLoads(root);  // drawn, and hit, above the kept panels of the scenes
    // The shade takes every tap outside the box: a tap there closes the gate.
    image(root, nullptr, Color{0, 0, 0, 0.6f});
    auto* p = root->addComponent<ParentGatePanel>();
    root->addComponent<Button>()->onClick.addListener(p, [p] { p->Close(); });
    p->then_ = std::move(then);
    p->scene_ = e.activeScene() ? e.activeScene()->serial : 0;
    openPanel() = p;
    return p;
}

// The end is exclusive: a rest begun at 100 holds at 159.9 and is over at 160.
bool ParentGatePanel::isResting() { return engine().time() < restsUntil; }

ParentGatePanel* ParentGatePanel::ask(std::function<void()> passed) {
    if (isResting()) return card(false);
    ParentGatePanel* p = make(std::move(passed));
    if (!p) return nullptr;
    Engine& e = engine();
    Object* b = box(e, "Box", p->gameObject(), {0, 0}, {1480, 880});
    image(b, "panel");
    b->addComponent<Button>();  // a tap on the box, between the keys, is nobody's answer
    // The question on the left, the keypad on the right: keys of 150 with 25 between them.
    image(box(e, "Lock", b, {-380, 330}, {120, 120}), "icon_lock");
    label(e, b, "Title", {-380, 220}, {720, 80}, "家长验证", 60, kInk);
    label(e, b, "Prompt", {-380, 120}, {720, 80}, "请用数字键算出答案", 44, kInk);
    label(e, b, "Question", {-380, -30}, {720, 150}, "", 110, kInk);
    Object* typed = box(e, "Typed", b, {-380, -200}, {320, 130});
    image(typed, "panel_blue");
    label(e, typed, "Digits", {0, 0}, {320, 130}, "", 90, kInk);
    label(e, b, "Step", {-380, -330}, {300, 60}, "", 40, kInk);
    Object* keys = box(e, "Keys", b, {295, -15}, {500, 675});
    const char* layout[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (int i = 0; i < 10; ++i) {
        // Columns sit at -175, 0 and 175, and rows go down from 262.5 in steps of 175. Index 9,
        // the "0", lands at {-175, -262.5}, and the wide send key fills the rest of that row.
        Vec2 at{static_cast<float>(i % 3 - 1) * 175.f, 262.5f - static_cast<float>(i / 3) * 175.f};
        Object* key = box(e, layout[i], keys, at, {150, 150});
        image(key, "btn_blue");
        key->addComponent<ParentGateKey>()->label = layout[i];
        label(e, key, "Caption", {0, 0}, {150, 150}, layout[i], 72, kWhite);
    }
    Object* send = box(e, kSend, keys, {87.5f, -262.5f}, {325, 150});
    image(send, "btn_green");
    send->addComponent<ParentGateKey>()->label = kSend;
    label(e, send, "Caption", {0, 0}, {325, 150}, kSend, 80, kWhite);
    button(e, b, "Close", {650, 370}, {140, 140}, "btn_round", "", [p] { p->Close(); }, p);
    image(box(e, "Icon", b->findChild("Close"), {0, 0}, {80, 80}), "icon_close");
    // Must follow the building of the box, because nextQuestion finds the labels it fills by name.
    p->nextQuestion();
    return p;
}

void ParentGatePanel::nextQuestion() {
    factors = {Random::range(kLowest, kHighest + 1), Random::range(kLowest, kHighest + 1)};
    answer.clear();
    // Factors {7, 3} give "21" and so {2, 1}, while {3, 3} gives just {9}: the answer may have one
    // digit or two.
    for (char c : std::to_string(factors[0] * factors[1])) answer.push_back(c - '0');
    typed.clear();
    Object* b = gameObject()->findChild("Box");
    if (auto* q = b ? b->findChild("Question") : nullptr) q->getComponent<Text>()->text = questionFor(factors);
    if (auto* st = b ? b->findChild("Step") : nullptr)
        st->getComponent<Text>()->text = std::to_string(progress + 1) + "/" + std::to_string(kQuestions);
    showTyped();
    Log::info("家长验证：" + questionFor(factors));
}

// Draws a place for each possible digit, so a lone 2 shows as "2 _" and the answer's length is not
// given away.
void ParentGatePanel::showTyped() {
    Object* b = gameObject()->findChild("Box");
    Object* t = b && b->findChild("Typed") ? b->findChild("Typed")->findChild("Digits") : nullptr;
    if (!t) return;
    std::string s;
    for (int i = 0; i < kMaxDigits; ++i) {
        if (i) s += " ";
        s += i < static_cast<int>(typed.size()) ? std::to_string(typed[static_cast<size_t>(i)]) : "_";
    }
    t->getComponent<Text>()->text = s;
}

// The card: in words and with a picture, this is for grown-ups; while the gate rests, also to wait.
// Any tap closes it; nothing waits on it.
ParentGatePanel* ParentGatePanel::card(bool afterWrongTry) {
    ParentGatePanel* p = make(nullptr);
    if (!p) return nullptr;
    Engine& e = engine();
    p->resting = true;
    p->wrong = afterWrongTry;
    // Read from the clock, not from the argument: the wrong try that starts a rest sets restsUntil
    // before it calls here, so its own card already has the lock.
    bool waiting = isResting();
    Object* b = box(e, "Box", p->gameObject(), {0, 0}, {1100, 700});
    image(b, "panel");
    b->addComponent<Button>()->onClick.addListener(p, [p] { p->Close(); });
    image(box(e, "Picture", b, {0, 130}, {280, 280}), "icon_grownup");
    if (waiting) image(box(e, "Lock", b, {170, 30}, {120, 120}), "icon_lock");
    label(e, b, "Title", {0, -80}, {1000, 90}, "这是给大人用的", 64, kInk);
    if (waiting) label(e, b, "Prompt", {0, -200}, {1000, 80}, "请等一会儿再试", 48, kInk);
    Log::info(waiting ? "家长验证：请等一会儿再试" : "家长验证：这是给大人用的");
    return p;
}

ParentGatePanel* ParentGatePanel::askAgain(const std::string& question, std::function<void()> yes) {
    ParentGatePanel* p = make(std::move(yes));
    if (!p) return nullptr;
    Engine& e = engine();
    // With this set, Key and WrongTry do nothing; Yes runs the callback, and a tap on the shade
    // counts as no.
    p->confirming = true;
    Object* b = box(e, "Box", p->gameObject(), {0, 0}, {1100, 640});
    image(b, "panel");
    b->addComponent<Button>();
    label(e, b, "Title", {0, 200}, {1000, 80}, "请再确认一次", 56, kInk);
    label(e, b, "Prompt", {0, 60}, {1000, 160}, question, 48, kInk);
    button(e, b, "Yes", {-210, -170}, {340, 150}, "btn_green", "确定", [p] { p->Yes(); }, p);
    button(e, b, "No", {210, -170}, {340, 150}, "btn_grey", "取消", [p] { p->Close(); }, p);
    return p;
}

void ParentGatePanel::Key(const std::string& key) {
    if (confirming || resting || answer.empty()) return;
    if (key != kSend) {
        if (key.size() != 1 || key[0] < '0' || key[0] > '9' || static_cast<int>(typed.size()) >= kMaxDigits) {
            WrongTry();
            return;
        }
        typed.push_back(key[0] - '0');
        showTyped();
        return;
    }
    // Order and length both count: against {2, 1}, the entries {1, 2}, {2} and an empty one all
    // fail.
    if (typed != answer) {
        WrongTry();
        return;
    }
    if (++progress < kQuestions) {
        nextQuestion();
        return;
    }
    Log::info("家长验证通过");
    wrongTries = 0;
    finish(true);
}

void ParentGatePanel::WrongTry() {
    if (confirming || resting) return;
    Log::info("家长验证未通过");
    // The third try in a row, say at engine time 100, sets restsUntil to 160 and starts the count
    // again from 0.
    if (++wrongTries >= kTriesBeforeRest) {
        wrongTries = 0;
        restsUntil = engine().time() + kRestSeconds;
    }
    // The order matters: card goes through make, which would return null while this panel still
    // held the slot.
    finish(false);
    card(true);
}

void ParentGatePanel::Yes() {
    if (confirming) finish(true);
}

void ParentGatePanel::Close() { finish(false); }

void ParentGatePanel::finish(bool act) {
    // Moved to a local because the panel is destroyed before the callback runs; clearing the
    // member leaves a repeated call nothing to run.
    auto then = std::move(then_);
    then_ = nullptr;
    // Compared with this, so that a panel finishing late cannot empty the slot of a newer one.
    if (openPanel().get() == this) openPanel() = nullptr;
    engine().destroy(gameObject());
    // After the panel is let go, so that what it runs may open the next question.
    if (act && then) then();
}

void ParentGatePanel::onUpdate() {
    // A question asked over one scene is not answered over another.
    const Scene* now = engine().activeScene();
    // The root is kept across loads, so a scene change alone would leave the panel standing; it
    // closes here without acting.
    if ((now ? now->serial : 0) != scene_) finish(false);
}

void ParentGateKey::onPointerDown(PointerEvent&) { downAt_ = engine().time(); }

void ParentGateKey::onPointerUp(PointerEvent& ev) {
    if (downAt_ < 0) return;
    double held = engine().time() - downAt_;
    downAt_ = -1;
    ParentGatePanel* p = ParentGatePanel::current();
    // A key outside the panel now open is ignored, not counted as a wrong try.
    if (!p || !gameObject()->isChildOf(p->gameObject())) return;
    // All three tests must pass; a press of exactly kHoldSeconds already fails, and so does a move
    // as long as the drag threshold.
    bool clean = held < ParentGatePanel::kHoldSeconds && rectContainsWorldPoint(gameObject()->rect(), ev.position) &&
                 (ev.position - ev.pressPosition).length() < engine().input().dragThreshold;
    if (clean) p->Key(label);
    else p->WrongTry();
}

}  // namespace jl
