// Compares two screenshots (PNG or BMP, by name) pixel by pixel, leaving out a box in the top-left corner
// where each platform draws the frame-rate text in its own font. Used by CI on frames of other platforms.
//     compare_frames EXPECTED ACTUAL [BOX_WIDTH BOX_HEIGHT]
// Exit 0 when every pixel outside the box is equal, 1 when one differs, 2 when a file cannot be read.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/image_read.h"

namespace {

bool readImage(const std::string& path, ZuImage* image) {
    const bool bmp = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".bmp") == 0 ||
                                          path.compare(path.size() - 4, 4, ".BMP") == 0);
    return bmp ? ZuReadBmp(path, image) : ZuReadPng(path, image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: compare_frames EXPECTED ACTUAL [BOX_WIDTH BOX_HEIGHT]\n");
        return 2;
    }
    const int boxWidth = argc == 5 ? std::atoi(argv[3]) : 0;
    const int boxHeight = argc == 5 ? std::atoi(argv[4]) : 0;
    ZuImage expected, actual;
    for (int i = 1; i <= 2; ++i) {
        if (!readImage(argv[i], i == 1 ? &expected : &actual)) {
            std::fprintf(stderr, "compare_frames: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        std::printf("%s: %d x %d, expected %d x %d\n", argv[2], actual.width, actual.height, expected.width,
                    expected.height);
        return 1;
    }
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (x < boxWidth && y < boxHeight) continue;
            const size_t at = (size_t(y) * size_t(expected.width) + size_t(x)) * 3;
            if (expected.pixels[at] == actual.pixels[at] && expected.pixels[at + 1] == actual.pixels[at + 1] &&
                expected.pixels[at + 2] == actual.pixels[at + 2]) {
                continue;
            }
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    if (differing > 0) {
        const size_t at = (size_t(firstY) * size_t(expected.width) + size_t(firstX)) * 3;
        std::printf("%s: %ld pixels differ outside the %d x %d box; first at (%d, %d): blue-green-red "
                    "%02x%02x%02x, expected %02x%02x%02x\n",
                    argv[2], differing, boxWidth, boxHeight, firstX, firstY, actual.pixels[at],
                    actual.pixels[at + 1], actual.pixels[at + 2], expected.pixels[at], expected.pixels[at + 1],
                    expected.pixels[at + 2]);
        return 1;
    }
    std::printf("%s: every pixel outside the %d x %d box equals %s\n", argv[2], boxWidth, boxHeight, argv[1]);
    return 0;
}
