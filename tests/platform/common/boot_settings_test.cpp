// What the start takes from the command line, the store and the system: the language (--lang over
// the kept choice over the system's locale, a language with no table passed over) and mute.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/i18n.h"
#include "engine/settings_store.h"
#include "platform/common/boot.h"

namespace jl {
namespace {

struct LanguageCase {
    const char* lang;    // --lang
    const char* kept;    // stored "Language"
    const char* system;  // LANGUAGE, or the page's navigator.languages
    bool page;
    const char* want;
};

TEST(BootLanguage, TheCommandLineThenTheKeptChoiceThenTheSystem) {
    const LanguageCase cases[] = {
        {"", "", "zh_CN.UTF-8", false, "zh"},
        {"", "", "en_US.UTF-8", false, "en"},
        {"", "", "es_ES.UTF-8", false, "es"},
        {"", "", "de_DE.UTF-8", false, "en"},
        {"", "es", "zh_CN.UTF-8", false, "es"},
        {"en", "es", "zh_CN.UTF-8", false, "en"},
        {"fr", "", "es_MX", false, "es"},  // no table for fr: the next choice
        {"", "", "en-US,es", true, "en"},
        {"", "", "zh-CN,en", true, "zh"},
        {"", "", "de-DE,es-419", true, "es"},
        {"zh", "", "es-ES", true, "zh"},
    };
    const char* saved = std::getenv("LANGUAGE");
    std::string keep = saved ? saved : "";
    for (auto& c : cases) {
        Engine e;
        if (*c.kept) e.store().setString(Translations::kStoreKey, c.kept);
        FrontEndOptions o;
        o.lang = c.lang;
        if (!c.page) setenv("LANGUAGE", c.system, 1);
        bootLanguage(e, o, std::string(JL_SOURCE_DIR) + "/assets/i18n", c.page ? c.system : "");
        EXPECT_EQ(Translations::global().language(), c.want) << c.lang << " / " << c.kept << " / " << c.system;
    }
    saved ? setenv("LANGUAGE", keep.c_str(), 1) : unsetenv("LANGUAGE");
    Translations::global().reset();
}

TEST(BootMuted, KeptWhenThePlayerChangesItAndForcedByTheOption) {
    Engine e;
    EXPECT_FALSE(bootMuted(e, false)) << "a first start plays sound";
    EXPECT_TRUE(bootMuted(e, true));
    keepMuted(e, true);
    EXPECT_EQ(e.store().getInt(kMuteKey, 0), 1);
    EXPECT_TRUE(bootMuted(e, false));
    keepMuted(e, false);
    EXPECT_FALSE(bootMuted(e, false));
}

}  // namespace
}  // namespace jl
