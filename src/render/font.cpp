/*
 * Turns UTF-8 text into code points and uses stb_truetype to measure, wrap and rasterize them.
 * fromBytes() parses the font once and stores its metrics as fractions of an em, so the measuring
 * methods only multiply by the font size. Widths all rest on advance(), which caches its results,
 * and wrapLines() uses the same advances, so wrapping and measuring agree.
 */
#include "render/font.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace jl {

// A malformed byte yields U+FFFD and moves on by one byte only, so decoding picks up again at the
// next valid character. A text cut off after E2 82 gives two U+FFFD.
std::vector<uint32_t> decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The leading bits give the length, and 0 marks a byte that cannot start a character. C3
        // A9 has length 2: C3 leaves 3, A9 adds its low six bits, and 3 * 64 + 41 = 233, which is
        // U+00E9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Defined after the stb include because deleting info_ needs the complete stbtt_fontinfo.
TrueTypeFont::~TrueTypeFont() = default;

std::shared_ptr<const TrueTypeFont> TrueTypeFont::loadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read font file '" + path + "'";
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto f = fromBytes(std::move(bytes), error);
    // Puts the path in front of the reason, which fromBytes() cannot know.
    if (!f && error) *error = "'" + path + "': " + *error;
    return f;
}

std::shared_ptr<const TrueTypeFont> TrueTypeFont::fromBytes(std::vector<uint8_t> bytes, std::string* error) {
    std::shared_ptr<TrueTypeFont> f(new TrueTypeFont());
    // The bytes move in before stbtt_InitFont because info_ keeps a pointer to them; bytes_ must
    // not change or be reallocated while the font lives.
    f->bytes_ = std::move(bytes);
    f->info_ = std::make_unique<stbtt_fontinfo>();
    // The size test keeps a buffer too short for a font header away from stb.
    int offset = f->bytes_.size() >= 12 ? stbtt_GetFontOffsetForIndex(f->bytes_.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(f->info_.get(), f->bytes_.data(), offset)) {
        if (error) *error = "not a TrueType or OpenType font";
        return nullptr;
    }
    // The scale for an em of one pixel is 1 / units per em, so the metrics below come out in ems.
    float scale = stbtt_ScaleForMappingEmToPixels(f->info_.get(), 1.f);
    f->unitsPerEm_ = 1.f / scale;
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(f->info_.get(), &asc, &desc, &gap);
    f->ascent_ = asc * scale;
    f->descent_ = desc * scale;
    // desc is negative below the baseline, so subtracting it adds: 1900 + 500 + 0 units at 2048
    // per em give about 1.17.
    f->lineHeight_ = (asc - desc + gap) * scale;
    if (f->lineHeight_ <= 0) f->lineHeight_ = 1.2f;
    return f;
}

// Index 0 is the font's missing-glyph shape.
bool TrueTypeFont::hasGlyph(uint32_t cp) const { return stbtt_FindGlyphIndex(info_.get(), static_cast<int>(cp)) != 0; }

// The cached value is in ems, so one entry serves every size: 1024 units of 2048 give 0.5, or 10
// at size 20. Although const, the method writes to advances_.
float TrueTypeFont::advance(uint32_t cp) const {
    auto it = advances_.find(cp);
    if (it != advances_.end()) return it->second;
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(info_.get(), static_cast<int>(cp), &adv, &lsb);
    float a = adv / unitsPerEm_;
    advances_.emplace(cp, a);
    return a;
}

float TrueTypeFont::lineWidth(const uint32_t* cps, size_t n, float fontSize) const {
    float w = 0;
    for (size_t i = 0; i < n; ++i) w += advance(cps[i]);
    return w * fontSize;
}

float TrueTypeFont::textWidth(std::string_view utf8, float fontSize) const {
    auto cps = decodeUtf8(utf8);
    float best = 0;
    size_t start = 0;
    // Runs one step past the end so that the last line, which has no newline after it, is measured
    // too.
    for (size_t i = 0; i <= cps.size(); ++i) {
        if (i == cps.size() || cps[i] == '\n') {
            best = std::max(best, lineWidth(cps.data() + start, i - start, fontSize));
            start = i + 1;
        }
    }
    return best;
}

float TrueTypeFont::textHeight(std::string_view utf8, float fontSize) const {
    if (utf8.empty()) return 0;
    // A final newline counts as opening another line. Counting bytes works because UTF-8 never
    // uses the newline byte inside a longer character.
    auto lines = 1 + std::count(utf8.begin(), utf8.end(), '\n');
    return static_cast<float>(lines) * lineHeight_ * fontSize;
}

TrueTypeFont::Bitmap TrueTypeFont::rasterize(uint32_t cp, float pixelSize) const {
    Bitmap b;
    float scale = stbtt_ScaleForMappingEmToPixels(info_.get(), pixelSize);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(info_.get(), static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
    b.x0 = x0;
    b.y0 = y0;
    b.width = std::max(0, x1 - x0);
    b.height = std::max(0, y1 - y0);
    // A glyph without ink, such as a space, returns with an empty alpha.
    if (b.width == 0 || b.height == 0) return b;
    b.alpha.assign(static_cast<size_t>(b.width) * b.height, 0);
    stbtt_MakeCodepointBitmap(info_.get(), b.alpha.data(), b.width, b.height, b.width, scale, scale, static_cast<int>(cp));
    return b;
}

float TrueTypeFontMetrics::preferredWidth(const std::string& utf8, float fontSize) const {
    return font_->textWidth(utf8, fontSize);
}
float TrueTypeFontMetrics::preferredHeight(const std::string& utf8, float fontSize) const {
    return font_->textHeight(utf8, fontSize);
}

std::shared_ptr<const TrueTypeFont> loadGameFont(const std::string& root, std::string* error) {
    return TrueTypeFont::loadFile(root + "/" + kGameFontPath, error);
}

// Returns half-open index ranges into cps, leaving out newlines; an empty text gives the single
// range {0, 0}. With "aa bb", each character 10 wide and width 35, the second word's first b would
// reach 40, so the lines are {0, 3} and {3, 5}, and the space stays on the first.
std::vector<std::pair<size_t, size_t>> wrapLines(const TrueTypeFont& font, const std::vector<uint32_t>& cps,
                                                 float fs, float width) {
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    for (size_t i = 0; i <= cps.size(); ++i) {
        if (i < cps.size() && cps[i] != '\n') continue;
        size_t ls = start;
        float w = 0;
        size_t lastSpace = SIZE_MAX;
        for (size_t k = start; k < i; ++k) {
            float a = font.advance(cps[k]) * fs;
            // The 0.01 absorbs rounding in the summed advances. k > ls puts at least one character
            // on each line however narrow the width, and a width of 0 or less turns wrapping off.
            if (width > 0 && w + a > width + 0.01f && k > ls) {
                // Breaks after the last space if there is one past the line's start, otherwise
                // inside the word before k.
                size_t brk = (lastSpace != SIZE_MAX && lastSpace > ls) ? lastSpace + 1 : k;
                lines.push_back({ls, brk});
                ls = brk;
                lastSpace = SIZE_MAX;
                // The part of the word before k moves to the new line, so its width is measured
                // again.
                w = font.lineWidth(cps.data() + ls, k - ls, fs);
            }
            if (cps[k] == ' ') lastSpace = k;
            w += a;
        }
        lines.push_back({ls, i});
        start = i + 1;
    }
    return lines;
}

}  // namespace jl
