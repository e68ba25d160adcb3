/*
 * These tests drive Translations from table text to shown text, then check how a language is
 * chosen from locale settings. A gettext-style table is parsed under a language code, that
 * language is selected, and tr() and translated() answer for it. Malformed tables must be refused
 * whole, with an error naming table and line. The last two tests cover languageFromLocale(), which
 * reads one locale value, and systemLanguage(), which picks the environment variable to use. That
 * last test changes the process environment, so it saves and restores it.
 */
#include "engine/i18n.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace jl {
namespace {

// A table a translation tool writes: header, comments, multi-line strings, escapes, a fuzzy entry
// (untranslated until a person checks it), an empty msgstr, a plural and a context.
const char* kTable = R"po(# a comment
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#: scenes/Home.json
msgid "清除数据"
msgstr "Clear data"

msgid ""
"第一行\n"
"第二行"
msgstr ""
"line one\n"
"line \"two\""

#, fuzzy
msgid "重置金币"
msgstr "Reset coins?"

msgid "更多游戏"
msgstr ""

#, c-format
msgid "客服邮箱：%s"
msgstr "Support e-mail: %s"

msgctxt "button"
msgid "领取"
msgstr "Collect"

msgid "金币"
msgid_plural "金币们"
msgstr[0] "coin"
msgstr[1] "coins"
)po";

// Each test starts with the table loaded and "en" selected. The fatal ASSERTs in SetUp keep a test
// body from running on a table that failed to parse.
struct TranslationsTest : ::testing::Test {
    Translations t;
    void SetUp() override {
        std::string err;
        ASSERT_TRUE(t.addTable("en", kTable, &err)) << err;
        ASSERT_TRUE(t.setLanguage("en"));
    }
};

TEST_F(TranslationsTest, LooksUpWhatATranslationToolWrites) {
    struct Case {
        const char* text;
        const char* shown;
        bool translated;
    } cases[] = {
        {"清除数据", "Clear data", true},
        {"第一行\n第二行", "line one\nline \"two\"", true},
        {"重置金币", "重置金币", false},  // fuzzy
        {"更多游戏", "更多游戏", false},  // empty msgstr
        {"客服邮箱：jl@example.com", "Support e-mail: jl@example.com", true},
        {"客服邮箱：", "Support e-mail: ", true},
        {"领取", "Collect", true},
        {"金币", "金币", false},  // plural entries are not used
        {"1000", "1000", true},    // nothing to translate
        {"没有的", "没有的", false},
    };
    // Both calls are needed: "1000" and a missing text come back unchanged alike, and only
    // translated() tells them apart, true for the first and false for the second.
    for (auto& c : cases) {
        EXPECT_EQ(t.tr(c.text), c.shown) << c.text;
        EXPECT_EQ(t.translated(c.text), c.translated) << c.text;
    }
}

TEST_F(TranslationsTest, ChineseShowsTheTextsThemselves) {
    // No "zh" table was added, yet the language can be selected and is listed first, because the
    // source texts are Chinese already.
    ASSERT_TRUE(t.setLanguage("zh"));
    EXPECT_EQ(t.tr("清除数据"), "清除数据");
    EXPECT_TRUE(t.translated("没有的"));
    // A refused language leaves the previous choice in force.
    EXPECT_FALSE(t.setLanguage("fr"));
    EXPECT_EQ(t.language(), "zh");
    EXPECT_EQ(t.languages(), (std::vector<std::string>{"zh", "en"}));
}

TEST(Translations, ABrokenTableIsRefusedWithItsLineAndKeepsNothing) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"msgid \"a\"\nmsgstr \"b\n", "es.po:2: msgstr wants a quoted string"},
        {"\"stray\"\n", "es.po:1: a string outside an entry"},
        {"msgstr \"b\"\n", "es.po:1: msgstr before msgid"},
        {"msgid \"a\"\nmsgtxt \"b\"\n", "es.po:2: unknown keyword msgtxt"},
        {"msgid \"a\\q\"\n", "es.po:1: msgid wants a quoted string"},
    };
    for (auto& c : cases) {
        Translations t;
        std::string err;
        EXPECT_FALSE(t.addTable("es", c.text, &err)) << c.text;
        EXPECT_EQ(err, c.error);
        // Even the entry begun before the faulty line must not leave the language registered.
        EXPECT_FALSE(t.has("es"));
    }
}

TEST(Translations, LocaleSettingsPickALanguage) {
    std::vector<std::string> have{"zh", "en", "es"};
    struct Case {
        const char* value;
        const char* language;
    } cases[] = {
        {"zh_CN.UTF-8", "zh"}, {"zh_TW", "zh"},   {"zh", "zh"},        {"en_GB.UTF-8", "en"},
        {"es_MX.UTF-8", "es"}, {"de_DE", "en"},   {"C", "en"},         {"POSIX", "en"},
        {"fr:es:en", "es"},    {"fr:de", "en"},   {"sr@latin", "en"},  {"ES-es", "es"},
        {"", ""},
    };
    // The order inside the value wins over the order of the available list: "fr:es:en" gives es
    // although en comes before es in the list. With no match the answer is en, but an empty value
    // gives an empty answer.
    for (auto& c : cases) EXPECT_EQ(languageFromLocale(c.value, have), c.language) << c.value;
}

TEST(Translations, TheSystemLanguageIsTheFirstLocaleVariableSet) {
    struct Env {
        const char *language, *lcAll, *lcMessages, *lang, *want;
    } cases[] = {
        {"es", "en_US.UTF-8", nullptr, nullptr, "es"},
        {nullptr, "zh_CN.UTF-8", "en_US", "es_ES", "zh"},
        {nullptr, nullptr, "es_ES", "zh_CN", "es"},
        {nullptr, nullptr, nullptr, "zh_CN.UTF-8", "zh"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
    };
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::string> saved;
    // The "\x01" marker stands for a variable that was unset, which must be told apart from one
    // set to an empty string.
    for (auto* n : names) saved.push_back(std::getenv(n) ? std::getenv(n) : std::string("\x01"));
    for (auto& c : cases) {
        const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        // A null must unset the variable, or a value from the previous case would leak into this
        // one.
        for (int i = 0; i < 4; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(systemLanguage({"zh", "en", "es"}), c.want);
    }
    for (int i = 0; i < 4; ++i) saved[i] == "\x01" ? unsetenv(names[i]) : setenv(names[i], saved[i].c_str(), 1);
}

}  // namespace
}  // namespace jl
