// Platform layer: device contexts, DIB sections, object selection, block copy, text output and the font.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/win32.h"
#include "support/headless_fixture.h"

namespace {

using Gdi = ZuHeadlessTest;

// Builds a valid header for an uncompressed 24-bit section, which the tests use as it stands or
// spoil one field at a time. A positive height means rows stored bottom-up, a negative one
// top-down.
BITMAPINFO dibInfo(LONG width, LONG height) {
    BITMAPINFO info;
    // Clears the header fields not set below, so that no indeterminate value reaches
    // CreateDIBSection.
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A memory context holding a new DIB section; everything is released by the destructor.
struct MemoryBitmap {
    // The section is selected at once, so dc is ready as a source or target for drawing. The
    // object it displaced is kept, because the destructor needs it to free the bitmap again.
    MemoryBitmap(LONG width, LONG height) {
        BITMAPINFO info = dibInfo(width, height);
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(dc, bitmap);
    }
    // The order matters: DeleteObject refuses a bitmap that is still selected, so the old object
    // goes back in first.
    ~MemoryBitmap() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Address of the blue byte of a pixel; green and red follow. The row counts in memory order,
    // so in a bottom-up bitmap row 0 is the lowest on screen. The caller passes the padded pitch:
    // with pitch 12, pixel 3 of row 1 starts at byte 12 + 9 = 21.
    uint8_t* pixel(int pitch, int x, int row) { return static_cast<uint8_t*>(bits) + row * pitch + x * 3; }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    // Points into memory that belongs to the bitmap, so it must not be used once the bitmap is
    // deleted.
    void* bits = nullptr;
};

// Pixel (x, y) of a client area as red | green << 8 | blue << 16.
uint32_t clientPixel(HWND hwnd, int x, int y) {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    ZuHeadlessClientPixels(hwnd, &pixels, &width, &height);
    // The client copy has three bytes per pixel and no row padding: in a 16-pixel-wide area, (3,
    // 1) starts at byte (16 + 3) * 3 = 57. The coordinates are not checked, so they must lie
    // inside the client area.
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

// A client area of exactly 16 × 8 pixels.
HWND smallWindow() {
    // The window class has to be registered before a window of it is created. The size passed is
    // the outer one: the frame takes 16 pixels of width and 39 of height, leaving the client area
    // that the clipping test asserts.
    ZuRegisterRecordingClass();
    return ZuCreateRecordingWindow(0, 0, 16 + 16, 8 + 39);
}

}  // namespace

// The expected pitch is width * 3 rounded up to a multiple of 4: 5 pixels need 15 bytes and get
// 16, 1 pixel needs 3 and gets 4, while 640 pixels need 1920 and get no padding.
TEST_F(Gdi, DibSectionRowsArePaddedToFourBytesAndStartZeroed) {
    struct Case {
        LONG width, height;
        int pitch;
    };
    for (const Case& c : {Case{4, -2, 12}, Case{5, 2, 16}, Case{1, -1, 4}, Case{640, -480, 1920}}) {
        BITMAPINFO info = dibInfo(c.width, c.height);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr) << c.width;
        ASSERT_NE(bits, nullptr);
        // The sign of the height only selects the row order, so the size is taken from its
        // magnitude.
        const size_t bytes = size_t(c.pitch) * size_t(c.height < 0 ? -c.height : c.height);
        const std::vector<uint8_t> zero(bytes, 0);
        EXPECT_EQ(std::memcmp(bits, zero.data(), bytes), 0);
        std::memset(bits, 0xAB, bytes);  // the whole padded size is ours to write
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

// Each header case differs from an accepted 4 × 2 header in one respect, so a refusal can be put
// down to that change alone.
TEST_F(Gdi, DibSectionRejectsWhatItCannotHold) {
    struct Case {
        const char* what;
        BITMAPINFO info;
    };
    std::vector<Case> cases;
    // Applies the change to a fresh header before copying it into the case, so that no change
    // carries over to the next one.
    auto with = [](const char* what, auto change) {
        BITMAPINFO info = dibInfo(4, -2);
        change(info.bmiHeader);
        return Case{what, info};
    };
    cases.push_back(with("32 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }));
    cases.push_back(with("compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }));
    cases.push_back(with("two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }));
    cases.push_back(with("short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }));
    cases.push_back(with("zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }));
    cases.push_back(with("negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }));
    cases.push_back(with("zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }));
    // INT32_MIN has no positive counterpart in 32 bits, so the height must be refused before it is
    // negated.
    cases.push_back(with("most negative height", [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }));
    // 0x40000 is 262144, so a row takes 786432 bytes and the whole image 3 * 2^36, far beyond what
    // a 32-bit size can express.
    cases.push_back(with("too large", [](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 0x40000; }));
    for (const Case& c : cases) {
        // Starts as a non-null marker, so finding null afterwards proves that the failing call
        // cleared it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &c.info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
    BITMAPINFO good = dibInfo(4, -2);
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(CreateDIBSection(nullptr, &good, DIB_RGB_COLORS, &bits, reinterpret_cast<HANDLE>(8), 0), nullptr)
        << "no file mappings";
    // A null context is accepted, as the other tests rely on, but a non-null one must be a live
    // handle.
    EXPECT_EQ(CreateDIBSection(reinterpret_cast<HDC>(uintptr_t(0x999)), &good, DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr);
}

// A bitmap can be selected into only one context at a time and cannot be deleted while selected.
// Two contexts compete for one bitmap here to follow it through being held, freed, taken again and
// finally deleted.
TEST_F(Gdi, SelectionReturnsThePreviousObjectAndGuardsSelectedBitmaps) {
    BITMAPINFO info = dibInfo(4, -2);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(first);
    ASSERT_NE(second, nullptr);

    HGDIOBJ original = SelectObject(first, bitmap);
    ASSERT_NE(original, nullptr) << "a new memory context holds a default bitmap";
    EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "already selected elsewhere";
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    // Putting the default bitmap back is what frees the section for the second context.
    EXPECT_EQ(SelectObject(first, original), bitmap);
    // The returned value also shows that both contexts began with the same default bitmap.
    EXPECT_EQ(SelectObject(second, bitmap), original) << "free again";
    EXPECT_TRUE(DeleteDC(second)) << "deleting the context releases the bitmap";
    EXPECT_TRUE(DeleteObject(bitmap));
    // The handle died with the first successful deletion, so a second attempt reports failure.
    EXPECT_FALSE(DeleteObject(bitmap));

    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
    EXPECT_NE(GetStockObject(WHITE_BRUSH), black);
    EXPECT_EQ(SelectObject(first, black), GetStockObject(WHITE_BRUSH)) << "the default brush";
    EXPECT_TRUE(DeleteObject(black)) << "stock objects ignore deletion";
    // The system font is already the default, so selecting it returns the same handle.
    EXPECT_EQ(SelectObject(first, GetStockObject(SYSTEM_FONT)), GetStockObject(SYSTEM_FONT));
    for (int index : {-1, 9, 15, 18, 1000}) EXPECT_EQ(GetStockObject(index), nullptr) << index;
    EXPECT_EQ(SelectObject(first, nullptr), nullptr);
    EXPECT_EQ(SelectObject(nullptr, black), nullptr);
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_FALSE(DeleteDC(first));
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(uintptr_t(0x999))), nullptr);
}

// A window context can outlive its window: drawing through it then fails, but it must still be
// released exactly once, with the window handle it was obtained for.
TEST_F(Gdi, WindowContextsGoBackThroughReleaseDcEvenAfterTheWindow) {
    HWND hwnd = smallWindow();
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(DeleteDC(dc)) << "window contexts are released, not deleted";
    // The failed release must leave the context valid, since the later release with the right
    // window is expected to return 1.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "wrong window";
    BITMAPINFO info = dibInfo(4, -2);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr) << "no bitmap goes into a window context";
    DestroyWindow(hwnd);
    MemoryBitmap source(4, -2);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 2, source.dc, 0, 0, SRCCOPY)) << "the window is gone";
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1) << "as the device does at teardown, after the window";
    EXPECT_EQ(ReleaseDC(hwnd, dc), 0);
    DeleteObject(bitmap);
}

TEST_F(Gdi, BitBltCopiesTheRectangleToTheClientAreaClipped) {
    HWND hwnd = smallWindow();
    RECT client;
    GetClientRect(hwnd, &client);
    ASSERT_EQ(client.right, 16);
    ASSERT_EQ(client.bottom, 8);
    HDC dc = GetDC(hwnd);
    MemoryBitmap source(4, -2);  // top-down, pitch 12
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = source.pixel(12, x, row);
            // Blue encodes the row, green the column, and the constant red tells a copied pixel
            // from the black background. Any client pixel therefore shows which source pixel it
            // came from.
            p[0] = uint8_t(0x10 * row);  // blue
            p[1] = uint8_t(x);           // green
            p[2] = 0xEE;                 // red
        }
    }
    ASSERT_TRUE(BitBlt(dc, 0, 0, 4, 2, source.dc, 0, 0, SRCCOPY));
    ZuHeadlessPresentInfo present;
    ASSERT_TRUE(ZuHeadlessLastPresent(hwnd, &present));
    // The leading 1 is the present count, followed by the rectangle. Comparing them as one list
    // makes a failure print all the values together.
    EXPECT_EQ((std::vector<int32_t>{int32_t(present.count), present.x, present.y, present.width, present.height}),
              (std::vector<int32_t>{1, 0, 0, 4, 2}));
    EXPECT_EQ(clientPixel(hwnd, 0, 0), 0x0000EEu);
    // Source column 3, row 1 has blue 0x10, green 0x03 and red 0xEE, which clientPixel packs as
    // 0x1003EE.
    EXPECT_EQ(clientPixel(hwnd, 3, 1), 0x1003EEu);
    EXPECT_EQ(clientPixel(hwnd, 4, 0), 0u) << "nothing beyond the rectangle";

    // Moved to the bottom-right corner: the part outside the client area is cut, the rest lands.
    ASSERT_TRUE(BitBlt(dc, 14, 7, 4, 2, source.dc, 0, 0, SRCCOPY));
    ASSERT_TRUE(ZuHeadlessLastPresent(hwnd, &present));
    // The copy would span columns 14 to 17 and rows 7 to 8 of a 16 × 8 area, so 2 columns and 1
    // row remain. The present info holds this clipped rectangle, not the requested one.
    EXPECT_EQ((std::vector<int32_t>{present.x, present.y, present.width, present.height}),
              (std::vector<int32_t>{14, 7, 2, 1}));
    // Client column 15 is one past the left edge at 14, so it shows source column 1 of row 0.
    EXPECT_EQ(clientPixel(hwnd, 15, 7), 0x0001EEu);
    // From a negative source corner: only the pixels that exist are copied, each to its own place.
    ASSERT_TRUE(BitBlt(dc, 8, 4, 4, 2, source.dc, -1, -1, SRCCOPY));
    EXPECT_EQ(clientPixel(hwnd, 9, 5), 0x0000EEu) << "source (0, 0) lands one right and one down";
    // This place corresponds to source (-1, -1), which does not exist, so it keeps its earlier
    // black.
    EXPECT_EQ(clientPixel(hwnd, 8, 4), 0u);

    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 2, source.dc, 0, 0, 0x00EE0086)) << "only SRCCOPY";
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 2, dc, 0, 0, SRCCOPY)) << "the source must hold a bitmap";
    // An empty rectangle counts as success with nothing to copy.
    EXPECT_TRUE(BitBlt(dc, 0, 0, 0, 2, source.dc, 0, 0, SRCCOPY));
    // Sums such as INT32_MAX + INT32_MAX overflow 32 bits, so clipping has to work in a wider
    // type. Nothing is left after clipping, and that too counts as success.
    EXPECT_TRUE(BitBlt(dc, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, source.dc, INT32_MIN, 0, SRCCOPY));
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
}

TEST_F(Gdi, BottomUpBitmapsArriveUprightAndMemoryCopiesMayOverlap) {
    HWND hwnd = smallWindow();
    HDC dc = GetDC(hwnd);
    MemoryBitmap bottomUp(5, 2);  // pitch 16; the first row in memory is the bottom one
    // Memory row 0 is the bottom line and gets 0x22, row 1 is the top line and gets 0x11. On
    // screen 0x11 must therefore appear at y = 0; a copy that ignored the row order would swap
    // them.
    bottomUp.pixel(16, 0, 0)[2] = 0x22;
    bottomUp.pixel(16, 0, 1)[2] = 0x11;
    ASSERT_TRUE(BitBlt(dc, 0, 0, 5, 2, bottomUp.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(clientPixel(hwnd, 0, 0), 0x11u);
    EXPECT_EQ(clientPixel(hwnd, 0, 1), 0x22u);

    MemoryBitmap strip(4, -1);
    for (int x = 0; x < 4; ++x) strip.pixel(12, x, 0)[0] = uint8_t(x + 1);
    // Columns 0 to 2 move to columns 1 to 3 of the same row. Copying in place from left to right
    // would spread the first value and give 1, 1, 1, 1 instead of 1, 1, 2, 3.
    ASSERT_TRUE(BitBlt(strip.dc, 1, 0, 3, 1, strip.dc, 0, 0, SRCCOPY));
    std::vector<uint8_t> blues;
    for (int x = 0; x < 4; ++x) blues.push_back(strip.pixel(12, x, 0)[0]);
    EXPECT_EQ(blues, (std::vector<uint8_t>{1, 1, 2, 3})) << "read before written";
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
}

TEST_F(Gdi, TextIsBlackOnOpaqueWhiteCellsAtTheGivenCorner) {
    MemoryBitmap target(20, -18);  // pitch 60
    // Mid-grey marks pixels the text never touches. In the expected picture they are '?', while
    // '.' is the white cell background and '#' the black ink.
    std::memset(target.bits, 0x80, 60 * 18);
    ASSERT_TRUE(TextOutW(target.dc, 1, 1, u"Hi", 2));
    std::vector<uint8_t> pixels(static_cast<uint8_t*>(target.bits), static_cast<uint8_t*>(target.bits) + 60 * 18);
    const std::vector<std::string> expected = {
        "????????????????????",
        "?................???",
        "?................???",
        "?.#...#..........???",
        "?.#...#.....#....???",
        "?.#...#..........???",
        "?.#...#....##....???",
        "?.#####.....#....???",
        "?.#...#.....#....???",
        "?.#...#.....#....???",
        "?.#...#.....#....???",
        "?.#...#....###...???",
        "?................???",
        "?................???",
        "?................???",
        "?................???",
        "?................???",
        "????????????????????",
    };
    // Two cells of 8 × 16 starting at (1, 1) cover columns 1 to 16 and rows 1 to 16, so row 0, row
    // 17, column 0 and columns 17 to 19 must stay grey.
    EXPECT_EQ(ZuShadeRows(pixels, 60, 0, 0, 20, 18), expected);
}

TEST_F(Gdi, TextIsClippedToTheBitmapOnEverySide) {
    MemoryBitmap target(6, 4);  // bottom-up, pitch 20
    std::memset(target.bits, 0x80, 20 * 4);
    // Bitmap pixel (0, 0) shows column 3, row 3 of the first cell, which is the stem of the T. The
    // second cell begins at -3 + 8 = column 5 with its blank left column.
    ASSERT_TRUE(TextOutW(target.dc, -3, -3, u"TT", 2));
    std::vector<uint8_t> topDown;
    // Reads the memory rows from last to first to get a top-down picture, and takes 18 of each 20
    // bytes to leave out the padding.
    for (int row = 3; row >= 0; --row) {
        const uint8_t* p = static_cast<uint8_t*>(target.bits) + row * 20;
        topDown.insert(topDown.end(), p, p + 18);
    }
    // Rows 3 to 6 and columns 3 to 8 of the two cells "TT"; the first T's bar lies on row 2, above the bitmap.
    const std::vector<std::string> expected = {
        "#.....",
        "#.....",
        "#.....",
        "#.....",
    };
    EXPECT_EQ(ZuShadeRows(topDown, 18, 0, 0, 6, 4), expected);
    const std::vector<uint8_t> before = topDown;
    EXPECT_TRUE(TextOutW(target.dc, 6, 0, u"x", 1)) << "wholly to the right";
    // A cell is 16 rows high, so text at -16 ends on row -1, just outside the bitmap.
    EXPECT_TRUE(TextOutW(target.dc, 0, -16, u"x", 1)) << "wholly above";
    EXPECT_TRUE(TextOutW(target.dc, INT32_MIN, INT32_MAX, u"x", 1));
    const std::u16string longText(100000, u'W');
    // 100000 cells of 8 pixels are 800000 pixels wide, so the last one ends at column -1. The long
    // run also checks that the pen position stays exact.
    EXPECT_TRUE(TextOutW(target.dc, -800000, 0, longText.data(), int(longText.size()))) << "ends at column 0";
    std::vector<uint8_t> after;
    for (int row = 3; row >= 0; --row) {
        const uint8_t* p = static_cast<uint8_t*>(target.bits) + row * 20;
        after.insert(after.end(), p, p + 18);
    }
    // None of the successful calls above may have changed a pixel, although each lay wholly
    // outside the bitmap.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(TextOutW(target.dc, 0, 0, u"x", -1));
    EXPECT_FALSE(TextOutW(target.dc, 0, 0, nullptr, 3));
    // A null string is acceptable when there are no characters to read; with a count of 3 it is
    // refused.
    EXPECT_TRUE(TextOutW(target.dc, 0, 0, nullptr, 0));
    EXPECT_FALSE(TextOutW(nullptr, 0, 0, u"x", 1));
    HDC empty = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(TextOutW(empty, 0, 0, u"x", 1)) << "no pixels to draw into";
    DeleteDC(empty);
}

TEST_F(Gdi, TextOnAWindowContextReachesTheClientArea) {
    HWND hwnd = smallWindow();
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(TextOutW(dc, 8, 0, u"|", 1));
    EXPECT_EQ(clientPixel(hwnd, 8, 0), 0xFFFFFFu);
    // The bar is in column 3 of the cell, so at 8 + 3 = 11. Untouched pixels are black as well, so
    // it is the white background checked above that proves the cell was drawn.
    EXPECT_EQ(clientPixel(hwnd, 11, 2), 0u) << "the bar of '|'";
    EXPECT_EQ(clientPixel(hwnd, 7, 0), 0u) << "left of the cell: untouched";
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
}

// A glyph is 16 bytes, one per row, with the leftmost column in the highest bit and column 7 in
// bit 0. The blank last column keeps neighbouring letters apart, as cells are set side by side.
TEST(Font, EveryPrintableGlyphIsDistinctAndLeavesItsSpacing) {
    // Holds the glyphs met so far; inserting one that is already there reports false and exposes a
    // duplicate.
    std::set<std::vector<uint8_t>> seen;
    for (char16_t c = 0x20; c <= 0x7E; ++c) {
        const uint8_t* glyph = ZuFontGlyph(c);
        std::vector<uint8_t> rows(glyph, glyph + ZuFontCellHeight);
        EXPECT_TRUE(seen.insert(rows).second) << "glyph of '" << char(c) << "' repeats another";
        int ink = 0;
        for (int row = 0; row < ZuFontCellHeight; ++row) {
            EXPECT_EQ(glyph[row] & 0x01, 0) << "column 7 stays blank for '" << char(c) << "'";
            // Counts rows that have ink, not pixels. Zero is allowed for the space alone.
            ink += glyph[row] != 0;
        }
        EXPECT_EQ(glyph[0] | glyph[1] | glyph[14] | glyph[15], 0) << "rows 0, 1, 14, 15 blank for '" << char(c) << "'";
        EXPECT_EQ(ink == 0, c == u' ') << "'" << char(c) << "'";
    }
    // Units outside 0x20 to 0x7E share this one fallback glyph, tested just beyond both ends of
    // the range and far above it.
    const uint8_t* box = ZuFontGlyph(0x01);
    for (char16_t unit : {char16_t(0x00), char16_t(0x1F), char16_t(0x7F), char16_t(0xE9), char16_t(0xFFFF)}) {
        EXPECT_EQ(ZuFontGlyph(unit), box) << int(unit);
    }
    // The fallback must differ from every printable glyph, or an unsupported character could pass
    // for a real one.
    EXPECT_EQ(seen.count(std::vector<uint8_t>(box, box + ZuFontCellHeight)), 0u);
}
