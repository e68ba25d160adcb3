// The game's own art as the scenes meet it: the atlas pages, the scene folder's asset list and the
// skeletons. Names here are the ones scenes and components ask for; a rig that draws a sprite the
// atlas lacks shows as a plain rectangle, so every region is checked against the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "render/sprite_atlas.h"
#include "scene/assets.h"
#include "skeleton/skeleton_data.h"

namespace jl {
namespace {

const std::string kRoot = JL_SOURCE_DIR;
const std::vector<std::string> kColours = {"black", "blue", "cyan", "galaxy", "green", "milk",
                                           "orange", "pink", "purple", "rainbow", "red", "yellow"};

const SpriteAtlas& gameAtlas() {
    static SpriteAtlas atlas = [] {
        SpriteAtlas a;
        std::vector<std::string> errors;
        EXPECT_TRUE(a.loadDir(kRoot + "/assets/atlas", &errors)) << (errors.empty() ? "" : errors[0]);
        return a;
    }();
    return atlas;
}

nlohmann::json sceneAssetList() {
    std::ifstream in(kRoot + "/assets/scenes/assets.json");
    return nlohmann::json::parse(in);
}

std::shared_ptr<const SkeletonData> gameSkeleton(const std::string& name) {
    static Assets assets = [] {
        Assets a;
        std::vector<std::string> errors;
        EXPECT_TRUE(a.load(kRoot + "/assets/scenes", &errors));
        return a;
    }();
    std::string error;
    auto data = assets.skeleton(name, &error);
    EXPECT_TRUE(data) << name << ": " << error;
    return data;
}

// Share of a region's pixels that are mostly opaque.
double coverage(const SpriteAtlas& atlas, const std::string& sprite) {
    const SpriteRegion* r = atlas.find(sprite);
    if (!r) return -1;
    const ImageRgba& img = atlas.pages()[static_cast<size_t>(r->page)].image;
    int solid = 0;
    for (int y = r->y; y < r->y + r->h; ++y)
        for (int x = r->x; x < r->x + r->w; ++x)
            solid += img.pixels[static_cast<size_t>((y * img.width + x) * 4 + 3)] > 128;
    return static_cast<double>(solid) / (r->w * r->h);
}

TEST(GameArtAtlas, PagesFitEveryDeviceAndTheSceneListNamesExactlyTheirSprites) {
    const SpriteAtlas& atlas = gameAtlas();
    ASSERT_FALSE(atlas.pages().empty());
    for (const auto& p : atlas.pages()) {
        EXPECT_LE(p.image.width, 2048) << p.name;
        EXPECT_LE(p.image.height, 2048) << p.name;
        EXPECT_TRUE(p.hasWhite) << p.name;
    }
    nlohmann::json list = sceneAssetList();
    std::set<std::string> listed;
    for (const auto& n : list["sprites"]) listed.insert(n.get<std::string>());
    std::set<std::string> drawn;
    for (const auto& [name, region] : atlas.sprites()) drawn.insert(name);
    EXPECT_EQ(listed, drawn);
}

// The strongest alpha along a region's outer rows and columns.
int edgeAlpha(const SpriteAtlas& atlas, const SpriteRegion& r, bool bottomToo = true) {
    const ImageRgba& img = atlas.pages()[static_cast<size_t>(r.page)].image;
    auto alpha = [&](int x, int y) { return int(img.pixels[static_cast<size_t>((y * img.width + x) * 4 + 3)]); };
    int most = 0;
    // Atlas rows run down the picture: r.y is its top row.
    for (int x = r.x; x < r.x + r.w; ++x) most = std::max({most, alpha(x, r.y), bottomToo ? alpha(x, r.y + r.h - 1) : 0});
    for (int y = r.y; y < r.y + r.h; ++y) most = std::max({most, alpha(r.x, y), alpha(r.x + r.w - 1, y)});
    return most;
}

TEST(GameArtAtlas, DrawnShapesStayInsideTheirSprites) {
    // A shape that runs off its canvas shows a straight cut (a hat or an ear sliced flat). Only the
    // opaque backgrounds, the pour streams (they flow from the top), the picked frame's glow and
    // the tea-shop customers' waists (they stand behind the counter) are meant to reach the edge.
    const SpriteAtlas& atlas = gameAtlas();
    for (const auto& [name, region] : atlas.sprites()) {
        if (name.rfind("bg_", 0) == 0 || name.rfind("stream_", 0) == 0 || name == "shop_item_frame_selected") continue;
        bool waist = name.rfind("customer", 0) == 0;
        EXPECT_LE(edgeAlpha(atlas, region, !waist), 40) << name << " is cut at its edge";
    }
}

TEST(GameArtAtlas, EveryJellyPictureHasThreeBiteFramesEachWithMoreTakenOut) {
    const SpriteAtlas& atlas = gameAtlas();
    for (int m = 1; m <= 6; ++m)
        for (const auto& colour : kColours) {
            std::string jelly = "jelly_mold" + std::to_string(m) + "_" + colour;
            const SpriteRegion* whole = atlas.find(jelly);
            ASSERT_TRUE(whole) << jelly;
            double before = coverage(atlas, jelly);
            for (int n = 1; n <= 3; ++n) {
                std::string frame = jelly + "_bite" + std::to_string(n);
                const SpriteRegion* r = atlas.find(frame);
                ASSERT_TRUE(r) << frame;
                // Shown in the same picture rect as the whole jelly, so the framing must match.
                EXPECT_EQ(r->w * whole->h, r->h * whole->w) << frame;
                EXPECT_LE(r->w, 128) << frame << ": bite frames are drawn at tray size";
                double now = coverage(atlas, frame);
                EXPECT_LT(now, before - 0.01) << frame << " takes nothing out of the frame before it";
                before = now;
            }
        }
}

// The shape of a mark: which of its pixels are dark ink, on a coarse grid, so that two colours'
// marks can be told apart without their colours.
std::vector<bool> inkOf(const SpriteAtlas& atlas, const std::string& sprite) {
    const SpriteRegion* r = atlas.find(sprite);
    std::vector<bool> ink;
    if (!r) return ink;
    const ImageRgba& img = atlas.pages()[static_cast<size_t>(r->page)].image;
    for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 16; ++gx) {
            int x = r->x + (gx * r->w + r->w / 2) / 16, y = r->y + (gy * r->h + r->h / 2) / 16;
            const uint8_t* p = &img.pixels[static_cast<size_t>((y * img.width + x) * 4)];
            ink.push_back(p[3] > 128 && p[0] + p[1] + p[2] < 3 * 128);
        }
    return ink;
}

TEST(GameArtAtlas, EveryColourHasAMarkOfItsOwnShapeOnItsBottle) {
    const SpriteAtlas& atlas = gameAtlas();
    std::vector<std::vector<bool>> seen;
    for (const auto& colour : kColours) {
        auto ink = inkOf(atlas, "mark_" + colour);
        ASSERT_FALSE(ink.empty()) << "mark_" << colour;
        EXPECT_GT(std::count(ink.begin(), ink.end(), true), 8) << "mark_" << colour << " has no shape";
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NE(ink, seen[i]) << "mark_" << colour << " looks like mark_" << kColours[i];
        seen.push_back(ink);
        // The bottle carries it: a white disc with dark ink on the bottle's body.
        ASSERT_TRUE(atlas.find("bottle_" + colour)) << colour;
        auto bottle = inkOf(atlas, "bottle_" + colour);
        int dark = static_cast<int>(std::count(bottle.begin(), bottle.end(), true));
        EXPECT_GT(dark, colour == "black" || colour == "galaxy" ? 30 : 2) << "bottle_" << colour;
    }
}

TEST(GameArtAtlas, ScreenPiecesTheScenesUseAreDrawn) {
    const SpriteAtlas& atlas = gameAtlas();
    struct Piece { const char* name; bool sliced; };
    for (const Piece& p : {Piece{"chat_bubble", true}, {"popup_request", false}, {"tray", false},
                           {"heart_full", false}, {"heart_empty", false}, {"bar_bg", true}, {"bar_fill", true},
                           {"bar_fill_blue", true}, {"loading_panel", false}, {"popup_no_money", false},
                           {"shop_item_frame", true}, {"shop_item_frame_selected", true}, {"logo_splash", false},
                           {"panel_policy", true}, {"prop_desk", false}, {"prop_mic", false}, {"prop_camera", false}}) {
        const SpriteRegion* r = atlas.find(p.name);
        ASSERT_TRUE(r) << p.name;
        EXPECT_EQ(r->sliced(), p.sliced) << p.name;
        if (r->sliced()) {  // a nine-slice needs a middle to stretch
            EXPECT_LT(r->border[0] + r->border[2], r->w) << p.name;
            EXPECT_LT(r->border[1] + r->border[3], r->h) << p.name;
        }
    }
}

TEST(GameArtSkeleton, EveryListedRigLoadsAndDrawsOnlyAtlasSprites) {
    const SpriteAtlas& atlas = gameAtlas();
    auto skeletons = sceneAssetList()["skeletons"];
    for (const char* name : {"player1", "player2", "jelly", "bottle"}) {
        ASSERT_TRUE(skeletons.contains(name)) << name;
        EXPECT_EQ(skeletons[name].get<std::string>(), std::string("../skeletons/") + name + ".json");
        auto data = gameSkeleton(name);
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->defaultSkin()) << name;
        for (const Skin& skin : data->skins())
            for (size_t s = 0; s < data->slots().size(); ++s)
                for (const Attachment& a : skin.slotAttachments(static_cast<int>(s)))
                    EXPECT_TRUE(atlas.find(a.region)) << name << " skin " << skin.name() << ": " << a.region;
    }
}

// The attachment names an animation keys on a slot.
std::set<std::string> keyedAttachments(const SkeletonData& data, const Animation& anim, const std::string& slot) {
    std::set<std::string> out;
    const SlotData* s = data.findSlot(slot);
    for (const auto& tl : anim.attachment)
        if (s && tl.target == s->index)
            for (const auto& k : tl.keys) out.insert(k.value.value_or(""));
    return out;
}

TEST(GameArtSkeleton, StreamersHoldTheSkinsAndAnimationsTheShowAndShopName) {
    struct Rig {
        const char* name;
        std::vector<std::string> skins, animations;
        const char* eating;
        float eatingLength;
    };
    const Rig rigs[] = {
        {"player1", {"default", "p1_cat", "p1_bunny", "p1_bear"}, {"idle", "ready_to_eat", "eat8", "happy", "suprise"}, "eat8", 1.2f},
        {"player2", {"default", "p2_chef", "p2_panda", "p2_fox"}, {"idle", "before-eat", "eating", "happyface-1", "happyface2"}, "eating", 1.5f},
    };
    std::set<std::string> seen;
    for (const Rig& rig : rigs) {
        auto data = gameSkeleton(rig.name);
        ASSERT_TRUE(data);
        for (const auto& s : rig.skins) EXPECT_TRUE(data->findSkin(s)) << rig.name << " skin " << s;
        for (const auto& a : rig.animations) {
            const Animation* anim = data->findAnimation(a);
            ASSERT_TRUE(anim) << rig.name << " animation " << a;
            EXPECT_GT(anim->duration, 0) << rig.name << " " << a;
        }
        const Animation* eat = data->findAnimation(rig.eating);
        ASSERT_TRUE(eat);
        EXPECT_FLOAT_EQ(eat->duration, rig.eatingLength);
        auto mouth = keyedAttachments(*data, *eat, "mouth");
        EXPECT_TRUE(mouth.count("mouth_open") && mouth.count("mouth_closed")) << rig.name << ": the mouth must chew";
        // One crunch a bite, and a clip the game ships.
        ASSERT_EQ(eat->events.size(), 1u) << rig.name;
        EXPECT_EQ(eat->events[0].value, "sfx_bite");
        EXPECT_GT(eat->events[0].time, 0);
        EXPECT_LT(eat->events[0].time, eat->duration);
        // A skin name both rigs hold always goes to the first streamer, so the second's would be unreachable.
        for (const Skin& s : data->skins()) {
            if (s.name() != "default") {
                EXPECT_TRUE(seen.insert(s.name()).second) << s.name();
            }
        }
    }
}

TEST(GameArtSkeleton, JellyAndBottleHoldASkinForEveryShapeAndColourName) {
    auto jelly = gameSkeleton("jelly");
    auto bottle = gameSkeleton("bottle");
    ASSERT_TRUE(jelly && bottle);
    for (int m = 1; m <= 6; ++m) {
        std::string p = "mold" + std::to_string(m);
        EXPECT_TRUE(jelly->findSkin(p + "/" + p)) << p;
        for (const auto& c : kColours) EXPECT_TRUE(jelly->findSkin(p + "/" + p + "-" + c)) << p << " " << c;
    }
    for (const auto& c : kColours) {
        EXPECT_TRUE(jelly->findSkin("color/" + c)) << c;
        EXPECT_TRUE(bottle->findSkin("color/" + c)) << c;
    }
    const Animation* pour = bottle->findAnimation("pour");
    ASSERT_TRUE(pour);
    EXPECT_FALSE(pour->rotate.empty());
    EXPECT_TRUE(keyedAttachments(*bottle, *pour, "stream").count("stream")) << "the pour shows its stream";
}

}  // namespace
}  // namespace jl
