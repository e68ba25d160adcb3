// What the host-configured elements share: the host calls with their object's name, and hiding
// when the host answers "-1". HostToggle adds the shape of the three that also forward a press.
#pragma once

#include <string>

#include "engine/object.h"

namespace jl {

class HostConfigured : public Component {
public:
    static constexpr const char* Hidden = "-1";  // the host's answer for "do not show this"

protected:
    void ShowAD(const std::string& method);
    void ShowAD(const std::string& method, const std::string& a, const std::string& b, const std::string& c);
    // Sends the setting call `method`, asking the host to answer through `callback` on this object.
    void askHost(const std::string& method, const std::string& callback, const std::string& testValue);
    void hide();  // logs "隐藏" and the object's name, then deactivates it
};

class HostToggle : public HostConfigured {
public:
    std::string TestValue = "-1";  // = "-1" // sent to the host with the setting call
    bool FirstEnable = false;      // = false // set at the first activation, when the press is wired

    void onEnabled() override;

    template <class C, class B>
    static void reflectShared(B& t) {
        t.field("TestValue", static_cast<std::string C::*>(&HostToggle::TestValue))
            .field("FirstEnable", static_cast<bool C::*>(&HostToggle::FirstEnable));
    }

protected:
    virtual void sendSetting() = 0;  // the component's own setting call
    virtual void onPressed() = 0;
    // The host's answer: "-1" hides the element; anything else changes nothing.
    void answer(const std::string& value);
};

}  // namespace jl
