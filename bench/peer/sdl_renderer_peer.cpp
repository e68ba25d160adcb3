// The peer of the window bench: draws the frame the game dumped (jl_window_bench --dump-frame DIR:
// its sprites, not the game's own geometry) through SDL2's own SDL_Renderer and its OpenGL ES 2
// back-end, as an SDL_Renderer program would, and times it the way the bench times the game.
//   jl_sdl_peer DIR [--bench N] [--size WxH] [--gl auto|glx|egl]
// Each sprite is one blended quad (one SDL_RenderGeometry call of four vertices) with its texture,
// texture coordinates and colour; scissors are clip rectangles. SDL_Renderer has no stencil: a
// rotated mask clips to its bounding box (no scene of the game has one). Prints one JSON line: fps
// and clearFps (alternating 20-frame blocks, as the game), the pixels its sprites fill,
// firstFrameSeconds (from process start), the memory figures, gl.
#include <SDL.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_probes.h"
#include "platform/desktop/window_probes.h"
#include "render/shaded_pixels.h"
#include "render/stb_image_impl.h"

namespace {

struct Op {
    enum Kind { Draw, Clip, Unclip, PushStencil, PopStencil } kind;
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_Rect rect{};
};

// Prints the reason and returns 2, which main hands on as the exit status.
int fail(const std::string& why) {
    std::cerr << "jl_sdl_peer: " << why << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, gl = "auto";
    int frames = 400, width = 1280, height = 720;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--bench" && more) frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--gl" && more) gl = argv[++i];
        else if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return fail("--size wants WIDTHxHEIGHT");
        } else if (dir.empty() && a[0] != '-') dir = a;
        else return fail("usage: jl_sdl_peer DIR [--bench N] [--size WxH] [--gl auto|glx|egl]");
    }
    if (dir.empty()) return fail("usage: jl_sdl_peer DIR [--bench N] [--size WxH] [--gl auto|glx|egl]");
    if (gl != "auto" && gl != "glx" && gl != "egl") return fail("--gl wants auto, glx or egl");

    // The same path as the game's: GLX unless EGL is asked for (SDL takes EGL itself where GLX has
    // no OpenGL ES 2 profile).
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, gl == "egl" ? "1" : "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");  // naming a driver turns SDL's batching off otherwise
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL_Init: ") + SDL_GetError());
    // At the screen's left: the peer bench runs the game's window, centred, beside it by turns.
    SDL_Window* window = SDL_CreateWindow("SDL_Renderer peer", 0, 0, width, height,
                                          SDL_WINDOW_OPENGL);
    if (!window) return fail(std::string("SDL_CreateWindow: ") + SDL_GetError());
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!r) return fail(std::string("SDL_CreateRenderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);  // plain rectangles blend as sprites do
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    const char* video = SDL_GetCurrentVideoDriver();
    std::string path = video && std::string(video) == "x11" ? jl::currentGlPath() : "egl";

    // The frame's list, read and let go of before any texture loads.
    std::vector<Op> ops;
    std::vector<std::string> opTexture;  // the texture id of each draw
    std::map<std::string, std::string> files;
    int stencils = 0;
    double pixels = 0;  // filled by the sprites, inside the viewport and the clip of the moment
    Uint8 cr = 0, cg = 0, cb = 0, ca = 255;
    {
        std::ifstream in(dir + "/frame.json");
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.contains("commands")) return fail("no frame in " + dir + "/frame.json");
        for (auto& [id, file] : j["textures"].items()) files[id] = file.get<std::string>();
        SDL_Rect viewport{0, 0, width, height};
        if (j.contains("viewport"))
            viewport = {j["viewport"][0].get<int>(), j["viewport"][1].get<int>(), j["viewport"][2].get<int>(), j["viewport"][3].get<int>()};
        std::vector<SDL_Rect> clipStackLoad;

        auto vertex = [](const nlohmann::json& v) {
            auto c = v[4].get<uint32_t>();
            SDL_Vertex out;
            out.position = {v[0].get<float>(), v[1].get<float>()};
            out.color = {static_cast<Uint8>(c), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 24)};
            out.tex_coord = {v[2].get<float>(), v[3].get<float>()};
            return out;
        };
        auto box = [](const nlohmann::json& quad) {
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (auto& v : quad) {
                x0 = std::min(x0, v[0].get<float>()), x1 = std::max(x1, v[0].get<float>());
                y0 = std::min(y0, v[1].get<float>()), y1 = std::max(y1, v[1].get<float>());
            }
            return SDL_Rect{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
                            static_cast<int>(std::lround(x1 - x0)), static_cast<int>(std::lround(y1 - y0))};
        };
        for (auto& c : j["commands"]) {
            Op op{};
            opTexture.emplace_back();
            if (c.contains("sprite")) {
                op.kind = Op::Draw;
                opTexture.back() = std::to_string(c["sprite"].get<int>());
                for (auto& v : c["vertices"]) op.vertices.push_back(vertex(v));
                op.indices = {0, 1, 2, 0, 2, 3};
                float xs[4], ys[4];
                for (int k = 0; k < 4; ++k) xs[k] = op.vertices[static_cast<size_t>(k)].position.x, ys[k] = op.vertices[static_cast<size_t>(k)].position.y;
                SDL_Rect k = clipStackLoad.empty() ? viewport : clipStackLoad.back();
                pixels += jl::convexAreaInside(xs, ys, 4, static_cast<float>(k.x), static_cast<float>(k.y),
                                               static_cast<float>(k.x + k.w), static_cast<float>(k.y + k.h));
            } else if (c.contains("scissor")) {
                op.kind = c["scissor"].is_null() ? Op::Unclip : Op::Clip;
                clipStackLoad.clear();
                if (op.kind == Op::Clip) {
                    op.rect = {c["scissor"][0].get<int>(), c["scissor"][1].get<int>(), c["scissor"][2].get<int>(), c["scissor"][3].get<int>()};
                    clipStackLoad.push_back(op.rect);
                }
            } else if (c.contains("pushStencil")) {
                op.kind = Op::PushStencil;
                op.rect = box(c["pushStencil"]);
                ++stencils;
            } else {
                op.kind = Op::PopStencil;
            }
            ops.push_back(std::move(op));
        }
        const auto& cl = j["clear"];
        auto ch = [](const nlohmann::json& f) { return static_cast<Uint8>(std::lround(std::clamp(f.get<double>(), 0.0, 1.0) * 255)); };
        cr = ch(cl[0]), cg = ch(cl[1]), cb = ch(cl[2]), ca = ch(cl[3]);
    }

    // Only the textures the frame draws, each decoded, uploaded and freed in turn.
    std::map<std::string, SDL_Texture*> textures;
    for (auto& [id, file] : files) {
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 4);
        if (!px) return fail("cannot read " + file);
        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!t) return fail(std::string("SDL_CreateTexture: ") + SDL_GetError());
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(t, nullptr, px, w * 4);
        stbi_image_free(px);
        textures[id] = t;
    }
    for (size_t i = 0; i < ops.size(); ++i)
        if (textures.count(opTexture[i])) ops[i].texture = textures[opTexture[i]];

    std::vector<SDL_Rect> clipStack;
    auto pump = [] {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {}
    };
    auto sceneFrame = [&] {
        pump();
        SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
        SDL_RenderSetClipRect(r, nullptr);
        SDL_RenderClear(r);
        clipStack.clear();
        for (const Op& op : ops) {
            switch (op.kind) {
                case Op::Draw:
                    SDL_RenderGeometry(r, op.texture, op.vertices.data(), static_cast<int>(op.vertices.size()), op.indices.data(),
                                       static_cast<int>(op.indices.size()));
                    break;
                case Op::Clip: SDL_RenderSetClipRect(r, &op.rect); break;
                case Op::Unclip: SDL_RenderSetClipRect(r, nullptr); break;
                case Op::PushStencil: {
                    SDL_Rect clip = op.rect;
                    if (!clipStack.empty()) SDL_IntersectRect(&clipStack.back(), &op.rect, &clip);
                    clipStack.push_back(clip);
                    SDL_RenderSetClipRect(r, &clip);
                    break;
                }
                case Op::PopStencil:
                    if (!clipStack.empty()) clipStack.pop_back();
                    SDL_RenderSetClipRect(r, clipStack.empty() ? nullptr : &clipStack.back());
                    break;
            }
        }
        SDL_RenderPresent(r);
    };
    auto clearFrame = [&] {
        pump();
        SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
        SDL_RenderSetClipRect(r, nullptr);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
    };

    sceneFrame();
    double firstFrame = jl::processAgeSeconds();

    using clock = std::chrono::steady_clock;
    auto timed = [](auto&& f, int n) {
        auto t0 = clock::now();
        for (int i = 0; i < n; ++i) f();
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    timed(sceneFrame, std::max(5, frames / 10));
    timed(clearFrame, std::max(5, frames / 10));
    constexpr int kBlock = 20;
    std::vector<double> ratios;
    double sceneTime = 0, clearTime = 0;
    jl::BenchTurns turns;
    for (int done = 0; done < frames; done += kBlock) {
        int n = std::min(kBlock, frames - done);
        turns.wait();
        double c = timed(clearFrame, n), s = timed(sceneFrame, n);
        turns.pass();
        clearTime += c;
        sceneTime += s;
        ratios.push_back(c / s);
    }
    std::sort(ratios.begin(), ratios.end());
    double median = ratios.size() % 2 ? ratios[ratios.size() / 2] : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    auto round = [](double v, double k) { return std::round(v * k) / k; };
    nlohmann::json out{{"peer", std::string("SDL_Renderer ") + info.name},
                       {"width", width}, {"height", height}, {"frames", frames},
                       {"fps", round(frames / sceneTime, 10)}, {"clearFps", round(frames / clearTime, 10)},
                       {"ratio", round(median, 1000)}, {"draws", ops.size()}, {"approximatedStencils", stencils},
                       {"pixels", std::round(pixels)}, {"screenPixels", width * height},
                       {"firstFrameSeconds", round(firstFrame, 1000)}, {"gl", path}};
    out.update(jl::memoryFigures());
    std::cout << out.dump() << std::endl;
    for (auto& [id, t] : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
