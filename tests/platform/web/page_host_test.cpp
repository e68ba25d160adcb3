#include "platform/web/page_host.h"

#include <gtest/gtest.h>

namespace jl {
namespace {

TEST(PageHostTest, OnlyTheHostsMethodsReachThePage) {
    std::vector<std::pair<std::string, std::vector<std::string>>> sent;
    PageHost host([&](const std::string& m, const std::vector<std::string>& a) { sent.emplace_back(m, a); });
    struct Case {
        std::string method;
        std::vector<std::string> args;
        bool reaches;
    } cases[] = {
        {"ShowAD_JL", {}, true},
        {"SetEmail", {"Email", "setEmail", "-1"}, true},
        {"SetEmail", {}, false},               // a settings call needs its three texts
        {"ShowAD_JL", {"a", "b", "c"}, false},
        {"alert", {}, false},                  // nothing else on the page is callable
        {"", {}, false},
    };
    for (auto& c : cases) {
        sent.clear();
        host.call(c.method, c.args);
        EXPECT_EQ(sent.size(), c.reaches ? 1u : 0u) << c.method << " with " << c.args.size();
        if (c.reaches && !sent.empty()) {
            EXPECT_EQ(sent[0].second, c.args);
        }
    }
}

TEST(PageHostTest, BeforeThePageIsThereACallGoesNowhere) {
    PageHost host;
    host.call("ShowAD_JL", {});  // no page yet: ignored, as a failed host call is
    int calls = 0;
    host.setSend([&](const std::string&, const std::vector<std::string>&) { ++calls; });
    host.call("ShowAD_JL", {});
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace jl
