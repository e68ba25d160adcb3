#include "render/image.h"

#include <unordered_set>

#include "render/stb_image_impl.h"

namespace jl {

bool loadImage(const std::string& path, ImageRgba* out, std::string* error) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        if (error) *error = "cannot read image '" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return false;
    }
    out->width = w;
    out->height = h;
    out->pixels.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

bool readImageSize(const std::string& path, int* width, int* height, std::string* error) {
    int n = 0;
    if (!stbi_info(path.c_str(), width, height, &n)) {
        if (error) *error = "cannot read image '" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const ImageRgba& image, std::string* error) {
    if (image.empty() || !stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        if (error) *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

int countColours(const ImageRgba& image, int cap) {
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        uint32_t c = image.pixels[i] | (image.pixels[i + 1] << 8) | (image.pixels[i + 2] << 16);
        seen.insert(c);
        if (static_cast<int>(seen.size()) >= cap) break;
    }
    return static_cast<int>(seen.size());
}

}  // namespace jl
