// The web page's host: the page's script stands for the host activity. The web front-end gives it
// the function that hands a call to the page; until then, and for any name outside the host's method
// list, calls go nowhere.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/services.h"
#include "game/host/host_call.h"

namespace jl {

class PageHost : public HostBridge {
public:
    using Send = std::function<void(const std::string& method, const std::vector<std::string>& args)>;
    explicit PageHost(Send send = {}) : send_(std::move(send)) {}
    void setSend(Send send) { send_ = std::move(send); }

    void call(const std::string& method, const std::vector<std::string>& args) override {
        if (!send_ || !isHostMethod(method, args.size())) return;
        send_(method, args);
    }
    // A page is no host app unless its settings turn the stand-in adverts on.
    bool isApp() const override { return adverts_; }
    void setAdverts(bool on) { adverts_ = on; }

private:
    Send send_;
    bool adverts_ = false;
};

}  // namespace jl
