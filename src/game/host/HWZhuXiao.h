// An element the host may hide: it asks with "SetZhuXiao" each time it becomes active, and a press of its
// button clears the app's data through the host.
#pragma once

#include "game/host/HostConfigured.h"

namespace jl {

class HWZhuXiao : public HostToggle {
    JL_COMPONENT(HWZhuXiao)
public:
    void SetZhuXiao();
    void setZhuXiao(std::string value) { answer(value); }  // called back by the host

    template <class B>
    static void reflect(B& t) {
        reflectShared<HWZhuXiao>(t);
        t.op("SetZhuXiao", &HWZhuXiao::SetZhuXiao).hostCallback("setZhuXiao", &HWZhuXiao::setZhuXiao);
    }

protected:
    void sendSetting() override { SetZhuXiao(); }
    void onPressed() override;
};

}  // namespace jl
