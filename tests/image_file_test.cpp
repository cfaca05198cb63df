// Screenshot writers: PNG and BMP files read back pixel for pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/image_file.h"
#include "support/image_read.h"

namespace {

// A 5 × 3 image with padded rows (pitch 16), every pixel different.
std::vector<uint8_t> sample() {
    // Each row is 15 bytes of pixels and one of padding. The filler 0xEE (238) equals no pixel
    // byte, so padding that leaks into a file shows up in the comparison.
    std::vector<uint8_t> pixels(16 * 3, 0xEE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = &pixels[size_t(y * 16 + x * 3)];
            // The three channels cover separate ranges, 0 to 40, 100 to 102 and 200 to 206, so
            // swapped channels, rows or columns cannot compare equal.
            p[0] = uint8_t(10 * x);
            p[1] = uint8_t(100 + y);
            p[2] = uint8_t(200 + x + y);
        }
    }
    return pixels;
}

// Drops the padding by copying the first 15 of every 16 bytes, which leaves 45 bytes in the
// tightly packed layout the readers are expected to return.
std::vector<uint8_t> packed(const std::vector<uint8_t>& padded) {
    std::vector<uint8_t> out;
    for (int y = 0; y < 3; ++y) out.insert(out.end(), padded.begin() + y * 16, padded.begin() + y * 16 + 15);
    return out;
}

// An empty name gives the folder itself with a trailing slash, which the writable check below
// relies on. The folder must already exist, as nothing here creates it.
std::string tempPath(const char* name) { return std::string(ZU_BINARY_DIR) + "/tests/" + name; }

}  // namespace

TEST(ImageFile, PngAndBmpReadBackExactly) {
    const std::vector<uint8_t> pixels = sample();
    struct Case {
        const char* name;
        bool (*read)(const std::string&, ZuImage*);
    };
    // Each reader is tied to one format, so a file written in the wrong one fails to read. The
    // upper-case BMP also covers matching without regard to case.
    for (const Case& c : {Case{"image_file_test.png", ZuReadPng}, Case{"image_file_test.BMP", ZuReadBmp}}) {
        const std::string path = tempPath(c.name);
        std::string error;
        ASSERT_TRUE(ZuWriteImage(path.c_str(), pixels.data(), 16, 5, 3, &error)) << error;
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
    std::string error;
    EXPECT_FALSE(ZuWritePng("/nonexistent-folder/x.png", pixels.data(), 16, 5, 3, &error));
    EXPECT_NE(error, "");
    // Without this, the message left by the PNG writer would satisfy the check on the BMP writer.
    error.clear();
    EXPECT_FALSE(ZuWriteBmp("/nonexistent-folder/x.bmp", pixels.data(), 16, 5, 3, &error));
    EXPECT_NE(error, "");
    // Five pixels of three bytes need 15, so a pitch of 14 is one short. These three calls also
    // pass no error string, so a failure must be reported without one.
    EXPECT_FALSE(ZuWritePng(tempPath("x.png").c_str(), pixels.data(), 14, 5, 3, nullptr)) << "pitch too small";
    EXPECT_FALSE(ZuWriteBmp(tempPath("x.bmp").c_str(), nullptr, 16, 5, 3, nullptr));
    EXPECT_FALSE(ZuWriteImage(tempPath("x.png").c_str(), pixels.data(), 16, 0, 3, nullptr));
}

TEST(ImageFile, TheNameChoosesTheFormatAndOtherEndingsAreRefused) {
    // Only the last ending counts, so "shot.png.jpg" is unknown, and "png" without a dot is a bare
    // name.
    const struct {
        const char* name;
        ZuImageFormat format;
    } cases[] = {
        {"shot.png", ZuImageFormat::png},     {"SHOT.PNG", ZuImageFormat::png}, {"a/b.bmp", ZuImageFormat::bmp},
        {"shot.Bmp", ZuImageFormat::bmp},     {"shot.jpg", ZuImageFormat::unknown},
        {"shot", ZuImageFormat::unknown},     {"png", ZuImageFormat::unknown},
        {"shot.png.jpg", ZuImageFormat::unknown}, {"", ZuImageFormat::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(ZuImageFormatOf(c.name), c.format) << c.name;
    EXPECT_EQ(ZuImageFormatOf(nullptr), ZuImageFormat::unknown);
    EXPECT_FALSE(ZuCanWriteImageFormat(ZuImageFormat::unknown));

    const std::vector<uint8_t> pixels = sample();
    const std::string jpg = tempPath("image_file_test.jpg");
    // A file left by an earlier run would make the final check fail even if the writer created
    // nothing.
    std::remove(jpg.c_str());
    std::string error;
    EXPECT_FALSE(ZuWriteImage(jpg.c_str(), pixels.data(), 16, 5, 3, &error));
    EXPECT_EQ(error, "the name must end in .png or .bmp");
    EXPECT_EQ(std::fopen(jpg.c_str(), "rb"), nullptr) << "nothing is written under a name of another format";
}

TEST(ImageFile, TheWritableCheckLeavesNoTraceAndNamesWhatIsWrong) {
    const std::string fresh = tempPath("image_file_check_fresh.png");
    // Starts from a missing file; a leftover would turn this into the case of an existing file,
    // which the check must keep.
    std::remove(fresh.c_str());
    std::string error;
    EXPECT_TRUE(ZuCheckWritableFile(fresh.c_str(), &error)) << error;
    EXPECT_EQ(std::fopen(fresh.c_str(), "rb"), nullptr) << "the file made to find out is removed";

    const std::string kept = tempPath("image_file_check_kept.bmp");
    std::FILE* file = std::fopen(kept.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("old", file);
    std::fclose(file);
    EXPECT_TRUE(ZuCheckWritableFile(kept.c_str(), &error)) << error;
    file = std::fopen(kept.c_str(), "rb");
    ASSERT_NE(file, nullptr) << "an existing file stays";
    // The buffer is larger than the three bytes written, so the count exposes growth as well as
    // truncation: an emptied file would give 0.
    char text[8] = "";
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 3u) << "and keeps its bytes";
    std::fclose(file);

    // The third case uses the kept file as if it were a folder, so that file must exist until the
    // loop ends.
    const struct {
        std::string path;
        std::string reason;
    } refused[] = {
        {tempPath(""), "is a directory, not a file"},
        {tempPath("no-such-folder/x.png"), "the directory " + tempPath("no-such-folder") + " does not exist"},
        {kept + "/x.png", kept + " is not a directory"},
        {"", "no file name"},
    };
    for (const auto& c : refused) {
        error.clear();
        EXPECT_FALSE(ZuCheckWritableFile(c.path.c_str(), &error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
    }
    std::remove(kept.c_str());
}
