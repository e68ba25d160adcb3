/*
 * Sends each log line to stderr and to the registered sinks. The three level functions go through
 * write(), which builds the line once, prints it if output is on, then calls the sinks in order of
 * their ids. The switch, the next id and the sinks live in one process-wide state with no locking.
 * LogCapture is a sink tied to an object's lifetime.
 */
#include "engine/log.h"

#include <cstdio>
#include <map>

namespace jl {

namespace {
struct LogState {
    bool output = true;
    int nextId = 1;
    std::map<int, Log::Sink> sinks;
};
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

const char* logLevelName(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    // Reached only by a value outside the enumerators.
    return "info";
}

void Log::info(std::string_view t) { write(LogLevel::Info, t); }
void Log::warning(std::string_view t) { write(LogLevel::Warning, t); }
void Log::error(std::string_view t) { write(LogLevel::Error, t); }

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    LogLine line{level, std::string(text)};
    if (s.output) std::fprintf(stderr, "[%s] %s\n", logLevelName(level), line.text.c_str());
    // Leaves before the copy below, which would otherwise cost something on every line.
    if (s.sinks.empty()) return;
    // A sink may remove itself while being called.
    auto sinks = s.sinks;
    // Since this walks the copy, a sink removed by an earlier one still gets the current line, and
    // a sink added now starts with the next.
    for (auto& [id, sink] : sinks) sink(line);
}

void Log::setOutputEnabled(bool on) { state().output = on; }
bool Log::outputEnabled() { return state().output; }

int Log::addSink(Sink sink) {
    auto& s = state();
    // Ids count up and are not reused, so removing an old id a second time cannot hit a newer
    // sink.
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}
void Log::removeSink(int id) { state().sinks.erase(id); }

// The sink holds this object's address, so the object must not be copied or moved, and its
// destructor has to remove the sink.
LogCapture::LogCapture() { id_ = Log::addSink([this](const LogLine& l) { lines_.push_back(l); }); }
LogCapture::~LogCapture() { Log::removeSink(id_); }

bool LogCapture::contains(std::string_view needle) const {
    for (auto& l : lines_)
        if (l.text.find(needle) != std::string::npos) return true;
    return false;
}
bool LogCapture::contains(LogLevel level, std::string_view needle) const {
    for (auto& l : lines_)
        if (l.level == level && l.text.find(needle) != std::string::npos) return true;
    return false;
}
int LogCapture::count(LogLevel level) const {
    int n = 0;
    for (auto& l : lines_) n += l.level == level;
    return n;
}

namespace detail {
// Copies the text, replacing each "{digits}" whose index has an argument. With the arguments "Bo"
// and "3", "{0} has {1}" gives "Bo has 3", while "{7}" and "{x}" stay as written. Inserted text is
// not scanned again, so braces inside an argument are kept.
std::string formatImpl(std::string_view fmt, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '{') {
            size_t j = i + 1;
            size_t idx = 0;
            bool digits = false;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
                idx = idx * 10 + size_t(fmt[j] - '0');
                ++j;
                digits = true;
            }
            if (digits && j < fmt.size() && fmt[j] == '}' && idx < args.size()) {
                out += args[idx];
                // Puts i on the closing brace; the loop's own increment then steps past it.
                i = j;
                continue;
            }
        }
        out += fmt[i];
    }
    return out;
}
}  // namespace detail

}  // namespace jl
