// The front-ends' option table: what each front-end takes, what it refuses, and the error texts the
// command-line scripts and the players see.
#include <gtest/gtest.h>

#include "platform/common/options.h"

namespace jl {
namespace {

bool parse(FrontEnd fe, const std::vector<std::string>& args, FrontEndOptions* o, std::string* err) {
    return parseOptions(fe, args, o, err);
}

TEST(FrontEndOptions, TheWindowParsesAndRejects) {
    FrontEndOptions o;
    std::string err;
    EXPECT_TRUE(parse(FrontEnd::Window, {"--scene", "Home", "--size", "640x360", "--frames", "10", "--mute"}, &o, &err)) << err;
    EXPECT_EQ(o.scene, "Home");
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.frames, 10);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.gl, "auto");
    // The same options object is reused, so each value must overwrite the one before. Since auto
    // is also the default, it comes last, where it has to replace egl to pass.
    for (const char* path : {"glx", "egl", "auto"}) {
        EXPECT_TRUE(parse(FrontEnd::Window, {"--gl", path}, &o, &err)) << err;
        EXPECT_EQ(o.gl, path);
    }
    // Some lists lack a value, others carry a bad one or name an option this front-end does not
    // take. 10x10 has the right form and is still refused, and GLX fails although glx passes, so
    // the path names are matched by case.
    for (auto bad : std::vector<std::vector<std::string>>{{"--size", "640"}, {"--size", "10x10"}, {"--frames", "-1"},
                                                          {"--seed"}, {"--bogus"},
                                                          // the benches' own, not the game's
                                                          {"--bench", "300"}, {"--bench-clear", "200"},
                                                          {"--gl"}, {"--gl", "GLX"}, {"--gl", "vulkan"},
                                                          {"--dump-frame", "d"}, {"--headless"}, {"--tab", "t"}}) {
        FrontEndOptions w;
        EXPECT_FALSE(parse(FrontEnd::Window, bad, &w, &err)) << bad[0];
        EXPECT_FALSE(err.empty());
    }
}

// The table pins whole messages, because one option can fail in several ways. A bare --step asks
// for seconds while --step 0 asks for a positive number, and a bare --script offers - to the
// headless front-end but not to the window.
TEST(FrontEndOptions, EachFrontEndGivesItsOwnErrorTexts) {
    struct Case {
        FrontEnd fe;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {FrontEnd::Headless, {"--bogus"}, "unknown option --bogus"},
        {FrontEnd::Headless, {"--seed"}, "--seed wants a non-negative integer"},
        {FrontEnd::Headless, {"--seed", "-3"}, "--seed wants a non-negative integer"},
        {FrontEnd::Headless, {"--seed", "7x"}, "--seed wants a non-negative integer"},
        {FrontEnd::Headless, {"--step"}, "--step wants seconds"},
        {FrontEnd::Headless, {"--step", "0"}, "--step wants a positive number of seconds"},
        {FrontEnd::Headless, {"--step", "inf"}, "--step wants a positive number of seconds"},
        {FrontEnd::Headless, {"--monkey", "-1"}, "--monkey wants game seconds"},
        {FrontEnd::Headless, {"--monkey", "nan"}, "--monkey wants game seconds"},
        {FrontEnd::Headless, {"--script"}, "--script wants a file or -"},
        {FrontEnd::Window, {"--script"}, "--script wants a file"},
        {FrontEnd::Headless, {"--size", "640x360"}, "unknown option --size"},  // the window's only
        {FrontEnd::Window, {"--size", "640"}, "--size wants WIDTHxHEIGHT, such as 1280x720"},
        {FrontEnd::Window, {"--no-host-app"}, "unknown option --no-host-app"},
        {FrontEnd::Web, {"--store", "x"}, "unknown option --store"},
        {FrontEnd::Web, {"--seed", "abc"}, "--seed wants a non-negative integer"},
    };
    for (auto& c : cases) {
        FrontEndOptions o;
        // A fresh string per case means the compared text can come only from this case's parse.
        std::string err;
        EXPECT_FALSE(parse(c.fe, c.args, &o, &err)) << c.args[0];
        EXPECT_EQ(err, c.error) << c.args[0];
    }
}

TEST(FrontEndOptions, HeadlessTakesItsRunAndKeepsTheDefaultsItWasGiven) {
    FrontEndOptions o;
    // Set before parsing and left out of the arguments, this shows that the parser changes what it
    // is told to and does not reset the rest.
    o.script = "-";
    std::string err;
    // The seed is 2^64 - 1, the largest unsigned 64-bit value. Going through a signed integer or a
    // double would lose it.
    ASSERT_TRUE(parse(FrontEnd::Headless, {"--headless", "--scene", "Home", "--seed", "18446744073709551615", "--step", "0.05",
                                           "--no-host-app", "--echo-log", "--ip-endpoint", "http://x", "--monkey", "30"},
                      &o, &err))
        << err;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "-");
    EXPECT_TRUE(o.haveSeed);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_FLOAT_EQ(o.step, 0.05f);
    EXPECT_FALSE(o.hostApp);
    EXPECT_TRUE(o.echoLog);
    EXPECT_EQ(o.ipEndpoint, "http://x");
    EXPECT_DOUBLE_EQ(o.monkeySeconds, 30);
}

TEST(FrontEndOptions, ThePageTakesWhatItsScriptWrites) {
    FrontEndOptions o;
    std::string err;
    ASSERT_TRUE(parse(FrontEnd::Web, {"--tab", "k2x", "--scene", "Home", "--seed", "1", "--ip-limits", "400,800", "--adverts",
                                      "--test", "--time-scale", "30", "--host-settings", "{\"adverts\":true}"},
                      &o, &err))
        << err;
    EXPECT_EQ(o.tab, "k2x");
    EXPECT_EQ(o.ipConnectMs, 400);
    EXPECT_EQ(o.ipTotalMs, 800);
    EXPECT_TRUE(o.adverts);
    EXPECT_TRUE(o.test);
    // The 30 given above is accepted and pulled to the upper bound; it is not an error.
    EXPECT_FLOAT_EQ(o.timeScale, 10) << "kept within 0.1 to 10";
    // The JSON arrives as one argument and is kept as plain text, quotes included.
    EXPECT_EQ(o.hostSettings, "{\"adverts\":true}");
    // A new object is needed here, since the first one already holds 400 and 800 and could not
    // show the default.
    FrontEndOptions d;
    // Unlike a seed of abc, which the page refuses, limits that are not numbers let the parse
    // succeed and leave the 10000 ms connect default in place.
    ASSERT_TRUE(parse(FrontEnd::Web, {"--ip-limits", "NaN,NaN"}, &d, &err));
    EXPECT_EQ(d.ipConnectMs, 10000) << "limits that do not parse keep the defaults";
}

TEST(FrontEndOptions, TheHelpListsOnlyTheFrontEndsOwnOptions) {
    std::string headless = optionHelp(FrontEnd::Headless), window = optionHelp(FrontEnd::Window);
    EXPECT_NE(headless.find("--step SECONDS"), std::string::npos);
    EXPECT_EQ(headless.find("--size"), std::string::npos);
    EXPECT_NE(window.find("--size WxH"), std::string::npos);
    // The space after FILE is part of the check: it ends the argument's name, so a longer form
    // such as FILE|- would not match.
    EXPECT_NE(window.find("--script FILE "), std::string::npos);
    EXPECT_EQ(window.find("--tab"), std::string::npos);
    EXPECT_NE(optionHelp(FrontEnd::Command).find("--format [--check] FILE|DIR..."), std::string::npos);
}

TEST(FrontEndOptions, CommandsAreNoFrontEndsOptions) {
    for (const char* c : {"--validate", "--format", "--help", "-h"}) EXPECT_TRUE(isCommand(c)) << c;
    for (const char* c : {"--headless", "--scene", "--bogus", ""}) EXPECT_FALSE(isCommand(c)) << c;
    FrontEndOptions o;
    std::string err;
    // The accepted --headless comes first, so the error has to name the argument that failed and
    // not simply the first one. Commands must therefore be picked out before the options are
    // parsed.
    EXPECT_FALSE(parseOptions(FrontEnd::Headless, {"--headless", "--validate"}, &o, &err));
    EXPECT_EQ(err, "unknown option --validate");
}

}  // namespace
}  // namespace jl
