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

const char* const kWords[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const Color kInk{0.22f, 0.16f, 0.3f, 1};
const Color kWhite{1, 1, 1, 1};

struct OpenPanel;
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

Object* button(Engine& e, Object* parent, const std::string& name, Vec2 at, Vec2 size, const char* sprite,
               const std::string& caption, std::function<void()> onClick, Component* owner) {
    Object* o = box(e, name, parent, at, size);
    image(o, sprite);
    o->addComponent<Button>()->onClick.addListener(owner, std::move(onClick));
    if (!caption.empty()) label(e, o, "Caption", {0, 0}, size, caption, size.y * 0.45f, kWhite);
    return o;
}

}  // namespace

bool ParentGate::holdClick(Button& button) {
    if (!askAdult && confirm.empty()) return false;
    Ref<Button> target(&button);
    std::string question = confirm;
    auto act = [target] {
        if (target) target->onClick.invoke();
    };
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
    if (!p || p->confirming || p->resting) return "";
    std::string labels;
    for (int d : p->answer) labels += std::to_string(d);
    return labels;
}

std::string ParentGatePanel::promptFor(const std::vector<int>& digits) {
    std::string s = "请依次点按：";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i) s += "、";
        if (digits[i] >= 0 && digits[i] <= 9) s += kWords[digits[i]];
    }
    return s;
}

ParentGatePanel* ParentGatePanel::current() { return openPanel().get(); }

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
    p->scene_ = e.activeScene();
    openPanel() = p;
    return p;
}

bool ParentGatePanel::isResting() { return engine().time() < restsUntil; }

ParentGatePanel* ParentGatePanel::ask(std::function<void()> passed) {
    if (isResting()) return rest();
    ParentGatePanel* p = make(std::move(passed));
    if (!p) return nullptr;
    Engine& e = engine();
    // Three different digits, and the keys in a shuffled order.
    std::vector<int> digits{1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < kDigits; ++i) std::swap(digits[i], digits[i + Random::range(0, 9 - i)]);
    p->answer.assign(digits.begin(), digits.begin() + kDigits);
    std::vector<int> keys{1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 8; i > 0; --i) std::swap(keys[i], keys[Random::range(0, i + 1)]);

    Object* b = box(e, "Box", p->gameObject(), {0, 0}, {1100, 860});
    image(b, "panel");
    b->addComponent<Button>();  // a tap on the box, between the keys, is nobody's answer
    image(box(e, "Lock", b, {0, 330}, {120, 120}), "icon_lock");
    label(e, b, "Title", {0, 235}, {1000, 80}, "家长验证", 60, kInk);
    label(e, b, "Prompt", {0, 140}, {1000, 80}, promptFor(p->answer), 50, kInk);
    Object* keyRow = box(e, "Keys", b, {0, -160}, {640, 480});
    for (int i = 0; i < 9; ++i) {
        int d = keys[static_cast<size_t>(i)];
        Vec2 at{static_cast<float>(i % 3 - 1) * 210.f, static_cast<float>(1 - i / 3) * 165.f};  // 8 CSS px apart on a phone
        Object* key = box(e, std::to_string(d), keyRow, at, {180, 140});
        image(key, "btn_blue");
        key->addComponent<ParentGateKey>()->digit = d;
        label(e, key, "Caption", {0, 0}, {180, 140}, std::to_string(d), 140 * 0.45f, kWhite);
    }
    button(e, b, "Close", {480, 360}, {140, 140}, "btn_round", "", [p] { p->Close(); }, p);  // 48 CSS px on a phone
    image(box(e, "Icon", b->findChild("Close"), {0, 0}, {70, 70}), "icon_close");
    Log::info("家长验证：" + promptFor(p->answer));
    return p;
}

// While the gate rests: the lock, and no question. Any tap closes it; nothing waits on it.
ParentGatePanel* ParentGatePanel::rest() {
    ParentGatePanel* p = make(nullptr);
    if (!p) return nullptr;
    Engine& e = engine();
    p->resting = true;
    Object* b = box(e, "Box", p->gameObject(), {0, 0}, {1000, 600});
    image(b, "panel");
    b->addComponent<Button>()->onClick.addListener(p, [p] { p->Close(); });
    image(box(e, "Lock", b, {0, 130}, {160, 160}), "icon_lock");
    label(e, b, "Title", {0, -20}, {900, 80}, "家长验证", 56, kInk);
    label(e, b, "Prompt", {0, -130}, {900, 80}, "请等一会儿再试", 48, kInk);
    Log::info("家长验证：请等一会儿再试");
    return p;
}

ParentGatePanel* ParentGatePanel::askAgain(const std::string& question, std::function<void()> yes) {
    ParentGatePanel* p = make(std::move(yes));
    if (!p) return nullptr;
    Engine& e = engine();
    p->confirming = true;
    Object* b = box(e, "Box", p->gameObject(), {0, 0}, {1000, 600});
    image(b, "panel");
    b->addComponent<Button>();
    label(e, b, "Title", {0, 170}, {900, 80}, "请再确认一次", 56, kInk);
    label(e, b, "Prompt", {0, 50}, {900, 120}, question, 48, kInk);
    button(e, b, "Yes", {-200, -160}, {300, 130}, "btn_green", "确定", [p] { p->Yes(); }, p);
    button(e, b, "No", {200, -160}, {300, 130}, "btn_grey", "取消", [p] { p->Close(); }, p);
    return p;
}

void ParentGatePanel::Key(int digit) {
    if (confirming || progress >= static_cast<int>(answer.size())) return;
    if (digit != answer[static_cast<size_t>(progress)]) {
        WrongTry();
        return;
    }
    if (++progress == static_cast<int>(answer.size())) {
        Log::info("家长验证通过");
        wrongTries = 0;
        finish(true);
    }
}

void ParentGatePanel::WrongTry() {
    if (confirming || resting || progress >= static_cast<int>(answer.size())) return;
    Log::info("家长验证未通过");
    if (++wrongTries >= kTriesBeforeRest) {
        wrongTries = 0;
        restsUntil = engine().time() + kRestSeconds;
        Log::info("家长验证：请等一会儿再试");
    }
    finish(false);
}

void ParentGatePanel::Yes() {
    if (confirming) finish(true);
}

void ParentGatePanel::Close() { finish(false); }

void ParentGatePanel::finish(bool act) {
    auto then = std::move(then_);
    then_ = nullptr;
    if (openPanel().get() == this) openPanel() = nullptr;
    engine().destroy(gameObject());
    // After the panel is let go, so that what it runs may open the next question.
    if (act && then) then();
}

void ParentGatePanel::onUpdate() {
    // A question asked over one scene is not answered over another.
    if (engine().activeScene() != scene_) finish(false);
}

void ParentGateKey::onPointerDown(PointerEvent&) { downAt_ = engine().time(); }

void ParentGateKey::onPointerUp(PointerEvent& ev) {
    if (downAt_ < 0) return;
    double held = engine().time() - downAt_;
    downAt_ = -1;
    ParentGatePanel* p = ParentGatePanel::current();
    if (!p || !gameObject()->isChildOf(p->gameObject())) return;
    bool clean = held < ParentGatePanel::kHoldSeconds && rectContainsWorldPoint(gameObject()->rect(), ev.position) &&
                 (ev.position - ev.pressPosition).length() < engine().input().dragThreshold;
    if (clean) p->Key(digit);
    else p->WrongTry();
}

}  // namespace jl
