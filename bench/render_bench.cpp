// The renderer's CPU side on the recording backend (no GPU): walking the tree, building quads and
// batching them, for a busy frame built like the render fixture's Busy scene; and one engine tick
// of that tree, which is the rest of the game's own time per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/ui.h"
#include "render/font.h"
#include "render/renderer.h"

namespace {

using namespace jl;

// Indexed with i % 12 when building sprite names, so the count there must follow the length of
// this list.
const char* kColours[] = {"pink", "blue", "yellow", "green", "purple", "orange", "cyan", "red", "milk", "rainbow", "galaxy", "black"};

void buildBusy(Engine& e) {
    Object* canvas = e.createObject("Canvas");
    canvas->rect().setSize({1920, 1080});
    auto add = [&](Object* parent, const std::string& sprite, Vec2 pos, Vec2 size, float rot = 0) {
        Object* o = e.createObject("S", parent);
        o->rect().setAnchoredPosition(pos);
        o->rect().setSize(size);
        o->rect().setLocalRotation(rot);
        auto* img = o->addComponent<Image>();
        img->sprite = Sprite(sprite);
        // Slightly transparent, so overlapping sprites show through one another.
        img->color = Color{1, 1, 1, 0.85f};
        return o;
    };
    add(canvas, "bg_live", {0, 0}, {1920, 1080});
    for (int i = 0; i < 100; ++i) {
        // Cycles through jelly, avatar and coin. For i = 3 the name is jelly_mold4_green; as only
        // multiples of 3 get here, the mold number is either 1 or 4.
        std::string s = i % 3 == 0 ? std::string("jelly_mold") + std::to_string(i % 6 + 1) + "_" + kColours[i % 12]
                        : i % 3 == 1 ? "avatar" + std::to_string(i % 8 + 1) : "coin";
        // Ten columns 190 apart and rows 95 apart with sprites 220 wide, so neighbours overlap.
        // For i = 37 the position is (470, 135) and the rotation 259 % 30 - 15 = 4.
        add(canvas, s, {-860.f + (i % 10) * 190.f, 420.f - (i / 10) * 95.f}, {220, 220}, static_cast<float>((i * 7) % 30 - 15));
    }
    for (int i = 0; i < 12; ++i) {
        // Two rows of six: i = 8 lands in column 2 of the second row, at (-160, -420).
        Object* b = add(canvas, "btn_green", {-800.f + (i % 6) * 320.f, -300.f - (i / 6) * 120.f}, {300, 90});
        Object* t = e.createObject("T", b);
        t->rect().setSize({280, 80});
        auto* text = t->addComponent<Text>();
        text->text = "金币 " + std::to_string(i * 100);
        text->fontSize = 44;
    }
    Object* scroll = add(canvas, "panel_blue", {0, 0}, {1400, 200});
    scroll->addComponent<Mask>();
    // Ten sprites 180 apart span 1,790 units against a panel 1,400 wide, so the row can't fit and
    // the mask has something to cut.
    for (int i = 0; i < 10; ++i) add(scroll, "jelly_mold1_pink", {-700.f + i * 180.f, 0}, {170, 170});
}

// The renderer is built on a reference to the backend, so the backend must stay declared before
// it: members are constructed in this order and destroyed in reverse.
struct Fixture {
    Engine engine;
    RecordingBackend backend;
    Renderer renderer{backend};
    Fixture() {
        auto atlas = std::make_shared<SpriteAtlas>();
        atlas->loadDir(std::string(JL_SOURCE_DIR) + "/assets/atlas");
        renderer.setAtlas(atlas);
        renderer.setFont(loadGameFont(JL_SOURCE_DIR));
        buildBusy(engine);
        renderer.draw(engine, 1280, 720);  // glyphs and textures made once
    }
};

void BM_RenderBatchBusyFrame(benchmark::State& state) {
    Fixture f;
    // No tick runs between draws, so the same tree is drawn each time and engine time stays out of
    // the result.
    for (auto _ : state) f.renderer.draw(f.engine, 1280, 720);
    state.counters["drawCalls"] = f.renderer.stats().drawCalls;
    state.counters["quads"] = f.renderer.stats().quads;
}
BENCHMARK(BM_RenderBatchBusyFrame)->Unit(benchmark::kMicrosecond);

// Uses the same fixture and output size as the draw-only benchmark, so the gap between the two
// results shows roughly what a tick adds.
void BM_RenderTickAndBatchBusyFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.engine.tick();
        f.renderer.draw(f.engine, 1280, 720);
    }
    state.counters["drawCalls"] = f.renderer.stats().drawCalls;
}
BENCHMARK(BM_RenderTickAndBatchBusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
