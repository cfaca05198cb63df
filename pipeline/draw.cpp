// The draw call: runs the culling passes, completes the combined matrix and hands the stream to vertex
// processing.
#include "pipeline/draw_state.h"

bool ZuDeviceDraw(ZuDevice* device) {
    if (!device || !device->colorBits) return false;  // nothing to draw into
    device->work->workers.expect();  // the threads wake while the passes before the first run go on
    device->drawStats = ZuDrawStats{};
    device->drawStats.triangles = device->vertexCount / 3;
    ZuMatrix scratch;
    // The tables are kept from draw to draw, so a large draw allocates nothing once they have grown.
    static thread_local ZuDrawVertices vertices;
    const bool indexed = indexDrawVertices(device, &vertices);
    if (device->vertexFormat & ZuFormatPositionW) {
        // Pre-transformed positions skip culling and projection; starting from the identity keeps the
        // previous draw's matrix out of this one.
        ZuMatrixIdentity(&device->combined);
    } else {
        cullBackFaces(device, indexed ? &vertices : nullptr);
        if (!cullFrustum(device, indexed ? &vertices : nullptr)) return false;
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projection);
        if (device->stateBits & ZuStateProjectionWindowBit) {
            ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projectionWindowMatrix);
        }
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->viewportMatrix);
        processVertices(device, indexed ? &vertices : nullptr);
        return true;
    }
    if (device->stateBits & ZuStateProjectionWindowBit) {
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projectionWindowMatrix);
    }
    ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->viewportMatrix);
    processVertices(device, indexed ? &vertices : nullptr);
    return true;
}

void ZuDeviceGetDrawStats(const ZuDevice* device, ZuDrawStats* stats) {
    if (device && stats) *stats = device->drawStats;
}
