// The device's internal steps and its working record: what the renderer's own stages share and a user of
// the library never calls. The public record and operations are in zindrel/device.h.
#pragma once

#include "device/workers.h"
#include "zindrel/device.h"

// Bit fields of the device's stateBits, as the pipeline tests them directly.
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

namespace zu {
struct ZuDrawTables;  // pipeline/draw_state.h
}  // namespace zu

// What a device works with besides its state: its threads and the draw's tables, made with the device and
// freed with it (pipeline/draw.cpp, where the tables' type is whole).
struct ZuDeviceWork {
    ZuDeviceWork();
    ~ZuDeviceWork();
    ZuDeviceWork(const ZuDeviceWork&) = delete;
    ZuDeviceWork& operator=(const ZuDeviceWork&) = delete;

    ZuWorkers workers;         // the threads that share the clear and the drawing; one (none made) at first
    zu::ZuDrawTables* tables;  // kept from draw to draw; given back by ZuDeviceTrim or a far smaller draw
    uint64_t clears = 0;       // ZuDeviceClear calls: a frame, for the tables' keep-or-give-back rule
    bool deferred = false;     // ZuDeviceSetDeferredFills: clears and fills wait for a finish (several threads)
    bool clearPending = false; // a clear waits, to be done before the pending draws' fills
    uint64_t clearValue = 0;   // its depth value
    bool statsPending = false; // the last draw's fills wait: its depthPassed is counted when they are done
    bool rowsLent = false;     // the present's platform takes its rows through the device's runner
};

// Whether clears or fills wait for a finish.
bool ZuDevicePending(const ZuDevice* device);

// Rows [first, last) of both buffers set to the clear colour and the depth value (ZuDeviceClear's work).
void ZuDeviceClearRows(ZuDevice* device, uint32_t first, uint32_t last, uint64_t depthValue);

// Does every pending clear and fill in one hand-over of the frame's bands (pipeline/bands.cpp): each band
// clears its rows when a clear waits, fills every pending draw's triangles there in draw order, and then,
// when then is given, calls then(context, first, end) on its rows, which are final by then. Does nothing
// but the calls of then when nothing waits.
void ZuDeviceRunPending(ZuDevice* device, void (*then)(void* context, int32_t first, int32_t end), void* context);
// Does the waiting work of the bands that hold any of rows [first, end) now, on the calling thread (a few rows
// read or written ahead of the others, such as the frame-rate text's); the next finish does the rest.
void ZuDeviceSettleRows(ZuDevice* device, int32_t first, int32_t end);
// Forgets what waits (the device is going: nobody can read its buffers again).
void ZuDeviceDropPending(ZuDevice* device);
// Finishes the pending fills of every device that samples texture in them, before the texture changes or
// goes. Any thread; each such device must not be in use on another thread at the time.
void ZuFinishFillsReading(const ZuTexture* texture);

// The default state that initialisation gives: viewport over the buffers, identity projection window,
// light 0 enabled, the white material and the render states. Also serves devices made without a window.
void ZuDeviceSetDefaultState(ZuDevice* device);
HBITMAP ZuDeviceCreateColorBuffer(ZuDevice* device, HDC windowDc, uint8_t** colorBits);
void ZuDeviceCreateDepthBuffer(ZuDevice* device);

// The cursor walk that binding, culling and vertex processing share. A pass starts with
// ZuDeviceWalkBegin; within a vertex, components are reached in increasing bit order through
// ZuDeviceWalkComponent (lastBit starts at 1 for every vertex); ZuDeviceWalkNextVertex moves both
// cursors to the next vertex and resets lastBit.
void ZuDeviceWalkBegin(ZuDevice* device, uint32_t* lastBit);
const uint8_t* ZuDeviceWalkComponent(ZuDevice* device, uint32_t* lastBit, uint32_t flag);
void ZuDeviceWalkNextVertex(ZuDevice* device, uint32_t* lastBit);

