/*
 * Loads atlas pages, each a JSON of named regions with its image, and works out from the alpha
 * which regions are opaque and how much empty margin the others carry. loadDir feeds loadPage,
 * which checks a page in full before adding it; with deferPixels it reads only the image's size,
 * and decodePage or decodePages bring the pixels later. Whole images are measured by
 * measureRegions, banded ones by a RegionScan as the rows go by, and both end in setTrim. A page's
 * index in pages_ is what regions refer to, and the mesh polygons of all pages share meshData_.
 */
#include "render/sprite_atlas.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

namespace jl {

namespace fs = std::filesystem;

// Goes on after a bad page, so one broken file costs only its own sprites; the result is still
// false and each failure adds a message.
bool SpriteAtlas::loadDir(const std::string& dir, std::vector<std::string>* errors,
                          const std::function<void(int page)>& onPage) {
    // The error_code form reports a missing folder through ec instead of throwing.
    std::error_code ec;
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(dir, ec))
        // A page is a JSON beside its PNG; other JSON files (assets.json) are not pages.
        if (e.path().extension() == ".json" && fs::exists(fs::path(e.path()).replace_extension(".png")))
            files.push_back(e.path().string());
    if (ec) {
        if (errors) errors->push_back("cannot list atlas folder '" + dir + "'");
        return false;
    }
    // Directory order is unspecified. Sorting fixes the page numbers, and also which page wins
    // when two define the same sprite name, as the later one replaces the earlier.
    std::sort(files.begin(), files.end());
    bool ok = true;
    for (auto& f : files) {
        std::string err;
        if (!loadPage(f, &err)) {
            ok = false;
            if (errors) errors->push_back(err);
        } else if (onPage) {
            // The page just loaded is the last one, so its index is the count less one.
            onPage(static_cast<int>(pages_.size()) - 1);
        }
    }
    return ok;
}

namespace {

// The atlas build's "mesh" and "opaque" of a sprite, checked: each polygon convex, of 3 to
// kMeshCorners corners of whole pixels, inside the region; at most three rectangles, inside it.
// The polygons go to the end of `mesh`, r.meshFirst where they start.
bool readMeasures(const nlohmann::json& s, SpriteRegion& r, std::vector<int16_t>& mesh, std::string* bad) {
    if (s.contains("mesh")) {
        const auto& m = s["mesh"];
        if (!m.is_array()) return *bad = "a bad mesh", false;
        for (const auto& poly : m) {
            SpriteRegion::Polygon p;
            // Coordinates come as x, y pairs, so the count must be even and at least 6 for a
            // triangle.
            if (!poly.is_array() || poly.size() % 2 || poly.size() < 6 || poly.size() > p.xy.size())
                return *bad = "a mesh polygon of other than 3 to 8 corners", false;
            p.n = static_cast<int>(poly.size() / 2);
            for (size_t i = 0; i < poly.size(); ++i) {
                if (!poly[i].is_number_integer()) return *bad = "a bad mesh polygon", false;
                float v = static_cast<float>(poly[i].get<int>());
                // Even places are x and odd ones y. The far edge itself is allowed, as corners lie
                // on pixel borders: x may equal r.w.
                if (!(v >= 0 && v <= static_cast<float>(i % 2 ? r.h : r.w))) return *bad = "a mesh polygon outside its rect", false;
                p.xy[i] = v;
            }
            // Convex (any winding): the renderer draws each as a fan.
            int sign = 0;
            // Takes the cross product of each pair of neighbouring edges, wrapping round at the
            // end. The square (0,0), (10,0), (10,10), (0,10) gives 100 at each corner; a corner of
            // the other sign means a dent. Zero, a corner on a straight line, is accepted.
            for (int i = 0; i < p.n; ++i) {
                auto at = [&](int k, int c) { return p.xy[static_cast<size_t>(((i + k) % p.n) * 2 + c)]; };
                float cross = (at(1, 0) - at(0, 0)) * (at(2, 1) - at(1, 1)) - (at(1, 1) - at(0, 1)) * (at(2, 0) - at(1, 0));
                int sg = cross > 0 ? 1 : cross < 0 ? -1 : 0;
                if (sg && sign && sg != sign) return *bad = "a mesh polygon that is not convex", false;
                if (sg) sign = sg;
            }
            // Set at the first polygon only, and counted from the start of this page's `mesh`;
            // loadPage shifts it when the data joins meshData_.
            if (r.meshPolygons++ == 0) r.meshFirst = static_cast<int>(mesh.size());
            // Stored as the corner count followed by the x, y pairs, so a triangle takes 7
            // entries. setMesh writes the same layout.
            mesh.push_back(static_cast<int16_t>(p.n));
            for (size_t i = 0; i < static_cast<size_t>(2 * p.n); ++i) mesh.push_back(static_cast<int16_t>(p.xy[i]));
        }
        // Also set for an empty list, which leaves meshPolygons at 0.
        r.hasMesh = true;
    }
    if (s.contains("opaque")) {
        const auto& o = s["opaque"];
        if (!o.is_array()) return *bad = "bad opaque rects", false;
        for (const auto& v : o) {
            std::array<int, 4> q{};
            bool ok = v.is_array() && v.size() == 4;
            // The comma stores the number and yields true, so the loop stops at the first value
            // that is not an integer.
            for (size_t i = 0; ok && i < 4; ++i) ok = v[i].is_number_integer() && (q[i] = v[i].get<int>(), true);
            if (!ok || q[0] < 0 || q[1] < 0 || q[2] <= 0 || q[3] <= 0 || q[0] + q[2] > r.w || q[1] + q[3] > r.h)
                return *bad = "an opaque rect outside its rect", false;
            // The list has a fixed capacity, and its push_back returns false when it is full.
            if (!r.opaqueRects.push_back(q)) return *bad = "more than three opaque rects", false;
        }
    }
    return true;
}

}  // namespace

// Everything is read into locals first. pages_, sprites_ and meshData_ change only after the last
// check, so a page that fails leaves the atlas as it was.
bool SpriteAtlas::loadPage(const std::string& jsonPath, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "atlas page '" + jsonPath + "': " + why;
        return false;
    };
    std::ifstream in(jsonPath);
    if (!in) return fail("cannot read it");
    // With exceptions turned off, bad JSON comes back as a discarded value, tested on the next
    // line.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("image") || !j["image"].is_string()) return fail("not an atlas page");
    Page p;
    p.name = fs::path(jsonPath).stem().string();
    // The image's path is relative to the JSON's own folder, not the working directory.
    p.imagePath = (fs::path(jsonPath).parent_path() / j["image"].get<std::string>()).string();
    std::string imgErr;
    p.deferred = deferPixels;
    // The size is needed in either case, since the rects below are checked against it. A deferred
    // page has its width and height but no pixels yet.
    if (deferPixels ? !readImageSize(p.imagePath, &p.image.width, &p.image.height, &imgErr)
                    : !loadImage(p.imagePath, &p.image, &imgErr))
        return fail(imgErr);
    auto rect4 = [&](const nlohmann::json& v, int out[4]) {
        if (!v.is_array() || v.size() != 4) return false;
        for (int i = 0; i < 4; ++i) {
            if (!v[i].is_number_integer()) return false;
            out[i] = v[i].get<int>();
        }
        return true;
    };
    auto inside = [&](const int r[4]) {
        return r[0] >= 0 && r[1] >= 0 && r[2] > 0 && r[3] > 0 && r[0] + r[2] <= p.image.width && r[1] + r[3] <= p.image.height;
    };
    if (j.contains("white")) {
        if (!rect4(j["white"], p.white) || !inside(p.white)) return fail("bad \"white\" rect");
        p.hasWhite = true;
    }
    std::vector<std::pair<std::string, SpriteRegion>> regions;
    std::vector<int16_t> mesh;
    // The index this page will have once it is pushed; nothing else may add a page before then.
    int page = static_cast<int>(pages_.size());
    if (j.contains("sprites") && j["sprites"].is_object()) {
        for (auto& [name, s] : j["sprites"].items()) {
            SpriteRegion r;
            int rc[4];
            if (!s.is_object() || !s.contains("rect") || !rect4(s["rect"], rc) || !inside(rc))
                return fail("sprite '" + name + "' has no rect inside the image");
            r.page = page;
            r.x = rc[0], r.y = rc[1], r.w = rc[2], r.h = rc[3];
            if (s.contains("border") && !rect4(s["border"], r.border)) return fail("sprite '" + name + "' has a bad border");
            std::string bad;
            if (!readMeasures(s, r, mesh, &bad)) return fail("sprite '" + name + "' has " + bad);
            regions.emplace_back(name, r);
        }
    }
    j = nlohmann::json();  // its parts freed before the lasting ones are made
    pages_.push_back(std::move(p));
    // Turns the page's own mesh positions into places in the shared array: with 100 entries
    // already there, a sprite starting at 7 moves to 107.
    int base = static_cast<int>(meshData_.size());
    meshData_.insert(meshData_.end(), mesh.begin(), mesh.end());
    for (auto& [n, r] : regions) {
        if (r.meshPolygons) r.meshFirst += base;
        // Assigns over an existing sprite of the same name, so the last page loaded wins.
        sprites_[n] = r;
    }
    // Needs the pixels, so a deferred page is measured when it is decoded.
    if (!deferPixels) measureRegions(page);
    return true;
}

// Needs the page's pixels in memory. It looks through the sprites of all pages and skips those on
// others.
void SpriteAtlas::measureRegions(int page) {
    for (auto& [n, r] : sprites_) {
        if (r.page != page) continue;
        r.opaque = isOpaque(page, r.x, r.y, r.w, r.h);
        // An opaque region has no empty margin to find, and a sliced one is drawn by its borders,
        // so neither is trimmed.
        if (!r.opaque && !r.sliced()) findTrim(r);
    }
}

namespace {

// The margins that hold only alpha 0 around a drawn box (region pixels from the top-left), plus one
// pixel more on each side for the fringe that filtering blends out of the edge pixels.
void setTrim(SpriteRegion& r, int x0, int y0, int x1, int y1) {
    // Cleared first, so that measuring a region again does not keep old margins.
    std::fill(std::begin(r.trim), std::end(r.trim), 0);
    if (x1 < 0) return;  // nothing drawn: leave it whole
    // In a region 20 wide drawn from column 5 to 12, the left margin is 4 and the right 20 - 2 -
    // 12 = 6, which keeps columns 4 to 13. At the region's edge the result is held at 0.
    r.trim[0] = std::max(0, x0 - 1);
    r.trim[2] = std::max(0, r.w - 2 - x1);
    r.trim[3] = std::max(0, y0 - 1);
    r.trim[1] = std::max(0, r.h - 2 - y1);
}

}  // namespace

// What a page's regions show as its bands go by: whether every pixel is opaque, and the drawn box.
// Reads the regions only; apply() writes what it found into them.
class SpriteAtlas::RegionScan {
public:
    // Keeps pointers into the map, whose entries stay in place when others are added; a sprite
    // must not be erased while a scan is alive. The drawn box starts inside out (x0 at r.w, x1 at
    // -1), so the first drawn pixel sets both ends.
    RegionScan(std::map<std::string, SpriteRegion>& sprites, int page, int width) : width_(width) {
        for (auto& [n, r] : sprites)
            if (r.page == page) seen_.push_back({&r, true, r.w, r.h});
    }
    // Bands must come from top to bottom without gaps, since a region found not opaque is taken to
    // have had only full rows before.
    void rows(int y, int count, const uint8_t* rgba) {
        for (auto& s : seen_) {
            const SpriteRegion& r = *s.r;
            if (!s.opaque && r.sliced()) continue;  // nothing more to learn: it is drawn whole
            // Only the rows that the band and the region share; a region taller than a band is
            // continued at the next call.
            for (int row = std::max(y, r.y); row < std::min(y + count, r.y + r.h); ++row) {
                // Points at the alpha byte of the region's first pixel in this row, so a[x * 4] is
                // the alpha of column x.
                const uint8_t* a = rgba + (static_cast<size_t>(row - y) * width_ + r.x) * 4 + 3;
                int k = row - r.y;
                if (s.opaque) {
                    int x = 0;
                    while (x < r.w && a[x * 4] == 255) ++x;
                    // A fully opaque row needs no box update while the region still counts as
                    // opaque.
                    if (x == r.w) continue;
                    s.opaque = false;
                    if (r.sliced()) break;
                    // The box was not kept while every row was full, so it is filled in here. If
                    // row 3 is the first with a gap, rows 0 to 2 give y0 = 0 and y1 = 2, and the
                    // row itself is then scanned below.
                    if (k > 0) s.x0 = 0, s.x1 = r.w - 1, s.y0 = 0, s.y1 = k - 1;  // the rows so far were all drawn
                }
                // Only the ends of a row move its drawn box.
                int x0 = 0;
                while (x0 < r.w && !a[x0 * 4]) ++x0;
                // An empty row leaves the box alone. Past this point the row holds a drawn pixel,
                // which is what ends the search from the right.
                if (x0 == r.w) continue;
                int x1 = r.w - 1;
                while (!a[x1 * 4]) --x1;
                s.x0 = std::min(s.x0, x0), s.x1 = std::max(s.x1, x1);
                s.y0 = std::min(s.y0, k), s.y1 = std::max(s.y1, k);
            }
        }
    }
    // Separate from rows so that a read that fails halfway leaves the regions untouched.
    void apply() {
        for (auto& s : seen_) {
            s.r->opaque = s.opaque;
            if (!s.opaque && !s.r->sliced()) setTrim(*s.r, s.x0, s.y0, s.x1, s.y1);
        }
    }

private:
    struct Seen {
        SpriteRegion* r;
        bool opaque = true;
        int x0, y0, x1 = -1, y1 = -1;
    };
    int width_;
    std::vector<Seen> seen_;
};

// Changes nothing in the atlas, only the scan it is given, so several pages can be read at once on
// different threads.
bool SpriteAtlas::readBands(int page, RegionScan& scan, const ImageBand& band, std::string* error, int bandRows) const {
    const auto& p = pages_.at(static_cast<size_t>(page));
    int width = p.image.width, height = p.image.height;
    std::string err;
    // Tells a refused size apart from a decoding error, as both make streamImage return false.
    bool sized = true;
    auto rows = [&](int y, int count, const uint8_t* rgba) {
        scan.rows(y, count, rgba);
        band(y, count, rgba);
    };
    if (!streamImage(p.imagePath, [&](int w, int h) { return (sized = w == width && h == height); }, rows, &err, bandRows)) {
        // The regions were checked against the size read at load: a changed file would misplace them.
        if (error) *error = sized ? err : "atlas page '" + p.imagePath + "' changed size since it was listed";
        return false;
    }
    return true;
}

// Passes the pixels to `band` and does not keep them, so afterwards the page counts as decoded
// while its image has no pixels.
bool SpriteAtlas::streamPage(int page, std::string* error, const ImageBand& band) {
    RegionScan scan(sprites_, page, pages_.at(static_cast<size_t>(page)).image.width);
    if (!readBands(page, scan, band, error, 32)) return false;
    // Reached only when the whole image was read; after a failure the page stays deferred and can
    // be tried again.
    scan.apply();
    pages_[static_cast<size_t>(page)].deferred = false;
    return true;
}

std::vector<bool> SpriteAtlas::decodePages(const std::vector<int>& pages, const PageBand& band,
                                           std::vector<std::string>* errors) {
    // Each page but one reads on a thread of its own, a few rows at a time, into two band buffers
    // made here (what the threads allocate stays in their own arenas); this thread uploads the bands
    // as they come, so no page is ever held whole and the slowest page sets the time.
    constexpr int kRows = 8;
    struct Band {
        int y = 0, rows = 0;
        std::vector<uint8_t> rgba;
    };
    // One page's queues: the worker moves a buffer from free to ready and the calling thread moves
    // it back. The queues and the done flag are guarded by m while the workers run.
    struct Lane {
        std::deque<Band> ready, free;
        bool done = false, ok = false;
        std::string error;
        std::unique_ptr<RegionScan> scan;
    };
    // Made at full size at once, because the workers hold references to their lanes.
    std::vector<Lane> lanes(pages.size());
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread> workers;
    for (size_t i = 0; i < pages.size(); ++i) {
        int page = pages[i];
        if (!pages_.at(static_cast<size_t>(page)).deferred) {
            // A page decoded before counts as a success, gets no scan, and sends no bands.
            lanes[i].done = lanes[i].ok = true;
            continue;
        }
        int width = pages_[static_cast<size_t>(page)].image.width;
        lanes[i].scan = std::make_unique<RegionScan>(sprites_, page, width);
    }
    // The smallest page reads on this thread, between the others' uploads: one thread fewer.
    size_t own = lanes.size();
    auto pixels = [&](size_t i) { return static_cast<size_t>(pages_[static_cast<size_t>(pages[i])].image.width) * pages_[static_cast<size_t>(pages[i])].image.height; };
    // Starts at lanes.size(), meaning none, and stays there when no page needs decoding.
    for (size_t i = 0; i < lanes.size(); ++i)
        if (!lanes[i].done && (own == lanes.size() || pixels(i) < pixels(own))) own = i;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (lanes[i].done || i == own) continue;
        size_t width = static_cast<size_t>(pages_[static_cast<size_t>(pages[i])].image.width);
        // Two buffers let the worker fill one while the other is uploaded. With both waiting for
        // upload the worker blocks, which bounds the memory to 16 rows a page.
        for (int k = 0; k < 2; ++k) lanes[i].free.push_back({0, 0, std::vector<uint8_t>(width * 4 * kRows)});
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (lanes[i].done || i == own) continue;
        int page = pages[i];
        // i and page are copied, since the loop moves on while the thread runs.
        workers.emplace_back([&, i, page] {
            Lane& lane = lanes[i];
            auto push = [&](int y, int rows, const uint8_t* rgba) {
                std::unique_lock lock(m);
                // Waits for a free buffer, then copies without the lock, so the other threads are
                // not held up by it.
                cv.wait(lock, [&] { return !lane.free.empty(); });
                Band b = std::move(lane.free.front());
                lane.free.pop_front();
                lock.unlock();
                b.y = y, b.rows = rows;
                // The buffer's size over kRows is the bytes in a row: a page 100 wide has 3200 / 8
                // = 400, and a last band of 3 rows copies 1200.
                std::copy_n(rgba, b.rgba.size() / kRows * static_cast<size_t>(rows), b.rgba.begin());
                lock.lock();
                lane.ready.push_back(std::move(b));
                cv.notify_all();
            };
            std::string err;
            bool ok = readBands(page, *lane.scan, push, &err, kRows);
            std::lock_guard lock(m);
            // Set after the last push and under the lock, so whoever sees done can also see that
            // page's remaining bands.
            lane.done = true, lane.ok = ok, lane.error = err;
            cv.notify_all();
        });
    }
    // Uploads one band another thread has read; false when none is ready (and, with `wait`, when
    // every page has finished).
    auto uploadOne = [&](bool wait) {
        std::unique_lock lock(m);
        size_t next = lanes.size();
        auto ready = [&] {
            bool all = true;
            // Takes the first lane with a band ready. `all` can end the wait only when no band is
            // left, so finished pages are still emptied.
            for (size_t i = 0; i < lanes.size() && next == lanes.size(); ++i) {
                if (!lanes[i].ready.empty()) next = i;
                all = all && lanes[i].done;
            }
            return next < lanes.size() || all;
        };
        if (wait) cv.wait(lock, ready);
        else ready();
        if (next == lanes.size()) return false;
        Band b = std::move(lanes[next].ready.front());
        lanes[next].ready.pop_front();
        // Released during the upload, so the workers keep decoding meanwhile.
        lock.unlock();
        band(next, b.y, b.rows, b.rgba.data());
        lock.lock();
        // Gives the buffer back and wakes a worker that may be waiting for one.
        lanes[next].free.push_back(std::move(b));
        cv.notify_all();
        return true;
    };
    if (own < lanes.size()) {
        std::string err;
        bool ok = readBands(pages[own], *lanes[own].scan, [&](int y, int rows, const uint8_t* rgba) {
            // Its rows go straight to `band` without a copy. Draining the others after each band
            // keeps their workers from standing still.
            band(own, y, rows, rgba);
            while (uploadOne(false)) {}
        }, &err, kRows);
        std::lock_guard lock(m);
        lanes[own].done = true, lanes[own].ok = ok, lanes[own].error = err;
    }
    // Must run until each page is done before the joins below: a worker still waiting for a free
    // buffer would never finish.
    while (uploadOne(true)) {}
    for (auto& w : workers) w.join();
    std::vector<bool> ok(pages.size());
    // The workers have ended, so the lanes are read without the lock and the regions can be
    // written. Errors come in the order of `pages`, and a failed page stays deferred.
    for (size_t i = 0; i < lanes.size(); ++i) {
        ok[i] = lanes[i].ok;
        if (!ok[i] && errors) errors->push_back(lanes[i].error);
        if (ok[i] && lanes[i].scan) {
            lanes[i].scan->apply();
            pages_[static_cast<size_t>(pages[i])].deferred = false;
        }
    }
    return ok;
}

bool SpriteAtlas::decodePage(int page, std::string* error, const ImageBand& band) {
    auto& p = pages_.at(static_cast<size_t>(page));
    // Nothing to do for a page already decoded; `band` is not called then.
    if (!p.deferred) return true;
    if (band) return streamPage(page, error, band);
    // Decoded into a local, so a failure or a changed size leaves the page as it was.
    ImageRgba img;
    if (!loadImage(p.imagePath, &img, error)) return false;
    if (img.width != p.image.width || img.height != p.image.height) {
        // The regions were checked against the size read at load: a changed file would misplace them.
        if (error) *error = "atlas page '" + p.imagePath + "' changed size since it was listed";
        return false;
    }
    p.image = std::move(img);
    p.deferred = false;
    // Comes after the move above, as it reads the pixels from the page.
    measureRegions(page);
    return true;
}

void SpriteAtlas::findTrim(SpriteRegion& r) const {
    std::fill(std::begin(r.trim), std::end(r.trim), 0);
    if (r.page < 0 || static_cast<size_t>(r.page) >= pages_.size()) return;
    const ImageRgba& img = pages_[static_cast<size_t>(r.page)].image;
    // Leaves the margins at zero, so a region that cannot be measured is drawn whole.
    if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > img.width || r.y + r.h > img.height || img.pixels.empty()) return;
    // Starts inside out, so a region with no drawn pixel ends with x1 at -1, which setTrim takes
    // as empty.
    int x0 = r.w, y0 = r.h, x1 = -1, y1 = -1;  // drawn box, region pixels from the top-left
    for (int y = 0; y < r.h; ++y) {
        const uint8_t* px = &img.pixels[(static_cast<size_t>(r.y + y) * img.width + r.x) * 4 + 3];
        for (int x = 0; x < r.w; ++x, px += 4)
            if (*px) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    }
    setTrim(r, x0, y0, x1, y1);
}

bool SpriteAtlas::isOpaque(int page, int x, int y, int w, int h) const {
    if (page < 0 || static_cast<size_t>(page) >= pages_.size()) return false;
    const ImageRgba& img = pages_[static_cast<size_t>(page)].image;
    // An area outside the image, or an image without pixels, counts as not opaque; the renderer
    // then blends it, which is right for any picture.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > img.width || y + h > img.height || img.pixels.empty()) return false;
    for (int row = y; row < y + h; ++row) {
        const uint8_t* px = &img.pixels[(static_cast<size_t>(row) * img.width + x) * 4 + 3];
        for (int i = 0; i < w; ++i, px += 4)
            if (*px != 255) return false;
    }
    return true;
}

// Adds a page with no sprites and returns its index. Unlike loadPage it measures nothing.
int SpriteAtlas::addPage(std::string name, ImageRgba image) {
    Page p;
    p.name = std::move(name);
    p.image = std::move(image);
    pages_.push_back(std::move(p));
    return static_cast<int>(pages_.size()) - 1;
}

// Appends to the shared array, so meshFirst is final here and needs no shift. Setting a mesh again
// leaves the earlier entries in place, unused by the region.
void SpriteAtlas::setMesh(SpriteRegion& r, const std::vector<SpriteRegion::Polygon>& polygons) {
    r.hasMesh = true;
    r.meshFirst = static_cast<int>(meshData_.size());
    r.meshPolygons = static_cast<int>(polygons.size());
    for (const auto& p : polygons) {
        meshData_.push_back(static_cast<int16_t>(p.n));
        for (size_t i = 0; i < static_cast<size_t>(2 * p.n); ++i) meshData_.push_back(static_cast<int16_t>(p.xy[i]));
    }
}

void SpriteAtlas::setWhite(int page, int x, int y, int w, int h) {
    // at throws std::out_of_range for a page that does not exist.
    auto& p = pages_.at(static_cast<size_t>(page));
    p.hasWhite = true;
    p.white[0] = x, p.white[1] = y, p.white[2] = w, p.white[3] = h;
}

}  // namespace jl
