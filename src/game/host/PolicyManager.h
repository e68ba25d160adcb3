// An element the host may hide: it asks with "SetPolicy" each time it becomes active, and a press of its
// button opens the host's privacy policy.
#pragma once

#include "game/host/HostConfigured.h"

namespace jl {

class PolicyManager : public HostToggle {
    JL_COMPONENT(PolicyManager)
public:
    void SetPolicy();
    void Policy();  // opens the host's privacy policy
    void setPolicy(std::string value) { answer(value); }  // called back by the host

    template <class B>
    static void reflect(B& t) {
        reflectShared<PolicyManager>(t);
        t.op("SetPolicy", &PolicyManager::SetPolicy)
            .op("Policy", &PolicyManager::Policy)
            .hostCallback("setPolicy", &PolicyManager::setPolicy);
    }

protected:
    void sendSetting() override { SetPolicy(); }
    void onPressed() override;
};

}  // namespace jl
