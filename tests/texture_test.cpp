// Textures and the bitmap reader: headers, row order and padding, 32-bit files, the pixel offset, and
// malformed files that must fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/device.h"
#include "raster/raster.h"
#include "support/offscreen_device.h"
#include "support/temp_folder.h"

namespace {

// Builds small bitmap files in memory, writes them to a scratch folder and loads them through the
// texture functions on an offscreen device. The little-endian writers lay down the header fields
// and later patch single ones, which is how the malformed files are made from good ones.
// Successful loads are compared byte for byte with slices of the file, taken in reverse row order
// and without padding. Failing loads are checked for their result, a null texture and the message
// they print or return.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

// A bitmap file: headers with the given fields, then rows bottom first, each pixel's bytes from
// pixel(col, fileRow) and padding bytes 0xEE. Fields can be overwritten afterwards with put16/put32.
std::vector<uint8_t> bitmap(int32_t width, int32_t height, uint16_t bitCount = 24, uint32_t infoSize = 40) {
    const uint32_t bytes = bitCount / 8;
    const uint32_t rowBytes = bytes * uint32_t(width);
    // Rounds the row up to a multiple of four bytes: three 24-bit pixels take 9 bytes and are
    // stored in 12, while four pixels take exactly 12 and get no padding.
    const uint32_t fileRow = (rowBytes + 3) & ~3u;
    const uint32_t offset = 14 + infoSize;
    // The zero fill matters: fields not set below, such as the compression at byte 30, stay 0. The
    // 4-byte values the tests patch in rely on that.
    std::vector<uint8_t> out(offset + size_t(fileRow) * uint32_t(height), 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, uint32_t(out.size()));
    put32(out, 10, offset);
    put32(out, 14, infoSize);
    put32(out, 18, uint32_t(width));
    put32(out, 22, uint32_t(height));
    put16(out, 26, 1);
    put16(out, 28, bitCount);
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* row = out.data() + offset + size_t(r) * fileRow;
        // Row r starts at the value 100 * r, so a swapped row or a shifted column shows up as
        // different bytes. File row 1 of a 3-pixel image reads 100 to 108, then three bytes of
        // 0xEE.
        for (uint32_t i = 0; i < fileRow; ++i) row[i] = i < rowBytes ? uint8_t(r * 100 + i) : 0xEE;
    }
    return out;
}

// A scratch folder per test process, removed afterwards.
class TextureFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(folder_.path(), ""); }
    // Returns the full path for the loader. Opening with "wb" truncates, so a test can write the
    // same name for case after case.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_.file(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // An empty vector may have no data pointer to pass, so nothing is written and the file
        // stays at zero bytes.
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
        return path;
    }

    ZuTempFolder folder_{"zindrel-texture-"};
};

// Copies the texels as one block without row padding, so the comparisons also check that rows are
// tightly packed: a 3 by 2 image of 24 bits gives 18 bytes, not 24. The sizes come from the
// texture's own header, which must already be filled in.
std::vector<uint8_t> texelsOf(const ZuTexture* t) {
    const size_t n = size_t(t->infoHeader.width) * size_t(t->infoHeader.height) * (t->infoHeader.bitCount / 8);
    return std::vector<uint8_t>(t->texels, t->texels + n);
}

}  // namespace

TEST_F(TextureFiles, FourByTwoComesOutTopRowFirstWithItsHeaders) {
    std::vector<uint8_t> file = bitmap(4, 2);  // 12-byte rows: no padding
    const std::string path = write("four.bmp", file);
    ZuOffscreenDevice device;
    ZuTexture* texture = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), path.c_str(), &texture));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->targetBits, device->colorBits);
    EXPECT_EQ(texture->texelBytes, 3u);
    // The signature is read as a little-endian number: 'B' is 0x42 in the low byte and 'M' is 0x4D
    // in the high one.
    EXPECT_EQ(texture->fileHeader.type, 0x4D42);
    EXPECT_EQ(texture->fileHeader.size, file.size());
    EXPECT_EQ(texture->fileHeader.pixelOffset, 54u);
    EXPECT_EQ(texture->infoHeader.size, 40u);
    EXPECT_EQ(texture->infoHeader.width, 4);
    EXPECT_EQ(texture->infoHeader.height, 2);
    EXPECT_EQ(texture->infoHeader.bitCount, 24);
    std::vector<uint8_t> expected(file.begin() + 54 + 12, file.end());  // file row 1 (p4..p7) on top
    expected.insert(expected.end(), file.begin() + 54, file.begin() + 54 + 12);
    EXPECT_EQ(texelsOf(texture), expected);
    // Texel (0, 0) is p4, whose bytes are blue, green, red.
    EXPECT_EQ(fetchTexel(texture, 0.0f, 0.0f), uint32_t(file[66]) << 16 | uint32_t(file[67]) << 8 | file[68]);
    ZuDestroyTexture(texture);
}

TEST_F(TextureFiles, RowPaddingInTheFileIsSkipped) {
    const std::vector<uint8_t> file = bitmap(3, 2);  // 9 pixel bytes and 3 padding bytes per row
    ZuOffscreenDevice device;
    ZuTexture* texture = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), write("three.bmp", file).c_str(), &texture));
    // File row 1 starts at 54 + 12 = 66 and its pixels end before 75; bytes 75 to 77 are padding
    // and must not reach the texels.
    std::vector<uint8_t> expected(file.begin() + 54 + 12, file.begin() + 54 + 21);
    expected.insert(expected.end(), file.begin() + 54, file.begin() + 54 + 9);
    EXPECT_EQ(texelsOf(texture), expected);
    ZuDestroyTexture(texture);
}

TEST_F(TextureFiles, ThirtyTwoBitRowsAreFourBytesPerTexel) {
    const std::vector<uint8_t> file = bitmap(2, 2, 32);
    ZuOffscreenDevice device;
    ZuTexture* texture = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), write("deep.bmp", file).c_str(), &texture));
    // Two pixels of four bytes fill 8 bytes, already a multiple of four, so these rows have no
    // padding to skip.
    std::vector<uint8_t> expected(file.begin() + 54 + 8, file.end());
    expected.insert(expected.end(), file.begin() + 54, file.begin() + 54 + 8);
    EXPECT_EQ(texelsOf(texture), expected);
    // The 4-byte entry after the info header is kept; the rows still start at the pixel offset.
    EXPECT_EQ(std::vector<uint8_t>(texture->paletteEntry, texture->paletteEntry + 4),
              std::vector<uint8_t>(file.begin() + 54, file.begin() + 58));
    ZuDestroyTexture(texture);
}

TEST_F(TextureFiles, RowsStartAtThePixelOffset) {
    struct Case {
        const char* name;
        uint32_t infoSize, gap;  // a larger info header; bytes between the headers and the rows
    } cases[] = {{"a gap after the headers", 40, 16}, {"a 124-byte info header", 124, 0}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> plain = bitmap(3, 2, 24, c.infoSize);
        // The file is put together again as headers, gap and rows, since the helper places the
        // rows right after the headers.
        std::vector<uint8_t> file(plain.begin(), plain.begin() + 14 + c.infoSize);
        file.insert(file.end(), c.gap, 0x77);
        file.insert(file.end(), plain.begin() + 14 + c.infoSize, plain.end());
        // With the gap the rows start at 14 + 40 + 16 = 70; for the long header the value stays 14
        // + 124 = 138. The size field at byte 2 still holds the length without the gap, and the
        // load is expected to succeed all the same.
        put32(file, 10, 14 + c.infoSize + c.gap);
        ZuOffscreenDevice device;
        ZuTexture* texture = nullptr;
        ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), write("offset.bmp", file).c_str(), &texture)) << c.name;
        const size_t rows = 14 + c.infoSize + c.gap;
        // Rows lie 12 bytes apart but hold 9 bytes of pixels, hence +12 to +21 for file row 1 and
        // +0 to +9 for file row 0.
        std::vector<uint8_t> expected(file.begin() + rows + 12, file.begin() + rows + 21);
        expected.insert(expected.end(), file.begin() + rows, file.begin() + rows + 9);
        EXPECT_EQ(texelsOf(texture), expected) << c.name;
        ZuDestroyTexture(texture);
    }
}

TEST_F(TextureFiles, MalformedFilesFailCleanly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Takes the file by value and returns the changed copy, so the good files stay intact and
    // calls can be nested to patch two fields. A size of 2 writes 16 bits, another size 32.
    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v, int size) {
        if (size == 2) {
            put16(b, at, v);
        } else {
            put32(b, at, v);
        }
        return b;
    };
    const std::vector<uint8_t> good = bitmap(3, 2);
    const std::vector<uint8_t> deep = bitmap(3, 2, 32);
    cases.push_back({"empty file", {}});
    cases.push_back({"cut inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    // The good file has 54 + 2 * 12 = 78 bytes. Without the last 8 it ends at 70, four bytes into
    // the second stored row.
    cases.push_back({"cut inside the pixel rows", std::vector<uint8_t>(good.begin(), good.end() - 8)});
    cases.push_back({"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 54)});
    // Stored low byte first this gives "BA", so the first letter is right and only the second one
    // is wrong.
    cases.push_back({"bad signature", with(good, 0, 0x4142, 2)});
    cases.push_back({"12-byte info header", with(good, 14, 12, 4)});
    cases.push_back({"run-length compressed", with(good, 30, 1, 4)});
    cases.push_back({"bit fields", with(deep, 30, 3, 4)});
    cases.push_back({"8 bits per pixel", with(good, 28, 8, 2)});
    cases.push_back({"16 bits per pixel", with(good, 28, 16, 2)});
    cases.push_back({"zero width", with(good, 18, 0, 4)});
    cases.push_back({"zero height", with(good, 22, 0, 4)});
    cases.push_back({"negative width", with(good, 18, uint32_t(-3), 4)});
    cases.push_back({"negative (top-down) height", with(good, 22, uint32_t(-2), 4)});
    cases.push_back({"width beyond 16384", with(good, 18, 16385, 4)});
    cases.push_back({"height of 2^31 - 1", with(good, 22, 0x7FFFFFFF, 4)});
    // In 32 bits 0x40000001 * 4 wraps to 4, and four such rows make 16 bytes, which would fit in
    // the 24 bytes of pixels present. A size check done in 32 bits would therefore let this file
    // through.
    cases.push_back({"rows whose byte count overflows 32 bits", with(with(deep, 18, 0x40000001, 4), 22, 4, 4)});
    // 16384 * 16384 * 4 is 2^30 bytes, which does not overflow, so here the refusal has to come
    // from comparing with the 24 bytes that are there.
    cases.push_back({"the largest size with no pixels behind it", with(with(deep, 18, 16384, 4), 22, 16384, 4)});
    cases.push_back({"pixel offset 0", with(good, 10, 0, 4)});
    cases.push_back({"pixel offset inside the headers", with(good, 10, 40, 4)});
    // An offset equal to the file's length, 78, is the first one with no pixel byte behind it.
    cases.push_back({"pixel offset past the end", with(good, 10, uint32_t(good.size()), 4)});
    // Adding the 24 bytes of rows in 32 bits would wrap to 8 and look as if it lay inside the
    // file.
    cases.push_back({"pixel offset near 2^32", with(good, 10, 0xFFFFFFF0u, 4)});
    cases.push_back({"info header size near 2^32", with(good, 14, 0xFFFFFFF0u, 4)});

    for (const Case& c : cases) {
        const std::string path = write("bad.bmp", c.bytes);
        ZuOffscreenDevice device;
        ZuTexture* texture = reinterpret_cast<ZuTexture*>(&device);  // must be overwritten with null
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ZuCreateTextureFromFile(device.get(), path.c_str(), &texture)) << c.name;
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, nullptr) << c.name;
        // The message has to name the file and be exactly one line, whatever the cause of the
        // failure.
        EXPECT_NE(message.find(path), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.name << ": " << message;
    }
}

TEST_F(TextureFiles, PlainFormsReadTheDemoFileInTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is remembered for the end of the
    // test to put back.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    ZuOffscreenDevice device;
    ZuTexture* texture = nullptr;
    ::testing::internal::CaptureStderr();
    // The scratch folder is still empty, so the load fails. The message must name the file it
    // looked for, and the device's first texture slot must stay null.
    EXPECT_FALSE(ZuCreateTexture(device.get(), &texture));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("QM_VOLK.bmp"), std::string::npos);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(device->textures[0], nullptr);

    write("QM_VOLK.bmp", bitmap(5, 3));
    EXPECT_TRUE(ZuCreateTexture(device.get(), &texture));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->infoHeader.width, 5);
    ZuTexture other = *texture;
    // The copied record still points at the first texture's texels. Clearing the pointer makes
    // sure the comparison below sees what this load produced, and that no buffer is freed twice.
    other.texels = nullptr;
    EXPECT_TRUE(ZuLoadBitmap(&other));
    EXPECT_EQ(texelsOf(&other), texelsOf(texture));
    // This record lives on the stack, so only its texel array is freed here; the texture itself
    // goes through ZuDestroyTexture.
    delete[] other.texels;
    ZuDestroyTexture(texture);
    ZuDestroyTexture(nullptr);
    std::filesystem::current_path(previous);
}

TEST_F(TextureFiles, TheQuietFormsGiveTheReasonAndADirectorySaysSo) {
    const std::string good = write("good.bmp", bitmap(2, 2));
    const std::string empty = write("empty.bmp", {});
    const struct {
        std::string path;
        const char* reason;  // empty: read
    } cases[] = {
        {good, ""},
        {folder_.path(), "is a directory, not a file"},
        {folder_.file("missing.bmp"), "No such file or directory"},
        {empty, "file shorter than its headers"},
        {"", "no file name"},
    };
    for (const auto& c : cases) {
        ZuOffscreenDevice device;
        ZuTexture* texture = nullptr;
        char reason[128] = "";
        ::testing::internal::CaptureStderr();
        const bool read = ZuCreateTextureFromFileWithReason(device.get(), c.path.c_str(), &texture, reason, sizeof reason);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.path << ": nothing is printed";
        // The reason column drives all the checks: with no reason the call must return true and
        // give a texture, otherwise it must return false, leave null and hand back exactly this
        // text.
        EXPECT_EQ(read, *c.reason == 0) << c.path;
        EXPECT_EQ(texture != nullptr, read) << c.path;
        EXPECT_EQ(std::string(reason), c.reason) << c.path;
        // In the failing cases this passes null, which has to be accepted.
        ZuDestroyTexture(texture);
    }
    ::testing::internal::CaptureStderr();
    ZuTexture record{};
    // The printing form gives the same reason as the quiet one, with a prefix and the path before
    // it, as a single line.
    EXPECT_FALSE(ZuLoadBitmapFile(&record, folder_.path().c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ZuLoadBitmap: " + folder_.path() + ": is a directory, not a file\n");
}
