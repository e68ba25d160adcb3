/*
 * Builds a Json document from parser events and gathers template names along the way.
 * parseSceneText drives a SceneParser, which works with two stacks: open_ has an entry for each
 * bracket not yet closed, and values_ holds the values that wait for theirs. A closing bracket
 * takes its value or values off the stack, drops its open_ entry and hands the result to add(),
 * which files it into the enclosing container or, at the outermost level, makes it the document.
 */
#include "scene/scene_parse.h"

#include <vector>

#include "engine/object_path.h"

namespace jl {

namespace {

// For {"a":[1,2]} the object waits at values_[0] and the list opens with first = 1, so its numbers
// land at 1 and 2. end_array moves them into a list, cuts values_ back to one, and add() stores
// the list under "a".
class SceneParser {
public:
    SceneParser(Json& doc, std::set<std::string>* templateNames) : doc_(doc), names_(templateNames) {}

    bool start_object(std::size_t) {
        // Must run before the push, while open_.back() is still the container that this object
        // belongs to.
        took();
        open_.push_back({false, values_.size(), {}, {}});
        values_.emplace_back(Json::value_t::object);
        return true;
    }
    bool key(std::string& k) {
        open_.back().key = std::move(k);
        templateKey_ = open_.back().key == "template";
        return true;
    }
    bool end_object() {
        Open& o = open_.back();
        // As in the built object, the last "template" key counts.
        if (o.templateName.isText && names_) names_->insert(std::move(o.templateName.name));
        // Nested values have already been moved into their containers, so the top is this object.
        // open_ is popped before add() so that the result goes to the parent.
        Json done = std::move(values_.back());
        values_.pop_back();
        open_.pop_back();
        return add(std::move(done));
    }
    bool start_array(std::size_t) {
        took();
        open_.push_back({true, values_.size(), {}, {}});
        return true;
    }
    bool end_array() {
        size_t first = open_.back().first;
        Json list(Json::value_t::array);
        auto& items = list.get_ref<Json::array_t&>();
        items.reserve(values_.size() - first);
        for (size_t i = first; i < values_.size(); ++i) items.push_back(std::move(values_[i]));
        values_.resize(first);
        open_.pop_back();
        return add(std::move(list));
    }
    bool string(std::string& v) {
        // A copy, since v is moved into the document below. It reaches the set only in end_object,
        // because a later "template" key may still replace it.
        if (templateKey_) open_.back().templateName = {true, v};
        templateKey_ = false;
        if (names_ && !v.empty() && v[0] == '#')
            if (auto path = parseObjectPath(v); path && path->anchor == ObjectPath::Anchor::Template) {
                names_->insert(path->names[0]);
                names_->insert(std::string(splitTypeSuffix(path->names[0]).path));  // "#Name.Type"
            }
        return add(Json(std::move(v)));
    }
    bool null() { return took(), add(Json(nullptr)); }
    bool boolean(bool v) { return took(), add(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return took(), add(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return took(), add(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return took(), add(Json(v)); }
    bool binary(Json::binary_t& v) { return took(), add(Json::binary(std::move(v))); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        throw ex;  // what Json::parse throws
    }

private:
    struct TemplateName {
        bool isText = false;
        std::string name;
    };
    // A list's values wait in values_ from `first` on; an object is built in place at values_[first].
    struct Open {
        bool isList;
        size_t first;
        std::string key;
        TemplateName templateName;
    };
    bool add(Json v) {
        if (open_.empty()) doc_ = std::move(v);
        else if (open_.back().isList) values_.push_back(std::move(v));
        else values_[open_.back().first][std::move(open_.back().key)] = std::move(v);  // a repeated key: the last
        return true;
    }
    // A value other than a text under "template" names no template.
    void took() {
        if (templateKey_) open_.back().templateName = {};
        templateKey_ = false;
    }
    Json& doc_;
    std::set<std::string>* names_;
    std::vector<Json> values_;
    std::vector<Open> open_;
    bool templateKey_ = false;
};

}  // namespace

Json parseSceneText(const std::string& text, std::set<std::string>* templateNames) {
    Json doc;
    SceneParser sax(doc, templateNames);
    // The result needs no check: the handlers return true and parse_error throws.
    Json::sax_parse(text, &sax);
    return doc;
}

}  // namespace jl
