// The render device record, its state records, and every public operation on a device: its life cycle,
// render states, viewport, lights, the vertex stream, textures, the draw call and its statistics.
//
// Pointers: every pointer a function takes must be null or point to a live record of its type; a null
// pointer never crashes, and each declaration says what the call then does (false, or nothing). Threads:
// a device, and the vertex buffer and textures it refers to, are used by one thread at a time (any
// thread, one after another); separate devices may draw at the same time on separate threads. Functions
// without a device (matrices, vectors, strides, ZuCoreCount) may be called from any thread at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "zindrel/export.h"
#include "zindrel/matrix.h"
#include "zindrel/vector3.h"
#include "zindrel/win32_handles.h"

// Render-state identifiers, for ZuDeviceSetRenderState and ZuDeviceGetRenderState (docs/api.md gives each
// one's default and meaning).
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
// The value of ZuRsFillMode that fills triangles (the default); any other draws nothing.
constexpr uint32_t ZuFillSolid = 2;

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

// One vertex of ZuFormatPositionDiffuse: an unlit, Gouraud-filled corner.
struct ZuVertexPositionDiffuse {
    float x, y, z;
    uint32_t diffuse;  // a packed colour (ZuPackColor)
    float unused[2];   // the texture pair the stride keeps room for
};
// One vertex of ZuFormatPositionNormal: a lit corner.
struct ZuVertexPositionNormal {
    float x, y, z;
    float nx, ny, nz;
    float unused[2];
};
// One vertex of ZuFormatPositionNormalTex1: a lit, textured corner.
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

// A colour of the lighting: red, green, blue and alpha as floats, 0 to 1 (the lighting divides by alpha).
struct ZuColorValue {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// A light, as ZuDeviceSetLight copies it into the device. Lights are directional: direction, diffuse,
// specular and ambient are used; the other fields are kept and never read.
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

// One entry of the device's light table: the light, its direction as it was set (the draw rewrites the
// light's own), and whether it is on.
struct ZuLightEntry {
    ZuLight light;
    ZuVector3 directionAsSet{0.0f, 0.0f, 0.0f};
    bool enabled = false;
};

// The material every lit vertex of a draw takes (the device's field material; after initialisation diffuse,
// ambient and specular white, emissive black, power 1); power is the specular exponent.
struct ZuMaterial {
    ZuColorValue diffuse;
    ZuColorValue ambient;
    ZuColorValue specular;
    ZuColorValue emissive;
    float power = 0.0f;
};

// The rectangle of pixels the projected square maps onto, and its depth range, for ZuDeviceSetViewport.
struct ZuViewport {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    float minZ;
    float maxZ;
};

// A sub-rectangle of the projected square stretched over the viewport, for ZuDeviceSetProjectionWindow.
struct ZuProjectionWindow {
    float x;
    float width;
    float y;  // top edge; the rectangle spans y − height to y
    float height;
    float minZ;
    float maxZ;
};

// The caller's vertices, in the device's vertex format: byteSize bytes at data, owned by the caller, which
// keeps them alive and unchanged while they are bound. ZuDeviceSetStreamSource measures sphereRadius (the
// farthest vertex from the origin); sphereCenter is the object's origin, (0, 0, 0).
struct ZuVertexBuffer {
    uint32_t byteSize;
    uint8_t* data;
    ZuVector3 sphereCenter;
    float sphereRadius;
};

// The two headers of a bitmap file, as read from it: kept in the texture made from it.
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

// A texture: made by ZuCreateTexture... (its texels the library's), freed by ZuDestroyTexture. A device
// samples one texture, the one in its last non-null slot (textures[7] down to textures[0]), and owns none
// of them. A texture built by hand
// must hold infoHeader.width × infoHeader.height texels of infoHeader.bitCount bits (24 or 32).
struct ZuTexture {
    uint8_t* targetBits;  // the device's colorBits when the texture was made; not read afterwards
    uint32_t texelBytes;  // 3 at creation, whatever the depth; not read afterwards
    ZuBitmapFileHeader fileHeader;  // the headers of the bitmap file read, or of one of the same image
    ZuBitmapInfoHeader infoHeader;  // width, height and bitCount give the texels' layout
    uint8_t paletteEntry[4];  // the 4 bytes a 32-bit bitmap file holds after its info header; else zero
    uint8_t* texels;  // height rows of width × bitCount / 8 bytes, top row first, no padding
};

// A plane of the view volume, as the frustum pass keeps it in the device.
struct ZuPlane {
    float a, b, c, d;  // unit normal pointing out of the volume, d = −(normal · a point of the plane)
};

// The view volume of the last draw: its corners in world space and its six planes.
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

// The device's own working record (its threads and the draw's tables): made and freed by the device, opaque.
struct ZuDeviceWork;

// The most threads a device runs; a larger request gets this many.
constexpr uint32_t ZuMaxThreads = 256;

// The processors this process may run on (its affinity mask where the system has one), at least 1. Never
// fails; any thread.
ZU_API uint32_t ZuCoreCount();

// The render device: its buffers, its state and its threads. The caller owns the record (on the stack or
// the heap; it cannot be copied); the device owns the buffers it makes and its threads, and refers to the
// caller's vertex buffer and textures without owning them. Fields the user sets directly: world, view,
// projection, cameraPosition, material and textures; read them all. The other fields are the device's own
// state, set through its operations: read them, never write them.
struct ZU_API ZuDevice {
    // A device with identity matrices, no buffers (every operation that needs them fails or does nothing
    // until a ZuDeviceInitialize... call) and one thread. Throws std::bad_alloc when memory runs out.
    ZuDevice();
    // Frees the buffers the device made and ends its threads; the vertex buffer and textures stay the
    // caller's.
    ~ZuDevice();
    ZuDevice(const ZuDevice&) = delete;
    ZuDevice& operator=(const ZuDevice&) = delete;

    HWND hwnd;
    HDC windowDc;
    HDC memoryDc;
    HBITMAP dibSection;
    HGDIOBJ previousBitmap;
    uint8_t* colorBits;      // the colour buffer: height rows of pitch bytes, top first, blue, green, red
    uint8_t* offscreenBits;  // the colour buffer an off-screen device made and frees; null otherwise
    int32_t width;   // the frame's size in pixels
    int32_t height;
    int32_t pitch;   // bytes from one row of colorBits to the next: ZuFramePitch(width)

    ZuMatrix world;  // the user's: object to world, world to view, view to the projected square
    ZuMatrix view;
    ZuMatrix projection;
    ZuMatrix viewportMatrix;          // built by ZuDeviceSetViewport
    ZuMatrix projectionWindowMatrix;  // built by ZuDeviceSetProjectionWindow
    ZuVector3 cameraPosition;         // the user's: the eye, from which back faces are judged
    ZuMatrix combined;                // the last draw's product of the matrices above

    // The bound stream and the draw's walk over it (ZuDeviceSetVertexFormat, ZuDeviceSetStreamSource), the
    // render states packed (read them through ZuDeviceGetRenderState), the last draw's visible triangles.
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
    std::map<int32_t, ZuLightEntry> lights;  // by index, as ZuDeviceSetLight and ZuDeviceEnableLight leave them
    ZuMaterial material;
    ZuTexture* textures[8];  // the caller's textures; a draw samples the last non-null one

    uint32_t depthIs32;  // 0: the depth buffer is depth16 (no call makes a 32-bit one)
    uint32_t depthMax;   // the far value, 65535
    uint16_t* depth16;   // width × height values, row y at depth16 + y × width, 0 near, depthMax far
    uint32_t* depth32;   // null

    ZuDeviceWork* work;  // the device's threads and working tables: made with the device, freed with it
    ZuDrawStats drawStats;  // reset by every ZuDeviceDraw, added to by its stages
};

// Buffers, clear, overlay, present (device.cpp).

// Binds the device to a window (on Windows any window of the program; elsewhere one made through the
// project's own desktop calls, which are not installed, so outside programs use the off-screen calls): a
// 640 × 480 colour buffer (a bitmap section of the window's context), its device contexts, the depth buffer
// and the default state; ZuDeviceInitializeSize with 640 and 480, and false in the same cases: a null device or
// window, or a device that already has a colour buffer (nothing changed). Call it on the thread that made
// the window.
ZU_API bool ZuDeviceInitialize(ZuDevice* device, HWND window);
// ZuDeviceInitialize at width × height, each from 1 to ZuMaxFrameSide (8192): binds device to window with a
// colour buffer of that size (a bitmap section of the window's context, rows of ZuFramePitch(width) bytes,
// which the device owns and frees), a depth buffer of the same size and the viewport over the whole frame;
// ZuDevicePresent copies the frame to the client area's top-left corner. ZuDeviceInitialize is this call
// with 640 and 480. Returns false, changing nothing, for a null device or window, a side outside 1 to 8192
// or a device that already has a colour buffer; false also when the system refuses the buffer, with the
// device bound to the window but without one, so that it clears and draws nothing. Call it on the thread
// that owns the window.
ZU_API bool ZuDeviceInitializeSize(ZuDevice* device, HWND window, int32_t width, int32_t height);
// A device without a window: its own 640 × 480 colour buffer (pitch 1920, rows top first, each pixel the
// bytes blue, green, red) and depth buffer, and exactly the state ZuDeviceInitialize leaves, so the same
// draws give the same bytes. The device frees both when destroyed. Needs no display. False, changing
// nothing, for a null device or one that already has a colour buffer. The same as
// ZuDeviceInitializeOffscreenSize with 640 and 480.
ZU_API bool ZuDeviceInitializeOffscreen(ZuDevice* device);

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
// display. Returns false and changes nothing for a null device, when a side is outside 1 to 8192, when the
// device already has a colour buffer (from either initialisation) or when the memory for the buffers
// cannot be had. Call it on the thread that owns the device, before anything else draws on it.
ZU_API bool ZuDeviceInitializeOffscreenSize(ZuDevice* device, int32_t width, int32_t height);
// Fills the colour buffer with the clear blue and the depth buffer with depth (0 near to 1 far; values
// outside are clamped and NaN counts as far), on the device's threads; each row's padding is left as it
// is. False for a null device or one without buffers.
ZU_API bool ZuDeviceClear(ZuDevice* device, float depth);
// Writes the colour buffer to path as PNG or BMP by the name's ending (.png or .bmp, any case), whole or not
// at all: a temporary file beside the file path leads to (links followed) is renamed over it once written and
// flushed, so a failure, a file-size limit or SIGTERM or SIGINT during the write leave what was there as it
// was, and no temporary file. A path that names a directory, a FIFO, a device or a socket is refused. On
// failure returns false with a one-line reason in reason (when not null; cut to reasonSize, ending in "...",
// when longer): a null device or one without a colour buffer, no path, a name with another ending, PNG in a
// build without it, or the file system's own reason.
ZU_API bool ZuDeviceWriteImage(const ZuDevice* device, const char* path, char* reason, size_t reasonSize);
// Writes "FPS : n" into the top-left corner of a window device's colour buffer, n the frames counted over
// the last second for the whole process; call it from one thread only. Does nothing for a null or
// off-screen device.
ZU_API void ZuDeviceDrawFrameRate(ZuDevice* device);
// Copies the colour buffer to the device's window. Does nothing for a null or off-screen device. Call it on
// the thread that made the window.
ZU_API void ZuDevicePresent(ZuDevice* device);

// Threads (threads.cpp). The clear and the draws run on count threads, 0 meaning one per processor the process
// may use, at most ZuMaxThreads; a device starts with one. Every pixel and depth value is the same for every
// count. When the system refuses a thread, or the memory the threads share cannot be had, the device draws on
// one thread, the caller's (the threads it had are ended, not kept), and one line on stderr says so, once in
// the process's life.
// Threads are made here, never per frame, sleep while nothing is drawn, and end with the device. Does
// nothing for a null device.
ZU_API void ZuDeviceSetThreads(ZuDevice* device, uint32_t count);
// The thread count in service; 0 for a null device.
ZU_API uint32_t ZuDeviceThreads(const ZuDevice* device);
// Gives back the memory of the device's draw tables (the vertices' index, the made vertices, the queued
// triangles), which a device keeps from draw to draw so that a draw allocates nothing once they have grown.
// The device owns them: they go with it in any case, and a draw that needs them again makes them anew. A
// device also gives them back by itself when every draw of two frames in a row (from clear to clear) needed
// under a quarter of their room. Call it from the thread that draws, between draws; it never fails. Does
// nothing for a null device.
ZU_API void ZuDeviceTrim(ZuDevice* device);

// Deferred fills (pipeline/bands.cpp). Off by default: every clear and draw has its pixels in the buffers when
// it returns. Switched on, a device on several threads lets ZuDeviceClear and ZuDeviceDraw return before
// their pixels are written: a draw's transform, culling, lighting, clipping and statistics still run at the
// call, with the state of that moment, and its fills wait, each with the texture and paths it was drawn with,
// until ZuDeviceFinish (or a call below) does every waiting clear and fill in one hand-over of the frame's row
// bands, each pixel written in the order of the calls, so every pixel and depth value is the one the calls
// would have given at once. Every call that reads or writes the buffers, or changes what a waiting fill
// reads, finishes first: ZuDevicePresent (which does the waiting work band by band with its copy, where the
// platform allows), ZuDeviceWriteImage, ZuDeviceDrawFrameRate (where the platform allows, only the rows under
// its text), ZuDeviceSetThreads, ZuDeviceTrim, switching the mode off, ZuDeviceGetDrawStats when the last
// draw's fills wait (its depthPassed is counted by them), and ZuDestroyTexture and the bitmap loaders for a
// texture a waiting fill samples; a draw past 32 waiting draws or 65,536 waiting triangles finishes the
// others, so the memory they hold stays bounded. A clear that follows waiting draws finishes them first.
// Reading or writing colorBits, depth16 or a sampled texture's texels directly needs ZuDeviceFinish first,
// and so does drawing into memoryDc with the system's own calls on Windows (the project's own desktop calls
// finish the rows they touch themselves). The device's destruction drops what waits. On one thread nothing
// waits (the mode changes nothing there). The device owns what waits (the queued triangles; the textures they
// sample stay the caller's); nothing can fail. Call it from the thread that draws, between
// draws. Does nothing for a null device.
ZU_API void ZuDeviceSetDeferredFills(ZuDevice* device, bool deferred);
// Does every waiting clear and fill now, on the device's threads, and returns when their pixels and depth
// values are all in the buffers; it cannot fail. Call it from the thread that draws. Does nothing when
// nothing waits, or for a null device.
ZU_API void ZuDeviceFinish(ZuDevice* device);

// Render states (render_state.cpp).

// Sets one render state (a ZuRenderState identifier). A flag stores any non-zero value as 1, the fill mode
// and the sources keep value & 3 (0 to 3), ZuRsAmbient the whole word. False, changing nothing, for a null
// device or an unknown identifier.
ZU_API bool ZuDeviceSetRenderState(ZuDevice* device, uint32_t state, uint32_t value);
// Writes one render state's value into value. False, writing nothing, for a null device or value or an
// unknown identifier.
ZU_API bool ZuDeviceGetRenderState(const ZuDevice* device, uint32_t state, uint32_t* value);

// Viewport and projection window (transform.cpp).

// Builds the viewport matrix from the record (copied; the caller keeps it). False, changing nothing, for a
// null device or viewport.
ZU_API bool ZuDeviceSetViewport(ZuDevice* device, const ZuViewport* viewport);
// Builds the projection-window matrix from the record (copied). False, changing nothing, for a null device
// or window; a zero width, height or depth range gives non-finite elements (nothing is then drawn).
ZU_API bool ZuDeviceSetProjectionWindow(ZuDevice* device, const ZuProjectionWindow* window);

// Lights (light.cpp).

// Copies light into the device's table at index (any index; a new one starts switched off, one set before
// stays on or off as it was). Does nothing for a null device or light.
ZU_API void ZuDeviceSetLight(ZuDevice* device, int32_t index, const ZuLight* light);
// Switches on the light at index; no call switches one off (set it again with black colours to take it out
// of the lighting). False for a null device or an index never set.
ZU_API bool ZuDeviceEnableLight(ZuDevice* device, int32_t index);

// Vertex format and stream (vertex_stream.cpp).

// The bytes one component flag takes in a vertex (0 for a bit that is not a component). Never fails.
ZU_API uint32_t ZuVertexComponentSize(uint32_t flag);
// The bytes one vertex of format takes, always with 8 bytes for a texture pair. Never fails.
ZU_API uint32_t ZuVertexStride(uint32_t format);
// Sets the format the bound vertices are read in, and recounts a bound buffer's whole vertices. Does
// nothing for a null device.
ZU_API void ZuDeviceSetVertexFormat(ZuDevice* device, uint32_t format);
// Binds the caller's buffer (kept, not copied: it must outlive the draws), counts its whole vertices in the
// current format and writes the bounding radius into it. False, changing nothing, for a null device or
// buffer, or a buffer with bytes but no data.
ZU_API bool ZuDeviceSetStreamSource(ZuDevice* device, ZuVertexBuffer* buffer);

// Textures (texture.cpp, bitmap_reader.cpp). The plain forms read "QM_VOLK.bmp" in the working directory.
// A file that cannot be read gives false and one line naming it and the reason on the standard error
// stream; the ...WithReason and ZuReadBitmapFile forms print nothing and write the reason into reason
// (when not null, reasonSize bytes at most) instead. Only a regular file is read (links followed): a
// directory, a FIFO, a device or a socket is refused with the reason, and never waited on. A bitmap is a
// Windows bitmap file: "BM", an info header of 40 bytes or more, 24 or 32 bits a pixel, uncompressed, width
// and height 1 to 16384.

// Makes a texture from "QM_VOLK.bmp" and hands it out in *texture (null on failure); the caller frees it
// with ZuDestroyTexture. device may be null (only the record's targetBits comes from it). False for a null
// texture, or a file that cannot be read.
ZU_API bool ZuCreateTexture(ZuDevice* device, ZuTexture** texture);
// ZuCreateTexture from the bitmap at path; also false for a null path.
ZU_API bool ZuCreateTextureFromFile(ZuDevice* device, const char* path, ZuTexture** texture);
// ZuCreateTextureFromFile with the reason written into reason instead of printed.
ZU_API bool ZuCreateTextureFromFileWithReason(ZuDevice* device, const char* path, ZuTexture** texture,
                                              char* reason, size_t reasonSize);
// Reads "QM_VOLK.bmp" into an existing texture, whose texels it replaces. False for a null texture or a
// file that cannot be read.
ZU_API bool ZuLoadBitmap(ZuTexture* texture);
// ZuLoadBitmap from the bitmap at path; also false for a null path.
ZU_API bool ZuLoadBitmapFile(ZuTexture* texture, const char* path);
// ZuLoadBitmapFile with the reason written into reason instead of printed.
ZU_API bool ZuReadBitmapFile(ZuTexture* texture, const char* path, char* reason, size_t reasonSize);
// Frees a texture and its texels. Does nothing for null. Empty every slot that holds it first.
ZU_API void ZuDestroyTexture(ZuTexture* texture);

// Every texture reader above also reads PNG files, told from bitmap files by their signature whatever the
// name, where the library is built with PNG (ZU_HAVE_PNG; elsewhere the reason says PNG files are not read in
// this build). A PNG's stored samples are kept as they are, with no gamma or colour-profile conversion: grey
// gives equal blue, green and red, a palette its colours, samples of 1, 2 or 4 bits are widened and of 16
// bits rounded to 8; a file with alpha or a transparent colour gives a 32-bit texture with alpha as the
// fourth byte (kept, and ignored by drawing as a 32-bit bitmap's is), any other a 24-bit one; an interlaced
// file gives its whole image. The texture then holds the headers of a bitmap file of the same image, and its
// sides are limited to 1 to 16384 as a bitmap's are. A failed read changes nothing: a new texture is not made
// (*texture receives null), and ZuLoadBitmap, ZuLoadBitmapFile and ZuReadBitmapFile leave the texture they
// were given with exactly the headers and texels it had.

// Makes a texture from pixels in memory: height rows of width pixels, top row first, row r starting at
// pixels + r × pitch; each pixel the bytes blue, green, red, and for 32 bits per pixel a fourth byte that is kept
// and not drawn, as in a 32-bit bitmap file. The pixels are copied; the caller keeps its buffer. The texture
// equals, texel for texel and in every draw, the one read from a bitmap file of the same image, and holds the
// headers of such a file (its resolution fields and 4-byte entry zero). On success *texture receives the
// texture, which is the caller's, freed with ZuDestroyTexture; device may be null (only the record's
// targetBits comes from it). False, with *texture null and nothing made, for bitsPerPixel other than 24 or
// 32, a width or height not in 1 to 16384, null pixels, a pitch shorter than a row (width × bitsPerPixel / 8
// bytes; so never negative), a null texture or no memory; the plain form prints one line with the reason on
// the standard error stream, the ...WithReason form prints nothing and writes it into reason (when not null).
// Any thread may call it; it reads nothing of the device but colorBits.
ZU_API bool ZuCreateTextureFromPixels(ZuDevice* device, int32_t width, int32_t height, uint32_t bitsPerPixel,
                                      const uint8_t* pixels, int32_t pitch, ZuTexture** texture);
ZU_API bool ZuCreateTextureFromPixelsWithReason(ZuDevice* device, int32_t width, int32_t height,
                                                uint32_t bitsPerPixel, const uint8_t* pixels, int32_t pitch,
                                                ZuTexture** texture, char* reason, size_t reasonSize);

// The draw call (pipeline/draw.cpp).

// Draws the bound vertices, every three a triangle, through culling, lighting, clipping and filling into
// the colour and depth buffers, on the device's threads. False for a null device or one without buffers,
// and when the object lies wholly outside the view (nothing drawn); true otherwise.
ZU_API bool ZuDeviceDraw(ZuDevice* device);
// Writes what the last draw counted into stats; all zero before the first. Does nothing for a null device
// or stats.
ZU_API void ZuDeviceGetDrawStats(const ZuDevice* device, ZuDrawStats* stats);
