// Sprite regions in texture atlas pages. A page is a PNG and a JSON of its regions:
//   {"image": "ui.png", "white": [x, y, w, h],
//    "sprites": {"btn_green": {"rect": [x, y, w, h], "border": [left, bottom, right, top],
//                              "mesh": [[x0, y0, x1, y1, ...], ...], "opaque": [[x, y, w, h], ...]}, ...}}
// Rects are in pixels from the image's top-left. "white" is an opaque white patch that plain
// rectangles use so they batch with the page's sprites; "border" makes a nine-slice sprite whose
// corners keep their size when the image is stretched. The atlas build measures the rest
// (assets/art/meshes.py): "mesh" lists convex polygons (region pixels from its top-left, a nine-slice
// sprite's each inside one cell) outside which every sample is transparent, "opaque" rectangles of
// the region that hold only alpha 255.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "render/image.h"

namespace jl {

struct SpriteRegion {
    int page = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int border[4] = {0, 0, 0, 0};  // left, bottom, right, top, in pixels
    bool opaque = false;           // every pixel has full alpha (found when the page loads)
    // Transparent margins (left, bottom, right, top, in pixels) outside the drawn pixels plus one
    // pixel of filtering: drawing only what is inside them looks the same and fills less.
    int trim[4] = {0, 0, 0, 0};
    // Drawing only its mesh polygons (at most kMeshCorners corners each, SpriteAtlas::forEachPolygon)
    // looks the same as drawing the whole region; with hasMesh and none, nothing of it shows.
    static constexpr int kMeshCorners = 8;
    struct Polygon {
        std::array<float, 2 * kMeshCorners> xy{};
        int n = 0;
    };
    bool hasMesh = false;
    int meshFirst = 0, meshPolygons = 0;  // where in the atlas's mesh data
    // Rectangles [x, y, w, h] of region pixels from its top-left that hold only alpha 255.
    struct OpaqueRects {
        static constexpr int kMax = 3;
        std::array<std::array<int16_t, 4>, kMax> rects{};
        int n = 0;
        bool push_back(const std::array<int, 4>& r) {
            if (n == kMax) return false;
            for (size_t i = 0; i < 4; ++i) rects[static_cast<size_t>(n)][i] = static_cast<int16_t>(r[i]);
            ++n;
            return true;
        }
        const std::array<int16_t, 4>* begin() const { return rects.data(); }
        const std::array<int16_t, 4>* end() const { return rects.data() + n; }
        size_t size() const { return static_cast<size_t>(n); }
    };
    OpaqueRects opaqueRects{};
    bool trimmed() const { return trim[0] || trim[1] || trim[2] || trim[3]; }
    bool sliced() const { return border[0] || border[1] || border[2] || border[3]; }
};

class SpriteAtlas {
public:
    struct Page {
        std::string name;
        std::string imagePath;  // the file it loaded from (empty for pages made in memory)
        ImageRgba image;
        bool deferred = false;  // its pixels are read when first needed (decodePage)
        bool hasWhite = false;
        int white[4] = {0, 0, 0, 0};
    };

    // Adds every page (*.json beside its image) in `dir`. False with *errors when a page does not
    // load; the pages that load are kept. `onPage` runs as each page has loaded, with its index, so
    // that a caller can upload it and free its pixels before the next one is decoded.
    bool loadDir(const std::string& dir, std::vector<std::string>* errors = nullptr,
                 const std::function<void(int page)>& onPage = {});
    bool loadPage(const std::string& jsonPath, std::string* error = nullptr);
    // With this set, loading reads each page's regions and image size only, and decodePage reads
    // its pixels (and finds which regions are opaque or trimmed) when the page is first drawn: a
    // scene then waits for, and holds, only the pages it draws.
    bool deferPixels = false;
    // Reads a deferred page's pixels; false with *error when the image no longer decodes. With
    // `band`, the pixels pass through it a band of rows at a time (to upload them) and are not kept:
    // the page then never holds a whole copy of its pixels. `band` is not called for a page whose
    // file no longer reads or changed size; after a fault midway the page stays deferred.
    bool decodePage(int page, std::string* error = nullptr, const ImageBand& band = {});
    // Decodes deferred pages side by side, all but the smallest on a thread of its own (that one
    // on the calling thread, between the others' bands), passing their bands to
    // `band` (with the page's place in `pages`) on the calling thread, each page's in row order;
    // what does not decode is said in *errors and stays deferred. Whether each page decoded.
    using PageBand = std::function<void(size_t index, int y, int rows, const uint8_t* rgba)>;
    std::vector<bool> decodePages(const std::vector<int>& pages, const PageBand& band,
                                  std::vector<std::string>* errors = nullptr);

    // In-memory pages and regions (tests, benchmarks).
    int addPage(std::string name, ImageRgba image);
    void setWhite(int page, int x, int y, int w, int h);
    void addSprite(const std::string& name, const SpriteRegion& r) { sprites_[name] = r; }
    // Gives r these mesh polygons (in-memory regions: a page's JSON gives its own).
    void setMesh(SpriteRegion& r, const std::vector<SpriteRegion::Polygon>& polygons);
    template <class F>
    void forEachPolygon(const SpriteRegion& r, F&& f) const {
        size_t at = static_cast<size_t>(r.meshFirst);
        for (int k = 0; k < r.meshPolygons && at < meshData_.size(); ++k) {
            SpriteRegion::Polygon p;
            p.n = meshData_[at++];
            for (size_t i = 0; i < static_cast<size_t>(2 * p.n); ++i) p.xy[i] = meshData_[at++];
            f(static_cast<const SpriteRegion::Polygon&>(p));
        }
    }
    // Whether every pixel of the rectangle on a page has full alpha (false outside the page).
    bool isOpaque(int page, int x, int y, int w, int h) const;
    // Sets r.trim from the page's pixels: the margins that hold only alpha 0 (none when all do).
    void findTrim(SpriteRegion& r) const;

    const SpriteRegion* find(const std::string& name) const {
        auto it = sprites_.find(name);
        return it == sprites_.end() ? nullptr : &it->second;
    }
    const std::vector<Page>& pages() const { return pages_; }
    // Frees the pages' pixels once they are on the GPU; sizes and regions stay.
    void releasePixels() {
        for (auto& p : pages_) std::vector<uint8_t>().swap(p.image.pixels);
    }
    void releasePixels(int page) { std::vector<uint8_t>().swap(pages_.at(static_cast<size_t>(page)).image.pixels); }
    const std::map<std::string, SpriteRegion>& sprites() const { return sprites_; }

private:
    void measureRegions(int page);  // opaque and trim of the page's regions, from its pixels
    class RegionScan;
    bool readBands(int page, RegionScan& scan, const ImageBand& band, std::string* error, int bandRows) const;
    bool streamPage(int page, std::string* error, const ImageBand& band);
    std::vector<Page> pages_;
    std::map<std::string, SpriteRegion> sprites_;
    // Every region's mesh: each polygon its corner count, then x and y of each corner. One store,
    // made once a page's JSON is gone, so that its many small parts leave no holes in the heap.
    std::vector<int16_t> meshData_;
};

}  // namespace jl
