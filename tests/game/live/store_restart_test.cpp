// Two play-throughs in the driver with a store file, then a restart of the game on that file: the
// wallet starts from the saved balance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string runDriver(const std::string& scene, const std::string& store, const std::string& script, int* status) {
    fs::path dir = fs::temp_directory_path() / ("jl_live_restart_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path scriptFile = dir / "script.jls";
    fs::path outFile = dir / "out.txt";
    std::ofstream(scriptFile) << script;
    std::string cmd = "cd '" + std::string(JL_SOURCE_DIR) + "' && '" + std::string(JL_BINARY_DIR) +
                      "/jellylive' --headless --scenes tests/fixtures/scenes/live --scene " + scene + " --seed 1 --store '" + store +
                      "' --script '" + scriptFile.string() + "' > '" + outFile.string() + "' 2>/dev/null";
    *status = std::system(cmd.c_str());
    std::ifstream in(outFile);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(CoinManagerRestartTest, BalanceAfterTwoPlayThroughsSurvivesARestartOfTheGame) {
    if (!fs::exists(std::string(JL_BINARY_DIR) + "/jellylive")) GTEST_SKIP() << "no jellylive in this build";
    fs::path dir = fs::temp_directory_path() / ("jl_live_store_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string store = (dir / "prefs.db").string();

    int status = 0;
    std::string first = runDriver("Live", store, fileText(std::string(JL_TEST_DIR) + "/game/live/two_play_throughs.jls"), &status);
    ASSERT_EQ(status, 0) << first;

    // The restart opens the unmatched scene, which pays nothing, so the first read is the stored balance.
    std::string out = runDriver("LiveMiss", store,
                                "pref CurrentCoins\n"
                                "scene Live\n"
                                "expect CoinManager.currentCoins == 2300\n",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("{\"pref\":\"CurrentCoins\",\"value\":2200}"), std::string::npos) << out;
    // The restarted wallet loads 2200 and the show pays the matched request again: 2300.
    fs::remove_all(dir);
}

}  // namespace
