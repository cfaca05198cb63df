// Golden frames: hashes of the colour and depth buffers, PNG images of both, and the first differing pixel.
#include "support/frame_check.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// Compares a 640 × 480 offscreen frame with stored hashes and, when they differ, uses stored PNGs
// to show where. The device's buffers are first turned into rows in PNG byte order, and these same
// rows feed the hashes, the image files and the pixel comparison. ZuCompareGoldenFrame drives it
// all: it either stores the rows and hashes, or compares hashes and reads images back only after a
// mismatch. The libpng helpers handle just this one frame size.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::string hex(uint64_t v) {
    // Room for sixteen digits and the terminator; the padding lets hashes be compared as text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Rows of 8-bit RGB (from the buffer's blue-green-red) or 16-bit big-endian grey.
bool writePng(const std::string& path, const std::vector<uint8_t>& rows, int bitDepth, int colorType,
              size_t rowBytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in any later call jumps back here with a nonzero value, so this one block
    // cleans up for all failures. The null checks must come first, because png_jmpbuf needs a
    // valid png. The pointers aren't changed after this point, so they still hold their values
    // after a jump.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // rows must hold 480 × rowBytes bytes: 921600 for colour, at 1920 a row, and 614400 for depth,
    // at 1280. No byte swap is requested, so 16-bit samples must already be high byte first.
    for (int y = 0; y < kHeight; ++y) png_write_row(png, const_cast<uint8_t*>(&rows[y * rowBytes]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

bool readPng(const std::string& path, std::vector<uint8_t>* rows, size_t rowBytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The same error path as in writePng. After a jump from the row loop, rows is already resized
    // but incomplete, so callers must go by the return value.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // The size is checked before any row is read, since each row is written straight into a buffer
    // of fixed size. The row length also turns away images with another pixel size, such as RGB
    // with alpha at 2560 bytes instead of 1920.
    bool ok = png_get_image_width(png, info) == kWidth && png_get_image_height(png, info) == kHeight &&
              png_get_rowbytes(png, info) == rowBytes;
    if (ok) {
        rows->assign(rowBytes * kHeight, 0);
        for (int y = 0; y < kHeight; ++y) png_read_row(png, &(*rows)[y * rowBytes], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

std::vector<uint8_t> colorRows(const ZuOffscreenDevice& device) {
    std::vector<uint8_t> rows(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < rows.size(); i += 3) {
        // Red and blue change places. The same offset serves both sides, so the device's colour
        // rows must be packed without padding.
        rows[i] = device.color[i + 2];
        rows[i + 1] = device.color[i + 1];
        rows[i + 2] = device.color[i];
    }
    return rows;
}

std::vector<uint8_t> depthRows(ZuOffscreenDevice& device) {
    std::vector<uint8_t> rows(size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint16_t d = device.depth(x, y);
            // High byte first, as PNG requires: 0x1234 becomes 0x12, 0x34. This also makes the
            // depth hash independent of the machine's byte order.
            rows[(size_t(y) * kWidth + x) * 2] = uint8_t(d >> 8);
            rows[(size_t(y) * kWidth + x) * 2 + 1] = uint8_t(d);
        }
    }
    return rows;
}

// A pixel as text: red, green, blue for colour rows, the 16-bit value for depth rows.
std::string describe(const uint8_t* p, int bytesPerPixel) {
    std::ostringstream text;
    if (bytesPerPixel == 2) {
        // Puts the two bytes together again: 0x12, 0x34 prints as 4660. The casts to int make the
        // stream print numbers rather than characters.
        text << (int(p[0]) << 8 | int(p[1]));
    } else {
        text << "rgb(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ")";
    }
    return text.str();
}

// The first pixel whose bytes differ, described with both values; empty when none does.
std::string firstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& stored,
                            int bytesPerPixel, const char* what) {
    for (size_t i = 0; i < actual.size() && i < stored.size(); ++i) {
        if (actual[i] == stored[i]) continue;
        // Rounds the byte offset down to its pixel: with three bytes a pixel, offset 1925 lies in
        // pixel 641, which is (1, 1).
        const size_t pixel = i / bytesPerPixel;
        std::ostringstream text;
        text << "first differing " << what << " pixel (" << pixel % kWidth << ", " << pixel / kWidth << "): actual "
             << describe(&actual[pixel * bytesPerPixel], bytesPerPixel) << ", stored "
             << describe(&stored[pixel * bytesPerPixel], bytesPerPixel);
        return text.str();
    }
    return std::string();
}

}  // namespace

uint64_t ZuHashBytes(const void* data, size_t size) {
    // 64-bit FNV-1a: each byte is mixed in before the multiplication, which wraps modulo 2^64.
    // With size 0 the starting value is returned and data is never read.
    uint64_t hash = 0xcbf29ce484222325ull;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

::testing::AssertionResult ZuCompareGoldenFrame(const std::string& name, ZuOffscreenDevice& device,
                                                const std::string& goldenDir, const std::string& outputDir) {
    const std::vector<uint8_t> color = colorRows(device);
    const std::vector<uint8_t> depth = depthRows(device);
    const std::string colorHash = hex(ZuHashBytes(color.data(), color.size()));
    const std::string depthHash = hex(ZuHashBytes(depth.data(), depth.size()));
    // The folder and the name are joined without a separator, so goldenDir must end in a slash;
    // the same holds for outputDir.
    const std::string base = goldenDir + name;

    const char* update = std::getenv("ZU_UPDATE_GOLDEN");
    // Only the first character is tested, so any value starting with 0, such as "01", also means
    // compare.
    if (update && *update && *update != '0') {
        std::ofstream hashes(base + ".hash");
        hashes << "color " << colorHash << "\ndepth " << depthHash << "\n";
        // The golden folder isn't created here; if it doesn't exist, the hash file can't be opened
        // and this reports failure.
        const bool written = hashes.good() &&
                             writePng(base + ".color.png", color, 8, PNG_COLOR_TYPE_RGB, kWidth * 3) &&
                             writePng(base + ".depth.png", depth, 16, PNG_COLOR_TYPE_GRAY, kWidth * 2);
        if (!written) return ::testing::AssertionFailure() << "cannot write the golden files " << base << ".*";
        return ::testing::AssertionSuccess();
    }

    std::ifstream stored(base + ".hash");
    std::string key, storedColor, storedDepth;
    // The labels are read into key and dropped, so only the order of the four words counts. A
    // missing file or too few words leaves the stream failed, which the next test catches.
    stored >> key >> storedColor >> key >> storedDepth;
    if (!stored) {
        return ::testing::AssertionFailure() << "no stored hashes in " << base
                                             << ".hash; run with ZU_UPDATE_GOLDEN=1 to store them";
    }
    if (colorHash == storedColor && depthHash == storedDepth) return ::testing::AssertionSuccess();

    // The result is ignored because the folder may already exist. Just the last level is made.
    mkdir(outputDir.c_str(), 0755);
    const std::string out = outputDir + name;
    writePng(out + ".color.png", color, 8, PNG_COLOR_TYPE_RGB, kWidth * 3);
    writePng(out + ".depth.png", depth, 16, PNG_COLOR_TYPE_GRAY, kWidth * 2);

    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << name << ": colour " << colorHash << " (stored " << storedColor << "), depth " << depthHash
            << " (stored " << storedDepth << "); actual images in " << out << ".*";
    std::vector<uint8_t> storedColorRows, storedDepthRows;
    // An unreadable stored image only leaves out the pixel details; the hashes alone have already
    // decided the failure.
    if (readPng(base + ".color.png", &storedColorRows, kWidth * 3)) {
        const std::string where = firstDifference(color, storedColorRows, 3, "colour");
        if (!where.empty()) failure << "\n" << where;
        std::vector<uint8_t> difference(color.size(), 0);
        for (size_t i = 0; i < color.size(); i += 3) {
            const bool differs = color[i] != storedColorRows[i] || color[i + 1] != storedColorRows[i + 1] ||
                                 color[i + 2] != storedColorRows[i + 2];
            // Differing pixels become pure red, and the others keep a quarter of their brightness
            // (200 becomes 50), so the scene stays visible around them. If only the depth changed,
            // the image is just the dimmed frame.
            difference[i] = differs ? 255 : color[i] / 4;
            difference[i + 1] = differs ? 0 : color[i + 1] / 4;
            difference[i + 2] = differs ? 0 : color[i + 2] / 4;
        }
        writePng(out + ".difference.png", difference, 8, PNG_COLOR_TYPE_RGB, kWidth * 3);
    }
    if (readPng(base + ".depth.png", &storedDepthRows, kWidth * 2)) {
        // Compared byte by byte, but reported as whole 16-bit values, so a change in the low byte
        // alone is still found.
        const std::string where = firstDifference(depth, storedDepthRows, 2, "depth");
        if (!where.empty()) failure << "\n" << where;
    }
    return failure;
}
