// The languages. Every text is written in Chinese, as the scene files, saves and the host spell it;
// another language is a gettext PO table keyed by the Chinese text (assets/i18n/<language>.po), read
// at the start. Texts are translated where they are shown (labels, the front-ends' own screens), so
// what the game compares and stores stays Chinese whatever the language.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace jl {

class Translations {
public:
    static constexpr const char* kSource = "zh";  // the language the texts are written in
    static constexpr const char* kStoreKey = "Language";

    static Translations& global();

    // A PO table for a language ("en"); false with *error ("en.po:12: ...") when it does not parse,
    // and nothing of it kept. An entry with an empty msgstr is untranslated, as gettext reads it.
    bool addTable(const std::string& language, const std::string& poText, std::string* error);
    // Every <language>.po of a folder; the errors of those that do not parse.
    void loadDir(const std::string& dir, std::vector<std::string>* errors);

    std::vector<std::string> languages() const;  // "zh", then the tables' in name order
    bool has(const std::string& language) const;
    bool setLanguage(const std::string& language);  // false (and unchanged) for one with no table
    const std::string& language() const { return language_; }

    // The text in the current language: itself in Chinese, and when the table has no entry for it.
    // An entry whose msgid holds "%s" matches a text with anything in its place ("客服邮箱：%s").
    std::string tr(const std::string& text) const;
    // Whether the current language shows the text translated (or it needs no translation: it holds
    // no Chinese).
    bool translated(const std::string& text) const;
    // The msgids of a language's table.
    std::vector<std::string> ids(const std::string& language) const;

    void reset();  // Chinese and no tables (tests)

private:
    struct Table {
        std::map<std::string, std::string> exact;
        std::vector<std::pair<std::string, std::string>> patterns;  // msgid with %s, msgstr
    };
    const std::string* find(const Table& t, const std::string& text, std::string* filled) const;
    std::map<std::string, Table> tables_;
    std::string language_ = kSource;
};

inline std::string tr(const std::string& text) { return Translations::global().tr(text); }

// Whether a text holds Chinese characters (what a table must translate).
bool hasChinese(const std::string& text);

// The language a locale setting asks for, among those given: a LANGUAGE list ("es:en") or one
// LC_*/LANG value ("zh_CN.UTF-8"). "zh…" is Chinese; another language with a table is that one;
// anything else (including "C" and empty) English. Empty when the value names nothing (unset).
std::string languageFromLocale(const std::string& value, const std::vector<std::string>& available);
// The system's language: the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set.
std::string systemLanguage(const std::vector<std::string>& available);

}  // namespace jl
