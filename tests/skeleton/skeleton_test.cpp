/*
 * Drives a Skeleton through skin changes, bone transforms and draw list building, and checks the
 * results against region names and matrices worked out by hand. Skin and attachment changes are
 * read straight from the next drawList(), while the tests that look at bone positions or quad
 * corners call updateWorldTransform() first. Where a warning matters, a LogCapture is created
 * before the call that should or should not log it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "skeleton/skeleton.h"
#include "support/skeleton_test_util.h"

namespace jl {
namespace {

using test::loadCharacter;
using test::loadInline;

// Lists the region of each quad in draw order. A slot that shows nothing has no entry, so later
// positions move up: in the character, the mouth is at 4 while the eyes are drawn and at 3 once
// they are hidden.
std::vector<std::string> regions(const Skeleton& s) {
    std::vector<std::string> out;
    for (const DrawQuad& q : s.drawList()) out.push_back(q.region);
    return out;
}

TEST(SkeletonSkin, StartsWithTheDefaultSkinAndSwitchesByName) {
    Skeleton skel(loadCharacter());
    EXPECT_EQ(skel.skinName(), "default");
    EXPECT_EQ(skel.skin(), skel.data().defaultSkin());

    EXPECT_TRUE(skel.setSkin("skin1"));
    EXPECT_EQ(skel.skinName(), "skin1");
    // skin1 holds the body parts; eyes and mouth fall back to the default skin.
    EXPECT_EQ(regions(skel), (std::vector<std::string>{"character/skin1/arm_l", "character/skin1/body",
                                                       "character/skin1/head", "character/eyes_open",
                                                       "character/mouth_closed", "character/skin1/arm_r"}));
    EXPECT_TRUE(skel.setSkin("skin2"));
    EXPECT_EQ(regions(skel)[1], "character/skin2/body");
}

TEST(SkeletonSkin, UnknownNameWarnsAndKeepsTheCurrentSkin) {
    Skeleton skel(loadCharacter());
    // Starting from skin2 makes the check sharper: a failed switch that dropped back to the
    // default skin would go unnoticed if the default were already active.
    ASSERT_TRUE(skel.setSkin("skin2"));
    auto before = regions(skel);
    LogCapture log;
    EXPECT_FALSE(skel.setSkin("mold1/mold1"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "mold1/mold1"));
    EXPECT_EQ(skel.skinName(), "skin2");
    EXPECT_EQ(regions(skel), before);
}

TEST(SkeletonSkin, EmptyAndDefaultNamesMeanTheDefaultSkin) {
    // Each name gets a fresh skeleton that is first moved to skin1, so the switch back has a
    // visible effect and nothing carries over from the previous round.
    for (const char* name : {"", "default"}) {
        Skeleton skel(loadCharacter());
        ASSERT_TRUE(skel.setSkin("skin1"));
        LogCapture log;
        EXPECT_TRUE(skel.setSkin(name)) << "'" << name << "'";
        EXPECT_EQ(skel.skinName(), "default");
        EXPECT_EQ(regions(skel)[1], "character/body");
        // Both names are valid requests, so neither may log the warning that an unknown skin name
        // does.
        EXPECT_EQ(log.count(LogLevel::Warning), 0);
    }
}

TEST(SkeletonSkin, DataWithoutDefaultSkinReadsEmptyName) {
    // "pic" has to be in some skin for the document to load, and here that skin is not called
    // "default". Loading therefore succeeds while the skeleton starts with no skin.
    auto data = loadInline(R"({
        "bones": [{"name": "root"}],
        "slots": [{"name": "s", "bone": "root", "attachment": "pic"}],
        "skins": [{"name": "color/pink", "attachments": [{"slot": "s", "name": "pic", "region": "pink", "width": 1, "height": 1}]}]
    })");
    Skeleton skel(data);
    EXPECT_EQ(skel.skinName(), "");
    EXPECT_TRUE(skel.drawList().empty());  // no skin: the setup attachment resolves to nothing
    ASSERT_TRUE(skel.setSkin("color/pink"));
    EXPECT_EQ(regions(skel), std::vector<std::string>{"pink"});
    // Asking for the default skin of data that has none leaves no skin at all.
    EXPECT_TRUE(skel.setSkin("default"));
    EXPECT_EQ(skel.skinName(), "");
    EXPECT_TRUE(skel.drawList().empty());
}

// root: at (10, 20), turned 90 degrees, scaled (2, 1); child: at (5, 0) of root, turned -90, scaled
// (1, 3); tip: at (0, 1) of child. By hand: root = [0 -1; 2 0], child = [1 0; 0 6] at (10, 30),
// tip at (10, 36) with child's matrix.
const char* kChain = R"({
    "bones": [
        {"name": "root", "x": 10, "y": 20, "rotation": 90, "scaleX": 2},
        {"name": "child", "parent": "root", "x": 5, "rotation": -90, "scaleY": 3},
        {"name": "tip", "parent": "child", "y": 1}
    ],
    "slots": [
        {"name": "back", "bone": "tip", "attachment": "box"},
        {"name": "front", "bone": "root", "attachment": "bar"}
    ],
    "skins": [{"name": "default", "attachments": [
        {"slot": "back", "name": "box", "region": "box", "x": 1, "width": 2, "height": 4},
        {"slot": "front", "name": "bar", "region": "bar", "rotation": 90, "width": 4, "height": 2}
    ]}]
})";

// The four matrix values are passed row by row, so [0 -1; 2 0] is given as 0, -1, 2, 0, followed
// by the world position. A tolerance is needed because the sine and cosine of a right angle do not
// come out exact in float.
void expectBone(const Bone& b, float a, float bb, float c, float d, float x, float y) {
    const float eps = 1e-5f;
    EXPECT_NEAR(b.a, a, eps);
    EXPECT_NEAR(b.b, bb, eps);
    EXPECT_NEAR(b.c, c, eps);
    EXPECT_NEAR(b.d, d, eps);
    EXPECT_NEAR(b.worldX, x, eps);
    EXPECT_NEAR(b.worldY, y, eps);
}

// want must hold at least four points, as the index is not checked, and their order counts: the
// same rectangle listed from another corner fails.
void expectCorners(const DrawQuad& q, std::vector<Vec2> want) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(q.corners[k].x, want[k].x, 1e-4f) << q.region << " corner " << k;
        EXPECT_NEAR(q.corners[k].y, want[k].y, 1e-4f) << q.region << " corner " << k;
    }
}

TEST(SkeletonPose, WorldTransformOfParentChildChain) {
    Skeleton skel(loadInline(kChain));
    skel.updateWorldTransform();
    expectBone(skel.bones()[0], 0, -1, 2, 0, 10, 20);
    // The child's offset (5, 0) through root's matrix is (0*5, 2*5) = (0, 10), which added to (10,
    // 20) gives (10, 30). Its own turn and scale form [0 3; -1 0], and root's matrix times that is
    // [1 0; 0 6].
    expectBone(skel.bones()[1], 1, 0, 0, 6, 10, 30);
    expectBone(skel.bones()[2], 1, 0, 0, 6, 10, 36);

    // A parent's change reaches its descendants.
    skel.findBone("root")->x = 0;
    skel.updateWorldTransform();
    // The tip's 10 came from root's x alone, because root's quarter turn sends the child's offset
    // along y and the tip's own offset adds only to y. With root at x 0 the tip must land on 0.
    EXPECT_NEAR(skel.bones()[2].worldX, 0, 1e-5f);
    // This restores the bones' local values; the world positions are read only after another
    // update.
    skel.setBonesToSetupPose();
    skel.updateWorldTransform();
    EXPECT_NEAR(skel.bones()[2].worldX, 10, 1e-5f);
}

TEST(SkeletonDrawList, QuadCornersInSkeletonSpace) {
    Skeleton skel(loadInline(kChain));
    skel.updateWorldTransform();
    auto quads = skel.drawList();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].region, "box");
    // slot is an index into the slots. It equals the quad's position here because both slots are
    // visible.
    EXPECT_EQ(quads[0].slot, 0);
    // box: corners (0,-2) (2,-2) (2,2) (0,2) in tip space, through [1 0; 0 6] + (10, 36).
    expectCorners(quads[0], {{10, 24}, {12, 24}, {12, 48}, {10, 48}});
    // bar: 4x2 turned 90 in root space: (1,-2) (1,2) (-1,2) (-1,-2), through [0 -1; 2 0] + (10, 20).
    EXPECT_EQ(quads[1].region, "bar");
    // Corners keep the attachment's own order when it turns: its first corner, (-2, -1) before the
    // turn, becomes (1, -2) and then (2 + 10, 2 + 20) = (12, 22).
    expectCorners(quads[1], {{12, 22}, {8, 22}, {8, 18}, {12, 18}});
}

TEST(SkeletonDrawList, FollowsSlotOrderAttachmentsAndColour) {
    Skeleton skel(loadCharacter());
    EXPECT_EQ(regions(skel), (std::vector<std::string>{"character/arm_l", "character/body", "character/head",
                                                       "character/eyes_open", "character/mouth_closed",
                                                       "character/arm_r"}));
    EXPECT_TRUE(skel.setAttachment("mouth", "mouth_open"));
    EXPECT_EQ(regions(skel)[4], "character/mouth_open");
    // An unknown attachment and an unknown slot are both refused, and the mouth chosen before must
    // survive both calls.
    EXPECT_FALSE(skel.setAttachment("mouth", "ghost"));
    EXPECT_FALSE(skel.setAttachment("tail", "mouth_open"));
    EXPECT_EQ(regions(skel)[4], "character/mouth_open");
    EXPECT_TRUE(skel.setAttachment("eyes", ""));  // hides the slot
    EXPECT_EQ(regions(skel).size(), 5u);

    skel.findSlot("body")->color.a = 0.5f;
    skel.color = {1, 0.5f, 1, 0.5f};
    auto quads = skel.drawList();
    // Slot and skeleton colours multiply channel by channel: the body's alpha is 0.5 * 0.5 = 0.25,
    // while arm_l, whose slot was not changed, gets 1 * 0.5. These values are exact in binary, so
    // plain equality works.
    EXPECT_EQ(quads[1].color, (Color{1, 0.5f, 1, 0.25f}));
    EXPECT_EQ(quads[0].color, (Color{1, 0.5f, 1, 0.5f}));

    // Has to undo both edits at once: the hidden eyes come back, making six quads again, and the
    // mouth returns to its closed setup attachment.
    skel.setSlotsToSetupPose();
    EXPECT_EQ(regions(skel).size(), 6u);
    EXPECT_EQ(regions(skel)[4], "character/mouth_closed");
    EXPECT_EQ(skel.drawList()[1].color.a, 0.5f);  // slot colour reset; skeleton colour is the caller's
}

TEST(SkeletonPose, NullDataGivesAnEmptySkeleton) {
    // The capture has to exist before the skeleton, since the constructor itself logs the warning.
    LogCapture log;
    Skeleton skel(nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no skeleton data"));
    // With no bones or slots the update and the draw list must still be callable, so a caller
    // whose load failed gets nothing to draw and no crash.
    skel.updateWorldTransform();
    EXPECT_TRUE(skel.drawList().empty());
    EXPECT_EQ(skel.skinName(), "");
    EXPECT_FALSE(skel.setSkin("skin1"));
}

}  // namespace
}  // namespace jl
