/*
 * Estimates text size without a font: the width comes from a lenient UTF-8 walk, the height from
 * counting newline bytes.
 */
#include "engine/services.h"

#include <algorithm>

namespace jl {

namespace {
// Decodes UTF-8 leniently: a broken sequence counts as one narrow character.
template <class F>
void forEachCodePoint(const std::string& s, F&& f) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0 && i + 3 < s.size() + 0) len = 4, cp = c & 0x07;
        else if (c >= 0xE0) len = 3, cp = c & 0x0F;
        else if (c >= 0xC0) len = 2, cp = c & 0x1F;
        if (len > 1) {
            // A sequence cut off by the end of the text gives '?' and advances one byte, so s[i +
            // k] never reads past the end.
            if (i + len > s.size()) len = 1, cp = '?';
            else
                for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        f(cp);
        i += len;
    }
}
// General punctuation and symbols from 0x2000 to 0x2E7F stay narrow, so an ellipsis (0x2026) takes
// half an em.
bool wide(uint32_t cp) { return cp >= 0x1100 && !(cp >= 0x2000 && cp < 0x2E80); }
}  // namespace

float SimpleFontMetrics::preferredWidth(const std::string& utf8, float fontSize) const {
    float line = 0, best = 0;
    forEachCodePoint(utf8, [&](uint32_t cp) {
        if (cp == '\n') {
            best = std::max(best, line);
            line = 0;
            return;
        }
        line += (wide(cp) ? 1.0f : 0.5f) * fontSize;
    });
    return std::max(best, line);
}

float SimpleFontMetrics::preferredHeight(const std::string& utf8, float fontSize) const {
    // Empty text still has one line; "a\nb" at size 10 gives 2 * 10 * 1.2 = 24.
    int lines = 1;
    for (char c : utf8) lines += c == '\n';
    return static_cast<float>(lines) * fontSize * 1.2f;
}

}  // namespace jl
