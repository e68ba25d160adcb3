// The customer-service e-mail line: the host tells, each time it becomes active, which address to
// show or "-1" to hide it.
#pragma once

#include <string>

#include "engine/ui.h"
#include "game/host/HostConfigured.h"

namespace jl {

class EmailManager : public HostConfigured {
    JL_COMPONENT(EmailManager)
public:
    static constexpr const char* Prefix = "客服邮箱：";
    // = "@163.com" // the mail domain appended to the host's value (a setting)
    static std::string mailDomainSuffix;

    Ref<BasicText> EmailNum;       // = the first basic text label among its children when not set
    std::string TestValue = "-1";  // = "-1" // sent to the host with the setting call

    void onCreated() override;
    void onEnabled() override;

    void SetEmail();
    void setEmail(std::string value);  // called back by the host

    template <class B>
    static void reflect(B& t) {
        t.field("EmailNum", &EmailManager::EmailNum)
            .field("TestValue", &EmailManager::TestValue)
            .staticField("mailDomainSuffix", &EmailManager::mailDomainSuffix)
            .op("SetEmail", &EmailManager::SetEmail)
            .hostCallback("setEmail", &EmailManager::setEmail);
    }
};

}  // namespace jl
