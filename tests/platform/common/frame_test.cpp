#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"
#include "platform/common/frame.h"
#include "render/renderer.h"

namespace jl {
namespace {

namespace fs = std::filesystem;

// What the backend was asked for, in order: textures made ("texture"), frames begun ("frame"),
// and the front-end's hand-back after the first frame's pages ("ready").
struct LoggingBackend : RecordingBackend {
    std::vector<std::string>* log = nullptr;
    TextureId createTexture(int w, int h, const uint8_t* rgba) override {
        log->push_back("texture");
        return RecordingBackend::createTexture(w, h, rgba);
    }
    void beginFrame(int dw, int dh, PixelRect vp, const float xf[4], bool turned, Color c) override {
        log->push_back("frame");
        RecordingBackend::beginFrame(dw, dh, vp, xf, turned, c);
    }
};

struct Io : FrameIo {
    std::vector<std::string>* log = nullptr;
    int width = 1280, height = 720, presents = 0;
    bool pollInput() override { return true; }
    void drawableSize(int* w, int* h) override { *w = width, *h = height; }
    void present() override { ++presents; }
    void pagesReady() override { log->push_back("ready"); }
};

// Two deferred pages a scene draws from, one holding an opaque backdrop and one a sprite, and a
// third no object uses.
class FramePaths : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs the cases side by side, each in a process of its own.
        dir = fs::temp_directory_path() / ("jl_frame_paths_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* name : {"back", "front", "unused"}) {
            ImageRgba img;
            img.width = img.height = 8;
            img.pixels.assign(8 * 8 * 4, 255);
            ASSERT_TRUE(writePng((dir / (std::string(name) + ".png")).string(), img));
            std::ofstream(dir / (std::string(name) + ".json"))
                << R"({"image": ")" << name << R"(.png", "sprites": {")" << name << R"(": {"rect": [0, 0, 8, 8]}}})";
        }
    }
    void TearDown() override { fs::remove_all(dir); }
    // An engine and a renderer over a deferred atlas of the pages, logging into `log`.
    struct Game {
        explicit Game(const fs::path& dir) {
            backend.log = &log;
            io.log = &log;
            auto atlas = std::make_shared<SpriteAtlas>();
            atlas->deferPixels = true;
            EXPECT_TRUE(atlas->loadDir(dir.string()));
            renderer.setAtlas(atlas);
            canvas = engine.createObject("Canvas");
            canvas->rect().setSize({1920, 1080});
        }
        std::vector<std::string> log;
        Engine engine;
        LoggingBackend backend;
        Renderer renderer{backend};
        Io io;
        Object* canvas = nullptr;
    };
    fs::path dir;
};

// Played (runFrame, a tick of real time) or scripted (the driver's tick, then drawFrame): the
// same first frame's work and the same frames after it.
TEST_F(FramePaths, PlayedAndScriptedFramesDoTheSameWorkAndTheFirstDecodesItsPagesBeforeDrawing) {
    struct Path {
        const char* name;
        std::function<void(Engine&, Renderer&, Io&)> frame;
    };
    std::vector<Path> paths = {
        {"played", [](Engine& e, Renderer& r, Io& io) { runFrame(e, r, io, 1.f / 60); }},
        {"scripted", [](Engine& e, Renderer& r, Io& io) { e.tick(1.f / 60), drawFrame(e, r, io); }},
    };
    std::vector<std::vector<std::string>> logs;
    std::vector<std::vector<RecordingBackend::Draw>> lastDraws;
    for (auto& path : paths) {
        SCOPED_TRACE(path.name);
        Game g(dir);
        for (const char* sprite : {"back", "front"}) {
            Object* o = g.engine.createObject(sprite, g.canvas);
            o->rect().setSize(std::string(sprite) == "back" ? Vec2{1920, 1080} : Vec2{100, 100});
            o->addComponent<Image>()->sprite = Sprite(sprite);
        }
        std::vector<RecordingBackend::Draw> first;
        for (int i = 0; i < 3; ++i) {
            path.frame(g.engine, g.renderer, g.io);
            if (i == 0) first = g.backend.draws;
        }
        EXPECT_EQ(g.io.presents, 3);
        // Both pages up and handed back before the first frame begins; none of it again.
        EXPECT_EQ(g.log, (std::vector<std::string>{"texture", "texture", "ready", "frame", "frame", "frame"}));
        // The backdrop measured opaque before the first frame: it draws as every later frame does.
        ASSERT_EQ(first.size(), g.backend.draws.size());
        for (size_t d = 0; d < first.size(); ++d) EXPECT_EQ(first[d].opaque, g.backend.draws[d].opaque) << d;
        EXPECT_TRUE(first.front().opaque);
        logs.push_back(g.log);
        lastDraws.push_back(g.backend.draws);
    }
    EXPECT_EQ(logs[0], logs[1]);
    ASSERT_EQ(lastDraws[0].size(), lastDraws[1].size());
    for (size_t d = 0; d < lastDraws[0].size(); ++d) EXPECT_EQ(lastDraws[0][d].texture, lastDraws[1][d].texture);
}

TEST_F(FramePaths, AWindowOfNoSizeDrawsNothingAndLeavesTheFirstFramesWorkForLater) {
    Game g(dir);
    g.engine.createObject("front", g.canvas)->addComponent<Image>()->sprite = Sprite("front");
    g.io.width = 0;  // minimised
    runFrame(g.engine, g.renderer, g.io, 1.f / 60);
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(g.io.presents, 1);
    g.io.width = 1280;
    runFrame(g.engine, g.renderer, g.io, 1.f / 60);
    // One page has nothing to decode beside: the frame reads it as it draws.
    EXPECT_EQ(g.log, (std::vector<std::string>{"ready", "frame", "texture"}));
    runFrame(g.engine, g.renderer, g.io, 1.f / 60);
    EXPECT_EQ(g.log.size(), 4u);
}

}  // namespace
}  // namespace jl
