// Golden frames of the demo: hashes decide, stored images name the first differing pixel.
#include "support/demo_golden.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Turns a frame's colour and depth buffers into two hashes and compares their text forms with
// those stored under a case name. Equal hashes end the check without opening an image; otherwise
// the buffers that differ are written out and compared pixel by pixel with the stored PNG. In
// update mode the same hashes and images are stored instead of compared. Frames hold
// blue-green-red rows that may be padded, while the images are packed red-green-blue, so a frame
// goes through rgbOf before it is written or compared as a picture.
constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// The byte goes in before the multiplication, and the unsigned product wraps modulo 2^64. Changing
// either step invalidates every stored hash.
uint64_t fnv(uint64_t hash, uint8_t byte) { return (hash ^ byte) * kFnvPrime; }

std::string goldenPath(const std::string& name, const char* suffix) {
    return std::string(ZU_SOURCE_DIR) + "/tests/golden/" + name + suffix;
}

// The result of mkdir is ignored because the folder usually exists already. It makes one level
// only, so ZU_BINARY_DIR must exist; if it doesn't, the later image write fails.
std::string failurePath(const std::string& name, const char* suffix) {
    const std::string dir = std::string(ZU_BINARY_DIR) + "/golden-failures";
    mkdir(dir.c_str(), 0755);
    return dir + "/" + name + suffix;
}

std::string hex(uint64_t value) {
    // Sixteen digits and the terminator. Zero padding gives each value one spelling (255 becomes
    // 00000000000000ff), so hashes can be compared as strings.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// One PNG read back: rows of samples, 3 bytes (RGB) or one 16-bit value per pixel.
struct PngImage {
    int32_t width = 0;
    int32_t height = 0;
    int bitDepth = 0;
    int channels = 0;
    std::vector<uint8_t> bytes;  // big-endian samples, as PNG stores them
};

bool readPng(const std::string& path, PngImage* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    const bool grey = !(png.format & PNG_FORMAT_FLAG_COLOR);
    // The format must be chosen before PNG_IMAGE_SIZE is evaluated, since the size follows from
    // it: two bytes a pixel for grey, three for colour.
    png.format = grey ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_RGB;
    image->width = int32_t(png.width);
    image->height = int32_t(png.height);
    image->channels = grey ? 1 : 3;
    image->bitDepth = grey ? 16 : 8;
    image->bytes.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image->bytes.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
              bool grey16) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = grey16 ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows, so pixels must hold exactly width × height
    // pixels without padding. The zero before it keeps 16-bit input from being reduced to 8 bits.
    return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

std::vector<uint8_t> rgbOf(const ZuFrameView& frame) {
    std::vector<uint8_t> rgb(size_t(frame.width) * frame.height * 3);
    for (int32_t y = 0; y < frame.height; ++y) {
        // The row offset is computed in 64 bits and with its sign, so a negative pitch, for rows
        // stored bottom-up, works too.
        const uint8_t* row = frame.color + int64_t(y) * frame.pitch;
        for (int32_t x = 0; x < frame.width; ++x) {
            // The target has no padding: at width 640, pixel (2, 1) starts at byte (640 + 2) * 3 =
            // 1926.
            uint8_t* p = &rgb[(size_t(y) * frame.width + x) * 3];
            p[0] = row[3 * x + 2];
            p[1] = row[3 * x + 1];
            p[2] = row[3 * x];
        }
    }
    return rgb;
}

bool readHashes(const std::string& name, std::string* color, std::string* depth) {
    std::ifstream in(goldenPath(name, ".txt"));
    std::string colorKey, depthKey;
    // Four words are expected in this order, and the labels are checked as well as read. A missing
    // file fails the first read; on failure the outputs may be partly filled and must not be used.
    return bool(in >> colorKey >> *color >> depthKey >> *depth) && colorKey == "color" && depthKey == "depth";
}

std::string describeColorDifference(const std::string& name, const ZuFrameView& frame,
                                    const std::vector<uint8_t>& rgb) {
    PngImage expected;
    // The size check comes first because the loop below indexes both images with the same offsets.
    if (!readPng(goldenPath(name, ".png"), &expected) || expected.width != frame.width ||
        expected.height != frame.height) {
        return "no stored colour image to compare with";
    }
    std::vector<uint8_t> diff(rgb.size(), 0);
    std::string first;
    // The loop goes on after the first difference, so the diff image marks every differing pixel
    // while the text names just one.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] == expected.bytes[i] && rgb[i + 1] == expected.bytes[i + 1] && rgb[i + 2] == expected.bytes[i + 2]) {
            continue;
        }
        diff[i] = 255;  // differing pixels in red on black
        if (first.empty()) {
            // Three bytes make a pixel: at width 640, i = 1929 gives pixel 643, which is (3, 1).
            const size_t pixel = i / 3;
            char text[160];
            std::snprintf(text, sizeof text, "first differing colour pixel (%zu, %zu): rgb %02x%02x%02x, stored %02x%02x%02x",
                          pixel % size_t(frame.width), pixel / size_t(frame.width), rgb[i], rgb[i + 1], rgb[i + 2],
                          expected.bytes[i], expected.bytes[i + 1], expected.bytes[i + 2]);
            first = text;
        }
    }
    writePng(failurePath(name, ".diff.png"), diff, frame.width, frame.height, false);
    return first.empty() ? "the stored colour image matches: its hash file is stale" : first;
}

std::string describeDepthDifference(const std::string& name, const ZuFrameView& frame) {
    PngImage expected;
    if (!readPng(goldenPath(name, "_depth.png"), &expected) || expected.width != frame.width ||
        expected.height != frame.height) {
        return "no stored depth image to compare with";
    }
    // The simplified libpng API delivers 16-bit samples in the machine's own byte order, so they
    // compare directly with the depth elements, without a swap.
    const uint16_t* stored = reinterpret_cast<const uint16_t*>(expected.bytes.data());
    for (size_t i = 0; i < size_t(frame.width) * frame.height; ++i) {
        if (frame.depth[i] != stored[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "first differing depth (%zu, %zu): %u, stored %u", i % size_t(frame.width),
                          i / size_t(frame.width), unsigned(frame.depth[i]), unsigned(stored[i]));
            return text;
        }
    }
    return "the stored depth image matches: its hash file is stale";
}

std::vector<uint8_t> depthBytes(const ZuFrameView& frame) {
    const size_t count = size_t(frame.width) * frame.height;
    std::vector<uint8_t> bytes(count * 2);
    // One copy is enough because depth rows have no pitch; they follow each other without padding.
    std::memcpy(bytes.data(), frame.depth, bytes.size());  // the simplified API takes native 16-bit samples
    return bytes;
}

}  // namespace

uint64_t ZuHashFrameColor(const ZuFrameView& frame) {
    uint64_t hash = kFnvOffset;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.color + int64_t(y) * frame.pitch;
        // Bytes are hashed in the buffer's blue-green-red order, so hashing the pixels of the
        // stored PNG would give another value.
        for (int32_t i = 0; i < frame.width * 3; ++i) hash = fnv(hash, row[i]);
    }
    return hash;
}

uint64_t ZuHashFrameDepth(const ZuFrameView& frame) {
    uint64_t hash = kFnvOffset;
    for (size_t i = 0; i < size_t(frame.width) * frame.height; ++i) {
        // The low byte goes in first whatever the machine's byte order: 0x1234 adds 0x34, then
        // 0x12.
        hash = fnv(fnv(hash, uint8_t(frame.depth[i])), uint8_t(frame.depth[i] >> 8));
    }
    return hash;
}

::testing::AssertionResult ZuMatchesDemoFrame(const std::string& name, const ZuFrameView& frame) {
    const std::string color = hex(ZuHashFrameColor(frame)), depth = hex(ZuHashFrameDepth(frame));
    const std::vector<uint8_t> rgb = rgbOf(frame);
    const char* update = std::getenv("ZU_UPDATE_GOLDEN");
    // Unset, empty and exactly "0" mean compare; any other value, even "no", stores the frame.
    if (update && *update && std::string(update) != "0") {
        mkdir((std::string(ZU_SOURCE_DIR) + "/tests/golden").c_str(), 0755);
        std::ofstream out(goldenPath(name, ".txt"));
        out << "color " << color << "\ndepth " << depth << "\n";
        // The first failure skips the writes after it, so the case may then be stored in part.
        const bool written = bool(out) && writePng(goldenPath(name, ".png"), rgb, frame.width, frame.height, false) &&
                             writePng(goldenPath(name, "_depth.png"), depthBytes(frame), frame.width, frame.height, true);
        if (!written) return ::testing::AssertionFailure() << "could not store golden case " << name;
        return ::testing::AssertionSuccess() << "stored golden case " << name;
    }

    std::string storedColor, storedDepth;
    if (!readHashes(name, &storedColor, &storedDepth)) {
        return ::testing::AssertionFailure() << "no stored hashes for " << name << " (" << goldenPath(name, ".txt")
                                             << "); run with ZU_UPDATE_GOLDEN=1 to store them";
    }
    if (color == storedColor && depth == storedDepth) return ::testing::AssertionSuccess();

    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "golden case " << name << " differs";
    // Each buffer is handled on its own, so a frame whose depth alone changed leaves no colour
    // image behind.
    if (color != storedColor) {
        writePng(failurePath(name, ".actual.png"), rgb, frame.width, frame.height, false);
        failure << "\n  colour hash " << color << ", stored " << storedColor << "; "
                << describeColorDifference(name, frame, rgb);
    }
    if (depth != storedDepth) {
        writePng(failurePath(name, "_depth.actual.png"), depthBytes(frame), frame.width, frame.height, true);
        failure << "\n  depth hash " << depth << ", stored " << storedDepth << "; " << describeDepthDifference(name, frame);
    }
    failure << "\n  images in " << ZU_BINARY_DIR << "/golden-failures/";
    return failure;
}

bool ZuWriteColorPng(const std::string& path, const uint8_t* bgr, int32_t pitch, int32_t width, int32_t height) {
    // The view's depth may be null here because rgbOf reads only the colour rows, the pitch and
    // the size.
    return writePng(path, rgbOf(ZuFrameView{bgr, pitch, nullptr, width, height}), width, height, false);
}

bool ZuWriteDepthPng(const std::string& path, const uint16_t* depth, int32_t width, int32_t height) {
    // Likewise, depthBytes touches neither the colour pointer nor the pitch.
    return writePng(path, depthBytes(ZuFrameView{nullptr, 0, depth, width, height}), width, height, true);
}
