// The command line of the three front-ends (headless, window, page): one table of options, each
// saying which front-ends take it, with its argument and its help. A front-end fills in its own
// defaults first (the headless script "-", the window's JL_GL path) and then parses over them.
#pragma once

#include <string>
#include <vector>

namespace jl {

// Command: the executable's own modes, given first instead of a front-end's options (--validate,
// --format, --help); each takes the rest of the command line as it will.
enum class FrontEnd : unsigned { Headless = 1, Window = 2, Web = 4, Command = 8 };

struct FrontEndOptions {
    // Every front-end.
    std::string scene, scenes;
    bool haveSeed = false;
    unsigned long long seed = 0;
    bool adverts = false;  // the stand-in host serves adverts, as a host app would
    bool reduceMotion = false;  // the system asks for less motion (the page passes prefers-reduced-motion)
    std::string ipEndpoint;  // the address lookup (appSettings once booted); empty: none given
    std::string lang;        // --lang: the language for this run, over the kept one and the system's
    // The headless run and the window.
    std::string script, store, now, caFile;
    bool echoLog = false;
    // Headless only.
    bool headless = false;
    bool hostApp = true;        // --no-host-app: play as the window and the page do by default
    double monkeySeconds = -1;  // >= 0: the monkey player instead of a script
    float step = 1.f / 60.f;
    // The window.
    std::string hostConfig;  // the stand-in host's settings file
    std::string record;      // --record FILE: what the player does, as a driver script
    std::string feedEvents;  // --feed-events FILE (tests): window events pushed at given frames
    int width = 1280, height = 720;
    long long frames = -1;  // quit after this many frames (tests); -1: until closed
    bool mute = false;
    // The GL context's path: "auto" takes GLX where X11 offers an OpenGL ES 2 profile through it (on
    // software GL several times faster to present than EGL), EGL otherwise. JL_GL sets the default.
    std::string gl = "auto";
    // When the window's GL gets the frame: "early" flushes the clear and the first draw at once (on
    // software GL its worker threads fill them while the rest is recorded), "swap" only at the
    // swap, "auto" as the GL's back-end profile says.
    std::string glFlush = "auto";
    // The page.
    std::string tab;           // this tab's name for the store's lock
    std::string locale;        // the browser's languages, in order, comma-separated (navigator.languages)
    std::string hostSettings;  // the stand-in host's settings as JSON text (the page's config)
    bool test = false;         // the test hook; screenshots can read the canvas
    float timeScale = 1;       // test mode only: game seconds per real second
    int ipConnectMs = 10000, ipTotalMs = 20000;
};

struct OptionSpec {
    const char* name;
    const char* arg;   // null: a flag
    const char* help;
    unsigned frontEnds;  // FrontEnd bits
    // Takes the value (empty for a flag); false when it is not one this option takes.
    bool (*apply)(const std::string& value, FrontEndOptions& o);  // null for a command
    const char* missing;  // the error without a value: "--seed wants a non-negative integer"
    const char* bad;      // the error for a value apply refuses; null: the same as missing
};

const std::vector<OptionSpec>& optionTable();

// False with *error ("unknown option --x", "--size wants WIDTHxHEIGHT, such as 1280x720").
bool parseOptions(FrontEnd frontEnd, const std::vector<std::string>& args, FrontEndOptions* o, std::string* error);

// Whether arg names a command (FrontEnd::Command): "--validate", "--format", "--help", "-h".
bool isCommand(const std::string& arg);

bool validGlPath(const std::string& path);  // auto, glx or egl
bool parseFrameCount(const std::string& s, int* out);  // 1 to 100,000 (the benches)

// The options the front-end takes, one a line: name, argument, help.
std::string optionHelp(FrontEnd frontEnd);

}  // namespace jl
