// The elements the host configures: their settings calls, the "-1" answer that hides them, the
// labels they fill and the presses they forward.
#include <gtest/gtest.h>

#include <functional>

#include "game/host/EmailManager.h"
#include "game/host/GameName.h"
#include "game/host/HWZhuXiao.h"
#include "game/host/MoreGameManager.h"
#include "game/host/PolicyManager.h"
#include "support/host_fixture.h"
#include "scene/reflect.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

// One row for each configured component, so that the shared rules are tested in one loop. The
// callback is the name sent to the host as text, while answer calls that same method directly,
// standing in for the host's reply.
struct Element {
    const char* type;
    const char* setting;   // the settings call
    const char* callback;  // the method the host calls back
    std::function<Component*(Object*)> add;
    // Casts without a check, so the component passed in must come from the add of the same row.
    std::function<void(Component*, std::string)> answer;
};

// The order matters: tests below pick the three toggles by index, 2 for HWZhuXiao, 3 for
// MoreGameManager and 4 for PolicyManager. GameName really does use setEmail as its callback, like
// EmailManager.
const std::vector<Element>& elements() {
    static const std::vector<Element> list = {
        {"EmailManager", "SetEmail", "setEmail", [](Object* o) { return o->addComponent<EmailManager>(); },
         [](Component* c, std::string v) { static_cast<EmailManager*>(c)->setEmail(v); }},
        {"GameName", "SetGameName", "setEmail", [](Object* o) { return o->addComponent<GameName>(); },
         [](Component* c, std::string v) { static_cast<GameName*>(c)->setEmail(v); }},
        {"HWZhuXiao", "SetZhuXiao", "setZhuXiao", [](Object* o) { return o->addComponent<HWZhuXiao>(); },
         [](Component* c, std::string v) { static_cast<HWZhuXiao*>(c)->setZhuXiao(v); }},
        {"MoreGameManager", "SetMoreGame", "setMoreGame", [](Object* o) { return o->addComponent<MoreGameManager>(); },
         [](Component* c, std::string v) { static_cast<MoreGameManager*>(c)->setMoreGame(v); }},
        {"PolicyManager", "SetPolicy", "setPolicy", [](Object* o) { return o->addComponent<PolicyManager>(); },
         [](Component* c, std::string v) { static_cast<PolicyManager*>(c)->setPolicy(v); }},
    };
    return list;
}

TEST(HostConfigured, EachActivationSendsItsSettingCallWithObjectNameCallbackAndTestValue) {
    for (auto& el : elements()) {
        HostWorld w;
        w.scenes({"Entry"});
        Object* o = w.e.createObject(std::string("The") + el.type);
        // The object is already active, so adding the component sends the first call; switching it
        // off and on sends the second, which makes the two expected below.
        el.add(o);
        o->setActive(false);
        o->setActive(true);
        ASSERT_EQ(w.host().calls.size(), 2u) << el.type;
        for (auto& c : w.host().calls) {
            EXPECT_EQ(c.method, el.setting) << el.type;
            // The host gets the object's name and the method to call on it, followed by the test
            // value, which is "-1" unless a scene sets another.
            EXPECT_EQ(c.args, (std::vector<std::string>{o->name(), el.callback, "-1"})) << el.type;
        }
    }
}

TEST(HostConfigured, MinusOneHidesTheElementAndLogsIt) {
    for (auto& el : elements()) {
        HostWorld w;
        w.scenes({"Entry"});
        Object* o = w.e.createObject("Element");
        Component* c = el.add(o);
        el.answer(c, "-1");
        // The whole object is switched off, not just the component, so its children disappear with
        // it.
        EXPECT_FALSE(o->activeSelf()) << el.type;
        EXPECT_TRUE(w.log.contains(LogLevel::Info, "隐藏Element")) << el.type;
    }
}

TEST(HostConfigured, OtherAnswersLeaveTheTogglesVisibleAndUnchanged) {
    // Starts at 2 to skip EmailManager and GameName, which write the answer into their labels
    // instead of ignoring it.
    for (int i = 2; i < 5; ++i) {
        auto& el = elements()[static_cast<size_t>(i)];
        HostWorld w;
        w.scenes({"Entry"});
        Object* o = w.e.createObject("Element");
        Component* c = el.add(o);
        // The comparison with "-1" is exact: with a trailing space it is just another answer and
        // hides nothing.
        for (const char* v : {"1", "0", "", "-1 "}) el.answer(c, v);
        EXPECT_TRUE(o->activeSelf()) << el.type;
        EXPECT_FALSE(w.log.contains("隐藏")) << el.type;
    }
}

TEST(EmailManager, ShowsTheAddressWithPrefixAndMailDomainAndDisablesItsButton) {
    HostWorld w;
    w.scenes({"Entry"});
    Object* o = w.e.createObject("Mail");
    auto* button = o->addComponent<Button>();
    Object* label = w.e.createObject("Label", o);
    auto* text = label->addComponent<BasicText>();
    // Added last, because it looks up its label and disables the button as it is enabled; EmailNum
    // is already set on the next line.
    auto* mail = o->addComponent<EmailManager>();
    EXPECT_EQ(mail->EmailNum.get(), text) << "the first basic label among its children";
    EXPECT_FALSE(button->enabled());
    mail->setEmail("jellylive");
    EXPECT_EQ(text->text, "客服邮箱：jellylive@163.com");
    // The suffix is static and read at each answer, so a change shows from the next setEmail on,
    // without making the component again.
    EmailManager::mailDomainSuffix = "@example.cn";
    mail->setEmail("kefu");
    EXPECT_EQ(text->text, "客服邮箱：kefu@example.cn");
}

TEST(EmailManager, WithoutALabelTheAnswerChangesNothing) {
    HostWorld w;
    w.scenes({"Entry"});
    Object* o = w.e.createObject("Mail");
    // There is no BasicText below this object, so setEmail has nowhere to write and must skip the
    // label without an error.
    auto* mail = o->addComponent<EmailManager>();
    mail->setEmail("kefu");
    EXPECT_TRUE(o->activeSelf());
    EXPECT_EQ(w.log.count(LogLevel::Error), 0);
}

TEST(GameName, BothLabelsShowTheNameAndAMissingOneIsSkipped) {
    HostWorld w;
    w.scenes({"Entry"});
    Object* o = w.e.createObject("Name");
    auto* label = o->addComponent<Text>();
    auto* basic = w.e.createObject("Basic", o)->addComponent<BasicText>();
    auto* name = o->addComponent<GameName>();
    name->gameName_Label = label;
    name->gameName = basic;
    name->setEmail("果冻直播");
    EXPECT_EQ(label->text, "果冻直播");
    EXPECT_EQ(basic->text, "果冻直播");
    name->gameName = nullptr;
    name->setEmail("Jelly Live");
    EXPECT_EQ(label->text, "Jelly Live");
    // The basic label is no longer referenced, so it keeps the text of the first answer while the
    // other label moves on.
    EXPECT_EQ(basic->text, "果冻直播");
    EXPECT_EQ(w.log.count(LogLevel::Error), 0);
}

TEST(HostToggle, APressIsWiredOnceWhateverTheActivations) {
    struct Case {
        int element;
        const char* pressSends;
    };
    for (auto c : {Case{2, "CleanPackageData"}, Case{3, "MoreGame"}, Case{4, "Policy"}}) {
        auto& el = elements()[static_cast<size_t>(c.element)];
        HostWorld w;
        w.scenes({"Entry"});
        Object* o = w.e.createObject("Toggle");
        auto* button = o->addComponent<Button>();
        // Inactive before the toggle is added, so that the loop controls every activation: three
        // inside it and one after, four in all.
        o->setActive(false);
        el.add(o);
        for (int i = 0; i < 3; ++i) {
            o->setActive(true);
            o->setActive(false);
        }
        o->setActive(true);
        // The toggle was added after the button, so it is the last component. The field is read by
        // name because the three toggle types are handled here only as Component.
        EXPECT_EQ(readField(*o->getComponents<Component>().back(), "FirstEnable"), Json(true)) << el.type;
        // Drops the settings calls sent by the activations, leaving only what the press sends.
        w.host().calls.clear();
        button->onClick.invoke();
        // Exactly one entry is expected; wiring the button on each of the four activations would
        // send the method four times.
        EXPECT_EQ(w.hostMethods(), std::vector<std::string>{c.pressSends}) << el.type;
    }
}

TEST(HostToggle, NoButtonNoPressAndNoFault) {
    HostWorld w;
    w.scenes({"Entry"});
    Object* o = w.e.createObject("Toggle");
    auto* more = o->addComponent<MoreGameManager>();
    // The flag is set on the first activation even when there is no Button to wire.
    EXPECT_TRUE(more->FirstEnable);
    EXPECT_EQ(w.log.count(LogLevel::Error), 0);
}

TEST(HostToggle, TheScenesTestValueIsSent) {
    HostWorld w;
    w.scenes({"Entry"});
    Object* o = w.e.createObject("Policy");
    // Inactive until TestValue is set, since the settings call goes out on activation and would
    // otherwise carry the default "-1".
    o->setActive(false);
    auto* policy = o->addComponent<PolicyManager>();
    policy->TestValue = "1";
    o->setActive(true);
    ASSERT_EQ(w.host().calls.size(), 1u);
    EXPECT_EQ(w.host().calls[0].args[2], "1");
}

}  // namespace
