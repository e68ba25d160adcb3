// A setting in the parents' drawer, wholly scene data: a stored key, the values it takes in turn and
// a label for each. A tap stores the next value and shows its label (on the child "Value"). A few
// keys also take effect at once through a hook: "Language" changes the language the texts show in.
// Others are read where they matter ("PlayTimeLimit" by the play-time limit).
//   {"type": "SettingButton", "key": "PlayTimeLimit", "integer": true,
//    "values": ["0", "10", "20", "30"], "labels": ["不限", "10分钟", "20分钟", "30分钟"]}
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class SettingButton : public Component {
    JL_COMPONENT(SettingButton)
public:
    std::string key;                  // = "" // the stored key
    std::vector<std::string> values;  // = none // in the order taps go through them; the first is the default
    std::vector<std::string> labels;  // = none // what each value shows
    bool integer = false;             // = false // stored as an integer rather than a text
    Ref<Text> valueText;              // = the child "Value"'s label

    struct Hook {
        std::function<std::string()> current;              // the value in effect when none is stored
        std::function<bool(const std::string&)> apply;     // false: the value cannot be taken now
    };
    static void hook(const std::string& key, Hook h);

    std::string value() const;  // the value in effect
    void Next();                // what a tap does
    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("key", &SettingButton::key)
            .field("values", &SettingButton::values)
            .field("labels", &SettingButton::labels)
            .field("integer", &SettingButton::integer)
            .field("valueText", &SettingButton::valueText)
            .property("value", [](const SettingButton& s) { return s.value(); })
            .op("Next", &SettingButton::Next);
    }

private:
    void show();
};

}  // namespace jl
