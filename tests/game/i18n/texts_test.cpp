// Every text a person reads, in each language of assets/i18n: the game's scenes walked object by
// object (shown or not), with what their components show later (the live comments, the tea shop's
// tips, the gate's questions and cards, the policy, the parents' notices), each checked against the
// box it is drawn in with the game's own font. A text with no translation fails, and so does one
// that overflows its box: wider than it (a word that does not wrap) or wrapped to more lines than fit.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/i18n.h"
#include "game/flow/PlayTimeLimit.h"
#include "game/host/GameDataReset.h"
#include "game/host/ParentGate.h"
#include "game/host/PolicyText.h"
#include "game/live/Comment.h"
#include "game/live/LiveComment.h"
#include "game/teashop/PartTimeController.h"
#include "render/font.h"
#include "support/game_scene_fixture.h"

using namespace jl;

namespace {

std::shared_ptr<const TrueTypeFont> gameFont() {
    static auto font = loadGameFont(JL_SOURCE_DIR);
    return font;
}

// The game's scenes in an engine of the test (the fixture's, used here as a plain object).
struct Walk : jl::test::GameSceneTest {
    void TestBody() override {}
    using GameSceneTest::e;
    using GameSceneTest::load;
    std::vector<std::string> findings;
    std::set<std::string> seen;
    std::string language, where;

    // One text in a box of `box` at `fontSize`; `scrolls`: the box scrolls, so only its width counts.
    void check(const std::string& text, float fontSize, Vec2 box, const std::string& path, bool scrolls = false) {
        if (text.empty() || !seen.insert(path + "\x01" + text).second) return;
        const Translations& t = Translations::global();
        std::string at = where + " " + path + ": ";
        if (!t.translated(text)) {
            findings.push_back(at + "no " + language + " text for \"" + text + "\"");
            return;
        }
        std::string shown = t.tr(text);
        const TrueTypeFont& f = *gameFont();
        auto cps = decodeUtf8(shown);
        auto lines = wrapLines(f, cps, fontSize, box.x);
        for (auto [a, b] : lines) {
            float w = f.lineWidth(cps.data() + a, b - a, fontSize);
            if (box.x > 0 && w > box.x + 0.5f)
                findings.push_back(at + "\"" + shown + "\" is " + std::to_string(int(w)) + " wide in a box " +
                                   std::to_string(int(box.x)) + " wide");
        }
        float h = f.lineHeight() * fontSize * static_cast<float>(lines.size());
        if (!scrolls && lines.size() > 1 && box.y > 0 && h > box.y * 1.1f + 0.5f)
            findings.push_back(at + "\"" + shown + "\" takes " + std::to_string(lines.size()) + " lines (" +
                               std::to_string(int(h)) + " high) in a box " + std::to_string(int(box.y)) + " high");
    }
    void check(const TextBase& t, const std::string& text, bool scrolls = false) {
        Rect r = t.gameObject()->rect().rect();
        check(text, t.fontSize, {r.width, r.height}, t.gameObject()->path(), scrolls);
    }
    // Every label under the roots, shown or not, with what their components will show.
    void scan() {
        e.forEachRoot([&](Object& root) {
            root.walk([&](const Object& o) {
                for (auto& c : o.components()) {
                    if (auto* t = dynamic_cast<const TextBase*>(c.get())) {
                        bool scrolls = false;
                        for (const Object* p = &o; p && !scrolls; p = p->parent()) scrolls = p->getComponent<PolicyText>();
                        check(*t, t->text, scrolls);
                    } else if (auto* p = dynamic_cast<const PolicyText*>(c.get())) {
                        if (p->body)
                            for (auto* s : {&p->privacyText, &p->termsText}) check(*p->body, *s, true);
                        if (p->title)
                            for (auto* s : {&p->privacyTitle, &p->termsTitle}) check(*p->title, *s);
                    } else if (auto* l = dynamic_cast<const LiveComment*>(c.get())) {
                        Comment* bubble = l->commentTemplate ? l->commentTemplate->getComponent<Comment>() : nullptr;
                        EXPECT_TRUE(bubble && bubble->commentText) << o.path();
                        if (bubble && bubble->commentText)
                            for (auto& s : l->comments()) check(*bubble->commentText, s);
                    } else if (auto* shop = dynamic_cast<const PartTimeController*>(c.get())) {
                        if (shop->tipText)
                            for (const char* s : {"你太棒啦", "做错了，下次要注意哦"}) check(*shop->tipText, s);
                    } else if (auto* g = dynamic_cast<const ParentGate*>(c.get())) {
                        if (!g->confirm.empty()) confirms.push_back(g->confirm);
                    }
                }
                return true;
            });
            return true;
        });
    }
    std::vector<std::string> confirms;

    // The panels code makes: the gate's sums, its yes/no questions, its cards, the parents' notices.
    void panels() {
        auto scanPanel = [&](const std::string& what) {
            where = what;
            scan();
            if (auto* p = ParentGatePanel::current()) p->Close();
            e.tick();
        };
        ParentGatePanel::ask([] {});
        scanPanel("the gate");
        // Each scan() finds the scene's gates again: ask each question once, from a copy.
        std::set<std::string> questions(confirms.begin(), confirms.end());
        for (const std::string& q : questions) {
            ParentGatePanel::askAgain(q, [] {});
            scanPanel("the gate's second question");
        }
        ParentGatePanel::ask([] {})->WrongTry();
        scanPanel("the gate's card");
        ParentGatePanel::restsUntil = e.time() + 60;
        ParentGatePanel::ask([] {});
        scanPanel("the resting gate");
        ParentGatePanel::restsUntil = 0;
        if (auto* limit = PlayTimeLimit::current()) {
            limit->ShowGoodbye();
            where = "the goodbye";
            scan();
            limit->Dismiss();
        }
        for (const char* s : {GameDataNotice::kCleared, GameDataNotice::kCancelled, GameDataNotice::kFailed}) {
            GameDataNotice::show(s);
            where = "the parents' notice";
            scan();
        }
    }
};

std::vector<std::string> sceneNames() {
    std::ifstream f(std::string(JL_SOURCE_DIR) + "/assets/scenes/build.json");
    auto j = nlohmann::json::parse(f);
    return j.at("scenes").get<std::vector<std::string>>();
}

struct Languages {
    Languages() {
        Translations::global().reset();
        std::vector<std::string> errors;
        Translations::global().loadDir(std::string(JL_SOURCE_DIR) + "/assets/i18n", &errors);
        for (auto& err : errors) ADD_FAILURE() << err;
    }
    ~Languages() { Translations::global().reset(); }
};

TEST(Texts, EverySceneInEveryLanguageIsTranslatedAndFitsItsBoxes) {
    ASSERT_TRUE(gameFont());
    Languages tables;
    auto languages = Translations::global().languages();
    ASSERT_GE(languages.size(), 3u) << "zh, en and es";
    for (auto& lang : languages) {
        if (lang == Translations::kSource) continue;
        for (auto& scene : sceneNames()) {
            Walk w;
            ASSERT_TRUE(Translations::global().setLanguage(lang));
            w.language = lang;
            w.e.setFonts(std::make_shared<TrueTypeFontMetrics>(gameFont()));
            w.e.setHost(std::make_shared<RecordingHost>());
            w.load(scene);
            w.e.runSeconds(4);  // what shows a moment after the start (the splash's consent)
            w.where = lang + " " + scene;
            w.scan();
            w.panels();
            std::string all;
            for (auto& f : w.findings) all += "\n  " + f;
            EXPECT_TRUE(w.findings.empty()) << w.findings.size() << " findings:" << all;
        }
    }
}

TEST(Texts, EveryTableHasTheSameTexts) {
    Languages tables;
    auto& t = Translations::global();
    std::vector<std::string> langs = t.languages();
    for (auto& a : langs)
        for (auto& b : langs) {
            if (a == Translations::kSource || b == Translations::kSource || a == b) continue;
            auto ida = t.ids(a), idb = t.ids(b);
            std::set<std::string> sb(idb.begin(), idb.end());
            for (auto& id : ida) EXPECT_TRUE(sb.count(id)) << b << ".po has no entry for \"" << id << "\" (" << a << ".po has)";
        }
}

// The check itself: a missing entry, a word wider than its box, too many lines.
TEST(Texts, TheCheckFindsAMissingTextAndOneThatOverflows) {
    Translations::global().reset();
    std::string err;
    ASSERT_TRUE(Translations::global().addTable("en", "msgid \"长\"\nmsgstr \"Supercalifragilistic\"\n"
                                                      "msgid \"多\"\nmsgstr \"one two three four five six\"\n", &err));
    ASSERT_TRUE(Translations::global().setLanguage("en"));
    Walk w;
    w.language = "en";
    w.check("没有", 30, {400, 40}, "/A");
    w.check("长", 30, {120, 40}, "/B");
    w.check("多", 30, {120, 40}, "/C");
    w.check("多", 30, {120, 40}, "/D", true);  // a scrolling box only wraps
    w.check("1000", 30, {120, 40}, "/E");
    ASSERT_EQ(w.findings.size(), 3u);
    EXPECT_NE(w.findings[0].find("/A: no"), std::string::npos) << w.findings[0];
    EXPECT_NE(w.findings[1].find("/B"), std::string::npos);
    EXPECT_NE(w.findings[2].find("/C"), std::string::npos);
    Translations::global().reset();
}

}  // namespace
