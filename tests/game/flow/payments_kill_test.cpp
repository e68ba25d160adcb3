// The game's own payments under SIGKILL: a child plays the seven-day sign-in, the skin shop and the
// finished panel's 500 through the driver on a store file, printing the balance after each; the
// parent kills it at a random moment, reopens the store and checks every payment with its item: the
// balance is exactly what the claimed days, the owned skins and the finished panels paid, and no
// acknowledged payment is gone. The next child plays on from that store, some days later.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/headless/driver.h"
#include "scene/scene_file.h"
#include "support/killed_child.h"

namespace jl {
namespace {

// Writes straight to a pipe, so what the driver printed is there when the child dies.
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd) {}

protected:
    int overflow(int c) override {
        if (c == EOF) return 0;
        char ch = char(c);
        return ::write(fd_, &ch, 1) == 1 ? c : EOF;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            ssize_t w = ::write(fd_, s + done, size_t(n - done));
            if (w <= 0) return done;
            done += w;
        }
        return done;
    }

private:
    int fd_;
};

const char* const kSkins[] = {"p2_chef", "p1_bunny", "p2_panda", "p1_bear", "p2_fox"};

// One round: claim today's day, buy the next skin, finish a play-through; then the next day.
std::string script() {
    std::ostringstream s;
    for (int round = 0; round < 12; ++round) {
        s << "scene Home\n"
          << "click /AdMore/签到/Close\n"
          << "click /Canvas/Hub/SignIn\nwait 0.4\nclick /Canvas/Panels/SignIn/Box/Claim\npref CurrentCoins\n"
          << "click /Canvas/Panels/SignIn/Box/Close\nwait 0.4\n"
          << "click /Canvas/Hub/Skins\nwait 0.4\n"
          << "click /Canvas/Panels/Skins/Box/Scroll/Content/" << kSkins[round % 5] << "\n"
          << "click /Canvas/Panels/Skins/Box/Save\npref CurrentCoins\n"
          << "scene 1\ncall FinishedController.GetCompelete\necho fin\npref CurrentCoins\n"
          << "clock +1d\n";
    }
    return s.str();
}

[[noreturn]] void playPayments(const std::string& path, int out, int run) {
    Log::setOutputEnabled(false);
    resetStatics();
    Engine e;
    installMessageDispatcher(e);
    std::vector<std::string> errors;
    registerSceneDirectory(e, std::string(JL_SOURCE_DIR) + "/assets/scenes", &errors);
    if (!errors.empty()) ::_exit(3);
    FdBuf buf(out);
    std::ostream os(&buf);
    Driver d(e, os);
    e.setStore(SqliteStore::open(path));
    // Each run starts a few days after the last, so the sign-in goes on.
    char now[40];
    std::snprintf(now, sizeof now, "2024-02-%02dT10:00:00+08:00", 1 + 2 * run % 28);
    if (!d.setNow(now)) ::_exit(4);
    std::string err;
    if (!d.start("Home", &err)) ::_exit(5);
    std::istringstream in(script());
    d.run(in);
    ::_exit(0);
}

// What the store says was paid; the balance must equal it.
struct Paid {
    int coins = 1000;
    int days = 0, signInCoins = 0, skins = 0;
};

Paid readPaid(const SettingsStore& s) {
    Paid p;
    p.coins = s.getInt("CurrentCoins", 1000);
    for (int d = 1; d <= 7; ++d)
        if (s.getInt("Day" + std::to_string(d)) == 1) {
            ++p.days;
            p.signInCoins += d == 7 ? 2000 : 800;
        }
    for (const char* k : kSkins) p.skins += s.getInt(k) == 1;
    return p;
}

TEST(SettingsStoreKill, GamePaymentsKeepEachPaymentWithItsItem) {
    const char* longRun = std::getenv("JL_LONG");
    const int kills = longRun && std::string(longRun) == "1" ? 300 : 16;
    char tmpl[] = "/tmp/jl_pay_XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    const std::string path = dir + "/store.db";
    unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 900000);  // a round of the three takes about half a second

    int finished = 0;  // finished panels paid so far, as the balance tells
    int lastCoins = 1000;
    int payments = 0, days = 0, skins = 0;
    for (int k = 0; k < kills; ++k) {
        test::KilledChild child;
        ASSERT_TRUE(child.start([&](int fd) { playPayments(path, fd, k); }));
        child.drain(20000);  // the first line: the game is up
        child.drainUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs(rng)));
        child.kill();
        const std::string& out = child.out();

        // The last balance the game reported, and the finished panels it reported after it.
        int reported = lastCoins, fins = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const std::string tag = "{\"pref\":\"CurrentCoins\",\"value\":";
            if (line.rfind(tag, 0) == 0) {
                reported = line.compare(tag.size(), 4, "null") == 0 ? 1000 : std::atoi(line.c_str() + tag.size());
                ++payments;
            }
            if (line == "{\"echo\":\"fin\"}") ++fins;
        }

        LogCapture log;
        auto s = SqliteStore::open(path);
        ASSERT_EQ(log.count(LogLevel::Error), 0) << "kill " << k << ": " << log.lines().front().text;
        Paid p = readPaid(*s);
        // Coins = start + sign-in rewards + 500 a finished panel - 500 a bought skin, so the finished
        // panels paid follow from the rest; a payment without its item breaks this.
        int rest = p.coins - 1000 - p.signInCoins + 500 * p.skins;
        ASSERT_EQ(rest % 500, 0) << "kill " << k << ": coins " << p.coins << " do not match what was bought and claimed";
        int nowFinished = rest / 500;
        ASSERT_TRUE(nowFinished == finished + fins || nowFinished == finished + fins + 1)
            << "kill " << k << ": " << nowFinished << " finished panels paid, " << finished + fins << " reported";
        // Nothing acknowledged is lost: the balance is the last one reported, or one payment on.
        int step = p.coins - reported;
        ASSERT_TRUE(step == 0 || step == 800 || step == 2000 || step == 500 || step == -500)
            << "kill " << k << ": coins " << p.coins << ", last reported " << reported;
        finished = nowFinished;
        lastCoins = p.coins;
        days = p.days;
        skins = p.skins;
    }
    // The kills landed while the game paid in each of the three ways.
    EXPECT_GT(days, 0);
    EXPECT_GT(skins, 0);
    EXPECT_GT(finished, 0);
    RecordProperty("reported_payments", payments);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace jl
