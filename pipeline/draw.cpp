// The draw call: runs the culling passes, completes the combined matrix and hands the stream to vertex
// processing.
#include "pipeline/draw_state.h"

bool ZuDeviceDraw(ZuDevice* device) {
    ZuMatrix scratch;
    if (device->vertexFormat & ZuFormatPositionW) {
        // Pre-transformed positions skip culling and projection; starting from the identity keeps the
        // previous draw's matrix out of this one.
        ZuMatrixIdentity(&device->combined);
    } else {
        cullBackFaces(device);
        if (!cullFrustum(device)) return false;
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projection);
    }
    if (device->stateBits & ZuStateProjectionWindowBit) {
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projectionWindowMatrix);
    }
    ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->viewportMatrix);
    processVertices(device);
    return true;
}
