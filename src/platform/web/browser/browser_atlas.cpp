#include "platform/web/browser/browser_atlas.h"

#include <emscripten.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace jl {

namespace {

// Width << 16 | height of a page image, from the page's list; 0 when the page has none.
EM_JS(int, jl_atlas_size, (const char* image), {
    var s = JellyPage.atlasSizes[UTF8ToString(image)];
    return s ? (s[0] << 16) | s[1] : 0;
});

// 1 when the first frame waits for the page image (the page's list says so).
EM_JS(int, jl_atlas_first, (const char* image), { return JellyPage.atlasFirst[UTF8ToString(image)] ? 1 : 0; });

// Fills the texture when its image has arrived (pages the first scene does not draw come after the
// first frame; until then they are transparent). The page does the upload (JellyPage.fillTexture).
EM_JS(void, jl_atlas_upload, (const char* image, int texture), {
    var tex = GL.textures[texture], name = UTF8ToString(image);
    JellyPage.whenAtlasImage(name, function(b) { JellyPage.fillTexture(GLctx, tex, b, name); });
});

bool rect4(const nlohmann::json& v, int out[4]) {
    // On false, `out` may be partly written, so callers drop it.
    if (!v.is_array() || v.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (!v[i].is_number_integer()) return false;
        out[i] = v[i].get<int>();
    }
    return true;
}

}  // namespace

bool loadBrowserAtlas(const std::string& dir, SpriteAtlas* atlas, std::vector<std::string>* images,
                      std::vector<std::string>* errors) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::pair<fs::path, nlohmann::json>> list;
    for (auto& f : files) {
        std::ifstream in(f);
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_object() || !j.contains("image") || !j["image"].is_string()) continue;  // not a page (assets.json)
        list.emplace_back(f, std::move(j));
    }
    // The first frame's pages come first: a plain rectangle takes the first page's white patch
    // when its batch has none, and that page is there from the first frame.
    std::stable_partition(list.begin(), list.end(),
                          [](const auto& p) { return jl_atlas_first(p.second["image"].template get<std::string>().c_str()) != 0; });
    bool ok = true;
    for (auto& entry : list) {
        const fs::path& f = entry.first;  // named, not bound: the lambda below takes it
        nlohmann::json& j = entry.second;
        std::string image = j["image"].get<std::string>();
        auto fail = [&](const std::string& why) {
            ok = false;
            errors->push_back("atlas page '" + f.string() + "': " + why);
        };
        int size = jl_atlas_size(image.c_str());
        if (!size) {
            fail("the page has no image " + image);
            continue;
        }
        ImageRgba img;
        img.width = size >> 16;
        img.height = size & 0xFFFF;
        auto inside = [&](const int r[4]) {
            return r[0] >= 0 && r[1] >= 0 && r[2] > 0 && r[3] > 0 && r[0] + r[2] <= img.width && r[1] + r[3] <= img.height;
        };
        int white[4] = {0, 0, 0, 0};
        bool hasWhite = j.contains("white");
        if (hasWhite && (!rect4(j["white"], white) || !inside(white))) {
            fail("bad \"white\" rect");
            continue;
        }
        std::vector<std::pair<std::string, SpriteRegion>> regions;
        bool good = true;
        if (j.contains("sprites") && j["sprites"].is_object()) {
            for (auto& [name, s] : j["sprites"].items()) {
                SpriteRegion r;
                int rc[4];
                if (!s.is_object() || !s.contains("rect") || !rect4(s["rect"], rc) || !inside(rc) ||
                    (s.contains("border") && !rect4(s["border"], r.border))) {
                    fail("sprite '" + name + "' has a bad rect or border");
                    good = false;
                    break;
                }
                r.x = rc[0], r.y = rc[1], r.w = rc[2], r.h = rc[3];
                regions.emplace_back(name, r);
            }
        }
        if (!good) continue;
        int page = atlas->addPage(f.stem().string(), std::move(img));
        if (hasWhite) atlas->setWhite(page, white[0], white[1], white[2], white[3]);
        for (auto& [name, r] : regions) {
            r.page = page;
            atlas->addSprite(name, r);
        }
        images->push_back(image);
    }
    return ok;
}

TextureId BrowserTextureBackend::createTexture(int width, int height, const uint8_t* rgba) {
    TextureId t = inner_.createTexture(width, height, rgba);
    // Null pixels mark a page texture; once the names run out, such textures stay as the inner
    // backend made them.
    if (!rgba && !images_.empty()) {
        jl_atlas_upload(images_.front().c_str(), t);
        images_.pop_front();
    }
    return t;
}

}  // namespace jl
