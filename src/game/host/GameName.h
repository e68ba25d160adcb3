// The game's name as the host app calls it: the host answers, each time it becomes active, with the
// name to show or "-1" to hide it.
#pragma once

#include <string>

#include "engine/ui.h"
#include "game/host/HostConfigured.h"

namespace jl {

class GameName : public HostConfigured {
    JL_COMPONENT(GameName)
public:
    Ref<Text> gameName_Label;      // = none // normally the label on this object
    Ref<BasicText> gameName;       // = none // normally the basic label on this object
    std::string TestValue = "-1";  // = "-1" // sent to the host with the setting call

    void onEnabled() override;

    void SetEmail();
    void setEmail(std::string value);  // called back by the host

    template <class B>
    static void reflect(B& t) {
        t.field("gameName_Label", &GameName::gameName_Label)
            .field("gameName", &GameName::gameName)
            .field("TestValue", &GameName::TestValue)
            .op("SetEmail", &GameName::SetEmail)
            .hostCallback("setEmail", &GameName::setEmail);
    }
};

}  // namespace jl
