// The device record: construction, binding to a window, the two frame buffers, clear, overlay, present.
#include "device/device.h"

#include "device/clear_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "platform/image_file.h"
#include "platform/row_runner.h"
#include "platform/win32.h"

namespace {

// The frame a window's device draws, and an off-screen device made without a size.
constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;
constexpr uint8_t kClearColor[3] = {0xFF, 0x00, 0x00};  // blue, as the buffer's blue-green-red bytes

// The overlay's counters, kept across calls, and its text in both forms: the wide one is made once per
// update rather than every frame.
int32_t frameCount = 0;
int32_t shownRate = 0;
uint32_t nextUpdate = 0;
char rateText[64];
WCHAR rateWide[64];
int rateLength = 0;

// The device's threads lent to its presents: the rows go out in the frame's bands, so each thread copies
// the rows it has just drawn. Waiting clears and fills are done in the same hand-over, each band's before
// its rows go out, when the rows are the frame's.
void runPresentRows(void* self, int32_t rows, ZuRowsJob job, void* context) {
    ZuDevice* const device = static_cast<ZuDevice*>(self);
    if (ZuDevicePending(device)) {
        if (rows == device->height) {
            ZuDeviceRunPending(device, job, context);
            return;
        }
        ZuDeviceFinish(device);
    }
    ZuWorkers& workers = device->work->workers;
    const uint32_t bands = ZuFrameBands(uint32_t(rows), workers.count());
    if (bands <= 1) {
        job(context, 0, rows);
        return;
    }
    auto band = [rows, bands, job, context](uint32_t item) {
        uint32_t first, end;
        ZuBandRows(uint32_t(rows), item, bands, &first, &end);
        if (first < end) job(context, int32_t(first), int32_t(end));
    };
    workers.run(bands, band);
}

// The platform reads or writes rows [first, end) other than through runPresentRows: they are made final
// first, the whole frame at once, or only their own bands when they are a few rows (the frame-rate text).
void settlePresentRows(void* self, int32_t first, int32_t end) {
    ZuDevice* const device = static_cast<ZuDevice*>(self);
    if (first <= 0 && end >= device->height) {
        ZuDeviceFinish(device);
    } else {
        ZuDeviceSettleRows(device, first, end);
    }
}

// Whether a device may be made width × height.
bool sizeAllowed(int32_t width, int32_t height) {
    return width >= 1 && width <= ZuMaxFrameSide && height >= 1 && height <= ZuMaxFrameSide;
}

// Makes depth, width × height 16-bit elements, the device's depth buffer, every element the far value.
void adoptDepthBuffer(ZuDevice* device, uint16_t* depth) {
    device->depthIs32 = 0;
    delete[] device->depth16;
    device->depth16 = depth;
    device->depthMax = uint32_t(std::pow(2.0, 16.0)) - 1;
    const size_t count = size_t(uint32_t(device->width)) * size_t(uint32_t(device->height));
    for (size_t i = 0; i < count; ++i) device->depth16[i] = uint16_t(device->depthMax);
}

}  // namespace

ZuDevice::ZuDevice()
    : hwnd(nullptr),
      windowDc(nullptr),
      memoryDc(nullptr),
      dibSection(nullptr),
      previousBitmap(nullptr),
      colorBits(nullptr),
      offscreenBits(nullptr),
      width(0),
      height(0),
      pitch(0),
      cameraPosition{0.0f, 0.0f, 0.0f},
      streamData(nullptr),
      vertexFormat(0),
      vertexStride(0),
      vertexCursor(nullptr),
      nextVertex(nullptr),
      stateBits(0x32),  // lighting on, textured depth on, fill mode 1
      stateValue(0),
      streamBuffer(nullptr),
      vertexCount(0),
      frustum{},
      material{},
      textures{},
      depthIs32(0),
      depthMax(0),
      depth16(nullptr),
      depth32(nullptr),
      work(new ZuDeviceWork),
      drawStats{} {
    ZuMatrixIdentity(&world);
    ZuMatrixIdentity(&view);
    ZuMatrixIdentity(&projection);
    ZuMatrixIdentity(&viewportMatrix);
    ZuMatrixIdentity(&projectionWindowMatrix);
    ZuMatrixIdentity(&combined);
    material.power = 0.0f;
}

ZuDevice::~ZuDevice() {
    ZuDeviceDropPending(this);  // nobody can read the buffers again
    if (memoryDc) SelectObject(memoryDc, previousBitmap);
    if (memoryDc) DeleteDC(memoryDc);
    if (dibSection) DeleteObject(dibSection);  // frees the colour buffer's pixels
    if (windowDc) ReleaseDC(hwnd, windowDc);
    delete[] offscreenBits;
    offscreenBits = nullptr;
    delete[] depth16;
    depth16 = nullptr;
    delete[] depth32;
    depth32 = nullptr;
    delete work;  // stops and joins the device's threads
    work = nullptr;
    // The light table and the visibility set go with the record; the texture slots are not owned.
}

bool ZuDeviceInitialize(ZuDevice* device, HWND window) {
    return ZuDeviceInitializeSize(device, window, kDefaultWidth, kDefaultHeight);
}

bool ZuDeviceInitializeSize(ZuDevice* device, HWND window, int32_t width, int32_t height) {
    if (!device || !window || device->colorBits || !sizeAllowed(width, height)) return false;
    device->hwnd = window;
    device->windowDc = GetDC(window);
    device->memoryDc = CreateCompatibleDC(device->windowDc);
    device->height = height;
    device->width = width;
    device->dibSection = ZuDeviceCreateColorBuffer(device, device->windowDc, &device->colorBits);
    device->previousBitmap = SelectObject(device->memoryDc, device->dibSection);
    const ZuRowRunner rows{runPresentRows, device, settlePresentRows};
    // The context (deleted before the threads) holds a copy.
    device->work->rowsLent = ZuLendPresentRows(device->memoryDc, &rows);

    ZuDeviceSetDefaultState(device);
    ZuDeviceCreateDepthBuffer(device);
    return device->colorBits != nullptr;
}

bool ZuDeviceInitializeOffscreen(ZuDevice* device) {
    return ZuDeviceInitializeOffscreenSize(device, kDefaultWidth, kDefaultHeight);
}

bool ZuDeviceInitializeOffscreenSize(ZuDevice* device, int32_t width, int32_t height) {
    if (!device || device->colorBits || !sizeAllowed(width, height)) return false;
    const int32_t pitch = ZuFramePitch(width);
    // Both buffers are made before the record changes, so a refused allocation leaves the device as it was.
    std::unique_ptr<uint8_t[]> color(new (std::nothrow) uint8_t[size_t(pitch) * size_t(height)]());
    std::unique_ptr<uint16_t[]> depth(new (std::nothrow) uint16_t[size_t(width) * size_t(height)]);
    if (!color || !depth) return false;
    device->height = height;
    device->width = width;
    device->pitch = pitch;
    device->offscreenBits = color.release();
    device->colorBits = device->offscreenBits;

    ZuDeviceSetDefaultState(device);
    adoptDepthBuffer(device, depth.release());
    return true;
}

bool ZuDeviceWriteImage(const ZuDevice* device, const char* path, char* reason, size_t reasonSize) {
    if (!device || !device->colorBits) {
        if (reason && reasonSize > 0) std::snprintf(reason, reasonSize, "the device has no colour buffer");
        return false;
    }
    // A device with waiting fills was drawn on, so it is not a const object: finishing them is allowed.
    if (ZuDevicePending(device)) ZuDeviceFinish(const_cast<ZuDevice*>(device));
    std::string why = "no file name";
    if (path && *path &&
        ZuWriteImage(path, device->colorBits, device->pitch, device->width, device->height, &why)) {
        return true;
    }
    if (reason && reasonSize > 0) {
        // A reason longer than the buffer ends in "..." to show it was cut.
        std::snprintf(reason, reasonSize, "%s", why.c_str());
        if (why.size() >= reasonSize && reasonSize > 3) std::memcpy(reason + reasonSize - 4, "...", 4);
    }
    return false;
}

void ZuDeviceSetDefaultState(ZuDevice* device) {
    ZuViewport viewport{0, 0, uint32_t(device->width), uint32_t(device->height), 0.0f, 1.0f};
    ZuDeviceSetViewport(device, &viewport);
    ZuProjectionWindow projectionWindow{-1.0f, 2.0f, 1.0f, 2.0f, 0.0f, 1.0f};
    ZuDeviceSetProjectionWindow(device, &projectionWindow);

    ZuLight light;
    light.diffuse = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    light.specular = ZuColorValue{0.0f, 0.0f, 0.0f, 1.0f};
    light.ambient = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    light.direction = ZuVector3{0.0f, 1.0f, 0.0f};
    ZuDeviceSetLight(device, 0, &light);

    device->material.diffuse = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    device->material.ambient = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    device->material.specular = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    device->material.emissive = ZuColorValue{0.0f, 0.0f, 0.0f, 1.0f};
    device->material.power = 1.0f;

    ZuDeviceSetRenderState(device, ZuRsSpecular, 0);
    ZuDeviceSetRenderState(device, ZuRsAmbient, 0);
    ZuDeviceEnableLight(device, 0);
    ZuDeviceSetRenderState(device, ZuRsFillMode, ZuFillSolid);
    ZuDeviceSetRenderState(device, ZuRsLighting, 1);
    ZuDeviceSetRenderState(device, ZuRsProjectionWindow, 1);
}

HBITMAP ZuDeviceCreateColorBuffer(ZuDevice* device, HDC windowDc, uint8_t** colorBits) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = device->width;
    info.bmiHeader.biHeight = -device->height;  // negative: rows run top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    device->pitch = ZuFramePitch(device->width);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *colorBits = static_cast<uint8_t*>(bits);
    return bitmap;
}

void ZuDeviceCreateDepthBuffer(ZuDevice* device) {
    size_t count = size_t(uint32_t(device->width)) * size_t(uint32_t(device->height));
    if (count > std::numeric_limits<size_t>::max() / sizeof(uint16_t)) {
        throw std::bad_alloc();  // the byte count overflows: fail rather than allocate a short buffer
    }
    adoptDepthBuffer(device, new uint16_t[count]);
}

namespace {

// Rows [first, last) of the colour buffer set to the clear colour by fillColorRows; the padding after each
// row stays as it is.
void clearColorRows(ZuDevice* device, uint32_t first, uint32_t last) {
    fillColorRows(device->colorBits + size_t(first) * size_t(device->pitch), size_t(device->pitch), last - first,
                  size_t(device->width), kClearColor);
}

// Depth values [begin, end) set to value; one byte fill when its bytes are all alike (the far plane 0xFFFF,
// the near one 0).
template <class Depth>
void fillDepth(Depth* depth, size_t begin, size_t end, Depth value) {
    Depth same = 0;
    std::memset(&same, uint8_t(value), sizeof same);
    if (value == same) {
        std::memset(depth + begin, uint8_t(value), (end - begin) * sizeof(Depth));
    } else {
        std::fill(depth + begin, depth + end, value);
    }
}

}  // namespace

void ZuDeviceClearRows(ZuDevice* device, uint32_t first, uint32_t last, uint64_t depthValue) {
    const size_t begin = size_t(first) * size_t(device->width);
    const size_t end = size_t(last) * size_t(device->width);
    clearColorRows(device, first, last);
    if (!device->depthIs32) {
        if (device->depth16) fillDepth(device->depth16, begin, end, uint16_t(depthValue));
    } else if (device->depth32) {
        fillDepth(device->depth32, begin, end, uint32_t(depthValue));
    }
}

bool ZuDeviceClear(ZuDevice* device, float depth) {
    if (!device || !device->colorBits) return false;  // never bound to a window: nothing to clear
    ++device->work->clears;
    // Depths outside 0..1 do not fit the range: clamp them (NaN counts as the far value).
    double d = double(depth);
    if (!(d >= 0.0)) d = std::isnan(d) ? 1.0 : 0.0;
    if (d > 1.0) d = 1.0;
    const uint64_t value = uint64_t(double(device->depthMax) * d + 0.5);

    ZuDeviceWork& work = *device->work;
    if (work.deferred && work.workers.count() > 1) {
        // The clear waits for the next finish; whatever waits before it is done first.
        ZuDeviceFinish(device);
        work.clearPending = true;
        work.clearValue = value;
        return true;
    }
    // The threads clear the frame's bands of rows: the colour bytes, then the depth values.
    const uint32_t rows = uint32_t(device->height);
    const uint32_t bands = ZuFrameBands(rows, device->work->workers.count());
    auto clearBand = [device, value, rows, bands](uint32_t band) {
        uint32_t first, last;
        ZuBandRows(rows, band, bands, &first, &last);
        ZuDeviceClearRows(device, first, last, value);
    };
    device->work->workers.run(bands, clearBand);
    return true;
}

void ZuDeviceDrawFrameRate(ZuDevice* device) {
    if (!device || !device->memoryDc) return;
    // The text goes over the pixels drawn so far: where the rows are lent, the platform settles the text's
    // own rows as it draws it, and the rest still waits.
    if (!device->work->rowsLent) ZuDeviceFinish(device);
    frameCount += 1;
    uint32_t now = GetTickCount();
    if (nextUpdate < now) {
        shownRate = frameCount;
        frameCount = 1;
        nextUpdate = GetTickCount() + 1000;
        std::memset(rateText, 0, sizeof rateText);
        std::snprintf(rateText, sizeof rateText, "FPS : %d", shownRate);
        rateLength = int(std::strlen(rateText));
        MultiByteToWideChar(CP_ACP, 0, rateText, rateLength + 1, rateWide, 64);
    }
    TextOutW(device->memoryDc, 0, 0, rateWide, rateLength);
}

void ZuDevicePresent(ZuDevice* device) {
    if (!device || !device->windowDc) return;
    // Where the platform takes the rows through the device's runner, the waiting work is done band by band
    // with the copy; else before it. Whatever the platform did not take is done after it.
    if (!device->work->rowsLent) ZuDeviceFinish(device);
    BitBlt(device->windowDc, 0, 0, device->width, device->height, device->memoryDc, 0, 0, SRCCOPY);
    ZuDeviceFinish(device);
}
