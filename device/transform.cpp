// Viewport and projection-window matrices, built from their records.
#include "device/device.h"

bool ZuDeviceSetViewport(ZuDevice* device, const ZuViewport* viewport) {
    if (!device || !viewport) return false;
    ZuMatrix& m = device->viewportMatrix;
    ZuMatrixIdentity(&m);
    // Unsigned halves: an odd size drops its half pixel, and x or y of 2^31 or more stays positive.
    const float hw = float(viewport->width >> 1);
    const float hh = float(viewport->height >> 1);
    m[0] = hw;
    m[5] = -hh;  // screen rows grow downward
    m[10] = viewport->maxZ - viewport->minZ;
    m[12] = float(viewport->x) + hw;
    m[13] = float(viewport->y) + hh;
    m[14] = viewport->minZ;
    return true;
}

bool ZuDeviceSetProjectionWindow(ZuDevice* device, const ZuProjectionWindow* window) {
    if (!device || !window) return false;
    ZuMatrix& m = device->projectionWindowMatrix;
    ZuMatrixIdentity(&m);
    const float depthRange = window->maxZ - window->minZ;
    m[0] = 2.0f / window->width;
    m[5] = 2.0f / window->height;
    m[10] = 1.0f / depthRange;
    m[12] = -1.0f - 2.0f * window->x / window->width;
    m[13] = 1.0f - 2.0f * window->y / window->height;
    m[14] = -window->minZ / depthRange;
    return true;
}
