/*
 * Reads images as RGBA8 pixels, whole or in bands of rows, writes PNGs and counts colours. With
 * libpng, streamImage decodes a PNG row by row into one band-sized buffer, so the pixel memory
 * does not grow with the image's height; interlaced images, and builds without libpng, load the
 * whole image first and cut it into the same bands. The header callback sees the size before any
 * band and can refuse the image. The readers and the writer return false on failure and fill
 * *error when it is given.
 */
#include "render/image.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#ifdef JL_HAVE_LIBPNG
#include <png.h>
#endif

#include "render/stb_image_impl.h"

namespace jl {

bool loadImage(const std::string& path, ImageRgba* out, std::string* error) {
    int w = 0, h = 0, n = 0;
    // The 4 asks for RGBA whatever the file holds. On failure *out is left as it was.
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

namespace {

bool cannotRead(const std::string& path, const std::string& why, std::string* error) {
    if (error) *error = "cannot read image '" + path + "': " + why;
    return false;
}

// The whole image, then its bands: images the row reader does not take (interlaced, or not a PNG
// stb reads otherwise), and builds without libpng.
bool streamWhole(const std::string& path, const ImageHeader& header, const ImageBand& band, std::string* error,
                 int bandRows) {
    ImageRgba img;
    if (!loadImage(path, &img, error)) return false;
    if (header && !header(img.width, img.height)) return cannotRead(path, "refused", error);
    for (int y = 0; y < img.height; y += bandRows)
        band(y, std::min(bandRows, img.height - y), &img.pixels[static_cast<size_t>(y) * img.width * 4]);
    return true;
}

#ifdef JL_HAVE_LIBPNG
// Owns the file and libpng's state in streamImage's frame, outside the reach of the longjmp, so
// they are released on every way out.
struct PngReader {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char why[200] = "";
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

// libpng does not allow its error handler to return, so this keeps the message in the reader and
// jumps to the setjmp in readPngRows.
void pngError(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(r->why, sizeof r->why, "%s", msg);
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Whole means interlaced: neither callback has run yet, so the caller can start again with
// streamWhole.
enum class PngStep { Done, Failed, Whole };

// libpng leaves by longjmp on a fault, so this frame holds nothing that needs destroying: the
// reader and the band buffer belong to the caller.
PngStep readPngRows(PngReader& r, const ImageHeader& header, const ImageBand& band, std::vector<uint8_t>& buf,
                    int bandRows) {
    // A fault in a libpng call below comes back here as a nonzero value. Bands passed on before it
    // stay passed on, so a caller can get some rows and then a failure.
    if (setjmp(png_jmpbuf(r.png))) return PngStep::Failed;
    png_init_io(r.png, r.file);
    // Checksums unchecked, as stb_image reads them: the zlib one alone was a tenth of a page's decode.
    png_set_crc_action(r.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(r.png, r.info);
    if (png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE) return PngStep::Whole;
    int w = static_cast<int>(png_get_image_width(r.png, r.info)), h = static_cast<int>(png_get_image_height(r.png, r.info));
    // To RGBA8 as stb_image reads it: palettes and low bit depths expanded, 16 bits cut to their
    // high byte, grey copied to RGB, opaque alpha added; no gamma.
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    // The row size takes in the conversions above only after this call; the test below then keeps
    // png_read_row from writing past the w * 4 bytes a row has in buf.
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != static_cast<size_t>(w) * 4) {
        std::snprintf(r.why, sizeof r.why, "unexpected row layout");
        return PngStep::Failed;
    }
    if (header && !header(w, h)) {
        std::snprintf(r.why, sizeof r.why, "refused");
        return PngStep::Failed;
    }
    buf.resize(static_cast<size_t>(w) * 4 * static_cast<size_t>(std::min(bandRows, h)));
    for (int y = 0; y < h; y += bandRows) {
        int rows = std::min(bandRows, h - y);
        // The buffer is filled anew for the next band, so the callback must copy what it wants to
        // keep.
        for (int i = 0; i < rows; ++i) png_read_row(r.png, &buf[static_cast<size_t>(i) * w * 4], nullptr);
        band(y, rows, buf.data());
    }
    return PngStep::Done;
}
#endif

}  // namespace

bool streamImage(const std::string& path, const ImageHeader& header, const ImageBand& band, std::string* error,
                 int bandRows) {
    // A step of 0 or less would keep the band loops from advancing.
    bandRows = std::max(1, bandRows);
#ifdef JL_HAVE_LIBPNG
    // Declared outside the block so that the reader closes the file and the band buffer is freed
    // before streamWhole loads the image.
    PngStep step;
    {
        PngReader r;
        r.file = std::fopen(path.c_str(), "rb");
        if (!r.file) return cannotRead(path, "cannot open file", error);
        unsigned char sig[8] = {};
        if (std::fread(sig, 1, 8, r.file) != 8 || png_sig_cmp(sig, 0, 8) != 0) return cannotRead(path, "not a PNG", error);
        r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngError, pngWarning);
        r.info = r.png ? png_create_info_struct(r.png) : nullptr;
        if (!r.info) return cannotRead(path, "out of memory", error);
        png_set_sig_bytes(r.png, 8);
        std::vector<uint8_t> buf;
        step = readPngRows(r, header, band, buf, bandRows);
        if (step == PngStep::Failed) return cannotRead(path, r.why, error);
    }
    if (step == PngStep::Done) return true;
#endif
    return streamWhole(path, header, band, error, bandRows);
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
    // Alpha is left out, so pixels that differ in it alone count once. Counting stops at cap: with
    // a cap of 256, a result of 256 means 256 or more.
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        uint32_t c = image.pixels[i] | (image.pixels[i + 1] << 8) | (image.pixels[i + 2] << 16);
        seen.insert(c);
        if (static_cast<int>(seen.size()) >= cap) break;
    }
    return static_cast<int>(seen.size());
}

}  // namespace jl
