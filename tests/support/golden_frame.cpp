// Golden frames: hashes decide, stored images name the first differing pixel.
#include "support/golden_frame.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/image_read.h"

namespace {

// FNV-1a's prime and its offset basis. The first layout's hashes start from 1469598103934665603, a digit
// short of the basis, as they were first stored; the second's from the basis itself.
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr uint64_t kBufferLayoutOffset = 1469598103934665603ull;
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;

// One FNV-1a step: the byte is mixed in before the multiplication, and the product wraps modulo
// 2^64 as the algorithm expects.
uint64_t fnv(uint64_t hash, uint8_t byte) { return (hash ^ byte) * kFnvPrime; }

std::string hex(uint64_t value) {
    // Sixteen digits and the terminator. Zero padding keeps the width fixed, since hashes are
    // compared as text: 255 becomes 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The file names of one layout.
struct ZuLayout {
    const char* hashes;
    const char* color;
    const char* depth;
    bool pngOrder;  // the hashes run over the rows as the PNG files hold them
};
constexpr ZuLayout kBufferLayout{".txt", ".png", "_depth.png", false};
constexpr ZuLayout kPngLayout{".hash", ".color.png", ".depth.png", true};

std::string goldenPath(const std::string& name, const char* suffix) {
    return std::string(ZU_SOURCE_DIR) + "/tests/golden/" + name + suffix;
}

std::string failurePath(const std::string& name, const char* suffix) {
    const std::string dir = std::string(ZU_BINARY_DIR) + "/golden-failures";
    // The result is ignored because the folder usually exists already. Only the last path
    // component is made, so ZU_BINARY_DIR itself must exist.
    mkdir(dir.c_str(), 0755);
    return dir + "/" + name + suffix;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Packs the frame into rows without padding and turns each pixel round: the bytes 10, 20, 30 in
// the buffer become 30, 20, 10. Rows are found through pitch, which may be larger than width × 3.
std::vector<uint8_t> rgbOf(const ZuFrameView& frame) {
    std::vector<uint8_t> rgb(size_t(frame.width) * size_t(frame.height) * 3);
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.color + int64_t(y) * frame.pitch;
        for (int32_t x = 0; x < frame.width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
            p[0] = row[3 * x + 2];
            p[1] = row[3 * x + 1];
            p[2] = row[3 * x];
        }
    }
    return rgb;
}

// Expects tightly packed rows with samples in PNG order: red, green, blue bytes, or big-endian
// pairs when grey16 is set.
bool writePng(const std::string& path, const std::vector<uint8_t>& rows, int32_t width, int32_t height,
              bool grey16) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in any later png call
    // ends in this branch, which frees both structures and closes the file. The null tests come
    // first because png_jmpbuf needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), grey16 ? 16 : 8,
                 grey16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = size_t(width) * (grey16 ? 2 : 3);
    for (int32_t y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(&rows[size_t(y) * rowBytes]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// The depths as a 16-bit grey PNG holds them: big-endian.
std::vector<uint8_t> depthRows(const uint16_t* depth, int32_t width, int32_t height) {
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 2);
    for (size_t i = 0; i < rows.size() / 2; ++i) {
        rows[2 * i] = uint8_t(depth[i] >> 8);
        rows[2 * i + 1] = uint8_t(depth[i]);
    }
    return rows;
}

// Serves only the layout whose hashes run over the PNG rows; the other is hashed by
// ZuHashFrameColor and ZuHashFrameDepth.
uint64_t hashBytes(const std::vector<uint8_t>& bytes) {
    uint64_t hash = kFnvOffset;
    for (uint8_t b : bytes) hash = fnv(hash, b);
    return hash;
}

bool readHashes(const std::string& path, std::string* color, std::string* depth) {
    std::ifstream in(path);
    std::string colorKey, depthKey;
    // The file is four words, "color", its hash, "depth", its hash, in that order. A file that
    // cannot be opened fails the first extraction and so gives false too.
    return bool(in >> colorKey >> *color >> depthKey >> *depth) && colorKey == "color" && depthKey == "depth";
}

std::string describeColorDifference(const std::string& name, const ZuLayout& layout, const ZuFrameView& frame,
                                    const std::vector<uint8_t>& rgb) {
    ZuImage stored;
    // The loop below indexes both images with one offset, so a stored image of another size is
    // turned away here, and no difference image is written.
    if (!ZuReadPng(goldenPath(name, layout.color), &stored) || stored.width != frame.width ||
        stored.height != frame.height) {
        return "no stored colour image to compare with";
    }
    std::vector<uint8_t> diff(rgb.size(), 0);
    std::string first;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // The stored image comes back blue, green, red.
        const uint8_t r = stored.pixels[i + 2], g = stored.pixels[i + 1], b = stored.pixels[i];
        if (rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b) {
            diff[i] = rgb[i] / 4;  // matching pixels dimmed, differing ones in red
            diff[i + 1] = rgb[i + 1] / 4;
            diff[i + 2] = rgb[i + 2] / 4;
            continue;
        }
        diff[i] = 255;
        diff[i + 1] = diff[i + 2] = 0;
        // Only the first mismatch is described, but the loop runs on so that the difference image
        // covers the whole frame.
        if (first.empty()) {
            // i counts bytes, three to a pixel: with a width of 640, i = 3855 is pixel 1285, which
            // is column 5 of row 2.
            const size_t pixel = i / 3;
            char text[160];
            std::snprintf(text, sizeof text,
                          "first differing colour pixel (%zu, %zu): rgb %02x%02x%02x, stored %02x%02x%02x",
                          pixel % size_t(frame.width), pixel / size_t(frame.width), rgb[i], rgb[i + 1], rgb[i + 2], r,
                          g, b);
            first = text;
        }
    }
    writePng(failurePath(name, ".diff.png"), diff, frame.width, frame.height, false);
    // This is called only after the colour hashes differed, so equal images mean that the stored
    // hash and the stored image disagree with each other.
    return first.empty() ? "the stored colour image matches: its hash file is stale" : first;
}

// Compares the samples as numbers, so byte order plays no part here. It stops at the first
// difference and, unlike the colour check, draws no difference image.
std::string describeDepthDifference(const std::string& name, const ZuLayout& layout, const ZuFrameView& frame) {
    int32_t width = 0, height = 0;
    std::vector<uint16_t> stored;
    if (!ZuReadDepthPng(goldenPath(name, layout.depth), &width, &height, &stored) || width != frame.width ||
        height != frame.height) {
        return "no stored depth image to compare with";
    }
    for (size_t i = 0; i < stored.size(); ++i) {
        if (frame.depth[i] != stored[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "first differing depth (%zu, %zu): %u, stored %u", i % size_t(frame.width),
                          i / size_t(frame.width), unsigned(frame.depth[i]), unsigned(stored[i]));
            return text;
        }
    }
    return "the stored depth image matches: its hash file is stale";
}

}  // namespace

// The view borrows the device's buffers rather than copying them, so later drawing shows through
// it.
ZuFrameView ZuFrameOf(ZuOffscreenDevice& device) {
    ZuDeviceFinish(device.get());  // the buffers are read directly
    return ZuFrameView{device->colorBits, device->pitch, device->depth16, device->width, device->height};
}

// Walks row by row and skips the bytes between width × 3 and pitch, so the same picture hashes
// alike whatever the pitch.
uint64_t ZuHashFrameColor(const ZuFrameView& frame) {
    uint64_t hash = kBufferLayoutOffset;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.color + int64_t(y) * frame.pitch;
        for (int32_t i = 0; i < frame.width * 3; ++i) hash = fnv(hash, row[i]);
    }
    return hash;
}

uint64_t ZuHashFrameDepth(const ZuFrameView& frame) {
    uint64_t hash = kBufferLayoutOffset;
    for (size_t i = 0; i < size_t(frame.width) * size_t(frame.height); ++i) {
        // The inner call runs first and takes the low byte: 0x1234 is hashed as 34, then 12, the
        // reverse of what depthRows produces.
        hash = fnv(fnv(hash, uint8_t(frame.depth[i])), uint8_t(frame.depth[i] >> 8));
    }
    return hash;
}

::testing::AssertionResult ZuMatchesGoldenFrame(const std::string& name, const ZuFrameView& frame) {
    // A case with a .hash file uses the PNG layout, even if a .txt file exists as well. A name
    // with neither falls to the buffer layout, which is how new cases come to be stored that way.
    const ZuLayout& layout = exists(goldenPath(name, kPngLayout.hashes)) ? kPngLayout : kBufferLayout;
    const std::vector<uint8_t> rgb = rgbOf(frame);
    const std::vector<uint8_t> depth = depthRows(frame.depth, frame.width, frame.height);
    // The stored hashes match only if computed over the same byte order and from the same offset,
    // so the layout picks the function as well as the file names.
    const std::string color = hex(layout.pngOrder ? hashBytes(rgb) : ZuHashFrameColor(frame));
    const std::string depthHash = hex(layout.pngOrder ? hashBytes(depth) : ZuHashFrameDepth(frame));

    const char* update = std::getenv("ZU_UPDATE_GOLDEN");
    // Unset, empty and "0" all mean compare; any other value stores the frame and returns without
    // comparing.
    if (update && *update && std::string(update) != "0") {
        mkdir((std::string(ZU_SOURCE_DIR) + "/tests/golden").c_str(), 0755);
        std::ofstream out(goldenPath(name, layout.hashes));
        out << "color " << color << "\ndepth " << depthHash << "\n";
        // The writes are chained, so the first failure skips the rest and fails the test; files
        // already written by then stay.
        const bool written =
            bool(out) && writePng(goldenPath(name, layout.color), rgb, frame.width, frame.height, false) &&
            writePng(goldenPath(name, layout.depth), depth, frame.width, frame.height, true);
        if (!written) return ::testing::AssertionFailure() << "could not store golden case " << name;
        return ::testing::AssertionSuccess() << "stored golden case " << name;
    }

    std::string storedColor, storedDepth;
    if (!readHashes(goldenPath(name, layout.hashes), &storedColor, &storedDepth)) {
        return ::testing::AssertionFailure() << "no stored hashes for " << name << " ("
                                             << goldenPath(name, layout.hashes)
                                             << "); run with ZU_UPDATE_GOLDEN=1 to store them";
    }
    // A match returns before any image is written or read, so the stored pictures play no part in
    // a passing test.
    if (color == storedColor && depthHash == storedDepth) return ::testing::AssertionSuccess();

    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "golden case " << name << " differs";
    if (color != storedColor) {
        // The result is not checked: the images are only an aid, and the test fails on the hash
        // either way. Colour and depth are handled separately, so one message can report both.
        writePng(failurePath(name, ".actual.png"), rgb, frame.width, frame.height, false);
        failure << "\n  colour hash " << color << ", stored " << storedColor << "; "
                << describeColorDifference(name, layout, frame, rgb);
    }
    if (depthHash != storedDepth) {
        writePng(failurePath(name, "_depth.actual.png"), depth, frame.width, frame.height, true);
        failure << "\n  depth hash " << depthHash << ", stored " << storedDepth << "; "
                << describeDepthDifference(name, layout, frame);
    }
    failure << "\n  images in " << ZU_BINARY_DIR << "/golden-failures/";
    return failure;
}

bool ZuWriteColorPng(const std::string& path, const uint8_t* bgr, int32_t pitch, int32_t width, int32_t height) {
    // The depth pointer may be null because rgbOf reads only the colour fields.
    return writePng(path, rgbOf(ZuFrameView{bgr, pitch, nullptr, width, height}), width, height, false);
}

bool ZuWriteDepthPng(const std::string& path, const uint16_t* depth, int32_t width, int32_t height) {
    // There is no pitch parameter: the depth elements must follow one another without padding,
    // width × height of them.
    return writePng(path, depthRows(depth, width, height), width, height, true);
}
