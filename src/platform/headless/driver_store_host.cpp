// The driver's commands on the game's outside: an operation of a component (call), what the host
// app sends and was asked (host, host-calls) and the settings store (pref, setpref, delpref).
#include <cstdint>
#include <variant>

#include "engine/settings_store.h"
#include "platform/headless/driver.h"
#include "platform/headless/driver_detail.h"
#include "scene/reflect.h"

namespace jl {

using namespace driver_detail;

// Runs a component's reflected operation, passes messages from the host and lists the calls it
// recorded, and reads or changes stored settings. For a call, the target and the operation are
// found first, then the text argument is turned into the JSON that the operation's argKind asks
// for, and only then does the operation run under Engine::guarded. hostCallsSeen_ lasts between
// commands, so host-calls goes on from where it stopped. The commands that change a setting fail
// when the store returns false.
void Driver::cmdCall(const Words& w) {
    const std::string& desc = w[1];
    // The last dot splits off the operation: /Root/Panel.Menu.open gives the target
    // /Root/Panel.Menu and the operation open. A dot at either end leaves one part empty and is
    // refused.
    auto dot = desc.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == desc.size()) return fail("usage: call TARGET.OPERATION [ARG]");
    std::string ref = desc.substr(0, dot), opName = desc.substr(dot + 1);
    Value v;
    std::string err;
    if (!resolve(ref, &v, &err)) return fail(err);
    // A field may hold a reference, so its live target is looked up; anything that remains data or
    // null is refused below.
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
        // For an object, the first live component that has the operation is used. op stays null
        // when none has it, which the check below reports.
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
    // Problems found while the argument is read are collected here, so the failure at the end can
    // give a reason.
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
        // An enum may be given by number or by name: 2 is passed as an integer, Left as text.
        arg = parseInt(word, &i) ? Json(i) : Json(word);
    } else if (op->argKind == "ref") {
        Value target;
        // The bare word null is taken as no object before any lookup, so it is never resolved as a
        // reference.
        if (word == "null") {
            arg = nullptr;
        } else {
            if (!resolve(word, &target, &err)) return fail(err);
            if (target.kind == Value::Data) target = toValue(target.data, target.occurrence);
            Object* o = target.kind == Value::Obj ? target.object : target.kind == Value::Comp ? target.component->gameObject() : nullptr;
            if (!o) return fail("call: '" + word + "' is not an object or component");
            // The resolved object itself, so that copies sharing a path are told apart.
            ctx.resolveObject = [o](const std::string&) { return o; };
            // A component target keeps its type next to the path, while an object target is passed
            // as the path alone.
            arg = target.kind == Value::Comp ? Json{{"object", o->path()}, {"component", target.component->typeName()}} : Json(o->path());
        }
    } else {
        arg = word;
    }
    // Starts true and changes only through the operation's own return value, so only a refusal
    // leads to the failure below.
    bool accepted = true;
    // An operation without an argument gets a null pointer, which differs from a pointer to JSON
    // null, the form the word null takes.
    Engine::guarded("call", comp, [&] { accepted = op->call(*comp, hasArg ? &arg : nullptr, ctx); });
    if (!accepted) {
        std::string why = errors.empty() ? "the argument does not fit" : errors.front();
        fail("call: " + why);
    }
}

void Driver::cmdHost(const Words& w) {
    std::string arg = w.size() > 3 ? w[3] : std::string();
    // A missing object is a failure of the script, so it is checked apart from the refusal printed
    // below.
    if (!engine_.findActiveObject(w[1])) return fail("host: no active object named '" + w[1] + "'");
    // The game refusing what a host sends is its behaviour, not a fault of the script: it is printed.
    if (!engine_.sendMessageNow(w[1], w[2], arg)) print(OJson{{"refused", "host " + w[1] + " " + w[2]}, {"line", line_}});
}

void Driver::cmdHostCalls(const Words&) {
    auto* host = dynamic_cast<RecordingHost*>(&engine_.host());
    if (!host) return fail("host-calls: the host bridge does not record its calls");
    // A list shorter than the count already seen was emptied or replaced: with 5 seen and 2
    // present, printing restarts at 0 instead of skipping both.
    if (hostCallsSeen_ > host->calls.size()) hostCallsSeen_ = 0;
    for (size_t i = hostCallsSeen_; i < host->calls.size(); ++i)
        print(OJson{{"host", host->calls[i].method}, {"args", host->calls[i].args}});
    hostCallsSeen_ = host->calls.size();
}

void Driver::cmdPref(const Words& w) {
    auto v = engine_.store().get(w[1]);
    // Stays null when the key is not stored, so a missing setting prints as null and is not a
    // failure.
    OJson value = nullptr;
    if (v) value = std::holds_alternative<int>(*v) ? OJson(std::get<int>(*v)) : OJson(std::get<std::string>(*v));
    print(OJson{{"pref", w[1]}, {"value", value}});
}

void Driver::cmdSetPref(const Words& w) {
    bool ok = false;
    if (w[2] == "int") {
        long long i = 0;
        // The range is tested while the value is still a long long, before the cast to int could
        // change it: 2147483647 is taken and 2147483648 refused.
        if (!parseInt(w[3], &i) || i < INT32_MIN || i > INT32_MAX) return fail("setpref: '" + w[3] + "' is not a 32-bit integer");
        ok = engine_.store().setInt(w[1], static_cast<int>(i));
    } else if (w[2] == "text") {
        ok = engine_.store().setString(w[1], w[3]);
    } else {
        return fail("usage: setpref KEY int|text VALUE");
    }
    if (!ok) fail("setpref: the store did not take " + w[1]);
}

void Driver::cmdDelPref(const Words& w) {
    if (!engine_.store().deleteKey(w[1])) fail("delpref: the store did not delete " + w[1]);
}

}  // namespace jl
