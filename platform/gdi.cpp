// Platform layer: device contexts, bitmaps and stock objects, block copy and text output.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/font.h"
#include "platform/row_runner.h"
#include "platform/session.h"
#include "platform/window_table.h"

namespace {

enum class DcKind { Window, Memory };
enum class ObjectKind { Bitmap, Brush, Pen, Font };

struct DcRecord {
    DcKind kind;
    HWND window;        // window contexts: the window they draw to
    uintptr_t bitmap;   // memory contexts: the selected bitmap
    uintptr_t brush;
    uintptr_t pen;
    uintptr_t font;
    ZuRowRunner rows;  // memory contexts: the threads lent to copies to a window (run null: none)
};

struct ObjectRecord {
    ObjectKind kind;
    bool stock;
    int32_t width;
    int32_t height;
    int32_t pitch;
    bool topDown;
    std::unique_ptr<uint8_t[]> pixels;  // 24-bit bitmaps only
    uintptr_t selectedInto;             // the memory context holding this bitmap, 0 for none
};

// Bitmaps are limited so that every byte offset into them fits a 32-bit signed integer.
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 30;
constexpr uintptr_t kDcHandleBase = 0x20000000;
constexpr uintptr_t kObjectHandleBase = 0x30000000;
constexpr uintptr_t kStockHandleBase = 0x3F000000;
constexpr int kStockCount = 18;  // indices 0 to 17
constexpr uintptr_t kDefaultBitmap = kStockHandleBase + 0xFF;  // the 1 × 1 bitmap of a new memory context

std::map<uintptr_t, DcRecord> contexts;
std::map<uintptr_t, ObjectRecord> objects;
uintptr_t nextDcHandle = kDcHandleBase;
uintptr_t nextObjectHandle = kObjectHandleBase;
bool stockMade = false;

uintptr_t handleValue(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

bool stockIndexExists(int index) { return index >= 0 && index < kStockCount && index != 9 && index != 15; }

ObjectKind stockKind(int index) {
    if (index <= NULL_BRUSH) return ObjectKind::Brush;
    if (index <= NULL_PEN) return ObjectKind::Pen;
    return ObjectKind::Font;
}

void makeStockObjects() {
    if (stockMade) return;
    stockMade = true;
    for (int i = 0; i < kStockCount; ++i) {
        if (stockIndexExists(i)) objects[kStockHandleBase + uintptr_t(i)] = ObjectRecord{stockKind(i), true, 0, 0, 0, true, nullptr, 0};
    }
    objects[kDefaultBitmap] = ObjectRecord{ObjectKind::Bitmap, true, 1, 1, 0, true, nullptr, 0};
}

DcRecord* findDc(HDC dc) {
    auto it = contexts.find(handleValue(dc));
    return it == contexts.end() ? nullptr : &it->second;
}

ObjectRecord* findObject(uintptr_t handle) {
    makeStockObjects();
    auto it = objects.find(handle);
    return it == objects.end() ? nullptr : &it->second;
}

HDC newDc(const DcRecord& record) {
    const uintptr_t handle = nextDcHandle;
    nextDcHandle += 16;
    contexts[handle] = record;
    return reinterpret_cast<HDC>(handle);
}

DcRecord defaultDc(DcKind kind, HWND window) {
    return DcRecord{kind,
                    window,
                    kind == DcKind::Memory ? kDefaultBitmap : 0,
                    kStockHandleBase + WHITE_BRUSH,
                    kStockHandleBase + BLACK_PEN,
                    kStockHandleBase + SYSTEM_FONT,
                    ZuRowRunner{nullptr, nullptr}};
}

// The 24-bit pixels a memory context holds, as a surface; false when it holds none.
// Lets the lender of a memory context's runner finish rows [first, end) of its bitmap (top row first)
// before they are read or written here; a bitmap stored bottom up is settled whole.
void settleRows(const DcRecord& dc, const ZuSurface& surface, int64_t first, int64_t end) {
    if (!dc.rows.settle) return;
    if (surface.rowStep < 0) {
        first = 0;
        end = surface.height;
    }
    first = std::max<int64_t>(first, 0);
    end = std::min<int64_t>(end, surface.height);
    if (first < end) dc.rows.settle(dc.rows.self, int32_t(first), int32_t(end));
}

bool memorySurface(const DcRecord& dc, ZuSurface* surface) {
    if (dc.kind != DcKind::Memory) return false;
    ObjectRecord* bitmap = findObject(dc.bitmap);
    if (!bitmap || !bitmap->pixels) return false;
    surface->width = bitmap->width;
    surface->height = bitmap->height;
    if (bitmap->topDown) {
        surface->top = bitmap->pixels.get();
        surface->rowStep = bitmap->pitch;
    } else {
        surface->top = bitmap->pixels.get() + ptrdiff_t(bitmap->height - 1) * bitmap->pitch;
        surface->rowStep = -ptrdiff_t(bitmap->pitch);
    }
    return true;
}

struct Rect {
    int64_t x, y, width, height;
};

// Clips a copy of size width × height from (srcX, srcY) in a source of sourceWidth × sourceHeight to
// (dstX, dstY) in a destination of destWidth × destHeight; both corners move together.
bool clipCopy(Rect* dst, Rect* src, int64_t sourceWidth, int64_t sourceHeight, int64_t destWidth,
              int64_t destHeight) {
    auto clipAxis = [](int64_t& d, int64_t& s, int64_t& size, int64_t sourceSize, int64_t destSize) {
        int64_t shift = std::max<int64_t>({0, -d, -s});
        d += shift;
        s += shift;
        size -= shift;
        size = std::min({size, sourceSize - s, destSize - d});
    };
    clipAxis(dst->x, src->x, dst->width, sourceWidth, destWidth);
    clipAxis(dst->y, src->y, dst->height, sourceHeight, destHeight);
    src->width = dst->width;
    src->height = dst->height;
    return dst->width > 0 && dst->height > 0;
}

// Sends rows of a surface to a window's client area at (x, y), clipped to it; the back end may share its
// rows out through rows (null: on this thread).
void presentToWindow(const ZuWindowRecord& window, const ZuSurface& source, int64_t srcX, int64_t srcY,
                     int64_t x, int64_t y, int64_t width, int64_t height, const ZuRowRunner* rows = nullptr) {
    Rect dst{x, y, width, height}, src{srcX, srcY, width, height};
    if (!clipCopy(&dst, &src, source.width, source.height, window.clientWidth, window.clientHeight)) return;
    const ZuBackend* backend = activeBackend();
    if (!backend->present) return;
    // The runner's rows are the source's: only a whole source sent to the whole client area lets the back
    // end take them band by band as they are finished; any other present reads settled rows.
    const bool whole = src.x == 0 && src.y == 0 && src.width == source.width && src.height == source.height &&
                       dst.x == 0 && dst.y == 0 && dst.width == window.clientWidth &&
                       dst.height == window.clientHeight && source.rowStep > 0;
    if (rows && rows->settle && !(whole && backend->wholePresentThroughRows)) {
        rows->settle(rows->self, 0, int32_t(source.height));
    }
    const uint8_t* first = source.top + src.y * source.rowStep + src.x * 3;
    if (source.rowStep > 0) {
        backend->present(window.native, first, int32_t(source.rowStep), int32_t(dst.x), int32_t(dst.y),
                         int32_t(dst.width), int32_t(dst.height), rows);
        return;
    }
    // Bottom-up rows are gathered top first, since back ends take a positive pitch.
    const size_t rowBytes = size_t(dst.width) * 3;
    std::vector<uint8_t> gathered(rowBytes * size_t(dst.height));
    for (int64_t r = 0; r < dst.height; ++r) std::memcpy(&gathered[size_t(r) * rowBytes], first + r * source.rowStep, rowBytes);
    backend->present(window.native, gathered.data(), int32_t(rowBytes), int32_t(dst.x), int32_t(dst.y),
                     int32_t(dst.width), int32_t(dst.height), rows);
}

}  // namespace

namespace zu {

// A new context that draws to the window's client area.
HDC GetDC(HWND hwnd) {
    if (!findWindow(hwnd)) return nullptr;
    return newDc(defaultDc(DcKind::Window, hwnd));
}

// Frees a context of the given window, also after the window itself has gone; 1 on success.
int ReleaseDC(HWND hwnd, HDC dc) {
    DcRecord* record = findDc(dc);
    if (!record || record->kind != DcKind::Window || record->window != hwnd) return 0;
    contexts.erase(handleValue(dc));
    return 1;
}

// A memory context holding the 1 × 1 default bitmap; null stands for the screen.
HDC CreateCompatibleDC(HDC dc) {
    if (dc && !findDc(dc)) return nullptr;  // null stands for the screen
    makeStockObjects();
    return newDc(defaultDc(DcKind::Memory, nullptr));
}

// Frees a memory context, releasing the bitmap it holds.
BOOL DeleteDC(HDC dc) {
    DcRecord* record = findDc(dc);
    if (!record || record->kind != DcKind::Memory) return FALSE;  // window contexts go back through ReleaseDC
    ObjectRecord* bitmap = findObject(record->bitmap);
    if (bitmap && !bitmap->stock) bitmap->selectedInto = 0;
    contexts.erase(handleValue(dc));
    return TRUE;
}

// Puts the object into its slot of the context and returns the one it replaces; bitmaps go only into memory
// contexts and into one at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DcRecord* record = findDc(dc);
    ObjectRecord* chosen = findObject(handleValue(object));
    if (!record || !chosen) return nullptr;
    uintptr_t* slot = nullptr;
    switch (chosen->kind) {
    case ObjectKind::Bitmap:
        if (record->kind != DcKind::Memory) return nullptr;
        if (!chosen->stock && chosen->selectedInto && chosen->selectedInto != handleValue(dc)) return nullptr;
        slot = &record->bitmap;
        break;
    case ObjectKind::Brush:
        slot = &record->brush;
        break;
    case ObjectKind::Pen:
        slot = &record->pen;
        break;
    case ObjectKind::Font:
        slot = &record->font;
        break;
    }
    const uintptr_t previous = *slot;
    if (chosen->kind == ObjectKind::Bitmap) {
        ObjectRecord* old = findObject(previous);
        if (old && !old->stock) old->selectedInto = 0;
        if (!chosen->stock) chosen->selectedInto = handleValue(dc);
    }
    *slot = handleValue(object);
    return reinterpret_cast<HGDIOBJ>(previous);
}

// Frees a bitmap and its pixels; FALSE while a context holds it.
BOOL DeleteObject(HGDIOBJ object) {
    ObjectRecord* record = findObject(handleValue(object));
    if (!record) return FALSE;
    if (record->stock) return TRUE;             // stock objects stay; deleting them is harmless
    if (record->selectedInto) return FALSE;     // still held by a context
    objects.erase(handleValue(object));
    return TRUE;
}

// The stock brush, pen or font of the index; null for indices that name none.
HGDIOBJ GetStockObject(int index) {
    if (!stockIndexExists(index)) return nullptr;
    makeStockObjects();
    return reinterpret_cast<HGDIOBJ>(kStockHandleBase + uintptr_t(index));
}

// A zeroed 24-bit bitmap, rows padded to 4 bytes and top-down when biHeight is negative, whose pixel address
// is stored through bits.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits) *bits = nullptr;
    if (dc && !findDc(dc)) return nullptr;
    if (!info || section || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 24 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0) {
        return nullptr;
    }
    const int64_t width = header.biWidth;
    const int64_t height = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
    const int64_t pitch = (width * 3 + 3) & ~int64_t(3);  // rows padded to 4 bytes
    if (height > kMaxBitmapBytes / pitch) return nullptr;
    const size_t bytes = size_t(pitch * height);

    makeStockObjects();
    ObjectRecord record{ObjectKind::Bitmap, false, int32_t(width), int32_t(height), int32_t(pitch),
                        header.biHeight < 0, std::unique_ptr<uint8_t[]>(new uint8_t[bytes]()), 0};
    if (bits) *bits = record.pixels.get();
    const uintptr_t handle = nextObjectHandle;
    nextObjectHandle += 16;
    objects[handle] = std::move(record);
    return reinterpret_cast<HBITMAP>(handle);
}

// Copies a rectangle of a memory context's bitmap to a window's client area or to another bitmap, clipped to
// both; only SRCCOPY.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    DcRecord* target = findDc(dst);
    DcRecord* source = findDc(src);
    ZuSurface from;
    if (!target || !source || rop != SRCCOPY || !memorySurface(*source, &from)) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;

    if (target->kind == DcKind::Window) {
        ZuWindowRecord* window = findWindow(target->window);
        if (!window || window->destroying) return FALSE;
        const HWND hwnd = window->handle;
        presentToWindow(*window, from, srcX, srcY, x, y, width, height, source->rows.run ? &source->rows : nullptr);
        ZuSessionFramePresented(hwnd);
        return TRUE;
    }

    ZuSurface to;
    if (!memorySurface(*target, &to)) return FALSE;
    Rect d{x, y, width, height}, s{srcX, srcY, width, height};
    if (!clipCopy(&d, &s, from.width, from.height, to.width, to.height)) return TRUE;
    settleRows(*source, from, s.y, s.y + s.height);
    settleRows(*target, to, d.y, d.y + d.height);
    // Through a scratch copy, so that a copy within one bitmap reads every pixel before it is overwritten.
    const size_t rowBytes = size_t(d.width) * 3;
    std::vector<uint8_t> rows(rowBytes * size_t(d.height));
    for (int64_t r = 0; r < d.height; ++r) {
        std::memcpy(&rows[size_t(r) * rowBytes], from.top + (s.y + r) * from.rowStep + s.x * 3, rowBytes);
    }
    for (int64_t r = 0; r < d.height; ++r) {
        std::memcpy(to.top + (d.y + r) * to.rowStep + d.x * 3, &rows[size_t(r) * rowBytes], rowBytes);
    }
    return TRUE;
}

// Draws the text, black on white cells of the built-in font, with its top-left corner at (x, y), clipped.
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
    DcRecord* record = findDc(dc);
    if (!record || length < 0 || (!text && length > 0)) return FALSE;
    if (length == 0) return TRUE;
    ZuSurface surface;
    if (memorySurface(*record, &surface)) {
        settleRows(*record, surface, y, int64_t(y) + ZuFontCellHeight);
        ZuFontDrawText(surface, x, y, text, length);
        return TRUE;
    }
    if (record->kind != DcKind::Window) return FALSE;
    ZuWindowRecord* window = findWindow(record->window);
    if (!window || window->destroying) return FALSE;
    // On a window the text cells are opaque, so they are drawn apart and sent as one rectangle.
    const int64_t visibleCells = std::min<int64_t>(length, (window->clientWidth + ZuFontCellWidth - 1) / ZuFontCellWidth + 1);
    const int64_t firstCell = x >= 0 ? 0 : std::min<int64_t>(length, (-int64_t(x)) / ZuFontCellWidth);
    const int64_t cells = std::min<int64_t>(length - firstCell, visibleCells);
    if (cells <= 0) return TRUE;
    std::vector<uint8_t> pixels(size_t(cells) * ZuFontCellWidth * 3 * ZuFontCellHeight);
    ZuSurface cellsSurface{pixels.data(), ptrdiff_t(cells) * ZuFontCellWidth * 3, int32_t(cells) * ZuFontCellWidth,
                           ZuFontCellHeight};
    ZuFontDrawText(cellsSurface, 0, 0, text + firstCell, int32_t(cells));
    presentToWindow(*window, cellsSurface, 0, 0, int64_t(x) + firstCell * ZuFontCellWidth, y,
                    cells * ZuFontCellWidth, ZuFontCellHeight);
    return TRUE;
}

}  // namespace zu

void ZuRunRows(const ZuRowRunner* runner, int32_t rows, ZuRowsJob job, void* context) {
    if (rows <= 0) return;
    if (runner && runner->run) {
        runner->run(runner->self, rows, job, context);
    } else {
        job(context, 0, rows);
    }
}

bool ZuLendPresentRows(HDC dc, const ZuRowRunner* runner) {
    DcRecord* record = findDc(dc);
    if (!record || record->kind != DcKind::Memory) return false;
    record->rows = runner ? *runner : ZuRowRunner{nullptr, nullptr};
    return true;
}
