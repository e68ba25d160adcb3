/*
 * Turns source text into the chosen language, using tables read from gettext PO text. loadDir and
 * addTable fill the tables, setLanguage picks one, and tr looks a text up through find: first as
 * an exact id, then against ids that hold a %s. Text without a match comes back unchanged. Tables
 * have to be loaded before setLanguage, which refuses a language it has no table for. The locale
 * functions at the end only suggest a code from the environment; the caller still has to pass it
 * to setLanguage.
 */
#include "engine/i18n.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace jl {

Translations& Translations::global() {
    static Translations t;
    return t;
}

namespace {

// A PO string's body between its quotes, with C escapes; false when it is not one.
bool unquote(const std::string& s, std::string* out) {
    // The body runs from the first quote to the last, and is appended to out, which is how strings
    // spread over several lines are joined. An empty pair of quotes is valid and adds nothing; a
    // lone quote has a equal to b and fails.
    size_t a = s.find('"'), b = s.rfind('"');
    if (a == std::string::npos || b <= a) return false;
    for (size_t i = a + 1; i < b; ++i) {
        char c = s[i];
        if (c != '\\') {
            *out += c;
            continue;
        }
        // A backslash just before the closing quote has nothing to escape, so the string is
        // refused.
        if (++i >= b) return false;
        switch (s[i]) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

// Strips the carriage return too, so files with CRLF line ends parse the same.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

// Reads line by line, with field pointing at the string that a continuation line extends. The
// table is built locally and stored only at the end, so a parse error leaves an earlier table of
// that language in place, while success replaces it whole.
bool Translations::addTable(const std::string& language, const std::string& poText, std::string* error) {
    Table table;
    std::string id, str, *field = nullptr;
    bool fuzzy = false, inEntry = false, plural = false;
    auto flush = [&] {
        // The header (empty msgid), fuzzy and empty entries are untranslated, as gettext has them.
        if (inEntry && !id.empty() && !str.empty() && !fuzzy && !plural) {
            // Ids with a %s are kept apart, in file order, because they need matching rather than
            // a lookup. A repeated exact id takes its last translation; of repeated patterns the
            // first one is found.
            if (id.find("%s") != std::string::npos) table.patterns.emplace_back(id, str);
            else table.exact[id] = str;
        }
        id.clear();
        str.clear();
        field = nullptr;
        fuzzy = inEntry = plural = false;
    };
    std::istringstream in(poText);
    std::string raw;
    int n = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = language + ".po:" + std::to_string(n) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++n;
        std::string line = trim(raw);
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) {
                // A fuzzy line after a msgstr belongs to the entry that follows, so the finished
                // entry is stored first; otherwise it would be dropped as fuzzy itself.
                if (inEntry && field == &str) flush();
                fuzzy = true;
            }
            continue;
        }
        if (line[0] == '"') {
            if (!field) return fail("a string outside an entry");
            if (!unquote(line, field)) return fail("a string that is not quoted");
            continue;
        }
        std::string word = line.substr(0, line.find_first_of(" \t"));
        std::string rest = trim(line.substr(word.size()));
        if (word == "msgctxt" || word == "msgid") {
            // A new entry closes the previous one when a msgstr was the last field read. After a
            // msgctxt field is null, so the msgid that follows it stays in the same entry.
            if (inEntry && field == &str) flush();  // a fuzzy line before this entry has flushed already
            if (word == "msgctxt") {
                inEntry = true;
                // The context is checked for its quotes and then dropped, so equal ids under
                // different contexts share one key.
                std::string ctx;
                field = nullptr;
                if (!unquote(rest, &ctx)) return fail("msgctxt wants a quoted string");
                continue;
            }
            inEntry = true;
            id.clear();
            field = &id;
        } else if (word == "msgid_plural") {
            if (!inEntry) return fail("msgid_plural before msgid");
            plural = true;
            field = nullptr;
            std::string ignored;
            if (!unquote(rest, &ignored)) return fail("msgid_plural wants a quoted string");
            continue;
        } else if (word == "msgstr" || word.rfind("msgstr[", 0) == 0) {
            if (!inEntry) return fail("msgstr before msgid");
            if (word != "msgstr" && word != "msgstr[0]") {
                field = nullptr;
                std::string ignored;
                if (!unquote(rest, &ignored)) return fail(word + " wants a quoted string");
                continue;
            }
            str.clear();
            field = &str;
        } else {
            return fail("unknown keyword " + word);
        }
        if (!unquote(rest, field)) return fail(word + " wants a quoted string");
    }
    // The last entry has no successor to close it.
    flush();
    tables_[language] = std::move(table);
    return true;
}

// Each file's stem is its language code, so de.po fills "de". Files are sorted so that errors come
// in the same order on every system, and a bad file adds one error without stopping the others. A
// directory that cannot be opened gives no files and no error.
void Translations::loadDir(const std::string& dir, std::vector<std::string>* errors) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".po") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& p : files) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        std::string err;
        std::string lang = p.stem().string();
        if (!f || lang.empty() || lang == kSource) err = p.filename().string() + ": cannot be read as a table";
        else if (!addTable(lang, text.str(), &err)) {}
        if (!err.empty() && errors) errors->push_back(err);
    }
}

std::vector<std::string> Translations::languages() const {
    std::vector<std::string> out{kSource};
    for (auto& [k, v] : tables_) out.push_back(k);
    return out;
}

bool Translations::has(const std::string& language) const { return language == kSource || tables_.count(language); }

// An unknown language leaves the current one in force.
bool Translations::setLanguage(const std::string& language) {
    if (!has(language)) return false;
    language_ = language;
    return true;
}

// The result points into the table for an exact match and at *filled for a pattern, so both must
// outlive its use. For the id "Level %s done" and the text "Level 12 done", the head takes 6
// characters and the tail 5 of the 13, which leaves "12" for the translation's %s.
const std::string* Translations::find(const Table& t, const std::string& text, std::string* filled) const {
    auto it = t.exact.find(text);
    if (it != t.exact.end()) return &it->second;
    for (auto& [id, str] : t.patterns) {
        size_t at = id.find("%s");
        std::string head = id.substr(0, at), tail = id.substr(at + 2);
        // The length test comes first: it keeps the subtraction below from wrapping, and head and
        // tail from sharing characters. The id "aa%saa" needs at least four, so "aaa" does not
        // match.
        if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
            text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        std::string middle = text.substr(head.size(), text.size() - head.size() - tail.size());
        *filled = str;
        // A translation without %s is used as it stands. Only the first %s is filled; a second one
        // in the id is part of the tail and has to occur literally in the text.
        size_t s = filled->find("%s");
        if (s != std::string::npos) filled->replace(s, 2, middle);
        return filled;
    }
    return nullptr;
}

std::string Translations::tr(const std::string& text) const {
    if (language_ == kSource || text.empty()) return text;
    auto t = tables_.find(language_);
    if (t == tables_.end()) return text;
    // Declared out here because s may point at it until the return copies the text.
    std::string filled;
    const std::string* s = find(t->second, text, &filled);
    return s ? *s : text;
}

// Text without Chinese characters counts as translated, since there is nothing to look up.
bool Translations::translated(const std::string& text) const {
    if (language_ == kSource || !hasChinese(text)) return true;
    auto t = tables_.find(language_);
    std::string filled;
    return t != tables_.end() && find(t->second, text, &filled);
}

std::vector<std::string> Translations::ids(const std::string& language) const {
    std::vector<std::string> out;
    auto t = tables_.find(language);
    if (t == tables_.end()) return out;
    for (auto& [k, v] : t->second.exact) out.push_back(k);
    for (auto& [k, v] : t->second.patterns) out.push_back(k);
    return out;
}

void Translations::reset() {
    tables_.clear();
    language_ = kSource;
}

bool hasChinese(const std::string& text) {
    // CJK ideographs (U+3400..U+9FFF) and the full-width punctuation around them: lead bytes E3..E9.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        // Going byte by byte is sound in UTF-8: continuation bytes lie in 80..BF and cannot pass
        // for one of these lead bytes. E3 starts at U+3000, so Japanese kana count as well.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE3 && c <= 0xE9) return true;
        if (c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBC) return true;  // ，！？：（）
    }
    return false;
}

std::string languageFromLocale(const std::string& value, const std::vector<std::string>& available) {
    // An empty value gives an empty result, which tells systemLanguage to try the next variable,
    // while a value with no usable entry gives "en" and ends the search. With only "de" available,
    // "fr:de_DE.UTF-8" skips "fr" and gives "de".
    if (value.empty()) return "";
    std::stringstream items(value);
    std::string item;
    while (std::getline(items, item, ':')) {
        // Cuts off region, encoding and modifier, so a table whose code contains one of these
        // separators is never picked from a locale.
        std::string code = item.substr(0, item.find_first_of("_.@-"));
        std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
        if (code.empty()) continue;
        if (code == Translations::kSource) return code;
        if (std::find(available.begin(), available.end(), code) != available.end()) return code;
    }
    return "en";
}

std::string systemLanguage(const std::vector<std::string>& available) {
    // The first variable that is set and not empty decides, even when it only leads to the
    // fallback: with LANGUAGE unset, LC_ALL=C gives "en" whatever LANG says, unless there is a
    // table named "c".
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        std::string got = languageFromLocale(v ? v : "", available);
        if (!got.empty()) return got;
    }
    return "en";
}

}  // namespace jl
