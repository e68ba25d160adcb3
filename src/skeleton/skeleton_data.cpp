/*
 * Turns JSON text into a checked SkeletonData and answers name lookups on the result. loadFile
 * limits the size and reads the bytes, loadJson parses them, and SkeletonDataLoader fills the
 * object section by section. Names are resolved to indices as they are met, so bones have to be
 * loaded before slots, and slots before skins and timelines. Failures inside the loader travel as
 * exceptions up to loadJson, which turns them into a null result and an error string, so a
 * half-filled object does not get out.
 */
#include "skeleton/skeleton_data.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace jl {

namespace {
using Json = nlohmann::json;

// Refuse absurd files before reading them into memory.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

// Not derived from std::exception, so loadJson needs a separate handler for it beside the general
// one.
struct LoadError {
    std::string message;
};

// Linear scan that gives null when nothing matches. The result points into the vector and goes
// stale when the vector grows, so the loader copies the index out at once instead of keeping the
// pointer.
template <class T>
const T* findByName(const std::vector<T>& items, std::string_view name) {
    for (const T& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

std::string inQuotes(std::string_view s) {
    // Appended piecewise: g++ 12 at -O3 warns falsely (-Wrestrict) on "'" + std::string(s).
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    out += s;
    out += '\'';
    return out;
}

}  // namespace

// Walks the document, building the data; any problem throws LoadError naming the element, which
// loadJson turns into its error result.
class SkeletonDataLoader {
public:
    explicit SkeletonDataLoader(SkeletonData& out) : d_(out) {}

    // The order of the sections matters: each one looks up names in those loaded before it. An
    // absent section is skipped, so a file with slots but no bones fails at its first slot with an
    // unknown bone.
    void load(const Json& root) {
        // Needed because find() on a JSON value that is not an object just reports "not found": a
        // top-level array would otherwise load as an empty skeleton without an error.
        if (!root.is_object()) fail("", "the document is not a JSON object");
        if (auto* v = member(root, "name")) d_.name_ = text(*v, "", "name");
        if (auto* v = member(root, "bones")) loadBones(array(*v, "", "bones"));
        if (auto* v = member(root, "slots")) loadSlots(array(*v, "", "slots"));
        if (auto* v = member(root, "skins")) loadSkins(array(*v, "", "skins"));
        if (auto* v = member(root, "animations")) loadAnimations(array(*v, "", "animations"));
        // Has to come last: a slot's setup attachment is read before there are any skins to check
        // it against.
        checkAttachmentNames();
    }

private:
    // Filled in place and also read back during loading: a name can be resolved only after its
    // element has been pushed.
    SkeletonData& d_;

    // Being noreturn, it lets callers use a looked-up pointer straight after the null check, as
    // boneIndex does. An empty element leaves out the prefix, for problems of the whole document.
    [[noreturn]] static void fail(const std::string& element, const std::string& problem) {
        throw LoadError{element.empty() ? problem : element + ": " + problem};
    }

    // ---- typed access ----
    static const Json* member(const Json& obj, const char* key) {
        // Null means the key is absent. A key that is present with a JSON null gives a pointer to
        // that null value, so callers that accept null as "none" test is_null() themselves.
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }
    // Checks presence only. A JSON null passes here and is left to the type check that follows,
    // which lets an attachment key use null to hide its slot.
    static const Json& required(const Json& obj, const char* key, const std::string& element) {
        auto it = obj.find(key);
        if (it == obj.end()) fail(element, std::string("missing '") + key + "'");
        return *it;
    }
    static const Json& array(const Json& v, const std::string& element, const char* what) {
        if (!v.is_array()) fail(element, std::string("'") + what + "' must be an array");
        return v;
    }
    static const Json& object(const Json& v, const std::string& element, const char* what) {
        if (!v.is_object()) fail(element, std::string(what) + " must be an object");
        return v;
    }
    static std::string text(const Json& v, const std::string& element, const char* what) {
        if (!v.is_string()) fail(element, std::string("'") + what + "' must be a string");
        return v.get<std::string>();
    }
    static float number(const Json& v, const std::string& element, const char* what) {
        if (!v.is_number()) fail(element, std::string("'") + what + "' must be a number");
        double x = v.get<double>();
        // The limit lies just under the largest float (about 3.4e38), so the narrowing below
        // cannot overflow: 1e39 is a valid double but is refused here.
        if (!std::isfinite(x) || std::fabs(x) > 3.0e38) fail(element, std::string("'") + what + "' is out of range");
        return static_cast<float>(x);
    }
    // The fallback stands in for an absent key only; a null or a quoted number such as "5" is an
    // error.
    static float numberOr(const Json& obj, const char* key, float fallback, const std::string& element) {
        const Json* v = member(obj, key);
        return v ? number(*v, element, key) : fallback;
    }
    static Vec2 pair(const Json& v, const std::string& element, const char* what) {
        if (!v.is_array() || v.size() != 2)
            fail(element, std::string("'") + what + "' must be an array of two numbers");
        return {number(v[0], element, what), number(v[1], element, what)};
    }

    // The element's label for messages: "bone 'head'" once named, "bone #2" before.
    static std::string label(const char* kind, const Json& item, size_t i) {
        // Runs before the item has been checked to be an object, so it has to cope with any JSON
        // type and any kind of "name".
        if (item.is_object()) {
            auto it = item.find("name");
            if (it != item.end() && it->is_string()) return std::string(kind) + " " + inQuotes(it->get<std::string>());
        }
        return std::string(kind) + " #" + std::to_string(i);
    }
    static std::string nameOf(const Json& item, const std::string& element) {
        std::string n = text(required(item, "name", element), element, "name");
        if (n.empty()) fail(element, "empty name");
        return n;
    }

    // The result is a valid position in bones_, so callers index the vector with it unchecked.
    // slotIndex gives the same promise for slots_.
    int boneIndex(const std::string& name, const std::string& element) const {
        const BoneData* b = d_.findBone(name);
        if (!b) fail(element, "unknown bone " + inQuotes(name));
        return b->index;
    }
    int slotIndex(const std::string& name, const std::string& element) const {
        const SlotData* s = d_.findSlot(name);
        if (!s) fail(element, "unknown slot " + inQuotes(name));
        return s->index;
    }

    // ---- sections ----

    // Each item of a section must be an object with a unique, non-empty name.
    template <class Exists, class Build>
    static void eachNamed(const Json& arr, const char* kind, const char* anItem, Exists exists, Build build) {
        // `build` has to push into the same list that `exists` searches, otherwise duplicates
        // would pass unnoticed. The duplicate test comes before `build`, so an item is compared
        // with earlier ones and not with itself.
        for (size_t i = 0; i < arr.size(); ++i) {
            std::string el = label(kind, arr[i], i);
            const Json& j = object(arr[i], el, anItem);
            std::string name = nameOf(j, el);
            if (exists(name)) fail(el, std::string("duplicate ") + kind + " name");
            build(j, el, std::move(name));
        }
    }

    void loadBones(const Json& arr) {
        eachNamed(arr, "bone", "a bone", [&](const std::string& n) { return d_.findBone(n); },
                  [&](const Json& j, const std::string& el, std::string name) {
            BoneData b;
            b.name = std::move(name);
            // Equals the position the bone gets from the push_back at the end of this lambda: with
            // two bones loaded, the third gets index 2. Nothing may be pushed in between.
            b.index = static_cast<int>(d_.bones_.size());
            // An absent or null parent leaves -1, which marks a root.
            if (const Json* p = member(j, "parent"); p && !p->is_null()) {
                std::string parent = text(*p, el, "parent");
                // This bone is not in the list yet, so the lookup below would fail too; the
                // separate test gives a clearer message.
                if (parent == b.name) fail(el, "a bone cannot be its own parent");
                // Only bones already pushed can be found, so parent < index holds for every bone.
                // That rules out cycles and lets a single forward pass handle parents before their
                // children.
                const BoneData* pb = d_.findBone(parent);
                if (!pb) fail(el, "parent " + inQuotes(parent) + " is not an earlier bone");
                b.parent = pb->index;
            }
            b.x = numberOr(j, "x", 0, el);
            b.y = numberOr(j, "y", 0, el);
            b.rotation = numberOr(j, "rotation", 0, el);
            b.scaleX = numberOr(j, "scaleX", 1, el);
            b.scaleY = numberOr(j, "scaleY", 1, el);
            d_.bones_.push_back(std::move(b));
        });
    }

    void loadSlots(const Json& arr) {
        eachNamed(arr, "slot", "a slot", [&](const std::string& n) { return d_.findSlot(n); },
                  [&](const Json& j, const std::string& el, std::string name) {
            SlotData s;
            s.name = std::move(name);
            s.index = static_cast<int>(d_.slots_.size());
            s.bone = boneIndex(text(required(j, "bone", el), el, "bone"), el);
            if (const Json* a = member(j, "attachment"); a && !a->is_null()) {
                s.attachment = text(*a, el, "attachment");
                // "" is stored the same way as null, so "nothing shown" has one form and
                // checkAttachmentNames does not look up an empty name.
                if (s.attachment->empty()) s.attachment.reset();
            }
            // Unlike "attachment", a null is not taken as absent here: it is not an array, so it
            // fails.
            if (const Json* c = member(j, "color")) {
                if (!c->is_array() || c->size() != 4) fail(el, "'color' must be an array of four numbers");
                float ch[4];
                for (int k = 0; k < 4; ++k) {
                    ch[k] = number((*c)[k], el, "color");
                    // Both ends are allowed. [1, 0.5, 0, 1] passes, while a colour written as
                    // [255, 128, 0, 255] fails at its first channel.
                    if (ch[k] < 0 || ch[k] > 1) fail(el, "'color' channels must be within 0..1");
                }
                s.color = {ch[0], ch[1], ch[2], ch[3]};
            }
            d_.slots_.push_back(std::move(s));
        });
    }

    void loadSkins(const Json& arr) {
        eachNamed(arr, "skin", "a skin", [&](const std::string& n) { return d_.findSkin(n); },
                  [&](const Json& j, const std::string& el, std::string name) {
            Skin skin;
            skin.name_ = std::move(name);
            // One list per slot, even for slots this skin leaves out, so loadAttachment can index
            // perSlot_ with any result of slotIndex. This relies on slots_ being complete by now.
            skin.perSlot_.resize(d_.slots_.size());
            if (const Json* atts = member(j, "attachments")) {
                const Json& list = array(*atts, el, "attachments");
                for (size_t k = 0; k < list.size(); ++k) loadAttachment(skin, list[k], el, k);
            }
            d_.skins_.push_back(std::move(skin));
        });
    }

    void loadAttachment(Skin& skin, const Json& item, const std::string& skinEl, size_t k) {
        // The label grows as more is known, so a bad size ends up reported as "skin 'default':
        // attachment 'head' of slot 'head': negative size".
        std::string el = skinEl + ": " + label("attachment", item, k);
        const Json& j = object(item, el, "an attachment");
        Attachment a;
        a.name = nameOf(j, el);
        int slot = slotIndex(text(required(j, "slot", el), el, "slot"), el);
        el += " of slot " + inQuotes(d_.slots_[slot].name);
        // Names are unique per slot within one skin. The same name may appear on another slot, or
        // on the same slot in another skin, which is how skins swap art.
        if (skin.attachment(slot, a.name)) fail(el, "duplicate attachment name");
        const Json* region = member(j, "region");
        // Only an absent region falls back to the name, which nameOf has already found non-empty.
        // An explicit "" is an error.
        a.region = region ? text(*region, el, "region") : a.name;
        if (a.region.empty()) fail(el, "empty region name");
        a.x = numberOr(j, "x", 0, el);
        a.y = numberOr(j, "y", 0, el);
        a.rotation = numberOr(j, "rotation", 0, el);
        a.scaleX = numberOr(j, "scaleX", 1, el);
        a.scaleY = numberOr(j, "scaleY", 1, el);
        // Width and height have no default, unlike the pose values above. Zero is accepted.
        a.width = number(required(j, "width", el), el, "width");
        a.height = number(required(j, "height", el), el, "height");
        if (a.width < 0 || a.height < 0) fail(el, "negative size");
        skin.perSlot_[slot].push_back(std::move(a));
    }

    void loadAnimations(const Json& arr) {
        eachNamed(arr, "animation", "an animation", [&](const std::string& n) { return d_.findAnimation(n); },
                  [&](const Json& j, const std::string& el, std::string name) {
            Animation anim;
            anim.name = std::move(name);
            // Passed by reference through all timelines of this animation, so it ends as the
            // latest key time of them all: timelines ending at 0.6 and 0.5 leave 0.6.
            float lastKey = 0;
            if (const Json* tls = member(j, "timelines")) {
                const Json& list = array(*tls, el, "timelines");
                for (size_t k = 0; k < list.size(); ++k) loadTimeline(anim, list[k], el, k, lastKey);
            }
            if (const Json* dur = member(j, "duration")) {
                // An explicit duration wins even when it is shorter than the last key time.
                anim.duration = number(*dur, el, "duration");
                if (anim.duration < 0) fail(el, "negative duration");
            } else {
                anim.duration = lastKey;
            }
            d_.animations_.push_back(std::move(anim));
        });
    }

    template <class V>
    static bool sameTarget(const std::vector<Timeline<V>>& list, int target) {
        // Callers pass the list of one timeline type, so a bone may have a rotate, a translate and
        // a scale timeline, but not two of the same type.
        for (const auto& t : list)
            if (t.target == target) return true;
        return false;
    }

    void loadTimeline(Animation& anim, const Json& item, const std::string& animEl, size_t k, float& lastKey) {
        std::string el = animEl + ": timeline #" + std::to_string(k);
        const Json& j = object(item, el, "a timeline");
        std::string type = text(required(j, "type", el), el, "type");
        const Json& keys = array(required(j, "keys", el), el, "keys");
        // Keeps the promise that a loaded timeline has at least one key. The duplicate test for
        // events relies on it too.
        if (keys.empty()) fail(el, "no keys");
        if (type == "attachment") {
            int slot = slotIndex(text(required(j, "slot", el), el, "slot"), animEl);
            el += " (attachment of slot " + inQuotes(d_.slots_[slot].name) + ")";
            if (sameTarget(anim.attachment, slot)) fail(el, "duplicate timeline");
            // Null and "" both become an empty optional, which hides the slot.
            anim.attachment.push_back(readKeys<AttachmentKeyValue>(slot, keys, el, lastKey, [](const Json& v, const std::string& keyEl) {
                AttachmentKeyValue out;
                if (!v.is_null()) out = text(v, keyEl, "value");
                if (out && out->empty()) out.reset();
                return out;
            }));
            // Names cannot be blended, so this overrides any "curve" given. readKeys has still
            // checked that the curve's name is a known one.
            for (auto& key : anim.attachment.back().keys) key.curve = Curve::Stepped;
            return;
        }
        if (type == "event") {
            // Events have no target, so an animation gets one such timeline. A non-empty list
            // means one was already read, as a timeline without keys is refused above.
            if (!anim.events.empty()) fail(el, "duplicate timeline");
            // Only the keys are kept; the target 0 is a filler that is dropped with the temporary
            // timeline.
            anim.events = readKeys<std::string>(0, keys, el, lastKey, [](const Json& v, const std::string& keyEl) {
                std::string out = text(v, keyEl, "value");
                if (out.empty()) fail(keyEl, "an empty event");
                return out;
            }).keys;
            return;
        }
        // Tested before the bone lookup, so a misspelt type is reported as such and not as a
        // missing or unknown bone.
        if (type != "rotate" && type != "translate" && type != "scale") fail(el, "unknown type " + inQuotes(type));
        // Unknown bones name the animation directly: that is where the author has to look.
        int bone = boneIndex(text(required(j, "bone", el), el, "bone"), animEl);
        el += " (" + type + " of bone " + inQuotes(d_.bones_[bone].name) + ")";
        if (type == "rotate") {
            if (sameTarget(anim.rotate, bone)) fail(el, "duplicate timeline");
            anim.rotate.push_back(readKeys<float>(bone, keys, el, lastKey,
                                                  [](const Json& v, const std::string& keyEl) { return number(v, keyEl, "value"); }));
        } else {
            auto& list = type == "translate" ? anim.translate : anim.scale;
            if (sameTarget(list, bone)) fail(el, "duplicate timeline");
            list.push_back(readKeys<Vec2>(bone, keys, el, lastKey, [](const Json& v, const std::string& keyEl) { return pair(v, keyEl, "value"); }));
        }
    }

    template <class V, class ReadValue>
    static Timeline<V> readKeys(int target, const Json& keys, const std::string& tlEl, float& lastKey,
                                ReadValue readValue) {
        Timeline<V> tl;
        tl.target = target;
        tl.keys.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string el = tlEl + ": key #" + std::to_string(i);
            const Json& j = object(keys[i], el, "a key");
            TimelineKey<V> key;
            key.time = number(required(j, "time", el), el, "time");
            if (key.time < 0) fail(el, "negative time");
            // Equal times are allowed and make a jump: with linear keys of value 1 and then 2,
            // both at 0.5, sampling nears 1 just before 0.5 and gives 2 at 0.5.
            if (!tl.keys.empty() && key.time < tl.keys.back().time) fail(el, "keys out of time order");
            key.value = readValue(required(j, "value", el), el);
            if (const Json* c = member(j, "curve")) {
                std::string curve = text(*c, el, "curve");
                if (curve == "stepped") key.curve = Curve::Stepped;
                else if (curve != "linear") fail(el, "unknown curve " + inQuotes(curve));
            }
            lastKey = std::max(lastKey, key.time);
            tl.keys.push_back(std::move(key));
        }
        return tl;
    }

    // A setup or keyed attachment name that no skin holds for its slot is a typo that would
    // silently hide the slot.
    void checkAttachmentNames() const {
        // One skin holding the name for that slot is enough. It need not be the default skin, so a
        // name can pass here and still be absent from the skin in use.
        auto known = [&](int slot, const std::string& name) {
            for (const Skin& s : d_.skins_)
                if (s.attachment(slot, name)) return true;
            return false;
        };
        for (const SlotData& s : d_.slots_)
            if (s.attachment && !known(s.index, *s.attachment))
                fail("slot " + inQuotes(s.name), "setup attachment " + inQuotes(*s.attachment) + " is in no skin");
        for (const Animation& a : d_.animations_)
            for (const auto& tl : a.attachment)
                for (const auto& key : tl.keys)
                    if (key.value && !known(tl.target, *key.value))
                        fail("animation " + inQuotes(a.name),
                             "attachment " + inQuotes(*key.value) + " of slot " + inQuotes(d_.slots_[tl.target].name) +
                                 " is in no skin");
    }
};

// ---- Skin ----

const Attachment* Skin::attachment(int slotIndex, std::string_view name) const {
    // Covers -1 as well as a slot past the end, so callers need not check the range first.
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= perSlot_.size()) return nullptr;
    for (const Attachment& a : perSlot_[slotIndex])
        if (a.name == name) return &a;
    return nullptr;
}

const std::vector<Attachment>& Skin::slotAttachments(int slotIndex) const {
    // Static, so that the returned reference stays valid after the call.
    static const std::vector<Attachment> kNone;
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= perSlot_.size()) return kNone;
    return perSlot_[slotIndex];
}

// ---- SkeletonData ----

std::shared_ptr<const SkeletonData> SkeletonData::loadJson(const std::string& text, const std::string& nameForErrors,
                                                           std::string* error) {
    // Callers may pass a null `error` when they only need to know whether loading worked.
    auto setError = [&](const std::string& msg) {
        if (error) *error = nameForErrors + ": " + msg;
    };
    try {
        Json root;
        try {
            root = Json::parse(text);
        } catch (const Json::parse_error& e) {
            // A parse that stops at or beyond the last byte most likely ran out of text, hence the
            // hint, with a question mark because a wrong final character looks the same.
            setError(std::string("invalid JSON at byte ") + std::to_string(e.byte) +
                     (e.byte >= text.size() ? " (truncated?)" : ""));
            return nullptr;
        } catch (const Json::exception& e) {  // e.g. a number too large for a double
            setError(std::string("invalid JSON: ") + e.what());
            return nullptr;
        }
        auto data = std::make_shared<SkeletonData>();
        // The object is writable only here; returning it converts the pointer to one to const. If
        // load throws, the shared_ptr frees what was built so far.
        SkeletonDataLoader(*data).load(root);
        // The error label doubles as a path: "art/hero.json" gives the name "hero". A "name" given
        // as "" is replaced too.
        if (data->name_.empty()) data->name_ = std::filesystem::path(nameForErrors).stem().string();
        return data;
    } catch (const LoadError& e) {
        setError(e.message);
    } catch (const std::exception& e) {
        setError(std::string("cannot load: ") + e.what());
    }
    return nullptr;
}

std::shared_ptr<const SkeletonData> SkeletonData::loadFile(const std::string& path, std::string* error) {
    try {
        std::error_code ec;
        // The overload with an error code reports a missing file through `ec` instead of throwing.
        auto size = std::filesystem::file_size(path, ec);
        if (ec) {
            if (error) *error = path + ": cannot open the file";
            return nullptr;
        }
        if (size > kMaxFileBytes) {
            if (error) *error = path + ": the file is too large";
            return nullptr;
        }
        // Binary mode avoids newline translation, so the byte offset in a parse error matches the
        // file on disk.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (error) *error = path + ": cannot open the file";
            return nullptr;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            if (error) *error = path + ": cannot read the file";
            return nullptr;
        }
        return loadJson(text, path, error);
    } catch (const std::exception& e) {
        if (error) *error = path + ": cannot read the file: " + e.what();
    }
    return nullptr;
}

const std::shared_ptr<const SkeletonData>& SkeletonData::empty() {
    // Built on the first call and then shared, so every caller gets the same object.
    static const std::shared_ptr<const SkeletonData> data = std::make_shared<SkeletonData>();
    return data;
}

const BoneData* SkeletonData::findBone(std::string_view name) const { return findByName(bones_, name); }
const SlotData* SkeletonData::findSlot(std::string_view name) const { return findByName(slots_, name); }
const Animation* SkeletonData::findAnimation(std::string_view name) const { return findByName(animations_, name); }

// Has its own loop because findByName reads a public `name` field, and a Skin offers its name
// through an accessor.
const Skin* SkeletonData::findSkin(std::string_view name) const {
    for (const Skin& s : skins_)
        if (s.name() == name) return &s;
    return nullptr;
}

const Skin* SkeletonData::defaultSkin() const { return findSkin("default"); }

}  // namespace jl
