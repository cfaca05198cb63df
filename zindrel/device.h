// The render device record, its state records, and every public operation on a device: its life cycle,
// render states, viewport, lights, the vertex stream, textures, the draw call and its statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "zindrel/matrix.h"
#include "zindrel/vector3.h"
#include "zindrel/win32_handles.h"

// Render-state identifiers.
enum ZuRenderState : uint32_t {
    ZuRsTexturedDepth = 0,
    ZuRsFillMode = 2,
    ZuRsSpecular = 22,
    ZuRsProjectionWindow = 129,
    ZuRsLighting = 130,
    ZuRsAmbient = 132,
    ZuRsSpareFlag = 136,
    ZuRsDiffuseSource = 138,
    ZuRsSpecularSource = 139,
    ZuRsAmbientSource = 140,
    ZuRsEmissiveSource = 141,
};
constexpr uint32_t ZuFillSolid = 2;

// Bit fields of stateBits, as the pipeline tests them directly.
constexpr uint32_t ZuStateSpecularBit = 0x1;
constexpr uint32_t ZuStateLightingBit = 0x2;
constexpr uint32_t ZuStateSpareBit = 0x4;
constexpr uint32_t ZuStateProjectionWindowBit = 0x8;
constexpr uint32_t ZuStateTexturedDepthBit = 0x10;
constexpr uint32_t ZuStateFillModeMask = 0x60;          // bits 5-6
constexpr uint32_t ZuStateDiffuseSourceMask = 0x180;    // bits 7-8
constexpr uint32_t ZuStateSpecularSourceMask = 0x600;   // bits 9-10
constexpr uint32_t ZuStateAmbientSourceMask = 0x1800;   // bits 11-12
constexpr uint32_t ZuStateEmissiveSourceMask = 0x6000;  // bits 13-14

// Vertex format bits; components are stored in increasing order of their bit.
constexpr uint32_t ZuFormatPosition = 0x002;
constexpr uint32_t ZuFormatPositionW = 0x004;  // pre-transformed position
constexpr uint32_t ZuFormatPosition8 = 0x008;
constexpr uint32_t ZuFormatNormal = 0x010;
constexpr uint32_t ZuFormatDiffuse = 0x040;
constexpr uint32_t ZuFormatSpecular = 0x080;
constexpr uint32_t ZuFormatTex1 = 0x100;

// The formats the demo and the examples use, with a record for one vertex of each. Components lie in the
// order of their bits from the vertex's start (position 3 floats, normal 3 floats, diffuse colour 1 packed
// word, texture pair 2 floats); the stride always keeps 8 bytes for a texture pair (ZuVertexStride).
constexpr uint32_t ZuFormatPositionDiffuse = ZuFormatPosition | ZuFormatDiffuse;  // 0x042: 24 bytes, unlit
constexpr uint32_t ZuFormatPositionNormal = ZuFormatPosition | ZuFormatNormal;    // 0x012: 32 bytes, lit
constexpr uint32_t ZuFormatPositionNormalTex1 =
    ZuFormatPosition | ZuFormatNormal | ZuFormatTex1;  // 0x112: 32 bytes, lit and textured (the demo's)

struct ZuVertexPositionDiffuse {
    float x, y, z;
    uint32_t diffuse;  // a packed colour (ZuPackColor)
    float unused[2];   // the texture pair the stride keeps room for
};
struct ZuVertexPositionNormal {
    float x, y, z;
    float nx, ny, nz;
    float unused[2];
};
struct ZuVertexPositionNormalTex1 {
    float x, y, z;
    float nx, ny, nz;
    float u, v;  // 0 to 1 across the texture, v downward from its top row
};
static_assert(sizeof(ZuVertexPositionDiffuse) == 24 && sizeof(ZuVertexPositionNormal) == 32 &&
                  sizeof(ZuVertexPositionNormalTex1) == 32,
              "each record is one vertex of its format, a stride long");

// The packed colour of a vertex, the ambient state and a texel: red in bits 0-7, green in 8-15, blue in
// 16-23, bits 24-31 zero (every reader ignores them). In memory, on a little-endian machine, the bytes are
// red, green, blue, 0.
constexpr uint32_t ZuPackColor(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

struct ZuColorValue {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

struct ZuLight {
    uint32_t type = 0;
    ZuColorValue diffuse;
    ZuColorValue specular;
    ZuColorValue ambient;
    ZuVector3 position{0.0f, 0.0f, 0.0f};
    ZuVector3 direction{0.0f, 0.0f, 0.0f};  // the direction the light travels; rewritten at every draw
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
};

struct ZuLightEntry {
    ZuLight light;
    ZuVector3 directionAsSet{0.0f, 0.0f, 0.0f};
    bool enabled = false;
};

struct ZuMaterial {
    ZuColorValue diffuse;
    ZuColorValue ambient;
    ZuColorValue specular;
    ZuColorValue emissive;
    float power = 0.0f;
};

struct ZuViewport {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    float minZ;
    float maxZ;
};

struct ZuProjectionWindow {
    float x;
    float width;
    float y;  // top edge; the rectangle spans y − height to y
    float height;
    float minZ;
    float maxZ;
};

struct ZuVertexBuffer {
    uint32_t byteSize;
    uint8_t* data;
    ZuVector3 sphereCenter;
    float sphereRadius;
};

// The two headers of a bitmap file, as read from it.
struct ZuBitmapFileHeader {
    uint16_t type;
    uint32_t size;
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t pixelOffset;
};

struct ZuBitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPixelsPerMeter;
    int32_t yPixelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};

struct ZuTexture {
    uint8_t* targetBits;  // the device's colorBits when the texture was made; not read afterwards
    uint32_t texelBytes;
    ZuBitmapFileHeader fileHeader;
    ZuBitmapInfoHeader infoHeader;
    uint8_t paletteEntry[4];
    uint8_t* texels;  // height rows of width × bitCount / 8 bytes, top row first, no padding
};

struct ZuPlane {
    float a, b, c, d;  // unit normal pointing out of the volume, d = −(normal · a point of the plane)
};

struct ZuFrustum {
    ZuVector3 corners[8];
    ZuPlane planes[6];  // top, bottom, near, far, left, right
};

// What the last ZuDeviceDraw did with its triangles, for ZuDeviceGetDrawStats.
struct ZuDrawStats {
    uint32_t triangles;       // the stream's whole triangles: vertex count / 3
    uint32_t backFacing;      // culled as facing away from the camera
    uint32_t outsideFrustum;  // culled outside the view: every triangle when the bounding sphere is, else
                              // those the triangle test removes (back faces are not tested again)
    uint32_t clipped;         // reached the clip planes not wholly inside them: cut, or removed whole
    uint32_t textured;        // handed to the textured rasterizer; each piece of a clipped triangle counts
    uint32_t gouraud;         // handed to the Gouraud rasterizer, counted as textured ones are
    uint64_t depthPassed;     // textured pixels that passed the depth test (and were written)
};

// The device's own working record (its threads and the draw's tables); opaque to users.
struct ZuDeviceWork;

// The most threads a device runs; a larger request gets this many.
constexpr uint32_t ZuMaxThreads = 256;

// The processors this process may run on (its affinity mask where the system has one), at least 1.
uint32_t ZuCoreCount();

struct ZuDevice {
    ZuDevice();
    ~ZuDevice();
    ZuDevice(const ZuDevice&) = delete;
    ZuDevice& operator=(const ZuDevice&) = delete;

    HWND hwnd;
    HDC windowDc;
    HDC memoryDc;
    HBITMAP dibSection;
    HGDIOBJ previousBitmap;
    uint8_t* colorBits;
    uint8_t* offscreenBits;  // the colour buffer an off-screen device made and frees; null otherwise
    int32_t width;
    int32_t height;
    int32_t pitch;

    ZuMatrix world;
    ZuMatrix view;
    ZuMatrix projection;
    ZuMatrix viewportMatrix;
    ZuMatrix projectionWindowMatrix;
    ZuVector3 cameraPosition;
    ZuMatrix combined;

    uint8_t* streamData;
    uint32_t vertexFormat;
    uint32_t vertexStride;
    uint8_t* vertexCursor;
    uint8_t* nextVertex;
    uint32_t stateBits;
    uint32_t stateValue;
    ZuVertexBuffer* streamBuffer;
    std::vector<bool> triangleVisible;
    uint32_t vertexCount;

    ZuFrustum frustum;
    std::map<int32_t, ZuLightEntry> lights;
    ZuMaterial material;
    ZuTexture* textures[8];

    uint32_t depthIs32;
    uint32_t depthMax;
    uint16_t* depth16;
    uint32_t* depth32;

    ZuDeviceWork* work;  // the device's threads and working tables: made with the device, freed with it
    ZuDrawStats drawStats;  // reset by every ZuDeviceDraw, added to by its stages
};

// Buffers, clear, overlay, present (device.cpp).
// Binds the device to the window: a 640 × 480 colour buffer (a bitmap section of the window's context),
// depth buffer and default state; ZuDeviceInitializeSize with 640 and 480, and false in the same cases: a
// null window, or a device that already has a colour buffer (nothing changed).
bool ZuDeviceInitialize(ZuDevice* device, HWND window);
// ZuDeviceInitialize at width × height, each from 1 to ZuMaxFrameSide (8192): binds device to window with a
// colour buffer of that size (a bitmap section of the window's context, rows of ZuFramePitch(width) bytes,
// which the device owns and frees), a depth buffer of the same size and the viewport over the whole frame;
// ZuDevicePresent copies the frame to the client area's top-left corner. ZuDeviceInitialize is this call
// with 640 and 480. Returns false, changing nothing, for a null window, a side outside 1 to 8192 or a
// device that already has a colour buffer; false also when the system refuses the buffer, with the device
// bound to the window but without one, so that it clears and draws nothing. Call it on the thread that
// owns the window.
bool ZuDeviceInitializeSize(ZuDevice* device, HWND window, int32_t width, int32_t height);
// A device without a window: its own 640 × 480 colour buffer (pitch 1920, rows top first, each pixel the
// bytes blue, green, red) and depth buffer, and exactly the state ZuDeviceInitialize leaves, so the same
// draws give the same bytes. The device frees both when destroyed. Needs no display. False, changing
// nothing, for a device that already has a colour buffer. The same as ZuDeviceInitializeOffscreenSize
// with 640 and 480.
bool ZuDeviceInitializeOffscreen(ZuDevice* device);

// The widest and tallest frame a device draws.
constexpr int32_t ZuMaxFrameSide = 8192;

// The bytes from one row of a colour buffer width pixels wide (1 to ZuMaxFrameSide) to the next: 3 a pixel,
// rounded up to a multiple of 4 (640 pixels: 1920 bytes; 7 pixels: 24). The padding after a row's pixels is
// never drawn.
constexpr int32_t ZuFramePitch(int32_t width) { return (width * 3 + 3) & ~3; }

// Makes device an off-screen device of width × height pixels, each from 1 to ZuMaxFrameSide (8192): a
// colour buffer of height rows of ZuFramePitch(width) bytes (device->pitch), rows top first, each pixel
// the bytes blue, green, red, starting all zero; a depth buffer of width × height 16-bit values at the far
// value; the viewport over the whole frame, and otherwise the state ZuDeviceInitialize leaves. The device
// owns both buffers and frees them when destroyed; device->colorBits stays valid until then. Needs no
// display. Returns false and changes nothing when a side is outside 1 to 8192, when the device already has
// a colour buffer (from either initialisation) or when the memory for the buffers cannot be had. Call it on
// the thread that owns the device, before anything else draws on it.
bool ZuDeviceInitializeOffscreenSize(ZuDevice* device, int32_t width, int32_t height);
bool ZuDeviceClear(ZuDevice* device, float depth);
// Writes the colour buffer to path as PNG or BMP by the name's ending (.png or .bmp, any case), whole or not
// at all: a temporary file beside the file path leads to (links followed) is renamed over it once written and
// flushed, so a failure, a file-size limit or SIGTERM or SIGINT during the write leave what was there as it
// was, and no temporary file. A path that names a directory, a FIFO, a device or a socket is refused. On
// failure returns false with a one-line reason in reason (when not null; cut to reasonSize, ending in "...",
// when longer): no colour buffer, a name with another ending, PNG in a build without it, or the file system's
// own reason.
bool ZuDeviceWriteImage(const ZuDevice* device, const char* path, char* reason, size_t reasonSize);
void ZuDeviceDrawFrameRate(ZuDevice* device);
void ZuDevicePresent(ZuDevice* device);

// Threads (threads.cpp). The clear and the draws run on count threads, 0 meaning one per processor the process
// may use; a device starts with one. Every pixel and depth value is the same for every count. When the system
// refuses threads the device keeps one and says so once on stderr. Threads are made here, never per frame,
// sleep while nothing is drawn, and end with the device.
void ZuDeviceSetThreads(ZuDevice* device, uint32_t count);
// The thread count in service.
uint32_t ZuDeviceThreads(const ZuDevice* device);
// Gives back the memory of the device's draw tables (the vertices' index, the made vertices, the queued
// triangles), which a device keeps from draw to draw so that a draw allocates nothing once they have grown.
// The device owns them: they go with it in any case, and a draw that needs them again makes them anew. A
// device also gives them back by itself when every draw of two frames in a row (from clear to clear) needed
// under a quarter of their room. Call it from the thread that draws, between draws; it never fails.
void ZuDeviceTrim(ZuDevice* device);

// Render states (render_state.cpp).
bool ZuDeviceSetRenderState(ZuDevice* device, uint32_t state, uint32_t value);
bool ZuDeviceGetRenderState(const ZuDevice* device, uint32_t state, uint32_t* value);

// Viewport and projection window (transform.cpp).
bool ZuDeviceSetViewport(ZuDevice* device, const ZuViewport* viewport);
bool ZuDeviceSetProjectionWindow(ZuDevice* device, const ZuProjectionWindow* window);

// Lights (light.cpp).
void ZuDeviceSetLight(ZuDevice* device, int32_t index, const ZuLight* light);
bool ZuDeviceEnableLight(ZuDevice* device, int32_t index);

// Vertex format and stream (vertex_stream.cpp).
uint32_t ZuVertexComponentSize(uint32_t flag);
uint32_t ZuVertexStride(uint32_t format);
void ZuDeviceSetVertexFormat(ZuDevice* device, uint32_t format);
bool ZuDeviceSetStreamSource(ZuDevice* device, ZuVertexBuffer* buffer);

// Textures (texture.cpp, bitmap_reader.cpp). The plain forms read "QM_VOLK.bmp" in the working directory.
// A file that cannot be read gives false and one line naming it and the reason on the standard error
// stream; the ...WithReason and ZuReadBitmapFile forms print nothing and write the reason into reason
// (when not null) instead. Only a regular file is read (links followed): a directory, a FIFO, a device or a
// socket is refused with the reason, and never waited on.
bool ZuCreateTexture(ZuDevice* device, ZuTexture** texture);
bool ZuCreateTextureFromFile(ZuDevice* device, const char* path, ZuTexture** texture);
bool ZuCreateTextureFromFileWithReason(ZuDevice* device, const char* path, ZuTexture** texture, char* reason,
                                        size_t reasonSize);
bool ZuLoadBitmap(ZuTexture* texture);
bool ZuLoadBitmapFile(ZuTexture* texture, const char* path);
bool ZuReadBitmapFile(ZuTexture* texture, const char* path, char* reason, size_t reasonSize);
void ZuDestroyTexture(ZuTexture* texture);

// Every texture reader above also reads PNG files, told from bitmap files by their signature whatever the
// name, where the library is built with PNG (ZU_HAVE_PNG; elsewhere the reason says PNG files are not read
// in this build). A PNG's stored samples are kept as they are, with no gamma or colour-profile conversion:
// grey gives equal blue, green and red, a palette its colours, samples of 1, 2 or 4 bits are widened and of
// 16 bits rounded to 8; a file with alpha or a transparent colour gives a 32-bit texture with alpha as the
// fourth byte (kept, and ignored by drawing as a 32-bit bitmap's is), any other a 24-bit one; an interlaced
// file gives its whole image. The texture then holds the headers of a bitmap file of the same image, and
// its sides are limited to 1 to 16384 as a bitmap's are. A failed read changes nothing: a new texture is
// not made (out receives null), and ZuLoadBitmap, ZuLoadBitmapFile and ZuReadBitmapFile leave the texture
// they were given with exactly the headers and texels it had.

// Makes a texture from pixels in memory: height rows of width pixels, top row first, row r starting at
// pixels + r × pitch; each pixel the bytes blue, green, red, and for 32 bits per pixel a fourth byte that is
// kept and not drawn, as in a 32-bit bitmap file. The pixels are copied; the caller keeps its buffer. The
// texture equals, texel for texel and in every draw, the one read from a bitmap file of the same image, and
// holds that file's headers (its 4-byte entry zero). On success *texture receives the texture, which is the
// caller's, freed with ZuDestroyTexture; device may be null (only the record's targetBits comes from it).
// False, with *texture null and nothing made, for bitsPerPixel other than 24 or 32, a width or height not
// in 1 to 16384, null pixels, a pitch shorter than a row (width × bitsPerPixel / 8 bytes; so never
// negative), a null texture or no memory; the plain form prints one line with the reason on the standard
// error stream, the ...WithReason form prints nothing and writes it into reason (when not null). Any thread
// may call it; it reads nothing of the device but colorBits.
bool ZuCreateTextureFromPixels(ZuDevice* device, int32_t width, int32_t height, uint32_t bitsPerPixel,
                               const uint8_t* pixels, int32_t pitch, ZuTexture** texture);
bool ZuCreateTextureFromPixelsWithReason(ZuDevice* device, int32_t width, int32_t height, uint32_t bitsPerPixel,
                                         const uint8_t* pixels, int32_t pitch, ZuTexture** texture, char* reason,
                                         size_t reasonSize);

// The draw call (pipeline/draw.cpp).
bool ZuDeviceDraw(ZuDevice* device);
// What the last draw counted; all zero before the first.
void ZuDeviceGetDrawStats(const ZuDevice* device, ZuDrawStats* stats);
