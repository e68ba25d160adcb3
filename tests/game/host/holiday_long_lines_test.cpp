// The holiday table's entry matching on long and odd input: the same matches as the pattern read by
// std::regex, and lines of 50,000 characters parsed on a thread with a 1 MB stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "game/host/AreaAdMgr.h"
#include "support/host_fixture.h"

using namespace jl;

namespace {

// Runs fn on a thread with a 1 MB stack, as a small device's worker would have.
void onSmallStack(std::function<void()> fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::vector<std::string> regexMatches(const std::string& text) {
    static const std::regex entry(AreaAdMgr::HolidayEntryPattern);
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) out.push_back(it->str());
    return out;
}

std::vector<std::string> scanned(const std::string& text) {
    std::vector<std::string> out;
    for (auto e : AreaAdMgr::holidayEntries(text)) out.emplace_back(e);
    return out;
}

// A table of the built-in shape with the given entries between two ordinary ones.
std::string table(const std::string& middle) {
    return R"({"code":0,"holiday":{"01-01":{"holiday":true,"name":"元旦","wage":3,"date":"2024-01-01"},)" + middle +
           R"("10-12":{"holiday":false,"name":"补班","wage":1,"date":"2024-10-12","after":true}}})";
}

TEST(HolidayEntries, TheSameMatchesAsThePattern) {
    const std::vector<std::string> cases = {
        "",
        table(""),
        AreaAdMgr::builtInHolidays(),
        R"({"holiday":true})",
        R"({"holiday":true},{"holiday":false},)",
        R"({"holiday":true},,{"holiday":false})",
        R"({"holiday" {"holiday":1} tail)",          // an opening inside an entry's text
        R"({"holiday":true)",                        // never closed
        R"({"holiday":1} {"holiday":2)",             // the second never closed
        R"({"holidays":true}{ "holiday":1}{"holiday"})",
        "{\"holiday\"\n:\ntrue\n}\n,",
        std::string("{\"holiday\"\0:1},", 15),
        R"(}}}{"holiday"}}},{"holiday"},)",
    };
    for (auto& c : cases) EXPECT_EQ(scanned(c), regexMatches(c)) << c;
}

TEST(HolidayEntries, LinesOf50000CharactersOnA1MbStack) {
    const std::string longName(50000, 'x');
    struct Case {
        const char* what;
        std::string text;
        size_t entries;
        bool longEntryRead;
    };
    const std::vector<Case> cases = {
        {"one entry with a 50,000-character name",
         table(R"("05-01":{"holiday":true,"name":")" + longName + R"(","wage":3,"date":"2024-05-01"},)"), 3, true},
        {"an entry opened and never closed", R"({"code":0,"holiday":{"01-01":{"holiday":true,"name":")" + longName, 0,
         false},
        {"a 50,000-character line with no entry", std::string(50000, '{'), 0, false},
        {"50,000 characters of openings", [] {
             std::string s;
             while (s.size() < 50000) s += R"({"holiday")";
             return s + "}";
         }(), 1, false},
    };
    for (auto& c : cases) {
        test::HostWorld w;
        AreaAdMgr::holidayMsg = c.text;
        AreaAdMgr* gate = AreaAdMgr::Ins();
        onSmallStack([&] { gate->RequestSpecialDay(); });
        ASSERT_TRUE(AreaAdMgr::specialDayList) << c.what;
        auto& days = AreaAdMgr::specialDayList->specialDays;
        if (c.longEntryRead) {
            ASSERT_EQ(days.size(), c.entries) << c.what;
            EXPECT_EQ(days[1].name, longName) << c.what;
            EXPECT_EQ(days[1].date, "2024-05-01") << c.what;
            EXPECT_EQ(days[2].date, "2024-10-12") << c.what;
        } else {
            EXPECT_EQ(AreaAdMgr::holidayEntries(c.text).size(), c.entries) << c.what;
            EXPECT_TRUE(days.empty()) << c.what;  // no entries, or none that read as a day
        }
        EXPECT_TRUE(gate->gotSpecialDayInfo) << c.what;
    }
}

}  // namespace
