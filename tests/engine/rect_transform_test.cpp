#include "engine/rect_transform.h"

#include <gtest/gtest.h>

#include "engine/log.h"

namespace jl {
namespace {

constexpr float kEps = 1e-3f;

void expectVec(Vec2 actual, Vec2 expected, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, kEps) << what;
    EXPECT_NEAR(actual.y, expected.y, kEps) << what;
}
void expectVec(Vec3 actual, Vec3 expected, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, kEps) << what;
    EXPECT_NEAR(actual.y, expected.y, kEps) << what;
    EXPECT_NEAR(actual.z, expected.z, kEps) << what;
}
void expectCorners(const RectTransform& r, Vec2 bl, Vec2 tl, Vec2 tr, Vec2 br) {
    auto c = r.worldCorners();
    expectVec(c[0].xy(), bl, "bottom-left");
    expectVec(c[1].xy(), tl, "top-left");
    expectVec(c[2].xy(), tr, "top-right");
    expectVec(c[3].xy(), br, "bottom-right");
}

RectTransform makeRect(Vec2 anchoredPosition, Vec2 sizeDelta, Vec2 pivot = {0.5f, 0.5f}) {
    RectTransform r;
    r.setAnchoredPosition(anchoredPosition);
    r.setSizeDelta(sizeDelta);
    r.setPivot(pivot);
    return r;
}

TEST(RectTransformRoot, LivesInWorldUnits) {
    RectTransform r = makeRect({10, 20}, {100, 50});
    expectVec(r.localPosition(), {10, 20, 0});
    expectVec(r.worldPosition(), {10, 20, 0});
    EXPECT_EQ(r.rect(), (Rect{-50, -25, 100, 50}));
    EXPECT_EQ(r.size(), (Vec2{100, 50}));
    // Anchors mean nothing against a zero-size parent.
    r.setAnchors({0, 0}, {1, 1});
    expectVec(r.worldPosition(), {10, 20, 0});
    EXPECT_EQ(r.size(), (Vec2{100, 50}));
    expectCorners(r, {-40, -5}, {-40, 45}, {60, 45}, {60, -5});
}

TEST(RectTransformRoot, RectFollowsPivot) {
    struct Case {
        Vec2 pivot;
        Rect expected;
    } cases[] = {
        {{0.5f, 0.5f}, {-50, -20, 100, 40}},
        {{0, 0}, {0, 0, 100, 40}},
        {{1, 1}, {-100, -40, 100, 40}},
        {{0.25f, 1}, {-25, -40, 100, 40}},
    };
    for (const auto& c : cases) {
        RectTransform r = makeRect({7, 7}, {100, 40}, c.pivot);
        EXPECT_EQ(r.rect(), c.expected) << c.pivot.x << "," << c.pivot.y;
        // The pivot stays where the anchored position puts it; the rectangle moves around it.
        expectVec(r.worldPosition(), {7, 7, 0});
    }
}

TEST(RectTransformNested, PointAnchorsOffCentrePivots) {
    // Parent 400x300 at (100, 200) with its pivot at the bottom-left corner.
    RectTransform parent = makeRect({100, 200}, {400, 300}, {0, 0});
    // Child pinned to the parent's top-right corner, pivot at its own top-right, inset by 10.
    RectTransform child = makeRect({-10, -10}, {50, 20}, {1, 1});
    child.setAnchors({1, 1}, {1, 1});
    child.setParentRect(&parent);
    expectVec(child.localPosition(), {390, 290, 0});
    expectVec(child.worldPosition(), {490, 490, 0});
    expectCorners(child, {440, 470}, {440, 490}, {490, 490}, {490, 470});

    // A grandchild at its parent's centre anchor; the child's pivot is off-centre.
    RectTransform grand = makeRect({0, 0}, {10, 10});
    grand.setParentRect(&child);
    // child rect min is (-50, -20); centre anchor = (-50 + 25, -20 + 10).
    expectVec(grand.localPosition(), {-25, -10, 0});
    expectVec(grand.worldPosition(), {465, 480, 0});
}

TEST(RectTransformNested, ParentPivotShiftsTheAnchorFrame) {
    RectTransform parent = makeRect({0, 0}, {400, 300}, {0.25f, 0.5f});
    RectTransform child = makeRect({0, 0}, {10, 10});
    child.setParentRect(&parent);
    // Parent rect min (-100, -150); its centre is (100, 0) from its pivot.
    expectVec(child.localPosition(), {100, 0, 0});
    child.setAnchors({0, 0}, {0, 0});
    expectVec(child.localPosition(), {-100, -150, 0});
}

struct RectTransformStretched : ::testing::Test {
    RectTransform parent = makeRect({0, 0}, {400, 300});
    RectTransform child = makeRect({5, 0}, {-20, -10});
    void SetUp() override {
        child.setAnchors({0, 0}, {1, 0.5f});
        child.setParentRect(&parent);
    }
};

TEST_F(RectTransformStretched, SizeAndPlacementFromStretchedAnchors) {
    expectVec(child.size(), {380, 140});
    // Anchor box sampled at the pivot: (0.5, 0.25) of the parent rect (-200, -150, 400, 300).
    expectVec(child.localPosition(), {5, -75, 0});
    // 10 in from the parent's left and right edges (then moved 5 right), 5 in from the bottom and
    // from the parent's middle line.
    expectCorners(child, {-185, -145}, {-185, -5}, {195, -5}, {195, -145});
}

TEST_F(RectTransformStretched, SetSizeKeepsAnchorsAndPivot) {
    child.setSize({300, 100});
    expectVec(child.sizeDelta(), {-100, -50});
    expectVec(child.size(), {300, 100});
    EXPECT_EQ(child.anchorMin(), (Vec2{0, 0}));
    EXPECT_EQ(child.anchorMax(), (Vec2{1, 0.5f}));
    expectVec(child.localPosition(), {5, -75, 0});
}

TEST_F(RectTransformStretched, FollowsTheParentsSize) {
    parent.setSizeDelta({200, 100});
    expectVec(child.size(), {180, 40});
    // The anchored position stays; the anchor frame moves with the parent.
    EXPECT_EQ(child.anchoredPosition(), (Vec2{5, 0}));
    expectVec(child.localPosition(), {5, -25, 0});
}

// Parent at (100, 0), turned a quarter counter-clockwise and scaled by 2; child 20x10 at (10, 0).
struct RectTransformTurnedParent : ::testing::Test {
    RectTransform parent = makeRect({100, 0}, {100, 100});
    RectTransform child = makeRect({10, 0}, {20, 10});
    void SetUp() override {
        parent.setLocalRotation(90);
        parent.setLocalScale({2, 2, 1});
        child.setParentRect(&parent);
    }
};

TEST_F(RectTransformTurnedParent, WorldValuesThroughTheChain) {
    expectVec(child.worldPosition(), {100, 20, 0});
    EXPECT_FLOAT_EQ(child.worldRotation(), 90);
    expectVec(child.lossyScale(), {2, 2, 1});
    // Turned a quarter: the child's bottom edge now runs up the right-hand side.
    expectCorners(child, {110, 0}, {90, 0}, {90, 40}, {110, 40});
    auto c = child.worldCorners();
    EXPECT_EQ(c[0].x, 110.f) << "quarter turns stay exact";
}

TEST_F(RectTransformTurnedParent, SetWorldPositionSolvesLocal) {
    child.setWorldPosition({50, 60, 0});
    // (50, 60) - (100, 0) = (-50, 60); turned back a quarter (60, 50); halved (30, 25).
    expectVec(child.localPosition(), {30, 25, 0});
    expectVec(child.anchoredPosition(), {30, 25});
    expectVec(child.worldPosition(), {50, 60, 0});
}

TEST_F(RectTransformTurnedParent, SetWorldRotationSolvesLocal) {
    child.setWorldRotation(30);
    EXPECT_FLOAT_EQ(child.localRotation(), -60);
    EXPECT_FLOAT_EQ(child.worldRotation(), 30);
}

TEST_F(RectTransformTurnedParent, ReparentKeepsLocalValues) {
    child.setLocalPosition({30, 25, 0});
    child.setLocalRotation(15);
    RectTransform other = makeRect({0, 0}, {200, 100}, {0, 0});
    EXPECT_TRUE(child.setParent(&other));
    EXPECT_EQ(child.parentRect(), &other);
    expectVec(child.localPosition(), {30, 25, 0});
    // Centre anchor of (0, 0, 200, 100) is (100, 50).
    expectVec(child.anchoredPosition(), {-70, -25});
    expectVec(child.worldPosition(), {30, 25, 0});
    EXPECT_FLOAT_EQ(child.localRotation(), 15);
    EXPECT_EQ(child.localScale(), (Vec3{1, 1, 1}));
}

TEST_F(RectTransformTurnedParent, ReparentWorldPositionStays) {
    auto before = child.worldCorners();
    EXPECT_TRUE(child.setParent(nullptr, true));
    EXPECT_EQ(child.parentRect(), nullptr);
    expectVec(child.anchoredPosition(), {100, 20});
    EXPECT_FLOAT_EQ(child.localRotation(), 90);
    expectVec(child.localScale(), {2, 2, 1});
    auto after = child.worldCorners();
    for (int i = 0; i < 4; ++i) expectVec(after[i], before[i]);

    // And back under the turned parent: the local values return.
    EXPECT_TRUE(child.setParent(&parent, true));
    expectVec(child.localPosition(), {10, 0, 0});
    EXPECT_FLOAT_EQ(child.localRotation(), 0);
    expectVec(child.localScale(), {1, 1, 1});
}

TEST_F(RectTransformTurnedParent, PointMappingRelativeToPivot) {
    // The child's local (10, 0) is its right edge's middle: world (100, 40).
    expectVec(child.localToWorld({10, 0}), {100, 40});
    expectVec(child.worldToLocal({100, 40}), {10, 0});
    Vec2 local;
    ASSERT_TRUE(screenPointToLocalPointInRectangle(child, {90, 30}, &local));
    expectVec(local, {5, 5});
    EXPECT_TRUE(rectContainsWorldPoint(child, {100, 20}));
    EXPECT_TRUE(rectContainsWorldPoint(child, {110, 40})) << "corners count as inside";
    EXPECT_FALSE(rectContainsWorldPoint(child, {120, 20}));
    EXPECT_FALSE(rectContainsWorldPoint(child, {100, 45}));
}

TEST(RectTransformMapping, RoundTripsThroughShearedChain) {
    // Non-uniform scale under a rotated child shears the chain; the matrices must still invert.
    RectTransform root = makeRect({-30, 12}, {300, 200}, {0.2f, 0.7f});
    root.setLocalRotation(30);
    root.setLocalScale({2, 0.5f, 1});
    RectTransform mid = makeRect({15, -8}, {-40, -20}, {0.5f, 0.5f});
    mid.setAnchors({0.1f, 0.2f}, {0.9f, 0.6f});
    mid.setParentRect(&root);
    mid.setLocalRotation(-45);
    mid.setLocalScale({1, 3, 1});
    RectTransform leaf = makeRect({3, 4}, {10, 6}, {0, 1});
    leaf.setParentRect(&mid);
    leaf.setLocalRotation(10);

    for (Vec2 p : {Vec2{0, 0}, Vec2{5, -3}, Vec2{-100, 42}}) expectVec(leaf.worldToLocal(leaf.localToWorld(p)), p);

    // The corners are the rect's corners mapped to world.
    Rect r = leaf.rect();
    auto c = leaf.worldCorners();
    expectVec(c[0].xy(), leaf.localToWorld(r.min()));
    expectVec(c[2].xy(), leaf.localToWorld(r.max()));

    // World position set and read back, and the local position it solved stays put on re-setting.
    leaf.setWorldPosition({7, -9, 0});
    expectVec(leaf.worldPosition(), {7, -9, 0});
    Vec3 lp = leaf.localPosition();
    leaf.setLocalPosition(lp);
    expectVec(leaf.worldPosition(), {7, -9, 0});

    leaf.setWorldRotation(123);
    EXPECT_NEAR(leaf.worldRotation(), 123, kEps);

    // Setting the size of a stretched middle rect with world position held by the pivot.
    Vec3 midWorld = mid.worldPosition();
    mid.setSize({50, 50});
    expectVec(mid.size(), {50, 50});
    expectVec(mid.worldPosition(), midWorld);
}

TEST(RectTransformMapping, DepthFollowsTheChain) {
    RectTransform parent = makeRect({0, 0}, {10, 10});
    parent.setLocalPosition({0, 0, 5});
    parent.setLocalScale({1, 1, 2});
    RectTransform child = makeRect({0, 0}, {10, 10});
    child.setParentRect(&parent);
    child.setLocalPosition({1, 1, 3});
    expectVec(child.worldPosition(), {1, 1, 11});
    EXPECT_FLOAT_EQ(child.worldCorners()[2].z, 11);
    child.setWorldPosition({1, 1, 7});
    EXPECT_FLOAT_EQ(child.localPosition().z, 1);
}

TEST(RectTransformMapping, ZeroScaleChainHasNoInverse) {
    RectTransform parent = makeRect({0, 0}, {100, 100});
    parent.setLocalScale({0, 1, 1});
    RectTransform child = makeRect({10, 10}, {20, 20});
    child.setParentRect(&parent);
    Vec2 local{-1, -1};
    EXPECT_FALSE(screenPointToLocalPointInRectangle(child, {0, 10}, &local));
    EXPECT_EQ(local, (Vec2{-1, -1}));
    EXPECT_FALSE(rectContainsWorldPoint(child, {0, 10}));
    child.setWorldPosition({50, 50, 0});
    EXPECT_EQ(child.anchoredPosition(), (Vec2{10, 10})) << "an unsolvable world position is ignored";
}

TEST(RectTransformParent, CyclesAreRefused) {
    RectTransform a, b, c;
    b.setParentRect(&a);
    c.setParentRect(&b);
    LogCapture log;
    EXPECT_FALSE(a.setParent(&c));
    EXPECT_EQ(a.parentRect(), nullptr);
    a.setParentRect(&a);
    EXPECT_EQ(a.parentRect(), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_TRUE(c.isChildOf(&a));
    EXPECT_TRUE(c.isChildOf(&c));
    EXPECT_FALSE(a.isChildOf(&c));
    // Reparenting within the tree is fine.
    EXPECT_TRUE(c.setParent(&a));
    EXPECT_EQ(c.parentRect(), &a);
}

}  // namespace
}  // namespace jl
