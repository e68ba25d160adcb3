// The engine's log: three levels, a process-wide output switch, sinks that always see every line
// (tests, the driver's `log`, `--echo-log`), and the "{0}" / "{1}" placeholder formatting.
#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace jl {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

const char* logLevelName(LogLevel l);  // "info", "warning", "error"

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;
    static void info(std::string_view text);
    static void warning(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);

    // Output switch (default on): what the game writes to stderr. Sinks are not affected.
    static void setOutputEnabled(bool on);
    static bool outputEnabled();

    static int addSink(Sink sink);  // returns an id for removeSink
    static void removeSink(int id);
};

// Captures every log line for its lifetime (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view needle) const;
    bool contains(LogLevel level, std::string_view needle) const;
    int count(LogLevel level) const;
    void clear() { lines_.clear(); }

private:
    int id_;
    std::vector<LogLine> lines_;
};

namespace detail {
template <class T>
std::string toText(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "True" : "False";
    } else {
        std::ostringstream os;
        os << v;
        return os.str();
    }
}
std::string formatImpl(std::string_view fmt, const std::vector<std::string>& args);
}  // namespace detail

// format("{0} has {1}", a, b): positional placeholders; unknown indices stay as written.
template <class... A>
std::string format(std::string_view fmt, const A&... args) {
    return detail::formatImpl(fmt, std::vector<std::string>{detail::toText(args)...});
}

}  // namespace jl
