// The scene-bound singleton helpers and the process-static resets game components share.
#include "scene/registered.h"

#include <gtest/gtest.h>

namespace jl {
namespace {

class Solo : public Component {
    JL_COMPONENT(Solo)
public:
    void onCreated() override { claimed = claimInstance(*this); }
    void onDestroyed() override { releaseInstance(*this); }
    bool claimed = false;
};

int g_resetRuns = 0;
const StaticReset countResets{[] { ++g_resetRuns; }};

struct Current;

struct RegisteredTest : ::testing::Test {
    void SetUp() override { resetStatics(); }
    Engine e;
};

TEST_F(RegisteredTest, TheFirstInstanceRegistersAndALaterOneRemovesItsObject) {
    Solo* first = e.createObject("A")->addComponent<Solo>();
    Object* second = e.createObject("B");
    Solo* dup = second->addComponent<Solo>();
    EXPECT_TRUE(first->claimed);
    EXPECT_FALSE(dup->claimed);
    EXPECT_EQ(registeredInstance<Solo>().get(), first);
    e.tick();  // the duplicate's object goes at the end of the frame
    EXPECT_EQ(e.findByPath("/B"), nullptr);
    EXPECT_EQ(registeredInstance<Solo>().get(), first);
    e.destroy(first->gameObject());
    e.tick();
    EXPECT_FALSE(registeredInstance<Solo>());
    // Then a new one may take the place.
    Solo* next = e.createObject("C")->addComponent<Solo>();
    EXPECT_TRUE(next->claimed);
}

TEST_F(RegisteredTest, FindOrCreateTakesTheRegisteredThenTheFirstActiveThenMakesOne) {
    Object* inactive = e.createObject("Off");
    inactive->setActive(false);
    inactive->addComponent<Solo>();  // never created: not active
    Ref<Solo> made = findOrCreateInstance<Solo>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->gameObject()->name(), "Solo");
    EXPECT_EQ(findOrCreateInstance<Solo>().get(), made.get());
    resetStatics();
    EXPECT_EQ(findOrCreateInstance<Solo>().get(), made.get());  // found again among the active ones
}

TEST_F(RegisteredTest, ResetStaticsClearsTheReferencesAndRunsTheResets) {
    Object* o = e.createObject("Panel");
    Ref<Object>& current = staticRef<Object, Current>("Panel.current");
    current = o;
    EXPECT_STREQ(current.fieldName(), "Panel.current");
    int runs = g_resetRuns;
    resetStatics();
    EXPECT_FALSE(current);
    EXPECT_EQ(g_resetRuns, runs + 1);
}

}  // namespace
}  // namespace jl
