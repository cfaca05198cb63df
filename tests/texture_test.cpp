// Textures and the bitmap reader: headers, row order and padding, 32-bit files, the pixel offset, and
// malformed files that must fail cleanly; textures from pixels in memory and from PNG files, and reloads
// that fail without touching the texture.
#include <gtest/gtest.h>

#ifdef ZU_HAVE_PNG
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device/device.h"
#include "raster/raster.h"
#include "support/offscreen_device.h"
#include "support/temp_folder.h"

namespace {

// Checks texture loading by building image files byte by byte, writing them to a scratch folder
// and comparing the texels, headers, messages and drawn pixels that result. bitmap and bitmapOf
// lay out BMP bytes, pngFile encodes PNG where the build has it, and the TextureFiles fixture puts
// them on disk. texelsOf and contentsOf flatten a texture into bytes so that one comparison covers
// it, while drawn sends it through the rasterizer. Tests destroy the textures they make, and a
// failed creation must leave a null pointer.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

// Little-endian, low half first: 0x01020304 is stored as 04 03 02 01. Neither helper grows the
// vector, so all four bytes must exist already.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

// A bitmap file: headers with the given fields, then rows bottom first, each pixel's bytes from
// pixel(col, fileRow) and padding bytes 0xEE. Fields can be overwritten afterwards with put16/put32.
std::vector<uint8_t> bitmap(int32_t width, int32_t height, uint16_t bitCount = 24, uint32_t infoSize = 40) {
    const uint32_t bytes = bitCount / 8;
    const uint32_t rowBytes = bytes * uint32_t(width);
    // Rows in a bitmap file are padded to a multiple of four bytes: three 24-bit pixels take 9
    // bytes and fill 12, while four take exactly 12.
    const uint32_t fileRow = (rowBytes + 3) & ~3u;
    // The file header is 14 bytes long and the info header follows it, so the usual 40-byte one
    // puts the rows at 54, the number many tests below count from.
    const uint32_t offset = 14 + infoSize;
    std::vector<uint8_t> out(offset + size_t(fileRow) * uint32_t(height), 0);
    out[0] = 'B';
    out[1] = 'M';
    // Byte 2 holds the file size, 10 the pixel offset, 14 the info header's size, 18 the width, 22
    // the height, 26 the planes and 28 the bit count. The other fields stay zero, among them the
    // compression at 30; tests patch fields by these same positions.
    put32(out, 2, uint32_t(out.size()));
    put32(out, 10, offset);
    put32(out, 14, infoSize);
    put32(out, 18, uint32_t(width));
    put32(out, 22, uint32_t(height));
    put16(out, 26, 1);
    put16(out, 28, bitCount);
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* row = out.data() + offset + size_t(r) * fileRow;
        // A byte's value tells its row and place: file row 0 counts from 0 and row 1 from 100,
        // wrapping at 256. Swapped rows or shifted bytes therefore show, and a padding byte taken
        // for a pixel appears as 0xEE.
        for (uint32_t i = 0; i < fileRow; ++i) row[i] = i < rowBytes ? uint8_t(r * 100 + i) : 0xEE;
    }
    return out;
}

// A scratch folder per test process, removed afterwards.
class TextureFiles : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes files without a
    // folder.
    void SetUp() override { ASSERT_NE(folder_.path(), ""); }
    // Opening with "wb" replaces a file of the same name, which lets the loops below reuse one
    // name for each of their cases.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_.file(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so nothing is written; the file still
        // exists with length zero.
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        // Closing flushes the bytes, so the caller can have the path read at once.
        std::fclose(f);
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so names used in one test cannot meet
    // those of another.
    ZuTempFolder folder_{"zindrel-texture-"};
};

std::vector<uint8_t> texelsOf(const ZuTexture* t) {
    // Texel rows have no padding, unlike file rows, so the size is a plain product. The texture
    // must have texels that match its header.
    const size_t n = size_t(t->infoHeader.width) * size_t(t->infoHeader.height) * (t->infoHeader.bitCount / 8);
    return std::vector<uint8_t>(t->texels, t->texels + n);
}

// A bitmap file of top-row-first pixels (bitCount / 8 bytes each), as a program that saves the image writes.
std::vector<uint8_t> bitmapOf(int32_t width, int32_t height, uint16_t bitCount, const std::vector<uint8_t>& pixels) {
    // bitmap supplies the headers and the 0xEE padding; only the pixel bytes are replaced below.
    std::vector<uint8_t> file = bitmap(width, height, bitCount);
    const size_t rowBytes = size_t(width) * (bitCount / 8), fileRow = (rowBytes + 3) & ~size_t(3);
    for (int32_t r = 0; r < height; ++r) {
        // File row r takes image row height - 1 - r, since the file starts with the bottom row: of
        // three rows, row 2 is written first.
        std::copy_n(pixels.begin() + ptrdiff_t(size_t(height - 1 - r) * rowBytes), rowBytes,
                    file.begin() + ptrdiff_t(54 + size_t(r) * fileRow));
    }
    return file;
}

// The colour buffer after the texture is drawn over a 40 × 24 quad, its coordinates across the whole image.
std::vector<uint8_t> drawn(ZuTexture* texture) {
    ZuOffscreenDevice device;
    device->textures[0] = texture;
    // With 1/w at 1, the u/w and v/w fields are the texture coordinates themselves, from (0, 0) at
    // the top left corner to (1, 1) at the bottom right.
    const ZuScreenVertex a{3, 2, 0.5f, 0xFFFFFF, 0, 0, 1}, b{43, 2, 0.5f, 0xFFFFFF, 1, 0, 1},
                         c{3, 26, 0.5f, 0xFFFFFF, 0, 1, 1}, d{43, 26, 0.5f, 0xFFFFFF, 1, 1, 1};
    // The two triangles share the edge from b to c and are wound the same way, so together they
    // cover the quad.
    fillTexturedTriangle(device.get(), &a, &b, &c);
    fillTexturedTriangle(device.get(), &b, &d, &c);
    // The device only borrows the texture, so the slot is emptied before the device is destroyed;
    // the caller still owns it.
    device->textures[0] = nullptr;
    return device.color;
}

// Everything a texture holds but its texels pointer, field by field (padding left out), then its texels.
std::vector<uint8_t> contentsOf(const ZuTexture* t) {
    std::vector<uint8_t> out;
    // Copies a field's raw bytes. Whole structs are not passed, because padding between their
    // fields may hold arbitrary bytes that would make equal textures look different.
    const auto add = [&out](const auto& field) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&field);
        out.insert(out.end(), bytes, bytes + sizeof field);
    };
    const ZuBitmapFileHeader& f = t->fileHeader;
    const ZuBitmapInfoHeader& i = t->infoHeader;
    // targetBits is a pointer compared by value, so two textures can only match when made for the
    // same device, or both for none. The texels address is left out because equal textures have
    // different ones.
    add(t->targetBits), add(t->texelBytes);
    add(f.type), add(f.size), add(f.reserved1), add(f.reserved2), add(f.pixelOffset);
    add(i.size), add(i.width), add(i.height), add(i.planes), add(i.bitCount), add(i.compression);
    add(i.imageSize), add(i.xPixelsPerMeter), add(i.yPixelsPerMeter), add(i.colorsUsed), add(i.colorsImportant);
    add(t->paletteEntry);
    const std::vector<uint8_t> texels = texelsOf(t);
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

#ifdef ZU_HAVE_PNG
// A PNG file of the given IHDR fields and packed sample rows, with optional palette, transparency and gamma.
struct PngImage {
    // The tests initialise this struct by position, so a change in the order of members changes
    // what their values mean.
    uint32_t width, height;
    int colorType, bitDepth;
    std::vector<uint8_t> rows;  // height rows of packed samples, each ceil(width × channels × depth / 8) bytes
    std::vector<png_color> palette{};
    std::vector<uint8_t> trns{};  // palette alphas, or a grey or RGB colour as 16-bit big-endian samples
    bool interlaced = false;
    double gamma = 0;  // 0: no gAMA chunk
};

std::vector<uint8_t> pngFile(const PngImage& image) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(image.height);
    // The row length comes from the total, so rows must hold the same number of bytes for each
    // line, and the height must not be zero.
    const size_t rowBytes = image.rows.size() / image.height;
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.rows.data() + y * rowBytes);
    // An error in libpng jumps back to this point. png and info were set before it and do not
    // change afterwards, so both can still be destroyed; the caller gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "cannot write the PNG fixture";
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            // The io pointer given to libpng is the address of out, so each piece of the file is
            // appended there in the order it is written.
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty()) png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    if (!image.trns.empty()) {
        png_color_16 colour{};
        // Sample i is the byte pair at 2i, high byte first: {0, 4, 0, 5, 0, 6} gives red 4, green
        // 5, blue 6.
        const auto sample = [&](size_t i) { return png_uint_16(image.trns[2 * i] << 8 | image.trns[2 * i + 1]); };
        if (image.colorType == PNG_COLOR_TYPE_GRAY) colour.gray = sample(0);
        if (image.colorType == PNG_COLOR_TYPE_RGB) {
            colour.red = sample(0), colour.green = sample(1), colour.blue = sample(2);
        }
        // A palette image passes a list of alphas, one for each leading palette entry. Grey and
        // RGB images instead name the single colour that is transparent, and pass no list.
        const bool alphas = image.colorType == PNG_COLOR_TYPE_PALETTE;
        png_set_tRNS(png, info, alphas ? image.trns.data() : nullptr, alphas ? int(image.trns.size()) : 0, &colour);
    }
    if (image.gamma > 0) png_set_gAMA(png, info, image.gamma);
    // This writes the chunks that precede the image data, so palette, transparency and gamma have
    // to be set before it.
    png_write_info(png, info);
    if (image.interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}
#endif

}  // namespace

// The file's bytes are 0 to 11 for its first row and 100 to 111 for its second. The second is the
// top of the image, so texel (0, 0) is 100, 101, 102 and is fetched as 0x646566.
TEST_F(TextureFiles, FourByTwoComesOutTopRowFirstWithItsHeaders) {
    std::vector<uint8_t> file = bitmap(4, 2);  // 12-byte rows: no padding
    const std::string path = write("four.bmp", file);
    ZuOffscreenDevice device;
    ZuTexture* texture = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), path.c_str(), &texture));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->targetBits, device->colorBits);
    EXPECT_EQ(texture->texelBytes, 3u);
    // The letters B and M read as a little-endian number: 0x42 is the low byte and 0x4D the high
    // one.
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
    // The slice is bytes 66 to 74, the nine pixel bytes of the file's second row; the padding at
    // 75 to 77 is left out. The first row follows in the same way from 54.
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
    // Two 4-byte pixels make 8-byte rows without padding, so the upper row starts at 62. The
    // fourth byte of each pixel is expected to survive.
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
    // The rows begin late for two different reasons: at 14 + 40 + 16 = 70 behind a gap, and at 14
    // + 124 = 138 behind a longer header. A reader that assumed 54 would return 0x77 bytes or
    // header bytes as texels.
    for (const Case& c : cases) {
        const std::vector<uint8_t> plain = bitmap(3, 2, 24, c.infoSize);
        std::vector<uint8_t> file(plain.begin(), plain.begin() + 14 + c.infoSize);
        file.insert(file.end(), c.gap, 0x77);
        file.insert(file.end(), plain.begin() + 14 + c.infoSize, plain.end());
        // The inserted gap makes the offset that bitmap wrote too small, so it is written again
        // with the gap counted.
        put32(file, 10, 14 + c.infoSize + c.gap);
        ZuOffscreenDevice device;
        ZuTexture* texture = nullptr;
        ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), write("offset.bmp", file).c_str(), &texture)) << c.name;
        const size_t rows = 14 + c.infoSize + c.gap;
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
    // The vector is taken by value, so good and deep stay unchanged and calls can be nested to
    // patch two fields.
    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v, int size) {
        if (size == 2) {
            put16(b, at, v);
        } else {
            put32(b, at, v);
        }
        return b;
    };
    // Both base files are valid and 78 bytes long: 54 of headers and two rows of 12. Each case
    // then spoils one of them.
    const std::vector<uint8_t> good = bitmap(3, 2);
    const std::vector<uint8_t> deep = bitmap(3, 2, 32);
    cases.push_back({"empty file", {}});
    cases.push_back({"cut inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    // The 70 bytes left hold the first file row and only four bytes of the second.
    cases.push_back({"cut inside the pixel rows", std::vector<uint8_t>(good.begin(), good.end() - 8)});
    cases.push_back({"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 54)});
    // Stored low byte first, this makes the file start with B and A.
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
    // 0x40000001 pixels of 4 bytes are 0x100000004 bytes, which is 4 in 32 bits. Four such rows
    // would seem to need 16 bytes, and the file has 24, so only a wider calculation notices.
    cases.push_back({"rows whose byte count overflows 32 bits", with(with(deep, 18, 0x40000001, 4), 22, 4, 4)});
    // Both sides are at the permitted maximum, so the refusal has to come from comparing 2^30
    // pixel bytes with the length of the file.
    cases.push_back({"the largest size with no pixels behind it", with(with(deep, 18, 16384, 4), 22, 16384, 4)});
    cases.push_back({"pixel offset 0", with(good, 10, 0, 4)});
    cases.push_back({"pixel offset inside the headers", with(good, 10, 40, 4)});
    // An offset equal to the file size passes a test for lying beyond it, yet leaves no byte for
    // the rows.
    cases.push_back({"pixel offset past the end", with(good, 10, uint32_t(good.size()), 4)});
    // In 32 bits this offset plus the 24 bytes of rows wraps to 8, which would look like a
    // position inside the file.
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
        // The message must name the file and, by the count of newlines below, be exactly one line.
        EXPECT_NE(message.find(path), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.name << ": " << message;
    }
}

TEST_F(TextureFiles, PlainFormsReadTheDemoFileInTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is remembered here and restored at
    // the end of the test.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    ZuOffscreenDevice device;
    ZuTexture* texture = nullptr;
    ::testing::internal::CaptureStderr();
    // The folder is still empty, so the call has to fail, name the file it looked for and leave
    // texture slot 0 alone.
    EXPECT_FALSE(ZuCreateTexture(device.get(), &texture));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("QM_VOLK.bmp"), std::string::npos);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(device->textures[0], nullptr);

    write("QM_VOLK.bmp", bitmap(5, 3));
    EXPECT_TRUE(ZuCreateTexture(device.get(), &texture));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->infoHeader.width, 5);
    ZuTexture other = *texture;
    // The copied record shares its texels with the original. Loading frees the texels a record
    // already has, so without this line the original's would be freed under it.
    other.texels = nullptr;
    EXPECT_TRUE(ZuLoadBitmap(&other));
    EXPECT_EQ(texelsOf(&other), texelsOf(texture));
    // other is a local record, not one made by the library, so only its texel array is released;
    // ZuDestroyTexture is for texture, and accepts null as well.
    delete[] other.texels;
    ZuDestroyTexture(texture);
    ZuDestroyTexture(nullptr);
    std::filesystem::current_path(previous);
}

TEST_F(TextureFiles, TheQuietFormsGiveTheReasonAndADirectorySaysSo) {
    const std::string good = write("good.bmp", bitmap(2, 2));
    const std::string empty = write("empty.bmp", {});
    // An empty reason marks the one case that must succeed. The reason for the missing file is the
    // text strerror gives for ENOENT on Linux; the others are the reader's own.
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
        // Success, a non-null texture and an empty reason must go together, so each case is
        // checked in all three ways.
        EXPECT_EQ(read, *c.reason == 0) << c.path;
        EXPECT_EQ(texture != nullptr, read) << c.path;
        EXPECT_EQ(std::string(reason), c.reason) << c.path;
        ZuDestroyTexture(texture);
    }
    ::testing::internal::CaptureStderr();
    ZuTexture record{};
    EXPECT_FALSE(ZuLoadBitmapFile(&record, folder_.path().c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ZuLoadBitmapFile: " + folder_.path() + ": is a directory, not a file\n");
    // The cast gives both elements of the list the same type, which nullptr and a string literal
    // would not have by themselves.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {  // no name to show: the line has none
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ZuLoadBitmapFile(&record, path));
        ZuTexture* texture = nullptr;
        EXPECT_FALSE(ZuCreateTextureFromFile(nullptr, path, &texture));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "ZuLoadBitmapFile: no file name\nZuCreateTextureFromFile: no file name\n")
            << (path ? "an empty name" : "a null name");
    }
}

TEST_F(TextureFiles, PixelsFromMemoryMakeTheTextureTheirBitmapFileMakes) {
    const struct {
        int32_t width, height;
        uint16_t bits;
        // Two cases are tight (12 bytes for a 12-byte row). The others leave 7 bytes after a
        // 9-byte row and 3 after a 4-byte row; the pitch of 7 also shows that no multiple of four
        // is needed.
        int32_t pitch;  // beyond a row: bytes the texture must skip
    } cases[] = {{4, 2, 24, 12}, {3, 2, 24, 16}, {3, 3, 32, 12}, {1, 1, 32, 7}};
    for (const auto& c : cases) {
        const size_t rowBytes = size_t(c.width) * (c.bits / 8);
        // image holds the rows back to back, as the texels should be; memory holds the same rows
        // at the given pitch with 0xAB between them, so a gap read as pixels shows.
        std::vector<uint8_t> image(rowBytes * size_t(c.height)), memory(size_t(c.pitch) * size_t(c.height), 0xAB);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 41 + 7);  // fourth bytes included
        for (int32_t r = 0; r < c.height; ++r) {
            std::copy_n(image.begin() + ptrdiff_t(size_t(r) * rowBytes), rowBytes,
                        memory.begin() + ptrdiff_t(size_t(r) * size_t(c.pitch)));
        }
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits);
        ZuOffscreenDevice device;
        ZuTexture *fromMemory = nullptr, *fromFile = nullptr;
        ASSERT_TRUE(ZuCreateTextureFromPixels(device.get(), c.width, c.height, c.bits, memory.data(), c.pitch,
                                              &fromMemory)) << name;
        memory.assign(memory.size(), 0);  // copied: the caller's buffer is free again
        const std::string file = write(name + ".bmp", bitmapOf(c.width, c.height, c.bits, image));
        ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), file.c_str(), &fromFile)) << name;
        EXPECT_EQ(texelsOf(fromMemory), image) << name;
        EXPECT_EQ(texelsOf(fromMemory), texelsOf(fromFile)) << name;
        EXPECT_EQ(fromMemory->targetBits, device->colorBits);
        EXPECT_EQ(fromMemory->texelBytes, 3u);
        EXPECT_EQ(fromMemory->fileHeader.type, 0x4D42);
        EXPECT_EQ(fromMemory->fileHeader.pixelOffset, 54u);
        // The size counts file padding even though the texture was never a file: the 3 × 2 case at
        // 24 bits gives 54 + 24 = 78, not 72.
        EXPECT_EQ(fromMemory->fileHeader.size, fromFile->fileHeader.size) << name;
        EXPECT_EQ(fromMemory->infoHeader.size, 40u);
        EXPECT_EQ(fromMemory->infoHeader.width, c.width);
        EXPECT_EQ(fromMemory->infoHeader.height, c.height);
        EXPECT_EQ(fromMemory->infoHeader.planes, 1);
        EXPECT_EQ(fromMemory->infoHeader.bitCount, c.bits);
        EXPECT_EQ(fromMemory->infoHeader.compression, 0u);
        EXPECT_TRUE(drawn(fromMemory) == drawn(fromFile)) << name;
        ZuDestroyTexture(fromMemory);
        ZuDestroyTexture(fromFile);
    }
}

TEST_F(TextureFiles, PixelsThatCannotMakeATextureAreRefusedWithTheReason) {
    const std::vector<uint8_t> pixels(64, 0x5A);
    const struct {
        const char* reason;
        // Each case has one fault and is otherwise valid, so the reason can come from one check
        // only. The case 16385 wide has the right pitch of 49155 for this; a row of three 24-bit
        // pixels needs 9 bytes, so its pitch of 8 falls one short.
        int32_t width, height;
        uint32_t bits;
        const uint8_t* pixels;
        int32_t pitch;
    } cases[] = {
        {"bits per pixel other than 24 or 32", 2, 2, 16, pixels.data(), 8},
        {"bits per pixel other than 24 or 32", 2, 2, 8, pixels.data(), 8},
        {"width or height not in 1 to 16384", 0, 2, 24, pixels.data(), 8},
        {"width or height not in 1 to 16384", 2, -1, 24, pixels.data(), 8},
        {"width or height not in 1 to 16384", 16385, 1, 24, pixels.data(), 49155},
        {"no pixels", 2, 2, 24, nullptr, 8},
        {"pitch shorter than a row of pixels", 3, 2, 24, pixels.data(), 8},
        {"pitch shorter than a row of pixels", 2, 2, 32, pixels.data(), 7},
        {"pitch shorter than a row of pixels", 2, 2, 24, pixels.data() + 16, -8},
        {"pitch shorter than a row of pixels", 2, 1, 24, pixels.data(), 0},
    };
    for (const auto& c : cases) {
        ZuTexture* texture = reinterpret_cast<ZuTexture*>(uintptr_t(1));  // must be overwritten with null
        char reason[128] = "";
        // A null device is accepted, as the last part of this test and several later ones also
        // rely on.
        EXPECT_FALSE(ZuCreateTextureFromPixelsWithReason(nullptr, c.width, c.height, c.bits, c.pixels, c.pitch,
                                                         &texture, reason, sizeof reason)) << c.reason;
        EXPECT_EQ(texture, nullptr) << c.reason;
        EXPECT_STREQ(reason, c.reason);
    }
    ::testing::internal::CaptureStderr();
    // The printing form puts its own name before the reason. The first call has nowhere to store a
    // texture, the second has a place but no pixels.
    EXPECT_FALSE(ZuCreateTextureFromPixels(nullptr, 2, 2, 24, pixels.data(), 8, nullptr));
    ZuTexture* texture = nullptr;
    EXPECT_FALSE(ZuCreateTextureFromPixels(nullptr, 2, 2, 24, nullptr, 8, &texture));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ZuCreateTextureFromPixels: no place for the texture\nZuCreateTextureFromPixels: no pixels\n");
}

// The reload of issue 19: a 1 × 1 texture reloaded from a file that claims 16384 × 16384 and ends early
// kept its old texels under the new size, and the next draw read far past them.
TEST_F(TextureFiles, AFailedReloadLeavesTheTextureAsItWas) {
    const uint8_t one[3] = {0x10, 0x80, 0xF0};
    ZuTexture* texture = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromPixels(nullptr, 1, 1, 24, one, 3, &texture));
    const std::vector<uint8_t> before = contentsOf(texture), picture = drawn(texture);
    // Kept besides the contents: equal bytes at a new address would mean that the failed reload
    // had replaced the array.
    const uint8_t* texels = texture->texels;

    // The patched size asks for 2^30 bytes of texels. It is within the permitted range, so the
    // headers alone do not rule the file out.
    std::vector<uint8_t> huge = bitmap(4, 2, 32);  // headers of a 16384 × 16384 32-bit file, 32 bytes of body
    put32(huge, 18, 16384);
    put32(huge, 22, 16384);
    // A 24-bit file relabelled as 16-bit, with a size unlike the texture's 1 × 1, so a header
    // stored too early would show in the record.
    std::vector<uint8_t> badDepth = bitmap(5, 5);
    put16(badDepth, 28, 16);
    std::vector<uint8_t> cut = bitmap(17, 9);
    // A row of 17 pixels is 51 bytes padded to 52, so nine rows and the headers make 522 bytes;
    // 512 remain, and the end of the last row is missing.
    cut.resize(cut.size() - 10);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"16384 × 16384 with a short body", huge},
        {"headers only", std::vector<uint8_t>(huge.begin(), huge.begin() + 54)},
        {"a 16-bit 5 × 5 file", badDepth},
        {"a 17 × 9 file cut in its rows", cut},
        {"not an image", std::vector<uint8_t>(80, 'x')},
    };
    for (const auto& c : cases) {
        const std::string path = write("reload.bmp", c.bytes);
        char reason[128] = "";
        EXPECT_FALSE(ZuReadBitmapFile(texture, path.c_str(), reason, sizeof reason)) << c.name;
        // This also gives the search further down its meaning, since an empty reason would be
        // found in any message.
        EXPECT_STRNE(reason, "") << c.name;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(ZuLoadBitmapFile(texture, path.c_str())) << c.name;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(reason), std::string::npos) << c.name;
        EXPECT_EQ(texture->texels, texels) << c.name;
        // Covers the header fields as well as the texels: a new width over old texels would make
        // the draw below read past them.
        EXPECT_TRUE(contentsOf(texture) == before) << c.name << ": the record or its texels changed";
        EXPECT_TRUE(drawn(texture) == picture) << c.name;
    }

    // A good file replaces everything, as a new texture from it holds, and the old texels are freed (the
    // sanitizer build would see a leak).
    const std::string good = write("good.bmp", bitmap(3, 2));
    ZuTexture* fresh = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromFile(nullptr, good.c_str(), &fresh));
    // The reason buffer may be null with size 0 when the caller does not want the text.
    ASSERT_TRUE(ZuReadBitmapFile(texture, good.c_str(), nullptr, 0));
    EXPECT_EQ(texture->infoHeader.width, 3);
    EXPECT_EQ(texture->infoHeader.height, 2);
    // Both textures were made without a device, so their targetBits agree and the whole records
    // can be compared.
    EXPECT_TRUE(contentsOf(texture) == contentsOf(fresh));
    EXPECT_FALSE(ZuReadBitmapFile(nullptr, good.c_str(), nullptr, 0));
    ZuDestroyTexture(fresh);
    ZuDestroyTexture(texture);
}

#ifdef ZU_HAVE_PNG
TEST_F(TextureFiles, PngColourTypesBecomeTheTexelsABitmapOfTheImageHolds) {
    // Red, a half green and a colour with three different bytes, so both a wrong index and
    // exchanged channels can be seen.
    const std::vector<png_color> palette = {{0xFF, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x01, 0x02, 0x03}};
    const struct {
        const char* name;
        // Samples narrower than a byte are packed from the high bits down. 0xA0 at 1 bit is 1, 0,
        // 1; 0x1E at 4 bits is 1 and 14, widened by 17 to 17 and 238; 0x18 at 2 bits picks palette
        // entries 0, 1, 2.
        PngImage image;
        // 32 when the image has an alpha channel or a transparency chunk, otherwise 24. Palette
        // entries without an alpha of their own, and colours other than the transparent one, get
        // 0xFF.
        uint16_t bits;
        // 16-bit samples are divided by 257 and rounded: 0x0080 is 0.498 and becomes 0, 0x0081 is
        // 0.502 and becomes 1. Keeping just the high byte would give 0 for both.
        std::vector<uint8_t> texels;  // blue, green, red (, alpha), top row first
    } cases[] = {
        {"RGB, 8 bits", {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}}, 24, {3, 2, 1, 6, 5, 4}},
        {"RGBA, 8 bits", {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 9, 4, 5, 6, 0}}, 32, {3, 2, 1, 9, 6, 5, 4, 0}},
        {"RGB, 16 bits, rounded", {3, 1, PNG_COLOR_TYPE_RGB, 16,
                                   {0x00, 0x80, 0x00, 0x81, 0xFF, 0xFF,     // just below and above a half
                                    0x80, 0x7F, 0x80, 0x80, 0x12, 0x34,     // 127.998 and 128.0
                                    0x7F, 0xFF, 0, 0, 0xFE, 0xFF}},
         24, {0xFF, 1, 0, 0x12, 0x80, 0x80, 0xFE, 0, 0x7F}},
        {"grey, 8 bits", {2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 50, 200, 255}}, 24, {0, 0, 0, 50, 50, 50, 200, 200, 200, 255, 255, 255}},
        {"grey, 1 bit", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}}, 24, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"grey, 4 bits", {2, 1, PNG_COLOR_TYPE_GRAY, 4, {0x1E}}, 24, {17, 17, 17, 238, 238, 238}},
        {"grey and alpha, 8 bits", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 128, 9, 255}}, 32, {7, 7, 7, 128, 9, 9, 9, 255}},
        {"grey and alpha, 16 bits", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x12, 0x34, 0xFF, 0xFF}}, 32, {0x12, 0x12, 0x12, 0xFF}},
        {"palette, 2 bits", {3, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x18}, palette}, 24, {0, 0, 0xFF, 0, 0x80, 0, 3, 2, 1}},
        {"palette with transparency", {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, palette, {0x40}}, 32,
         {0, 0, 0xFF, 0x40, 0, 0x80, 0, 0xFF, 3, 2, 1, 0xFF}},
        {"RGB with a transparent colour", {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6}}, 32,
         {3, 2, 1, 0xFF, 6, 5, 4, 0}},
        {"grey with a transparent value", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 8}, {}, {0, 8}}, 32, {7, 7, 7, 0xFF, 8, 8, 8, 0}},
        {"RGB with a gamma of 1: samples as stored", {1, 1, PNG_COLOR_TYPE_RGB, 8, {10, 100, 200}, {}, {}, false, 1.0},
         24, {200, 100, 10}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> file = pngFile(c.image);
        // pngFile returns an empty vector when libpng fails, and there is nothing to load then.
        ASSERT_FALSE(file.empty()) << c.name;
        ZuOffscreenDevice device;
        ZuTexture* texture = nullptr;
        char reason[128] = "";
        // Known by its signature: the name says bitmap.
        ASSERT_TRUE(ZuCreateTextureFromFileWithReason(device.get(), write("image.bmp", file).c_str(), &texture, reason,
                                                      sizeof reason)) << c.name << ": " << reason;
        EXPECT_EQ(texture->infoHeader.width, int32_t(c.image.width)) << c.name;
        EXPECT_EQ(texture->infoHeader.height, int32_t(c.image.height)) << c.name;
        EXPECT_EQ(texture->infoHeader.bitCount, c.bits) << c.name;
        EXPECT_EQ(texelsOf(texture), c.texels) << c.name;
        ZuDestroyTexture(texture);
    }
}

TEST_F(TextureFiles, AnImageFromMemoryFromABitmapAndFromAPngDrawsTheSameBytes) {
    const int32_t width = 9, height = 7;  // odd sizes: padded bitmap rows, every interlace pass partial
    std::vector<uint8_t> rgb(size_t(width) * height * 3), bgr(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 29 + 3);
    // PNG rows put red first, while texels and bitmap rows put blue first, so the outer bytes of
    // each pixel change places.
    for (size_t i = 0; i < rgb.size(); i += 3) bgr[i] = rgb[i + 2], bgr[i + 1] = rgb[i + 1], bgr[i + 2] = rgb[i];
    ZuOffscreenDevice device;
    ZuTexture *memory = nullptr, *bmp = nullptr, *png = nullptr, *interlaced = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromPixels(device.get(), width, height, 24, bgr.data(), width * 3, &memory));
    ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), write("image.bmp", bitmapOf(width, height, 24, bgr)).c_str(), &bmp));
    PngImage image{uint32_t(width), uint32_t(height), PNG_COLOR_TYPE_RGB, 8, rgb};
    ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), write("image.png", pngFile(image)).c_str(), &png));
    // The same samples are written again in Adam7 order; only the order inside the file changes,
    // not the image.
    image.interlaced = true;
    ASSERT_TRUE(ZuCreateTextureFromFile(device.get(), write("adam7.png", pngFile(image)).c_str(), &interlaced));
    const std::vector<uint8_t> picture = drawn(memory);
    for (ZuTexture* t : {bmp, png, interlaced}) {
        EXPECT_EQ(texelsOf(t), bgr);
        // The info headers of the PNG textures must equal that of the texture from memory byte for
        // byte. The bitmap's is read from a file with zeros in every field after the bit count,
        // and is expected to differ.
        EXPECT_EQ(std::memcmp(&t->infoHeader, &memory->infoHeader, sizeof t->infoHeader) == 0, t != bmp);
        EXPECT_TRUE(drawn(t) == picture);
    }
    for (ZuTexture* t : {memory, bmp, png, interlaced}) ZuDestroyTexture(t);
}

TEST_F(TextureFiles, APngThatCannotBeReadChangesNothing) {
    const std::vector<uint8_t> good = pngFile({4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 0x33)});
    std::vector<uint8_t> huge = good;  // IHDR says 16384 × 16384 (the CRC follows suit); the body is 4 × 4
    // After the 8-byte signature and the 4-byte chunk length, the IHDR type is at byte 12, the
    // width at 16, the height at 20 and the checksum at 29. Numbers are big-endian: 16384 is
    // stored as 00 00 40 00.
    const auto setSide = [](std::vector<uint8_t> bytes, uint32_t width, uint32_t height) {
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = uint8_t(width >> (24 - 8 * i));
            bytes[20 + i] = uint8_t(height >> (24 - 8 * i));
        }
        // The checksum covers the 4-byte type and 13 bytes of data, 17 in all. It is renewed so
        // that the file is judged by its size and not refused for a wrong checksum.
        const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), bytes.data() + 12, 17));
        for (int i = 0; i < 4; ++i) bytes[29 + i] = uint8_t(crc >> (24 - 8 * i));
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Where the text begins with "cannot read PNG: ", the rest is left open, so only the start
        // is compared. The damaged header is the one case with a changed byte under an old
        // checksum.
        const char* reason;  // the start of it
    } cases[] = {
        {"16384 × 16384 with a short body", setSide(good, 16384, 16384), "cannot read PNG: "},
        {"16385 wide", setSide(good, 16385, 4), "width or height not in 1 to 16384"},
        {"cut in its image data", std::vector<uint8_t>(good.begin(), good.begin() + 50), "cannot read PNG: "},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "cannot read PNG: "},
        {"a damaged header", [&] { std::vector<uint8_t> b = good; b[17] ^= 1; return b; }(), "cannot read PNG: "},
    };
    const uint8_t one[4] = {1, 2, 3, 4};
    ZuTexture* texture = nullptr;
    ASSERT_TRUE(ZuCreateTextureFromPixels(nullptr, 1, 1, 32, one, 4, &texture));
    const std::vector<uint8_t> before = contentsOf(texture);
    for (const auto& c : cases) {
        const std::string path = write("bad.png", c.bytes);
        char reason[256] = "";
        ZuTexture* made = reinterpret_cast<ZuTexture*>(uintptr_t(1));
        EXPECT_FALSE(ZuCreateTextureFromFileWithReason(nullptr, path.c_str(), &made, reason, sizeof reason)) << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
        // rfind with position 0 can only match at the very start, so a result of 0 means that the
        // message begins with the expected text.
        EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << c.name << ": " << reason;
        // The same file is now loaded into a texture that already exists, whose header and texels
        // must both survive.
        EXPECT_FALSE(ZuReadBitmapFile(texture, path.c_str(), nullptr, 0)) << c.name;
        EXPECT_TRUE(contentsOf(texture) == before) << c.name;
    }
    ZuDestroyTexture(texture);
}
#else
TEST_F(TextureFiles, APngInABuildWithoutPngSaysSo) {
    // The PNG signature and the length of a first chunk, 13. At 12 bytes the file is also shorter
    // than a bitmap's headers, so the expected reason shows that the signature is looked at before
    // the length.
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    ZuTexture* texture = nullptr;
    char reason[128] = "";
    EXPECT_FALSE(ZuCreateTextureFromFileWithReason(
        nullptr, write("image.png", std::vector<uint8_t>(signature, signature + sizeof signature)).c_str(), &texture,
        reason, sizeof reason));
    EXPECT_STREQ(reason, "PNG files are not read in this build");
}
#endif
