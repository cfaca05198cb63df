// Screenshot writers: PNG and BMP files read back pixel for pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/image_file.h"
#include "support/image_read.h"

namespace {

// A 5 × 3 image with padded rows (pitch 16), every pixel different.
std::vector<uint8_t> sample() {
    std::vector<uint8_t> pixels(16 * 3, 0xEE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = &pixels[size_t(y * 16 + x * 3)];
            p[0] = uint8_t(10 * x);
            p[1] = uint8_t(100 + y);
            p[2] = uint8_t(200 + x + y);
        }
    }
    return pixels;
}

std::vector<uint8_t> packed(const std::vector<uint8_t>& padded) {
    std::vector<uint8_t> out;
    for (int y = 0; y < 3; ++y) out.insert(out.end(), padded.begin() + y * 16, padded.begin() + y * 16 + 15);
    return out;
}

std::string tempPath(const char* name) { return std::string(ZU_BINARY_DIR) + "/tests/" + name; }

}  // namespace

TEST(ImageFile, PngAndBmpReadBackExactly) {
    const std::vector<uint8_t> pixels = sample();
    struct Case {
        const char* name;
        bool (*read)(const std::string&, ZuImage*);
    };
    for (const Case& c : {Case{"image_file_test.png", ZuReadPng}, Case{"image_file_test.BMP", ZuReadBmp}}) {
        const std::string path = tempPath(c.name);
        char error[128] = "";
        ASSERT_TRUE(ZuWriteImage(path.c_str(), pixels.data(), 16, 5, 3, error, sizeof error)) << error;
        ZuImage image;
        ASSERT_TRUE(c.read(path, &image)) << c.name << ": the extension chooses the format";
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.pixels, packed(pixels)) << c.name;
        std::remove(path.c_str());
    }
}

TEST(ImageFile, FailuresReportWhy) {
    const std::vector<uint8_t> pixels = sample();
    char error[128] = "";
    EXPECT_FALSE(ZuWritePng("/nonexistent-folder/x.png", pixels.data(), 16, 5, 3, error, sizeof error));
    EXPECT_NE(std::string(error), "");
    error[0] = 0;
    EXPECT_FALSE(ZuWriteBmp("/nonexistent-folder/x.bmp", pixels.data(), 16, 5, 3, error, sizeof error));
    EXPECT_NE(std::string(error), "");
    EXPECT_FALSE(ZuWritePng(tempPath("x.png").c_str(), pixels.data(), 14, 5, 3, nullptr, 0)) << "pitch too small";
    EXPECT_FALSE(ZuWriteBmp(tempPath("x.bmp").c_str(), nullptr, 16, 5, 3, nullptr, 0));
    EXPECT_FALSE(ZuWriteImage(tempPath("x.png").c_str(), pixels.data(), 16, 0, 3, nullptr, 0));
}
