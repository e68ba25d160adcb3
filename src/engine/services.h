// Interfaces through which the game reaches the outside world: the host app, web requests and font
// metrics. Each has a recording fake for tests; the real ones live with their front-end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jl {

// The host app: methods called by name with no or three text arguments. A failed call is ignored.
class HostBridge {
public:
    virtual ~HostBridge() = default;
    virtual void call(const std::string& method, const std::vector<std::string>& args) = 0;
    // Whether a host app is there to serve adverts and its own screens (policy, more games, the
    // account). Without one the game offers no advert and shows its policy texts itself.
    virtual bool isApp() const = 0;
};

// Records every call; tests read `calls`. It stands for a host app unless `app` is cleared.
class RecordingHost : public HostBridge {
public:
    struct Call {
        std::string method;
        std::vector<std::string> args;
    };
    void call(const std::string& method, const std::vector<std::string>& args) override {
        calls.push_back({method, args});
        if (onCall) onCall(calls.back());
    }
    bool isApp() const override { return app; }
    std::vector<Call> calls;
    std::function<void(const Call&)> onCall;
    bool app = true;
};

// An asynchronous GET. The callback receives (ok, body or error text) on the main thread, at a
// frame's input step, never inside another call.
class WebRequests {
public:
    using Done = std::function<void(bool ok, const std::string& textOrError)>;
    virtual ~WebRequests() = default;
    virtual void get(const std::string& url, Done done) = 0;
};

// Answers nothing until the test calls respond(); records the URLs asked for.
class FakeWebRequests : public WebRequests {
public:
    struct Pending {
        std::string url;
        Done done;
    };
    void get(const std::string& url, Done done) override { pending.push_back({url, std::move(done)}); }
    std::vector<Pending> pending;
    std::vector<std::string> urls() const {
        std::vector<std::string> u;
        for (auto& p : pending) u.push_back(p.url);
        return u;
    }
};

// Preferred (unconstrained) size of a text at a font size, in canvas units.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual float preferredWidth(const std::string& utf8, float fontSize) const = 0;
    virtual float preferredHeight(const std::string& utf8, float fontSize) const = 0;
};

// Deterministic metrics for headless runs until a real font is loaded: every code point is
// 0.5 em wide (1 em for CJK and other wide code points), lines are 1.2 em high.
class SimpleFontMetrics : public FontMetrics {
public:
    float preferredWidth(const std::string& utf8, float fontSize) const override;
    float preferredHeight(const std::string& utf8, float fontSize) const override;
};

}  // namespace jl
