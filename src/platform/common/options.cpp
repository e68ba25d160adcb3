/*
 * Turns argument strings into FrontEndOptions by looking each one up in a single table, whose rows
 * carry the parsing function, the error texts and the help line. parseOptions walks the arguments,
 * picks the row that matches both the name and the calling front-end, and lets that row's function
 * check and store the value. isCommand and optionHelp read the same table, so a new row is parsed
 * and listed in the help without further code. The table is constant; results go only into the
 * caller's struct and error string.
 */
#include "platform/common/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace jl {

namespace {

// Short names for the FrontEnd bits, so that a row can join them: H | W | P is 1 | 2 | 4 = 7, and
// a row belongs to a front-end when the AND with its bit is not zero.
constexpr unsigned H = static_cast<unsigned>(FrontEnd::Headless);
constexpr unsigned W = static_cast<unsigned>(FrontEnd::Window);
constexpr unsigned P = static_cast<unsigned>(FrontEnd::Web);
constexpr unsigned C = static_cast<unsigned>(FrontEnd::Command);

// Reads a whole string as a non-negative decimal number; *out is written only on success, so a
// refused value leaves the default in place.
bool count(const std::string& s, long long* out) {
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use: "12x" leaves end on the x and is
    // refused. An empty string leaves end on the terminator, which looks like success, so it has
    // its own test.
    if (s.empty() || *end || v < 0) return false;
    *out = v;
    return true;
}

bool seconds(const std::string& s, double* out) {
    char* end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    // strtod also reads "inf" and "nan", and turns an overflow such as 1e999 into infinity;
    // isfinite refuses them all. *out has been written by then, even when the answer is false.
    return !*end && std::isfinite(*out);
}

// The search takes the first row that fits, so a name may appear twice only with separate
// front-end bits, as --script and --record do. Row order is also the order of the help. A null
// apply marks a command, and a null argument text marks a flag, whose function gets an empty
// string.
const std::vector<OptionSpec> kTable = {
    {"--validate", "[FILE|DIR...]", "check scene files against their folder's assets (all of assets/scenes by default)", C,
     nullptr, nullptr, nullptr},
    {"--format", "[--check] FILE|DIR...", "write scene files in their canonical form (--check: only list those that are not)",
     C, nullptr, nullptr, nullptr},
    {"--help", nullptr, "this text", C, nullptr, nullptr, nullptr},
    {"-h", nullptr, "this text", C, nullptr, nullptr, nullptr},
    {"--headless", nullptr, "run the automation driver instead of the window", H,
     [](const std::string&, FrontEndOptions& o) { return o.headless = true; }, nullptr, nullptr},
    {"--scene", "NAME", "the scene to start in (the build's first by default)", H | W | P,
     [](const std::string& v, FrontEndOptions& o) { o.scene = v; return true; }, "--scene wants a name", nullptr},
    {"--scenes", "DIR", "the folder of scene files (assets/scenes by default)", H | W | P,
     [](const std::string& v, FrontEndOptions& o) { o.scenes = v; return true; }, "--scenes wants a folder", nullptr},
    {"--script", "FILE|-", "the driver script to play (- or none: standard input)", H,
     [](const std::string& v, FrontEndOptions& o) { o.script = v; return true; }, "--script wants a file or -", nullptr},
    {"--script", "FILE", "a driver script to play on drawn frames", W,
     [](const std::string& v, FrontEndOptions& o) { o.script = v; return true; }, "--script wants a file", nullptr},
    {"--seed", "N", "the random seed (the clock's by default)", H | W | P,
     [](const std::string& v, FrontEndOptions& o) {
         char* end = nullptr;
         // strtoull accepts a minus sign and wraps the number round, so "-1" would become the
         // largest seed; the sign is refused before parsing.
         if (v.empty() || v[0] == '-') return false;
         o.seed = std::strtoull(v.c_str(), &end, 10);
         if (*end) return false;
         // Tells --seed 0 apart from no seed given, since seed is 0 in both cases. It is set only
         // after the whole text has parsed.
         o.haveSeed = true;
         return true;
     },
     "--seed wants a non-negative integer", nullptr},
    {"--store", "PATH", "the settings store (SQLite); one game on it at a time", H | W,
     [](const std::string& v, FrontEndOptions& o) { o.store = v; return true; }, "--store wants a path", nullptr},
    {"--now", "DATE-TIME", "the device clock's start, such as 2024-02-04T10:00:00+08:00", H | W,
     [](const std::string& v, FrontEndOptions& o) { o.now = v; return true; }, "--now wants a date-time", nullptr},
    {"--step", "SECONDS", "the fixed frame time (1/60 by default)", H,
     [](const std::string& v, FrontEndOptions& o) {
         double s = 0;
         // Zero is refused as well as negative numbers, and so is an empty value, which seconds
         // reads as 0.
         if (!seconds(v, &s) || !(s > 0)) return false;
         o.step = static_cast<float>(s);
         return true;
     },
     "--step wants seconds", "--step wants a positive number of seconds"},
    {"--monkey", "SECONDS", "random play for this many game seconds, with the game's checks", H,
     [](const std::string& v, FrontEndOptions& o) { return seconds(v, &o.monkeySeconds) && o.monkeySeconds >= 0; },
     "--monkey wants game seconds", nullptr},
    {"--lang", "zh|en|es", "the language (the one kept, else the system's, by default)", H | W | P,
     [](const std::string& v, FrontEndOptions& o) {
         // Checks the shape only, two or three lower-case letters: "zh" and "fr" pass, "EN" and
         // "en-US" do not.
         if (v.size() < 2 || v.size() > 3 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
             return false;
         o.lang = v;
         return true;
     },
     "--lang wants a language such as zh, en or es", nullptr},
    {"--ip-endpoint", "URL", "the address-lookup service", H | W | P,
     [](const std::string& v, FrontEndOptions& o) { o.ipEndpoint = v; return true; }, "--ip-endpoint wants a URL", nullptr},
    {"--ca-file", "PATH", "a CA bundle to trust for HTTPS", H | W,
     [](const std::string& v, FrontEndOptions& o) { o.caFile = v; return true; }, "--ca-file wants a path", nullptr},
    {"--echo-log", nullptr, "print the game's log lines", H | W,
     [](const std::string&, FrontEndOptions& o) { return o.echoLog = true; }, nullptr, nullptr},
    {"--no-host-app", nullptr, "play as no host app, as the window and the page do by default", H,
     [](const std::string&, FrontEndOptions& o) {
         // The value of this assignment is false, which parseOptions would take for a refusal, so
         // unlike the flags that set true this one returns separately.
         o.hostApp = false;
         return true;
     },
     nullptr, nullptr},
    {"--record", "FILE", "record what the player does as a driver script that replays it headless", W,
     [](const std::string& v, FrontEndOptions& o) { o.record = v; return !v.empty(); }, "--record wants a file", nullptr},
    {"--record", "NAME", "keep a recording of what the player does, from a fresh game; the page saves it as NAME", P,
     [](const std::string& v, FrontEndOptions& o) { o.record = v; return !v.empty(); }, "--record wants a name", nullptr},
    {"--feed-events", "FILE", "test hook: window events (FRAME down|move|up X Y, FRAME key NAME, FRAME quit) given to the window", W,
     [](const std::string& v, FrontEndOptions& o) { o.feedEvents = v; return !v.empty(); }, "--feed-events wants a file", nullptr},
    {"--host-config", "FILE", "the stand-in host's settings (answers, adverts, advert times)", W,
     [](const std::string& v, FrontEndOptions& o) { o.hostConfig = v; return true; }, "--host-config wants a file", nullptr},
    {"--reduce-motion", nullptr, "the system asks for less motion: celebrations, wobbles and shakes become short fades (a stored \"ReduceMotion\" wins)", H | W | P,
     [](const std::string&, FrontEndOptions& o) { return o.reduceMotion = true; }, nullptr, nullptr},
    {"--adverts", nullptr, "the stand-in host serves adverts, as a host app would", W | P,
     [](const std::string&, FrontEndOptions& o) { return o.adverts = true; }, nullptr, nullptr},
    {"--size", "WxH", "the window's size (1280x720 by default)", W,
     [](const std::string& v, FrontEndOptions& o) {
         int w = 0, h = 0;
         char x = 0;
         // All three conversions must succeed: "1280x720" gives 1280, 'x' and 720, while "1280"
         // gives one and is refused. Each side must lie within 64 to 8192, and neither is stored
         // until both have passed.
         if (std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 64 || h < 64 || w > 8192 || h > 8192)
             return false;
         o.width = w;
         o.height = h;
         return true;
     },
     "--size wants WIDTHxHEIGHT, such as 1280x720", nullptr},
    {"--frames", "N", "quit after this many frames", W,
     [](const std::string& v, FrontEndOptions& o) { return count(v, &o.frames); }, "--frames wants a count", nullptr},
    {"--mute", nullptr, "start muted", W,
     [](const std::string&, FrontEndOptions& o) { return o.mute = true; }, nullptr, nullptr},
    {"--gl", "auto|glx|egl", "the GL context's path (JL_GL sets the default)", W,
     [](const std::string& v, FrontEndOptions& o) {
         if (!validGlPath(v)) return false;
         o.gl = v;
         return true;
     },
     "--gl wants auto, glx or egl", nullptr},
    {"--gl-flush", "auto|early|swap", "when the GL gets the frame: the clear and the first draw at once, or all at the swap", W,
     [](const std::string& v, FrontEndOptions& o) {
         if (v != "auto" && v != "early" && v != "swap") return false;
         o.glFlush = v;
         return true;
     },
     "--gl-flush wants auto, early or swap", nullptr},
    {"--tab", "ID", "this tab's name for the store's lock", P,
     [](const std::string& v, FrontEndOptions& o) { o.tab = v; return true; }, "--tab wants a name", nullptr},
    {"--locale", "LIST", "the browser's languages, in order (en-US,es)", P,
     [](const std::string& v, FrontEndOptions& o) { o.locale = v; return true; }, "--locale wants a list", nullptr},
    {"--host-settings", "JSON", "the stand-in host's settings, as --host-config's file holds them", P,
     [](const std::string& v, FrontEndOptions& o) { o.hostSettings = v; return true; }, "--host-settings wants JSON", nullptr},
    {"--ip-limits", "CONNECT_MS,TOTAL_MS", "the address lookup's time limits", P,
     [](const std::string& v, FrontEndOptions& o) {
         // The page writes these itself; what does not parse keeps the default.
         std::sscanf(v.c_str(), "%d,%d", &o.ipConnectMs, &o.ipTotalMs);
         // A partial match counts too: "500" sets the connect limit alone and leaves the total at
         // its default of 20000.
         return true;
     },
     "--ip-limits wants CONNECT_MS,TOTAL_MS", nullptr},
    {"--test", nullptr, "the browser tests' hook", P,
     [](const std::string&, FrontEndOptions& o) { return o.test = true; }, nullptr, nullptr},
    {"--time-scale", "X", "test mode: game seconds per real second (0.1 to 10)", P,
     [](const std::string& v, FrontEndOptions& o) {
         // atof gives 0 for text that is no number, which the clamp raises to 0.1; 25 comes down
         // to 10.
         o.timeScale = std::clamp(static_cast<float>(std::atof(v.c_str())), 0.1f, 10.f);
         return true;
     },
     "--time-scale wants a number", nullptr},
};

}  // namespace

bool parseFrameCount(const std::string& s, int* out) {
    long long n = 0;
    // The range test runs on the long long, before the cast, so the narrowing to int cannot change
    // the number.
    if (!count(s, &n) || n < 1 || n > 100000) return false;
    *out = static_cast<int>(n);
    return true;
}

bool validGlPath(const std::string& p) { return p == "auto" || p == "glx" || p == "egl"; }

const std::vector<OptionSpec>& optionTable() { return kTable; }

bool isCommand(const std::string& arg) {
    return std::any_of(kTable.begin(), kTable.end(), [&](const OptionSpec& s) { return (s.frontEnds & C) && arg == s.name; });
}

// Options are applied to *o as they are met: a repeated option takes its last value, and on
// failure those before the bad one stay applied. *error is written only on failure.
bool parseOptions(FrontEnd frontEnd, const std::vector<std::string>& args, FrontEndOptions* o, std::string* error) {
    unsigned bit = static_cast<unsigned>(frontEnd);
    for (size_t i = 0; i < args.size(); ++i) {
        // Testing apply first leaves the commands out, so --help among a front-end's options is
        // reported as unknown. The bit test picks the right row of a name listed twice.
        auto entry = std::find_if(kTable.begin(), kTable.end(),
                                 [&](const OptionSpec& s) { return s.apply && (s.frontEnds & bit) && args[i] == s.name; });
        if (entry == kTable.end()) {
            *error = "unknown option " + args[i];
            return false;
        }
        if (!entry->arg) {
            entry->apply("", *o);
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = entry->missing;
            return false;
        }
        // The increment here consumes the value and the loop's own moves to the next option: in
        // "--size 800x600 --mute", i goes from 0 to 1 for the size, then to 2. The value is taken
        // whatever it looks like, even with leading dashes.
        if (!entry->apply(args[++i], *o)) {
            *error = entry->bad ? entry->bad : entry->missing;
            return false;
        }
    }
    return true;
}

std::string optionHelp(FrontEnd frontEnd) {
    std::string out;
    for (auto& s : kTable) {
        if (!(s.frontEnds & static_cast<unsigned>(frontEnd))) continue;
        std::string left = std::string("  ") + s.name + (s.arg ? std::string(" ") + s.arg : "");
        // Pads the left part to 28 columns, or by one space when it is longer: "  --seed N" grows
        // from 10 to 28, while the 33 characters of --ip-limits with its argument become 34, so
        // the help text never touches it.
        left.resize(std::max<size_t>(left.size() + 1, 28), ' ');
        out += left + s.help + "\n";
    }
    return out;
}

}  // namespace jl
