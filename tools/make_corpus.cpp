// Writes the fuzz targets' seed corpora: well-formed and malformed bitmaps and PNG files, draw scenes around
// the demo's mesh and hostile streams, and screen triangles for the rasterizers. Usage: make_corpus OUTPUT_DIR.
#ifdef ZU_HAVE_PNG
#include <png.h>
#include <zlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/demo_mesh.h"
#include "fuzz/draw_scene.h"
#include "fuzz/fuzz_support.h"
#include "raster/raster.h"

namespace {

namespace fs = std::filesystem;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Finite, since the largest float is about 3.4e38, but doubling or squaring it gives infinity. It
// reaches code that checks its inputs for finiteness and overflows afterwards.
constexpr float kHuge = 3.0e38f;
constexpr float kTiny = 1.0e-42f;  // a denormal

// Creates or replaces the file and reports whether all of it was written. An empty vector succeeds
// and leaves an empty file, because fwrite then returns 0, which equals the size asked for.
bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts too:
    // buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    return std::fclose(file) == 0 && ok;
}

// ---- bitmaps ----

struct BitmapShape {
    // The seed tables fill this struct by position, as in {4, 2, 24, 0, 0x4D42, 20}, so reordering
    // the fields would silently change what the seeds mean. Width and height go into the header as
    // given, negative or zero included.
    int32_t width;
    int32_t height;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint16_t type = 0x4D42;  // "BM"
    int64_t pixelOffset = -1;  // -1: right after the headers and colour table
    // Changes only the size the info header claims. bitmap() writes the same 40 bytes of header
    // whatever is set here, so 12 or 124 disagrees with the real layout.
    uint32_t infoSize = 40;
    int64_t rows = -1;        // rows of pixels written; -1: all (capped for huge shapes)
};

// A bitmap file of the shape: headers, the colour table its bit count calls for, padded pixel rows.
std::vector<uint8_t> bitmap(const BitmapShape& shape) {
    // Bit counts 1 to 8 get two to that power entries: 4 bits give 16 entries, or 64 bytes. Zero
    // and larger counts get no table.
    const uint32_t tableEntries = shape.bitCount <= 8 && shape.bitCount > 0 ? 1u << shape.bitCount : 0;
    // Widening to 64 bits comes before the absolute value, because the smallest int32_t has no
    // positive counterpart in 32 bits. The product with a 16-bit count then fits as well.
    const int64_t rowBits = int64_t(std::llabs(int64_t(shape.width))) * shape.bitCount;
    // Rounds a row up to a multiple of four bytes. Three pixels of 24 bits are 72 bits: (72 + 31)
    // / 32 = 3 words, so 12 bytes, of which 3 are padding.
    const int64_t rowBytes = (rowBits + 31) / 32 * 4;
    int64_t rows = shape.rows >= 0 ? shape.rows : std::llabs(int64_t(shape.height));
    // Dividing the 1 MiB limit by the row count avoids a product that could overflow, and the
    // first test keeps zero from being the divisor. For 4096 × 4096 at 24 bits a row is 12288
    // bytes against 1048576 / 4096 = 256, so no rows are written.
    if (rows > 0 && rowBytes > (1 << 20) / rows) rows = 0;  // huge shapes carry their headers only
    // An explicit offset changes this header field alone. The pixels still follow the table, so an
    // offset of 20 or 0xFFFFFFF0 points away from them.
    const uint32_t offset = shape.pixelOffset >= 0 ? uint32_t(shape.pixelOffset) : 54 + 4 * tableEntries;

    ZuFuzzWriter out;
    out.u16(shape.type);
    // The size fields count the rows really written, not the claimed height. A huge shape whose
    // rows were dropped therefore states 54 bytes plus its table.
    out.u32(uint32_t(54 + 4 * tableEntries + rows * rowBytes));
    out.u16(0);
    out.u16(0);
    out.u32(offset);
    out.u32(shape.infoSize);
    out.i32(shape.width);
    out.i32(shape.height);
    out.u16(1);
    out.u16(shape.bitCount);
    out.u32(shape.compression);
    out.u32(uint32_t(rows * rowBytes));
    out.i32(2835);
    out.i32(2835);
    out.u32(tableEntries);
    out.u32(0);
    for (uint32_t i = 0; i < tableEntries; ++i) {
        // Entries are four bytes, the last one zero. The products wrap at 256, which gives varied
        // colours: entry 1 is 85, 204, 7.
        out.u8(uint8_t(i * 85));
        out.u8(uint8_t(255 - i * 51));
        out.u8(uint8_t(i * 7));
        out.u8(0);
    }
    for (int64_t r = 0; r < rows; ++r) {
        // Row and column both enter the value, so mixed-up rows or a wrong stride change the
        // picture: row 0 starts with 1, 14, 27 and row 1 with 30, 43, 56. Padding bytes get the
        // pattern as well, not zeros.
        for (int64_t b = 0; b < rowBytes; ++b) out.u8(uint8_t(r * 29 + b * 13 + 1));
    }
    return out.out;
}

// Shortens a copy and leaves the caller's bytes alone. The minimum stops resize from growing the
// data with zeros when the size is past the end.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

#ifdef ZU_HAVE_PNG
// A PNG file of width × height pixels of the format (a libpng simplified-API format), samples from a pattern.
std::vector<uint8_t> png(uint32_t width, uint32_t height, uint32_t format) {
    png_image image;
    // libpng's simplified API expects the structure zeroed before its fields are set, its opaque
    // pointer above all.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    const bool indexed = (format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    // Four entries match the samples below: i % 4 gives indices 0 to 3, so each one lies inside
    // the palette.
    image.colormap_entries = indexed ? 4 : 0;
    // The size is in bytes, so the 16-bit linear format gets two per sample and the pattern fills
    // each half separately. It depends on the format set above.
    std::vector<uint8_t> samples(PNG_IMAGE_SIZE(image));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(indexed ? i % 4 : i * 53 + 17);
    std::vector<uint8_t> colormap(indexed ? PNG_IMAGE_COLORMAP_SIZE(image) : 1);
    for (size_t i = 0; i < colormap.size(); ++i) colormap[i] = uint8_t(i * 31 + 5);
    png_alloc_size_t size = 0;
    // A libpng macro that takes the structure and the size by name and adds the address operators
    // itself. It runs the write without a buffer to learn the length; the zeros ask for no
    // conversion to 8 bits and for tightly packed rows.
    if (!png_image_write_get_memory_size(image, size, 0, samples.data(), 0, indexed ? colormap.data() : nullptr)) {
        return {};
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, indexed ? colormap.data() : nullptr)) {
        return {};
    }
    // The second call sets size to the bytes really written, so the buffer is cut to that. An
    // empty result from this function means failure, which writePngs() checks for.
    out.resize(size);
    return out;
}

// The file with its header's width and height replaced, the header's check value made to match.
std::vector<uint8_t> withSize(std::vector<uint8_t> file, uint32_t width, uint32_t height) {
    // In a PNG the 8-byte signature, 4-byte chunk length and 4-byte chunk type put the width at 16
    // and the height at 20, high byte first. 16384 becomes 00 00 40 00.
    for (int i = 0; i < 4; ++i) {
        file[16 + i] = uint8_t(width >> (24 - 8 * i));
        file[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The check value covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12, which puts the value itself at 29. Left stale, it could get the file refused
    // before its size is looked at.
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) file[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return file;
}

bool writePngs(const fs::path& dir) {
    // Shared by the damaged seeds below. Cutting 20 bytes removes the 12-byte end chunk, the
    // 4-byte check value of the image data and the last 4 bytes of that data.
    const std::vector<uint8_t> rgb = png(4, 2, PNG_FORMAT_RGB);
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"png_rgb_4x2", rgb},
        {"png_rgba_3x3", png(3, 3, PNG_FORMAT_RGBA)},
        {"png_grey_5x1", png(5, 1, PNG_FORMAT_GRAY)},
        {"png_grey_alpha_2x2", png(2, 2, PNG_FORMAT_GA)},
        {"png_rgb_16bit_3x2", png(3, 2, PNG_FORMAT_LINEAR_RGB)},
        {"png_palette_alpha_4x4", png(4, 4, PNG_FORMAT_RGBA_COLORMAP)},
        {"png_claims_16384_square", withSize(rgb, 16384, 16384)},
        {"png_claims_16385_wide", withSize(rgb, 16385, 2)},
        {"png_cut_in_image_data", truncated(rgb, rgb.size() - 20)},
        {"png_signature_only", truncated(rgb, 8)},
    };
    for (const auto& seed : seeds) {
        // An image that failed to encode is treated like a failed write and stops the run, so no
        // empty PNG seed is left behind unnoticed.
        if (seed.second.empty() || !writeFile(dir / (std::string(seed.first) + ".png"), seed.second)) return false;
    }
    return true;
}
#else
// Without libpng there is nothing to write, and that counts as success so that the other corpora
// are still made.
bool writePngs(const fs::path&) { return true; }
#endif

bool writeBitmaps(const fs::path& dir) {
    struct Seed {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Wrong-signature and truncation seeds start from this valid shape, so each differs from a
    // readable file in one respect.
    BitmapShape small{4, 2};
    BitmapShape wrongType = small;
    wrongType.type = 0x5858;
    const std::vector<uint8_t> full = bitmap(small);
    // Cut points are header size plus row bytes. For 16 × 16 a row is 48 bytes, so 54 + 48 * 7 + 5
    // ends five bytes into the eighth row. The 16384-square seed asks for one row: its 49152 bytes
    // stay under bitmap()'s limit, where all rows would have been dropped and no pixel bytes left
    // to cut.
    const std::vector<Seed> seeds = {
        {"valid_24_4x2", full},
        {"valid_24_3x1_padded", bitmap({3, 1})},
        {"valid_24_1x1", bitmap({1, 1})},
        {"valid_24_5x3", bitmap({5, 3})},
        {"valid_24_17x9", bitmap({17, 9})},
        {"valid_24_64x64", bitmap({64, 64})},
        {"bits_1_8x2", bitmap({8, 2, 1})},
        {"bits_4_4x2", bitmap({4, 2, 4})},
        {"bits_8_4x4", bitmap({4, 4, 8})},
        {"bits_16_4x2", bitmap({4, 2, 16})},
        {"bits_32_4x2", bitmap({4, 2, 32})},
        {"bits_32_3x3", bitmap({3, 3, 32})},
        {"bits_0_4x2", bitmap({4, 2, 0})},
        {"bits_48_2x2", bitmap({2, 2, 48})},
        {"bits_65535_1x1", bitmap({1, 1, 65535})},
        {"empty", {}},
        {"truncated_header_10", truncated(full, 10)},
        {"truncated_header_14", truncated(full, 14)},
        {"truncated_header_30", truncated(full, 30)},
        {"truncated_header_53", truncated(full, 53)},
        {"truncated_after_headers", truncated(full, 54)},
        {"truncated_rows_16x16", truncated(bitmap({16, 16}), 54 + 48 * 7 + 5)},
        {"truncated_rows_32bit", truncated(bitmap({4, 2, 32}), 60)},
        {"wrong_signature", bitmap(wrongType)},
        {"compression_rle8", bitmap({4, 2, 8, 1})},
        {"compression_rle4", bitmap({4, 2, 4, 2})},
        {"compression_bitfields", bitmap({4, 2, 32, 3})},
        {"compression_24_rle8", bitmap({4, 2, 24, 1})},
        {"zero_width", bitmap({0, 2})},
        {"zero_height", bitmap({4, 0})},
        {"negative_width", bitmap({-4, 2})},
        {"negative_height_top_down", bitmap({4, -2})},
        {"negative_both", bitmap({-4, -2})},
        {"min_width", bitmap({std::numeric_limits<int32_t>::min(), 1})},
        {"huge_width", bitmap({0x7FFFFFFF, 1})},
        {"huge_height", bitmap({1, 0x7FFFFFFF})},
        {"huge_both", bitmap({0x7FFFFFFF, 0x7FFFFFFF})},
        {"row_bytes_overflow_24", bitmap({0x55555556, 1})},
        {"row_bytes_overflow_32", bitmap({0x40000000, 1, 32})},
        {"area_overflow_32bit_product", bitmap({65536, 65536})},
        {"area_wraps_to_zero", bitmap({32768, 32768, 32})},
        {"area_large_short_file", bitmap({4096, 4096})},
        {"pixel_offset_past_end", bitmap({4, 2, 24, 0, 0x4D42, 0xFFFFFFF0})},
        {"pixel_offset_inside_headers", bitmap({4, 2, 24, 0, 0x4D42, 20})},
        {"pixel_offset_zero", bitmap({4, 2, 24, 0, 0x4D42, 0})},
        {"info_header_core_12", bitmap({4, 2, 24, 0, 0x4D42, -1, 12})},
        {"info_header_v5_124", bitmap({4, 2, 24, 0, 0x4D42, -1, 124})},
        {"extra_rows_after_image", bitmap({4, 2, 24, 0, 0x4D42, -1, 40, 5})},
        // Files whose headers pass the first reads and that are refused later: a reload from one of them once
        // left the texture with the new size over its old texels.
        {"reload_16384_square_short_body", truncated(bitmap({16384, 16384, 24, 0, 0x4D42, -1, 40, 1}), 54 + 64)},
        {"reload_64x64_cut_in_rows", truncated(bitmap({64, 64}), 54 + 192 * 10)},
        {"reload_32bit_8x8_cut_in_rows", truncated(bitmap({8, 8, 32}), 54 + 4 + 32 * 3)},
    };
    for (const Seed& seed : seeds) {
        if (!writeFile(dir / (std::string(seed.name) + ".bmp"), seed.bytes)) return false;
    }
    return writePngs(dir);
}

// ---- draw scenes ----


std::vector<uint8_t> floatBytes(const std::vector<float>& values) {
    // Stores the floats through the fuzz writer, the form in which a scene carries its vertex
    // stream.
    ZuFuzzWriter out;
    out.floats(values.data(), values.size());
    return out.out;
}

// Flattens the mesh to 24 vertices of 8 floats, 768 bytes in all. The code below indexes it as i *
// 8 + field: 0 to 2 position, 3 to 5 normal, 6 and 7 texture coordinates.
std::vector<float> pyramidFloats() {
    std::vector<float> v(&ZuDemoPyramid[0][0], &ZuDemoPyramid[0][0] + 24 * 8);
    return v;
}

// The demo's frame: its matrices, texture slot 0, and the two copies drawn with format 0x112.
ZuDrawScene demoScene() {
    ZuDrawScene scene;
    scene.textureMask = 1;
    // 0x112 combines 0x002 for position, 0x010 for the normal and 0x100 for texture coordinates,
    // as the format seeds further down show. The second draw adds the offset flag, which sets the
    // two copies apart.
    scene.draws = {{ZuFuzzSetFormat | ZuFuzzBind, 0x112}, {ZuFuzzSetFormat | ZuFuzzBind | ZuFuzzOffset, 0x112}};
    scene.vertices = floatBytes(pyramidFloats());
    return scene;
}

// Scenes name a render state by its index in the fuzz table, not by its number. A state that is
// not in the table falls through as its own low byte.
uint8_t code(uint32_t state) {
    for (uint8_t i = 0; i < kZuFuzzStateCount; ++i) {
        if (kZuFuzzStates[i] == state) return i;
    }
    return uint8_t(state);
}

// Takes the scene by value and appends to the copy, so the demo stays unchanged and calls can be
// stacked. Earlier states stay in front of the new ones.
ZuDrawScene withStates(ZuDrawScene scene, std::vector<std::pair<uint32_t, uint32_t>> states) {
    for (const auto& s : states) scene.states.push_back({code(s.first), s.second});
    return scene;
}

// Changes the format in the draws and leaves flags and vertex bytes alone, so the same pyramid
// data gets read under another layout.
ZuDrawScene withFormat(ZuDrawScene scene, uint16_t format) {
    for (ZuFuzzDraw& draw : scene.draws) draw.format = format;
    return scene;
}

ZuDrawScene withVertices(ZuDrawScene scene, const std::vector<float>& floats) {
    scene.vertices = floatBytes(floats);
    return scene;
}

// The pyramid with one value of every vertex replaced.
std::vector<float> pyramidWith(int field, float value) {
    std::vector<float> v = pyramidFloats();
    // The index steps over whole vertices: field 2 of vertex 3 is float 3 * 8 + 2 = 26.
    for (int i = 0; i < 24; ++i) v[size_t(i * 8 + field)] = value;
    return v;
}

// Screen-space triangles with colours for the colour-only path: x, y, z, colour as float bits.
std::vector<float> colourTriangles() {
    const uint32_t colours[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
    std::vector<float> v;
    // One triangle per line: the first lies inside a 640 × 480 screen, the second reaches past its
    // edges, and the third has all its corners on one point.
    const float points[9][3] = {{100, 100, 0.5f}, {300, 120, 0.5f}, {150, 400, 0.5f},
                                {-50, -50, 0.1f}, {700, 10, 0.2f},  {320, 900, 0.3f},
                                {5, 5, 0},        {5, 5, 0},        {5, 5, 0}};
    for (int i = 0; i < 9; ++i) {
        v.insert(v.end(), points[i], points[i] + 3);
        float c;
        // Copies the bits instead of converting the number. Converted, 0x0000FF00 would become
        // 65280.0, whose bit pattern is a different colour.
        std::memcpy(&c, &colours[i % 3], sizeof c);
        v.push_back(c);
        // Four more floats bring the vertex to eight, the same 32 bytes as a pyramid vertex.
        v.push_back(0.25f);
        v.push_back(0.75f);
        v.push_back(0.0f);
        v.push_back(0.0f);
    }
    return v;
}

// The length comes from the source array, since sizeof m would give the size of a pointer. The
// destination must have room for a whole matrix.
void setMatrix(float* m, const ZuMatrix& source) { std::memcpy(m, source.m, sizeof source.m); }

// Builds the seeds in memory, then encodes them in one loop. push_back stores a copy, so a block
// can go on changing its scene after adding it; fields it doesn't reset carry over into its next
// seed.
bool writeDrawScenes(const fs::path& dir) {
    struct Seed {
        const char* name;
        ZuDrawScene scene;
    };
    std::vector<Seed> seeds;
    const ZuDrawScene demo = demoScene();
    seeds.push_back({"demo_frame", demo});
    for (uint8_t screen : {1, 2, 3}) {
        ZuDrawScene s = demo;
        s.screen = screen;
        seeds.push_back({screen == 1 ? "demo_frame_97x61" : screen == 2 ? "demo_frame_16x9" : "demo_frame_1x1", s});
    }
    seeds.push_back({"demo_untextured", withStates(demo, {{ZuRsTexturedDepth, 0}})});
    seeds.push_back({"demo_unlit", withStates(demo, {{ZuRsLighting, 0}})});
    seeds.push_back({"demo_specular_sources", withStates(demo, {{ZuRsSpecular, 1},
                                                                {ZuRsAmbient, 0x00406080},
                                                                {ZuRsDiffuseSource, 1},
                                                                {ZuRsSpecularSource, 2},
                                                                {ZuRsAmbientSource, 2},
                                                                {ZuRsEmissiveSource, 1}})});
    seeds.push_back({"demo_projection_window_off", withStates(demo, {{ZuRsProjectionWindow, 0}})});
    seeds.push_back({"demo_wireframe_mode", withStates(demo, {{ZuRsFillMode, 3}, {137, 5}})});
    {
        ZuDrawScene s = demo;
        // The first draw is the only one here to carry the set-format flag, so the spinning draws
        // after it run on the format already in place.
        s.draws = {{ZuFuzzSetFormat | ZuFuzzBind | ZuFuzzClear, 0x112},
                   {ZuFuzzSpin, 0x112},
                   {ZuFuzzSpin | ZuFuzzOffset | ZuFuzzClear, 0x112},
                   {ZuFuzzSpin | ZuFuzzBind, 0x112}};
        s.textureMask = 0xFF;
        seeds.push_back({"demo_spin_all_slots", s});
    }
    {
        ZuDrawScene s = demo;
        s.textureMask = 0;
        seeds.push_back({"demo_no_texture", s});
    }
    {
        ZuDrawScene s = demo;  // the camera inside the pyramid, looking through its base
        // Each matrix has its own two-bit mode: world at bit 0, view at bit 2, projection at bit
        // 4. Here the view alone is built from parameters, namely eye, target and up vector.
        s.matrixModes = ZuFuzzMatrixBuilt << 2;
        const float view[9] = {0, 0, 24.5f, 0, 0, 40, 0, 1, 0};
        std::memcpy(s.view, view, sizeof view);
        seeds.push_back({"camera_inside_object", s});
    }
    {
        ZuDrawScene s = demo;  // the near plane cuts the pyramid: vertices at and behind the eye
        s.matrixModes = ZuFuzzMatrixBuilt | ZuFuzzMatrixBuilt << 2 | ZuFuzzMatrixBuilt << 4;
        const float world[4] = {0.3f, 0, 0, -8};
        const float view[9] = {0, 0, -12, 0, 0, 0, 0, 1, 0};
        // Field of view, aspect ratio, near and far distance. With the near plane at only 0.01,
        // vertices very close to the eye stay in play.
        const float lens[4] = {1.5f, 1.3333334f, 0.01f, 1000};
        std::memcpy(s.world, world, sizeof world);
        std::memcpy(s.view, view, sizeof view);
        std::memcpy(s.projection, lens, sizeof lens);
        seeds.push_back({"near_plane_crossing", s});
    }
    {
        ZuDrawScene s = demo;
        s.matrixModes = ZuFuzzMatrixRaw | ZuFuzzMatrixRaw << 2 | ZuFuzzMatrixRaw << 4;
        seeds.push_back({"singular_zero_matrices", s});
        // The raw modes set above still apply. Starting from identity confines the damage to one
        // element per matrix; a zero in the last diagonal place makes the projection singular.
        ZuMatrix identity;
        ZuMatrixIdentity(&identity);
        setMatrix(s.world, identity);
        setMatrix(s.view, identity);
        setMatrix(s.projection, identity);
        s.world[0] = kNaN;
        s.view[5] = kInf;
        s.projection[15] = 0;
        seeds.push_back({"non_finite_matrices", s});
    }
    {
        ZuDrawScene s = demo;
        s.matrixModes = ZuFuzzMatrixBuilt << 4;
        const float lenses[][4] = {{0, 1.3333334f, 10, 110}, {0.785f, 0, 10, 110}, {0.785f, 1.33f, 10, 10},
                                   {0.785f, 1.33f, 0, 110}, {-1, -1, -10, -110}, {kNaN, kInf, kHuge, -kHuge}};
        const char* names[] = {"lens_zero_fov", "lens_zero_aspect", "lens_near_equals_far", "lens_zero_near",
                               "lens_negative", "lens_non_finite"};
        // Entry i of both arrays belongs together, and the count must match their length. Each
        // pass overwrites the whole lens, so nothing carries over from the one before.
        for (int i = 0; i < 6; ++i) {
            std::memcpy(s.projection, lenses[i], sizeof lenses[i]);
            seeds.push_back({names[i], s});
        }
    }
    {
        ZuDrawScene s = demo;
        // The bits mark which optional parts the scene carries: 2 and 4 go with the viewport and
        // projection window, 1 and 8 with the camera position and material below.
        s.has = 2 | 4;
        // Adding the first and third values wraps in 32 bits: 0xFFFFFFFF + 0xFFFFFFFF gives
        // 0xFFFFFFFE. The depth range runs backwards, from 1 to 0.
        s.viewport = ZuViewport{0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 0.0f};
        s.projectionWindow = ZuProjectionWindow{0, 0, 0, 0, 0, 0};
        seeds.push_back({"viewport_huge_window_zero", s});
        s.viewport = ZuViewport{100, 50, 20, 10, 0.5f, 0.5f};
        s.projectionWindow = ZuProjectionWindow{-0.25f, 0.5f, 0.25f, 0.5f, 0.0f, 1.0f};
        seeds.push_back({"viewport_small_window_zoomed", s});
    }
    {
        ZuDrawScene s = demo;
        s.has = 1 | 8;
        s.cameraPosition = ZuVector3{kNaN, 0, kInf};
        s.material.power = kNaN;
        s.material.specular = ZuColorValue{kHuge, -kHuge, kInf, kNaN};
        s.material.emissive = ZuColorValue{-1, 2, 0.5f, 1};
        s = withStates(s, {{ZuRsSpecular, 1}});
        seeds.push_back({"material_and_camera_non_finite", s});
    }
    {
        ZuDrawScene s = withStates(demo, {{ZuRsSpecular, 1}, {ZuRsAmbient, 0xFFFFFFFF}});
        // The leading numbers cover an ordinary slot, a negative one, a very large one and a gap,
        // so a light table can't count on small consecutive values.
        ZuFuzzLightSet a{0, ZuLight{}, 1}, b{-7, ZuLight{}, 1}, c{1 << 30, ZuLight{}, 0}, d{3, ZuLight{}, 1};
        a.light.diffuse = ZuColorValue{kHuge, kHuge, kHuge, 1};
        a.light.direction = ZuVector3{kNaN, 0, 0};
        b.light.type = 2;
        b.light.specular = ZuColorValue{1, 1, 1, 1};
        // A zero vector has no direction, so normalising it would divide by zero. The denormal
        // parts of the last light's direction vanish when squared in float, leaving a length of 1
        // from z.
        b.light.direction = ZuVector3{0, 0, 0};
        c.light.type = 3;
        d.light.ambient = ZuColorValue{-5, kInf, 0.5f, 1};
        d.light.direction = ZuVector3{kTiny, -kTiny, 1};
        s.lights = {a, b, c, d};
        seeds.push_back({"lights_hostile", s});
    }
    const struct {
        const char* name;
        uint16_t format;
    } formats[] = {{"format_position_only", 0x002}, {"format_pretransformed", 0x004},
                   {"format_both_positions", 0x116}, {"format_normal_no_texture", 0x012},
                   {"format_normal_diffuse_texture", 0x152}, {"format_everything", 0x1DE},
                   {"format_position_texture", 0x102},   {"format_none", 0x000},
                   {"format_all_bits", 0xFFFF},            {"format_position8", 0x118}};
    // The pyramid's bytes stay the same, so a format with a different vertex size shifts where the
    // fields are read.
    for (const auto& f : formats) seeds.push_back({f.name, withFormat(demo, f.format)});
    {
        ZuDrawScene s = withVertices(withFormat(demo, 0x142), colourTriangles());
        seeds.push_back({"colour_only_triangles", s});
        seeds.push_back({"colour_only_untextured", withStates(s, {{ZuRsTexturedDepth, 0}})});
    }
    seeds.push_back({"stream_nan_positions", withVertices(demo, pyramidWith(0, kNaN))});
    seeds.push_back({"stream_infinite_depth", withVertices(demo, pyramidWith(2, kInf))});
    seeds.push_back({"stream_huge_positions", withVertices(demo, pyramidWith(1, kHuge))});
    seeds.push_back({"stream_behind_eye", withVertices(demo, pyramidWith(2, -36.0f))});
    seeds.push_back({"stream_at_eye_plane", withVertices(demo, pyramidWith(2, -36.0f + 1e-3f))});
    seeds.push_back({"stream_zero_normals", withVertices(demo, pyramidWith(3, 0.0f))});
    {
        std::vector<float> v = pyramidFloats();
        for (int i = 0; i < 24; ++i) v[size_t(i * 8 + 4)] = v[size_t(i * 8 + 5)] = 0.0f;
        seeds.push_back({"stream_all_zero_normals", withVertices(demo, v)});
        v = pyramidFloats();
        for (int i = 0; i < 24; ++i) {
            // The two conditions have different periods, so the first four vertices already cover
            // each pairing: huge with 7.5, negative with NaN, huge with NaN, negative with 7.5.
            v[size_t(i * 8 + 6)] = i % 2 ? -5.0f : 1e30f;
            v[size_t(i * 8 + 7)] = i % 3 ? kNaN : 7.5f;
        }
        seeds.push_back({"stream_texture_coordinates_outside", withVertices(demo, v)});
        v = pyramidFloats();
        // Rotates the damaged coordinate: vertex 0 loses x, vertex 1 y, vertex 2 z, and so on, so
        // no vertex is wholly denormal.
        for (int i = 0; i < 24; ++i) v[size_t(i * 8 + i % 3)] = kTiny;
        seeds.push_back({"stream_denormals", withVertices(demo, v)});
    }
    {
        ZuDrawScene s = demo;
        // The stream is 768 bytes, so this leaves two stray zero bytes after the last vertex. The
        // sizes then only shrink, to 31 (one byte short of a vertex), 1 and none, so what remains
        // is still real vertex data.
        s.vertices.resize(770);
        seeds.push_back({"stream_770_bytes", s});
        s.vertices.resize(31);
        seeds.push_back({"stream_31_bytes", s});
        s.vertices.resize(1);
        seeds.push_back({"stream_1_byte", s});
        s.vertices.clear();
        seeds.push_back({"stream_empty", s});
    }
    {
        ZuDrawScene s = demo;
        s.draws = {{ZuFuzzSetFormat, 0x112}};
        seeds.push_back({"draw_without_binding", s});
        // Only the first and last draws bind, so the two between them change the format over a
        // stream bound under 0x112.
        s.draws = {{ZuFuzzSetFormat | ZuFuzzBind, 0x112}, {ZuFuzzSetFormat, 0x1DE}, {ZuFuzzSetFormat, 0x004},
                   {ZuFuzzSetFormat | ZuFuzzBind, 0x116}};
        seeds.push_back({"format_changes_after_binding", s});
        s.draws = {{ZuFuzzBind, 0}, {ZuFuzzSetFormat, 0x112}};
        seeds.push_back({"bind_before_format", s});
    }
    for (const Seed& seed : seeds) {
        // The names carry no extension, since these files are encoded scenes and not a picture
        // format.
        if (!writeFile(dir / seed.name, ZuDrawSceneEncode(seed.scene))) return false;
    }
    return true;
}

// ---- screen triangles ----

struct RasterSeed {
    const char* name;
    ZuScreenVertex v[3];
    uint8_t mode;  // bit 0: no Gouraud fill, bit 1: no textured fill, bit 2: 32-bit depth, bit 3: 640 × 480
    uint8_t textureMask;
};

// The defaults give a white vertex at mid-texture with w of 1, so a seed spells out only what it
// tests. u, v and w are stored as given, without dividing: the last three fields are the already
// divided values, w being the reciprocal.
ZuScreenVertex at(int32_t x, int32_t y, float z = 0.25f, uint32_t color = 0x00FFFFFF, float u = 0.5f,
                  float v = 0.5f, float w = 1.0f) {
    return ZuScreenVertex{x, y, z, color, u, v, w};
}

bool writeRasterSeeds(const fs::path& dir) {
    // The distance between these two is 4294967295, which doesn't fit in int32_t, so edge setup on
    // them needs wider arithmetic.
    const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Several seeds sit on either side of a limit. In 16.16 fixed point 32767 * 65536 still fits
    // in 32 signed bits and 32768 * 65536 does not; 480 is the first row below a 480-row screen;
    // 1.0000001f is the next float above 1.
    const RasterSeed seeds[] = {
        {"general", {at(100, 50, 0.1f, 0xFF, 0, 0), at(300, 200, 0.5f, 0xFF00, 1, 0), at(50, 400, 0.9f, 0xFF0000, 0, 1)}, 0, 1},
        {"flat_top", {at(0, 0), at(4, 0), at(0, 4)}, 0, 1},
        {"flat_bottom", {at(10, 0), at(0, 10), at(20, 10)}, 0, 1},
        {"one_row", {at(0, 7), at(100, 7), at(50, 7)}, 0, 1},
        {"diagonal_line", {at(0, 0), at(5, 5), at(10, 10)}, 0, 1},
        {"single_point", {at(3, 3), at(3, 3), at(3, 3)}, 0, 1},
        {"span_off_left", {at(-10, 0, 0.5f, 0, 0, 0), at(10, 0, 0.5f, 200, 1, 0), at(0, 20)}, 0, 3},
        {"whole_screen", {at(-1, -1), at(700, -1), at(-1, 500, 0.5f, 0xFF, 1, 1, 0.5f)}, 0, 0xFF},
        {"off_every_side", {at(-300, 240), at(320, -300), at(940, 780)}, 0, 2},
        {"wholly_off_left", {at(-30, 10), at(-5, 40), at(-10, 90)}, 0, 1},
        {"wholly_below", {at(10, 480), at(40, 600), at(90, 500)}, 0, 1},
        {"x_at_fixed_point_limit", {at(-32767, 0), at(32767, 100), at(0, 479)}, 0, 1},
        {"x_past_fixed_point_limit", {at(-32768, 0), at(32768, 100), at(40000, 479)}, 0, 1},
        {"x_extreme", {at(kMin, 10), at(kMax, 20), at(0, 30)}, 0, 1},
        {"y_extreme_tall", {at(10, kMin), at(20, kMax), at(30, 0)}, 0, 1},
        {"y_extreme_split", {at(0, kMin), at(639, 240), at(320, kMax)}, 0, 1},
        {"all_extreme", {at(kMin, kMin), at(kMax, kMax), at(kMin, kMax)}, 0, 1},
        {"depth_non_finite", {at(10, 10, kNaN), at(200, 20, kInf), at(30, 200, -kInf)}, 0, 1},
        {"depth_outside_range", {at(10, 10, -1.0f), at(200, 20, 1.0000001f), at(30, 200, 1e30f)}, 4, 1},
        {"w_zero", {at(10, 10, 0.5f, 0xFFFFFF, 0.5f, 0.5f, 0), at(200, 20), at(30, 200)}, 0, 1},
        {"w_non_finite", {at(10, 10, 0.5f, 0xFFFFFF, 0.5f, 0.5f, kNaN), at(200, 20, 0.5f, 0xFFFFFF, 1, 1, kInf),
                          at(30, 200, 0.5f, 0xFFFFFF, 0, 0, -1)}, 0, 0xFF},
        {"texture_coordinates_outside", {at(10, 10, 0.5f, 0xFFFFFF, -5, -5), at(200, 20, 0.5f, 0xFFFFFF, 1e30f, 2),
                                         at(30, 200, 0.5f, 0xFFFFFF, kNaN, -kInf)}, 0, 0x0F},
        {"texture_coordinates_edge", {at(0, 0, 0.5f, 0xFFFFFF, 0, 0), at(63, 0, 0.5f, 0xFFFFFF, 1, 0),
                                      at(0, 47, 0.5f, 0xFFFFFF, 0, 1)}, 0, 0x0F},
        {"colour_extremes", {at(5, 5, 0, 0xFFFFFFFF), at(60, 5, 1, 0), at(5, 60, 0.5f, 0xFF00FF00)}, 0, 1},
        {"depth32_general", {at(100, 50, 0.1f), at(300, 200, 0.5f), at(50, 400, 0.9f)}, 4, 1},
        {"textured_only_depth32_extreme", {at(kMin, 0, 0.5f), at(kMax, 479, -2), at(0, kMax, 2)}, 5, 3},
    };
    // Each seed on the quick 97 × 61 screen and on the demo's 640 × 480 one.
    for (const RasterSeed& seed : seeds) {
        // The screen choice is bit 3 of the mode byte. The seeds' own modes go no higher than 5,
        // so the OR can't collide: mode 5 becomes 13 on the large screen.
        for (const uint8_t screen : {0, 8}) {
            ZuFuzzWriter out;
            for (const ZuScreenVertex& p : seed.v) {
                // The order of these writes is the file layout: seven 4-byte values per vertex, 84
                // bytes for the triangle, then one byte of mode and one of texture mask, 86 in
                // all. A reader has to take them in the same order.
                out.i32(p.x);
                out.i32(p.y);
                out.f32(p.z);
                out.u32(p.color);
                out.f32(p.uOverW);
                out.f32(p.vOverW);
                out.f32(p.oneOverW);
            }
            out.u8(uint8_t(seed.mode | screen));
            out.u8(seed.textureMask);
            const std::string name = std::string(seed.name) + (screen ? "_640x480" : "");
            if (!writeFile(dir / name, out.out)) return false;
        }
    }
    return true;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a seed couldn't be made or written, and 0 when all three
// corpora are complete.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus OUTPUT_DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    // Makes missing parent directories too and accepts existing ones, so a corpus can be
    // regenerated in place. It has to come first, because writeFile() creates no directories; a
    // failure here throws instead of returning 1.
    for (const char* target : {"bitmap", "draw", "raster"}) fs::create_directories(root / target);
    // Stops at the first corpus that fails. Files written before that stay on disk.
    const bool ok = writeBitmaps(root / "bitmap") && writeDrawScenes(root / "draw") && writeRasterSeeds(root / "raster");
    return ok ? 0 : 1;
}
