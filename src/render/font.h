// The game's font: one TrueType/OpenType file read with stb_truetype, measured the same way by the
// headless font metrics and by the renderer's glyph atlas, so a label has one size everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/services.h"

struct stbtt_fontinfo;

namespace jl {

// Decodes UTF-8; an invalid byte reads as U+FFFD and decoding goes on at the next byte.
std::vector<uint32_t> decodeUtf8(std::string_view s);

class TrueTypeFont {
public:
    // Null (and *error set) when the file cannot be read or is not a font.
    static std::shared_ptr<const TrueTypeFont> loadFile(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<const TrueTypeFont> fromBytes(std::vector<uint8_t> bytes, std::string* error = nullptr);
    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    // Metrics in em units (1 em = the font size): advance of a code point, ascent (positive),
    // descent (negative) and the distance between baselines.
    float advance(uint32_t cp) const;
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }
    float lineHeight() const { return lineHeight_; }
    bool hasGlyph(uint32_t cp) const;

    // Width of the widest line and height of all lines (split at '\n') at a font size.
    float lineWidth(const uint32_t* cps, size_t n, float fontSize) const;
    float textWidth(std::string_view utf8, float fontSize) const;
    float textHeight(std::string_view utf8, float fontSize) const;

    // A glyph's coverage bitmap at a pixel em size; box offsets in pixels from the pen position on
    // the baseline, y down.
    struct Bitmap {
        int width = 0, height = 0, x0 = 0, y0 = 0;
        std::vector<uint8_t> alpha;
    };
    Bitmap rasterize(uint32_t cp, float pixelSize) const;

private:
    TrueTypeFont() = default;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<stbtt_fontinfo> info_;
    float unitsPerEm_ = 1;
    float ascent_ = 0.88f, descent_ = -0.12f, lineHeight_ = 1.2f;
    mutable std::unordered_map<uint32_t, float> advances_;
};

// A text's lines as drawn in a box `width` wide (0: unwrapped): split at '\n', then wrapped at the
// last space that fits, or anywhere in CJK text; each [begin, end) of cps. A word wider than the box
// stays whole on its own line (and overflows it).
std::vector<std::pair<size_t, size_t>> wrapLines(const TrueTypeFont& font, const std::vector<uint32_t>& cps,
                                                 float fontSize, float width);

// The engine's font metrics from a loaded font.
class TrueTypeFontMetrics : public FontMetrics {
public:
    explicit TrueTypeFontMetrics(std::shared_ptr<const TrueTypeFont> font) : font_(std::move(font)) {}
    float preferredWidth(const std::string& utf8, float fontSize) const override;
    float preferredHeight(const std::string& utf8, float fontSize) const override;
    const std::shared_ptr<const TrueTypeFont>& font() const { return font_; }

private:
    std::shared_ptr<const TrueTypeFont> font_;
};

// Where the committed game font lives, relative to the repository or install root.
inline constexpr const char* kGameFontPath = "assets/fonts/NotoSansCJKsc-Bold.subset.otf";
// The game font under `root` (a checkout or install folder); null with *error when it does not load.
std::shared_ptr<const TrueTypeFont> loadGameFont(const std::string& root, std::string* error = nullptr);

}  // namespace jl
