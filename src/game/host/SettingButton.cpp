/*
 * Steps a setting through its listed values and shows the matching label. value looks for what is
 * in effect in a hook, then in the store, then at the head of the list; Next starts from that
 * result, lets a hook refuse candidates and stores the first one taken. The hooks are shared by
 * all buttons and looked up by key.
 */
#include "game/host/SettingButton.h"

#include <algorithm>
#include <map>

#include "engine/engine.h"
#include "engine/i18n.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/panels/ReduceMotion.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(SettingButton)

namespace {

std::map<std::string, SettingButton::Hook>& hooks() {
    static std::map<std::string, SettingButton::Hook> h = {
        {Translations::kStoreKey,
         {[] { return Translations::global().language(); },
          [](const std::string& v) { return Translations::global().setLanguage(v); }}},
        // Before any tap the system's wish is what is in effect.
        {kReduceMotionKey, {[] { return std::string(reduceMotion() ? "1" : "0"); }, nullptr}},
    };
    return h;
}

}  // namespace

// Replaces any hook already held for the key, the built-in ones included.
void SettingButton::hook(const std::string& k, Hook h) { hooks()[k] = std::move(h); }

std::string SettingButton::value() const {
    // A hooked setting is what is in effect (the language of --lang, or the system's, before any tap).
    auto h = hooks().find(key);
    if (h != hooks().end() && h->second.current) return h->second.current();
    if (auto v = engine().store().get(key)) {
        // Turned into text so that it can be matched against the list: a stored 20 becomes "20".
        if (auto* i = std::get_if<int>(&*v)) return std::to_string(*i);
        return std::get<std::string>(*v);
    }
    return values.empty() ? "" : values.front();
}

void SettingButton::onStart() {
    if (auto* b = gameObject()->getComponent<Button>()) b->onClick.addListener(this, [this] { Next(); });
    if (!valueText)
        if (Object* v = gameObject()->findChild("Value")) valueText = v->getComponent<Text>();
    show();
}

void SettingButton::Next() {
    if (values.empty() || key.empty()) return;
    auto at = std::find(values.begin(), values.end(), value());
    size_t i = at == values.end() ? 0 : static_cast<size_t>(at - values.begin());
    auto h = hooks().find(key);
    // The next value that can be taken (a language without its table is passed over).
    for (size_t step = 1; step <= values.size(); ++step) {
        // With 0, 10, 20, 30 and 30 in effect, (3 + 1) % 4 wraps to 0. An unlisted value counts as
        // index 0, so a tap goes to the second entry.
        const std::string& next = values[(i + step) % values.size()];
        if (h != hooks().end() && h->second.apply && !h->second.apply(next)) continue;
        SettingsStore& s = engine().store();
        bool stored = integer ? s.setInt(key, std::atoi(next.c_str())) : s.setString(key, next);
        if (!stored) Log::error("设置没有保存：" + key);
        Log::info("设置 " + key + " = " + next);
        break;
    }
    show();
}

void SettingButton::show() {
    if (!valueText) return;
    auto at = std::find(values.begin(), values.end(), value());
    size_t i = at == values.end() ? 0 : static_cast<size_t>(at - values.begin());
    // A value without a label shows as itself, and an unlisted one shows the first label.
    valueText->text = i < labels.size() ? labels[i] : (i < values.size() ? values[i] : "");
}

}  // namespace jl
