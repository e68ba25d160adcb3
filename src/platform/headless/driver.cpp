#include "platform/headless/driver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <thread>

#include "engine/object_path.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "scene/reflect.h"
#include "skeleton/skeleton_view.h"

namespace jl {

namespace {

using OJson = nlohmann::ordered_json;
constexpr double kTimeEps = 1e-6;

// ---------------------------------------------------------------- words and numbers

bool parseInt(const std::string& s, long long* v) {
    if (s.empty()) return false;
    const char* b = s.data();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), *v);
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseNumber(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(*v);
}

std::string quoteIfNeeded(const std::string& w) {
    if (!w.empty() && w.find_first_of(" \t") == std::string::npos && w[0] != '"') return w;
    std::string q = "\"";
    for (char c : w) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// ---------------------------------------------------------------- output

// A float field widened to double prints as 0.30000001192092896; print the shortest text that
// reads back as the same float instead. Values that are not floats pass through.
double shortestFloat(double d) {
    if (!std::isfinite(d)) return d;
    float f = static_cast<float>(d);
    if (static_cast<double>(f) != d) return d;
    char buf[40];
    for (int p = 6; p <= 9; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
    }
    return d;
}

bool isObjectRef(const Json& j) {
    return j.is_object() && j.size() == 2 && j.contains("object") && j["object"].is_string() &&
           j.contains("active");
}
bool isComponentRef(const Json& j) {
    return j.is_object() && j.size() == 2 && j.contains("object") && j["object"].is_string() &&
           j.contains("component") && j["component"].is_string();
}

OJson ordered(const Json& j) {
    switch (j.type()) {
        case Json::value_t::object: {
            OJson o = OJson::object();
            if (isObjectRef(j)) {
                o["object"] = ordered(j["object"]);
                o["active"] = ordered(j["active"]);
            } else if (isComponentRef(j)) {
                o["component"] = ordered(j["component"]);
                o["object"] = ordered(j["object"]);
            } else {
                for (auto it = j.begin(); it != j.end(); ++it) o[it.key()] = ordered(it.value());
            }
            return o;
        }
        case Json::value_t::array: {
            OJson a = OJson::array();
            for (auto& e : j) a.push_back(ordered(e));
            return a;
        }
        case Json::value_t::number_float: {
            // Whole numbers print without a fraction (720, not 720.0), like the integers they equal.
            double d = j.get<double>();
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return OJson(static_cast<long long>(d));
            return OJson(shortestFloat(d));
        }
        case Json::value_t::number_integer: return OJson(j.get<long long>());
        case Json::value_t::number_unsigned: return OJson(j.get<unsigned long long>());
        case Json::value_t::string: return OJson(j.get<std::string>());
        case Json::value_t::boolean: return OJson(j.get<bool>());
        default: return OJson(nullptr);
    }
}

// ---------------------------------------------------------------- objects

bool liveObject(const Object* o) { return o && !o->isDestroyed(); }

Object* childNamed(const Object& o, const std::string& name) {
    for (int i = 0; i < o.childCount(); ++i)
        if (liveObject(o.child(i)) && o.child(i)->name() == name) return o.child(i);
    long long idx = 0;
    if (!name.empty() && name[0] != '+' && name[0] != '-' && parseInt(name, &idx) && idx < o.childCount()) {
        Object* c = o.child(static_cast<int>(idx));
        return liveObject(c) ? c : nullptr;
    }
    return nullptr;
}

Object* rootNamed(const Engine& e, const std::string& name) {
    Object* found = nullptr;
    e.forEachRoot([&](Object& r) {
        if (liveObject(&r) && r.name() == name) found = &r;
        return !found;
    });
    return found;
}

// Every live object whose path is `path`, in tree order (copies of a template share their name).
std::vector<Object*> objectsAtPath(const Engine& e, const std::string& text) {
    std::vector<Object*> level;
    auto path = parseObjectPath(text);
    if (!path || path->anchor != ObjectPath::Anchor::Root) return level;
    e.forEachRoot([&](Object& r) {
        if (liveObject(&r) && r.name() == path->names[0]) level.push_back(&r);
        return true;
    });
    for (size_t p = 1; p < path->names.size(); ++p) {
        std::vector<Object*> next;
        for (Object* o : level)
            for (int i = 0; i < o->childCount(); ++i)
                if (liveObject(o->child(i)) && o->child(i)->name() == path->names[p]) next.push_back(o->child(i));
        level = std::move(next);
    }
    return level;
}

Component* componentNamed(const Object& o, const std::string& type) {
    for (auto& c : o.components())
        if (!c->isDestroyed() && type == c->typeName()) return c.get();
    return nullptr;
}

Component* firstComponentOfType(const Engine& e, const std::string& type) {
    Component* found = nullptr;
    e.forEachRoot([&](Object& r) {
        r.walk([&](const Object& o) {
            if (found || o.isDestroyed()) return false;
            found = componentNamed(o, type);
            return !found;
        });
        return !found;
    });
    return found;
}

Vec2 centreOf(const Object& o) { return o.rect().localToWorld(o.rect().rect().center()); }

// The object's own values, as the contract lists them. False when `name` is none of them.
bool objectValue(const Object& o, const std::string& name, Json* out) {
    const RectTransform& r = o.rect();
    if (name == "active") *out = o.activeInHierarchy();
    else if (name == "activeSelf") *out = o.activeSelf();
    else if (name == "name") *out = o.name();
    else if (name == "path") *out = o.path();
    else if (name == "childCount") *out = o.childCount();
    else if (name == "sprite") {
        auto* img = o.getComponent<Image>();
        *out = img ? Codec<Sprite>::write(img->sprite) : Json(nullptr);
    } else if (name == "color") {
        if (auto* img = o.getComponent<Image>()) *out = Codec<Color>::write(img->color);
        else if (auto* t = o.getComponent<TextBase>()) *out = Codec<Color>::write(t->color);
        else *out = nullptr;
    } else if (name == "text") {
        auto* t = o.getComponent<TextBase>();
        *out = t ? Json(t->text) : Json(nullptr);
    } else if (name == "interactable") {
        auto* b = o.getComponent<Button>();
        *out = b ? Json(b->interactable) : Json(nullptr);
    } else if (name == "alpha") {
        auto* g = o.getComponent<AlphaGroup>();
        *out = g ? Json(g->alpha) : Json(nullptr);
    } else if (name == "value") {
        auto* s = o.getComponent<Slider>();
        *out = s ? Json(s->value()) : Json(nullptr);
    } else if (name == "skin") {
        auto* v = o.getComponent<SkeletonView>();
        *out = v ? Json(v->skinName()) : Json(nullptr);
    } else if (name == "animation") {
        auto* v = o.getComponent<SkeletonView>();
        std::string a = v ? v->animationName() : std::string();
        *out = a.empty() ? Json(nullptr) : Json(a);
    } else if (name == "anchoredPosition") *out = Codec<Vec2>::write(r.anchoredPosition());
    else if (name == "localPosition") *out = Codec<Vec3>::write(r.localPosition());
    else if (name == "worldPosition") *out = Codec<Vec3>::write(r.worldPosition());
    else if (name == "size") *out = Codec<Vec2>::write(r.size());
    else if (name == "corners") {
        Json a = Json::array();
        for (auto& c : r.worldCorners()) a.push_back(Codec<Vec3>::write(c));
        *out = a;
    } else if (name == "scale") *out = Codec<Vec3>::write(r.localScale());
    else if (name == "rotation") *out = r.worldRotation();
    else return false;
    return true;
}

Json printable(const Driver::Value& v) {
    switch (v.kind) {
        case Driver::Value::Obj: return writeObjectRef(v.object);
        case Driver::Value::Comp: return writeComponentRef(v.component);
        case Driver::Value::Data: return v.data;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------- expect

bool numbersMatch(double a, double b) {
    return std::fabs(a - b) <= 1e-4 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool valuesMatch(const Json& actual, const Json& expected, const std::string* word) {
    if (actual.is_string()) {
        if (expected.is_string() && actual.get<std::string>() == expected.get<std::string>()) return true;
        return word && actual.get<std::string>() == *word;
    }
    if (actual.is_number() && expected.is_number()) return numbersMatch(actual.get<double>(), expected.get<double>());
    if ((isObjectRef(actual) || isComponentRef(actual)) && expected.is_string()) {
        std::string path = actual["object"].get<std::string>();
        const std::string& e = expected.get_ref<const std::string&>();
        if (e == path) return true;
        return actual.contains("component") && e == path + "." + actual["component"].get<std::string>();
    }
    if (actual.is_array() && expected.is_array()) {
        if (actual.size() != expected.size()) return false;
        for (size_t i = 0; i < actual.size(); ++i)
            if (!valuesMatch(actual[i], expected[i], nullptr)) return false;
        return true;
    }
    if (actual.is_object() && expected.is_object()) {
        if (actual.size() != expected.size()) return false;
        for (auto it = actual.begin(); it != actual.end(); ++it)
            if (!expected.contains(it.key()) || !valuesMatch(it.value(), expected[it.key()], nullptr)) return false;
        return true;
    }
    return actual == expected;
}

bool hasExplicitOffset(std::string_view iso) {
    auto t = iso.find('T');
    if (t == std::string_view::npos) return false;
    return iso.find_first_of("Z+-", t) != std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------- driver

Driver::Driver(Engine& engine, std::ostream& out) : engine_(engine), out_(out) {
    SystemClock real;
    int64_t now = real.nowUnixMillis();
    clock_ = std::make_shared<FixedClock>(now, real.utcOffsetMinutesAt(now));
    installedClock_ = std::make_unique<ScopedDeviceClock>(clock_);
    rebaseClock();
    logSink_ = Log::addSink([this](const LogLine& l) {
        logLines_.push_back(l);
        if (echoLog_) print(OJson{{"log", logLevelName(l.level)}, {"text", l.text}});
    });
}

Driver::~Driver() { Log::removeSink(logSink_); }

void Driver::rebaseClock() {
    clockBaseMillis_ = clock_->nowUnixMillis();
    clockBaseTime_ = engine_.time();
}

bool Driver::setNow(std::string_view iso) {
    int offset = 0;
    auto dt = DateTime::parseIso(iso, &offset);
    if (!dt) return false;
    if (hasExplicitOffset(iso)) clock_->setUtcOffsetMinutes(offset);
    clock_->set(*dt);
    rebaseClock();
    return true;
}

void Driver::frame() {
    double next = static_cast<double>(engine_.frameCount() + 1) * static_cast<double>(engine_.fixedStep());
    clock_->set(clockBaseMillis_ + std::llround((next - clockBaseTime_) * 1000.0));
    engine_.tick();
    if (afterFrame) afterFrame();
}

void Driver::print(const OJson& line) {
    out_ << line.dump(-1, ' ', false, OJson::error_handler_t::replace) << '\n';
}

void Driver::fail(const std::string& message) {
    failed_ = true;
    print(OJson{{"error", message}, {"line", line_}});
}

bool Driver::start(const std::string& scene, std::string* error) {
    int idx = scene.empty() ? 0 : engine_.sceneIndex(scene);
    if (engine_.sceneCount() == 0) {
        if (error) *error = "there are no scenes";
        return false;
    }
    if (idx < 0) {
        if (error) *error = "unknown scene '" + scene + "'";
        return false;
    }
    engine_.loadSceneNow(idx);
    frame();
    return true;
}

void Driver::runFramesUntilSceneLoaded() {
    // A load applies at the end of a frame; an asynchronous one may need a few.
    for (int guard = 0; engine_.loadPending() && guard < 100000; ++guard) frame();
    frame();
}

int Driver::runScript(std::string_view script) {
    std::istringstream in{std::string(script)};
    return run(in);
}

int Driver::run(std::istream& in) {
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        runLine(line, ++n);
        out_.flush();
    }
    out_.flush();
    return exitStatus();
}

bool Driver::splitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '#') break;
        std::string w;
        bool quotedWord = line[i] == '"';
        if (quotedWord) {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    w += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    w += line[i++];
                }
            }
            if (!closed) {
                if (error) *error = "unterminated quote";
                return false;
            }
        }
        // Quotes inside a word are kept as written, so JSON values need no escaping.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
        if (!w.empty() || quotedWord) words->push_back(std::move(w));
    }
    return true;
}

void Driver::runLine(std::string_view text, int lineNumber) {
    line_ = lineNumber;
    std::vector<std::string> w;
    std::string err;
    if (!splitWords(text, &w, &err)) return fail(err);
    if (w.empty()) return;
    const std::string& cmd = w[0];
    auto arity = [&](size_t lo, size_t hi, const char* usage) {
        if (w.size() - 1 >= lo && w.size() - 1 <= hi) return true;
        fail(std::string("usage: ") + usage);
        return false;
    };
    try {
        if (cmd == "scene") {
            if (arity(1, 1, "scene NAME")) cmdScene(w);
        } else if (cmd == "frames") {
            if (arity(1, 1, "frames N")) cmdFrames(w);
        } else if (cmd == "wait") {
            if (arity(1, 1, "wait SECONDS")) cmdWait(w);
        } else if (cmd == "press") {
            if (arity(1, 1, "press TARGET")) cmdPress(w[1]);
        } else if (cmd == "move") {
            if (arity(1, 1, "move TARGET|X,Y")) cmdMove(w[1]);
        } else if (cmd == "release") {
            if (arity(0, 0, "release")) cmdRelease();
        } else if (cmd == "click") {
            if (arity(1, 1, "click TARGET") && pointerTarget(w[1])) {
                cmdPress(w[1]);
                cmdRelease();
            }
        } else if (cmd == "drag") {
            if (!arity(3, 3, "drag TARGET to TARGET2")) return;
            if (w[2] != "to") return fail("usage: drag TARGET to TARGET2");
            // Both ends are checked first so that a bad second target leaves no pointer down.
            if (!pointerTarget(w[1]) || !pointerTarget(w[3])) return;
            cmdPress(w[1]);
            cmdMove(w[3]);
            cmdRelease();
        } else if (cmd == "tap") {
            if (arity(1, 1, "tap TARGET|X,Y")) cmdTap(w[1]);
        } else if (cmd == "touch") {
            if (arity(1, 1, "touch TARGET|X,Y")) cmdTouch(w[1]);
        } else if (cmd == "swipe") {
            if (arity(3, 4, "swipe FROM to TO [SECONDS]")) cmdSwipe(w);
        } else if (cmd == "wheel") {
            if (arity(2, 2, "wheel TARGET|X,Y DY")) cmdWheel(w);
        } else if (std::string e; cmd == "wait-real" && extraCommand && extraCommand(w, &e)) {
            // A window waits in its own way, drawing as it goes.
            if (!e.empty()) fail(e);
        } else if (cmd == "wait-real") {
            if (arity(1, 1, "wait-real SECONDS")) cmdWaitReal(w);
        } else if (cmd == "key") {
            if (arity(1, 1, "key K")) cmdKey(w);
        } else if (cmd == "hold") {
            if (arity(2, 2, "hold K N")) cmdHold(w);
        } else if (cmd == "call") {
            if (arity(1, 2, "call TARGET.OPERATION [ARG]")) cmdCall(w);
        } else if (cmd == "host") {
            if (arity(2, 3, "host OBJECT METHOD ARG")) cmdHost(w);
        } else if (cmd == "host-calls") {
            if (arity(0, 0, "host-calls")) cmdHostCalls();
        } else if (cmd == "get") {
            if (arity(1, 1, "get REF")) cmdGet(w);
        } else if (cmd == "expect") {
            if (arity(3, 3, "expect REF ==|!= VALUE")) cmdExpect(w);
        } else if (cmd == "pref") {
            if (arity(1, 1, "pref KEY")) cmdPref(w);
        } else if (cmd == "setpref") {
            if (arity(3, 3, "setpref KEY int|text VALUE")) cmdSetPref(w);
        } else if (cmd == "delpref") {
            if (arity(1, 1, "delpref KEY")) cmdDelPref(w);
        } else if (cmd == "echo") {
            std::string t;
            for (size_t i = 1; i < w.size(); ++i) t += (i > 1 ? " " : "") + w[i];
            print(OJson{{"echo", t}});
        } else if (cmd == "log") {
            if (arity(0, 0, "log")) cmdLog();
        } else if (cmd == "clock") {
            if (arity(1, 1, "clock +Nd|+Nh|+Nm|ISO")) cmdClock(w);
        } else if (std::string e; extraCommand && extraCommand(w, &e)) {
            if (!e.empty()) fail(e);
        } else {
            fail("unknown command '" + cmd + "'");
        }
    } catch (const std::exception& e) {
        fail(cmd + ": " + e.what());
    }
}

// ---------------------------------------------------------------- references

Driver::Value Driver::toValue(const Json& data, int occurrence) const {
    Value v;
    if (isObjectRef(data) || isComponentRef(data)) {
        auto candidates = objectsAtPath(engine_, data["object"].get<std::string>());
        std::vector<Component*> comps;
        if (isComponentRef(data)) {
            std::string type = data["component"].get<std::string>();
            std::vector<Object*> with;
            for (Object* o : candidates)
                if (Component* c = componentNamed(*o, type)) {
                    with.push_back(o);
                    comps.push_back(c);
                }
            candidates = std::move(with);
        }
        if (candidates.empty()) return v;
        size_t k = occurrence >= 0 && static_cast<size_t>(occurrence) < candidates.size() ? static_cast<size_t>(occurrence) : 0;
        if (comps.empty()) {
            v.kind = Value::Obj;
            v.object = candidates[k];
        } else {
            v.kind = Value::Comp;
            v.component = comps[k];
        }
        return v;
    }
    if (data.is_null()) return v;
    v.kind = Value::Data;
    v.data = data;
    v.occurrence = occurrence;
    return v;
}

bool Driver::step(Value& cur, char kind, const std::string& name, std::string* error) {
    if (cur.kind == Value::Data && (isObjectRef(cur.data) || isComponentRef(cur.data))) {
        Value resolved = toValue(cur.data, cur.occurrence);
        if (resolved.kind == Value::Null) {
            *error = "the reference to " + cur.data["object"].get<std::string>() + " is gone";
            return false;
        }
        cur = resolved;
    }
    if (cur.kind == Value::Comp && kind == '/') {
        cur.kind = Value::Obj;
        cur.object = cur.component->gameObject();
    }
    switch (cur.kind) {
        case Value::Null: *error = "null"; return false;
        case Value::Obj: {
            Object& o = *cur.object;
            if (kind == '/') {
                Object* c = childNamed(o, name);
                if (!c) return *error = o.path() + " has no child '" + name + "'", false;
                cur.object = c;
                return true;
            }
            if (kind == '.') {
                if (Component* c = componentNamed(o, name)) {
                    cur.kind = Value::Comp;
                    cur.component = c;
                    return true;
                }
                Json v;
                if (!objectValue(o, name, &v)) return *error = o.path() + " has no component or value '" + name + "'", false;
                cur = Value{Value::Data, nullptr, nullptr, v};
                return true;
            }
            return *error = o.path() + " is an object, not a list", false;
        }
        case Value::Comp: {
            Component& c = *cur.component;
            if (kind != '.') return *error = std::string(c.typeName()) + " is a component, not a list", false;
            if (auto v = readField(c, name)) {
                cur = Value{Value::Data, nullptr, nullptr, *v};
                return true;
            }
            if (const TypeInfo* t = typeInfoOf(c))
                if (const StaticInfo* s = t->staticField(name)) {
                    cur = Value{Value::Data, nullptr, nullptr, s->get()};
                    return true;
                }
            return *error = std::string(c.typeName()) + " has no field '" + name + "'", false;
        }
        case Value::Data: {
            Json& d = cur.data;
            if (kind == '[') {
                long long i = 0;
                if (!parseInt(name, &i)) return *error = "bad index [" + name + "]", false;
                if (!d.is_array()) return *error = "[" + name + "] after a value that is not a list", false;
                if (i < 0 || static_cast<size_t>(i) >= d.size())
                    return *error = "index " + name + " is outside the list (size " + std::to_string(d.size()) + ")", false;
                Json e = d[static_cast<size_t>(i)];
                int occurrence = 0;
                if (isObjectRef(e) || isComponentRef(e))
                    for (long long k = 0; k < i; ++k)
                        if (d[static_cast<size_t>(k)].is_object() && d[static_cast<size_t>(k)].value("object", "") == e["object"])
                            ++occurrence;
                // Kept as data until a step needs its target; it prints as written.
                cur = Value{Value::Data, nullptr, nullptr, e};
                cur.occurrence = occurrence;
                return true;
            }
            if (kind == '.') {
                if (d.is_object() && d.contains(name)) {
                    cur = Value{Value::Data, nullptr, nullptr, Json(d[name])};
                    return true;
                }
                if (d.is_array() && (name == "Count" || name == "Length")) {
                    cur = Value{Value::Data, nullptr, nullptr, Json(d.size())};
                    return true;
                }
                if (d.is_null()) return *error = "." + name + " after null", false;
                return *error = "the value has no field '" + name + "'", false;
            }
            if (d.is_null()) return *error = "/" + name + " after null", false;
            return *error = "/" + name + " after a value that is not an object", false;
        }
    }
    return false;
}

bool Driver::resolve(const std::string& ref, Value* out, std::string* error) {
    std::string err;
    size_t i = 0;
    Value cur;
    auto readName = [&](size_t from) {
        size_t e = ref.find_first_of("/.[", from);
        return ref.substr(from, e == std::string::npos ? std::string::npos : e - from);
    };
    if (ref.empty()) return *error = "empty reference", false;
    if (ref[0] == '/') {
        // The object path runs up to the first field or index.
        i = std::min(ref.find_first_of(".["), ref.size());
        auto path = parseObjectPath(std::string_view(ref).substr(0, i));
        if (!path) return *error = "bad reference '" + ref + "'", false;
        Object* r = rootNamed(engine_, path->names[0]);
        if (!r) return *error = "unknown target '" + ref + "': no root object '" + path->names[0] + "'", false;
        cur = Value{Value::Obj, r, nullptr, {}};
        for (size_t k = 1; k < path->names.size(); ++k)
            if (!step(cur, '/', path->names[k], &err)) return *error = "unknown target '" + ref + "': " + err, false;
    } else {
        std::string type = readName(0);
        i = type.size();
        if (Component* c = firstComponentOfType(engine_, type)) {
            cur = Value{Value::Comp, nullptr, c, {}};
        } else {
            const TypeInfo* t = typeInfo(type);
            if (!t && !Engine::type(type)) return *error = "unknown target '" + ref + "': no type '" + type + "'", false;
            // No instance: only its statics can be read.
            if (i == ref.size()) {
                *out = Value{};
                return true;
            }
            std::string next = ref[i] == '.' ? readName(i + 1) : std::string();
            const StaticInfo* s = t ? t->staticField(next) : nullptr;
            if (!s) return *error = "unknown target '" + ref + "': there is no " + type + " in the loaded scenes", false;
            cur = Value{Value::Data, nullptr, nullptr, s->get()};
            i += 1 + next.size();
        }
    }
    while (i < ref.size()) {
        char kind = ref[i];
        std::string name;
        if (kind == '[') {
            size_t close = ref.find(']', i);
            if (close == std::string::npos) return *error = "bad reference '" + ref + "': missing ]", false;
            name = ref.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            name = readName(i + 1);
            i += 1 + name.size();
            if (name.empty()) return *error = "bad reference '" + ref + "'", false;
        }
        if (!step(cur, kind, name, &err)) {
            *error = "unknown target '" + ref + "': " + err;
            return false;
        }
    }
    *out = cur;
    return true;
}

std::optional<Json> Driver::read(const std::string& ref, std::string* error) {
    Value v;
    std::string err;
    if (!resolve(ref, &v, &err)) {
        if (error) *error = err;
        return std::nullopt;
    }
    return printable(v);
}

Object* Driver::pointerTarget(const std::string& ref) {
    Value v;
    std::string err;
    if (!resolve(ref, &v, &err)) return fail(err), nullptr;
    if (v.kind == Value::Data) v = toValue(v.data, v.occurrence);
    Object* o = v.kind == Value::Obj ? v.object : v.kind == Value::Comp ? v.component->gameObject() : nullptr;
    if (!o) return fail("target '" + ref + "' is not a screen object"), nullptr;
    if (!o->activeInHierarchy()) return fail("target '" + ref + "' is not active"), nullptr;
    return o;
}

// ---------------------------------------------------------------- commands

void Driver::cmdScene(const std::vector<std::string>& w) {
    if (engine_.sceneIndex(w[1]) < 0) return fail("unknown scene '" + w[1] + "'");
    engine_.loadScene(w[1]);
    runFramesUntilSceneLoaded();
}

void Driver::cmdFrames(const std::vector<std::string>& w) {
    long long n = 0;
    if (!parseInt(w[1], &n) || n < 0) return fail("bad frame count '" + w[1] + "'");
    for (long long i = 0; i < n; ++i) frame();
}

void Driver::cmdWait(const std::vector<std::string>& w) {
    double s = 0;
    if (!parseNumber(w[1], &s) || s < 0) return fail("bad number of seconds '" + w[1] + "'");
    double until = engine_.time() + s - kTimeEps;
    while (engine_.time() < until) frame();
}

void Driver::cmdPress(const std::string& target) {
    Object* o = pointerTarget(target);
    if (!o) return;
    engine_.input().queuePointerDown(centreOf(*o), o);
    frame();
}

void Driver::cmdMove(const std::string& target) {
    if (!engine_.input().pointerPressed()) return fail("move: no pointer is down (press first)");
    Vec2 p;
    Object* o = nullptr;
    if (!fingerPoint(target, &p, &o)) return;
    engine_.input().queuePointerMove(p);
    frame();
}

void Driver::cmdRelease() {
    if (!engine_.input().pointerPressed()) return fail("release: no pointer is down");
    engine_.input().queuePointerUp(engine_.input().pointerPosition());
    frame();
}

bool Driver::fingerPoint(const std::string& word, Vec2* point, Object** target) {
    *target = nullptr;
    auto comma = word.find(',');
    double x = 0, y = 0;
    if (comma != std::string::npos && parseNumber(word.substr(0, comma), &x) && parseNumber(word.substr(comma + 1), &y)) {
        *point = {static_cast<float>(x), static_cast<float>(y)};
        return true;
    }
    Object* o = pointerTarget(word);
    if (!o) return false;
    *point = centreOf(*o);
    *target = o;
    return true;
}

bool Driver::fingerHit(const std::string& word, Vec2 point, Object* target, Object** hit) {
    Object* h = engine_.hitTest(point);
    *hit = h;
    if (!target) return true;
    // A label on a button hands the press to the button: a finger on it presses the button too.
    Object* handsTo = target;
    while (handsTo && !hasPointerHandler(*handsTo)) handsTo = handsTo->parent();
    if (h == handsTo) return true;
    for (Object* a = h; a; a = a->parent())
        if (a == target) return true;
    fail("a finger at the centre of " + word + " hits " + (h ? h->path() : std::string("nothing")) + ", not " +
         target->path());
    return false;
}

void Driver::cmdTap(const std::string& where) { fingerDown("tap", where, true); }
void Driver::cmdTouch(const std::string& where) { fingerDown("touch", where, false); }

void Driver::fingerDown(const char* cmd, const std::string& where, bool lift) {
    if (engine_.input().pointerPressed()) return fail(std::string(cmd) + ": a pointer is down (release first)");
    Vec2 p;
    Object *target = nullptr, *hit = nullptr;
    if (!fingerPoint(where, &p, &target) || !fingerHit(where, p, target, &hit)) return;
    print(OJson{{cmd, where}, {"hit", hit ? OJson(hit->path()) : OJson(nullptr)}});
    engine_.input().queuePointerDown(p);
    frame();
    if (!lift) return;
    engine_.input().queuePointerUp(p);
    frame();
}

void Driver::cmdSwipe(const std::vector<std::string>& w) {
    if (w[2] != "to") return fail("usage: swipe FROM to TO [SECONDS]");
    if (engine_.input().pointerPressed()) return fail("swipe: a pointer is down (release first)");
    double seconds = 0.3;
    if (w.size() > 4 && (!parseNumber(w[4], &seconds) || seconds <= 0 || seconds > 3600))
        return fail("swipe: bad number of seconds '" + w[4] + "'");
    Vec2 from, to;
    Object *fromTarget = nullptr, *toTarget = nullptr, *hit = nullptr;
    // Both ends are checked first so that a bad end leaves no pointer down.
    if (!fingerPoint(w[1], &from, &fromTarget) || !fingerPoint(w[3], &to, &toTarget) ||
        !fingerHit(w[1], from, fromTarget, &hit))
        return;
    print(OJson{{"swipe", w[1] + " to " + w[3]}, {"hit", hit ? OJson(hit->path()) : OJson(nullptr)}});
    engine_.input().queuePointerDown(from);
    frame();
    long long n = std::max(1LL, std::llround(seconds / static_cast<double>(engine_.fixedStep())));
    for (long long i = 1; i <= n; ++i) {
        engine_.input().queuePointerMove(lerp(from, to, static_cast<float>(static_cast<double>(i) / static_cast<double>(n))));
        frame();
    }
    engine_.input().queuePointerUp(to);
    frame();
}

void Driver::cmdWheel(const std::vector<std::string>& w) {
    double dy = 0;
    if (!parseNumber(w[2], &dy)) return fail("wheel: bad amount '" + w[2] + "'");
    Vec2 p;
    Object *target = nullptr, *hit = nullptr;
    if (!fingerPoint(w[1], &p, &target) || !fingerHit(w[1], p, target, &hit)) return;
    print(OJson{{"wheel", w[1]}, {"hit", hit ? OJson(hit->path()) : OJson(nullptr)}});
    engine_.input().queueWheel(p, static_cast<float>(dy));
    frame();
}

void Driver::cmdWaitReal(const std::vector<std::string>& w) {
    double s = 0;
    if (!parseNumber(w[1], &s) || s < 0 || s > 3600) return fail("bad number of seconds '" + w[1] + "'");
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
    // Answers that finished during the sleep are handed over at the end of a frame and run at the
    // next one's input step.
    frame();
    if (engine_.messagesPending()) frame();
}

void Driver::cmdKey(const std::vector<std::string>& w) {
    Key k = keyFromName(w[1]);
    if (k == Key::None) return fail("unknown key '" + w[1] + "'");
    engine_.input().queueKeyDown(k);
    frame();
    engine_.input().queueKeyUp(k);
    frame();
}

void Driver::cmdHold(const std::vector<std::string>& w) {
    Key k = keyFromName(w[1]);
    if (k == Key::None) return fail("unknown key '" + w[1] + "'");
    long long n = 0;
    if (!parseInt(w[2], &n) || n < 1) return fail("bad frame count '" + w[2] + "'");
    engine_.input().queueKeyDown(k);
    for (long long i = 0; i < n; ++i) frame();
    engine_.input().queueKeyUp(k);
    frame();
}

void Driver::cmdCall(const std::vector<std::string>& w) {
    const std::string& desc = w[1];
    auto dot = desc.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == desc.size()) return fail("usage: call TARGET.OPERATION [ARG]");
    std::string ref = desc.substr(0, dot), opName = desc.substr(dot + 1);
    Value v;
    std::string err;
    if (!resolve(ref, &v, &err)) return fail(err);
    if (v.kind == Value::Data) v = toValue(v.data, v.occurrence);
    Component* comp = nullptr;
    const OpInfo* op = nullptr;
    auto opOf = [&](Component* c) -> const OpInfo* {
        const TypeInfo* t = typeInfoOf(*c);
        return t ? t->op(opName) : nullptr;
    };
    if (v.kind == Value::Comp) {
        comp = v.component;
        op = opOf(comp);
    } else if (v.kind == Value::Obj) {
        for (auto& c : v.object->components())
            if (!c->isDestroyed() && (op = opOf(c.get()))) {
                comp = c.get();
                break;
            }
    } else {
        return fail("call: '" + ref + "' is not a component");
    }
    if (!op) return fail("call: " + ref + " has no operation '" + opName + "'");

    Json arg;
    bool hasArg = w.size() > 2;
    const std::string word = hasArg ? w[2] : std::string();
    std::vector<std::string> errors;
    ReadContext ctx;
    ctx.errors = &errors;
    ctx.where = desc;
    if (op->argKind == "none") {
        if (hasArg) return fail("call: " + opName + " takes no argument");
    } else if (!hasArg) {
        return fail("call: " + opName + " takes an argument (" + op->argKind + ")");
    } else if (op->argKind == "int") {
        long long i = 0;
        if (!parseInt(word, &i)) return fail("call: " + opName + " takes an integer, not '" + word + "'");
        arg = i;
    } else if (op->argKind == "float") {
        double d = 0;
        if (!parseNumber(word, &d)) return fail("call: " + opName + " takes a number, not '" + word + "'");
        arg = d;
    } else if (op->argKind == "bool") {
        if (word != "true" && word != "false") return fail("call: " + opName + " takes true or false, not '" + word + "'");
        arg = word == "true";
    } else if (op->argKind == "enum") {
        long long i = 0;
        arg = parseInt(word, &i) ? Json(i) : Json(word);
    } else if (op->argKind == "ref") {
        Value target;
        if (word == "null") {
            arg = nullptr;
        } else {
            if (!resolve(word, &target, &err)) return fail(err);
            if (target.kind == Value::Data) target = toValue(target.data, target.occurrence);
            Object* o = target.kind == Value::Obj ? target.object : target.kind == Value::Comp ? target.component->gameObject() : nullptr;
            if (!o) return fail("call: '" + word + "' is not an object or component");
            // The resolved object itself, so that copies sharing a path are told apart.
            ctx.resolveObject = [o](const std::string&) { return o; };
            arg = target.kind == Value::Comp ? Json{{"object", o->path()}, {"component", target.component->typeName()}} : Json(o->path());
        }
    } else {
        arg = word;
    }
    bool accepted = true;
    Engine::guarded("call", comp, [&] { accepted = op->call(*comp, hasArg ? &arg : nullptr, ctx); });
    if (!accepted) {
        std::string why = errors.empty() ? "the argument does not fit" : errors.front();
        fail("call: " + why);
    }
}

void Driver::cmdHost(const std::vector<std::string>& w) {
    std::string arg = w.size() > 3 ? w[3] : std::string();
    if (!engine_.findActiveObject(w[1])) return fail("host: no active object named '" + w[1] + "'");
    // The game refusing what a host sends is its behaviour, not a fault of the script: it is printed.
    if (!engine_.sendMessageNow(w[1], w[2], arg)) print(OJson{{"refused", "host " + w[1] + " " + w[2]}, {"line", line_}});
}

void Driver::cmdHostCalls() {
    auto* host = dynamic_cast<RecordingHost*>(&engine_.host());
    if (!host) return fail("host-calls: the host bridge does not record its calls");
    if (hostCallsSeen_ > host->calls.size()) hostCallsSeen_ = 0;
    for (size_t i = hostCallsSeen_; i < host->calls.size(); ++i)
        print(OJson{{"host", host->calls[i].method}, {"args", host->calls[i].args}});
    hostCallsSeen_ = host->calls.size();
}

void Driver::cmdGet(const std::vector<std::string>& w) {
    std::string err;
    auto v = read(w[1], &err);
    if (!v) return fail(err);
    print(OJson{{"get", w[1]}, {"value", ordered(*v)}});
}

void Driver::cmdExpect(const std::vector<std::string>& w) {
    const std::string& op = w[2];
    if (op != "==" && op != "!=") return fail("expect: the operator is == or !=, not '" + op + "'");
    std::string err;
    auto v = read(w[1], &err);
    if (!v) return fail(err);
    Json expected = Json::parse(w[3], nullptr, false);
    if (expected.is_discarded()) expected = w[3];
    bool same = valuesMatch(*v, expected, &w[3]);
    if (same != (op == "==")) {
        failed_ = true;
        print(OJson{{"expect", quoteIfNeeded(w[1]) + " " + op + " " + quoteIfNeeded(w[3])}, {"value", ordered(*v)}, {"line", line_}});
    }
}

void Driver::cmdPref(const std::vector<std::string>& w) {
    auto v = engine_.store().get(w[1]);
    OJson value = nullptr;
    if (v) value = std::holds_alternative<int>(*v) ? OJson(std::get<int>(*v)) : OJson(std::get<std::string>(*v));
    print(OJson{{"pref", w[1]}, {"value", value}});
}

void Driver::cmdSetPref(const std::vector<std::string>& w) {
    bool ok = false;
    if (w[2] == "int") {
        long long i = 0;
        if (!parseInt(w[3], &i) || i < INT32_MIN || i > INT32_MAX) return fail("setpref: '" + w[3] + "' is not a 32-bit integer");
        ok = engine_.store().setInt(w[1], static_cast<int>(i));
    } else if (w[2] == "text") {
        ok = engine_.store().setString(w[1], w[3]);
    } else {
        return fail("usage: setpref KEY int|text VALUE");
    }
    if (!ok) fail("setpref: the store did not take " + w[1]);
}

void Driver::cmdDelPref(const std::vector<std::string>& w) {
    if (!engine_.store().deleteKey(w[1])) fail("delpref: the store did not delete " + w[1]);
}

void Driver::cmdLog() {
    auto lines = std::move(logLines_);
    logLines_.clear();
    for (auto& l : lines) print(OJson{{"log", logLevelName(l.level)}, {"text", l.text}});
}

void Driver::cmdClock(const std::vector<std::string>& w) {
    const std::string& a = w[1];
    if (a.size() >= 3 && (a[0] == '+' || a[0] == '-') && (a.back() == 'd' || a.back() == 'h' || a.back() == 'm')) {
        long long n = 0;
        if (!parseInt(a.substr(1, a.size() - 2), &n) || n < 0) return fail("clock: bad amount '" + a + "'");
        int64_t unit = a.back() == 'd' ? 86400000LL : a.back() == 'h' ? 3600000LL : 60000LL;
        // Kept inside the years the date texts can show (a day in from either end, for any offset),
        // so the clock's later arithmetic cannot overflow either.
        static const int64_t earliest = DateTime{1, 1, 2}.toEpochMillis();
        static const int64_t latest = DateTime{9999, 12, 30}.toEpochMillis();
        int64_t ms = 0, to = 0;
        if (__builtin_mul_overflow(a[0] == '-' ? -n : n, unit, &ms) ||
            __builtin_add_overflow(clock_->nowUnixMillis(), ms, &to) || to < earliest || to > latest)
            return fail("clock: '" + a + "' moves the clock outside the years 1 to 9999");
        clock_->set(to);
        rebaseClock();
        return;
    }
    if (!setNow(a)) fail("clock: '" + a + "' is neither +Nd, +Nh, +Nm nor a date-time");
}

}  // namespace jl
