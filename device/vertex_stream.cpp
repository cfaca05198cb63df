// Vertex formats, strides, binding a vertex buffer, and the cursor walk over the bound vertices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/device.h"

uint32_t ZuVertexComponentSize(uint32_t flag) {
    switch (flag) {
    case 0x002:
    case 0x00A:
    case 0x010:
        return 12;
    case 0x004:
    case 0x00C:
        return 16;
    case 0x006:
    case 0x040:
    case 0x080:
        return 4;
    case 0x008:
        return 8;
    case 0x00E:
        return 20;
    default:
        return 0;  // texture-coordinate codes and everything unknown
    }
}

uint32_t ZuVertexStride(uint32_t format) {
    uint32_t p = 0;
    if (format & ZuFormatPosition) {
        p = 12;
    } else if (format & ZuFormatPositionW) {
        p = 16;
    } else if (format & ZuFormatPosition8) {
        p = 8;
    }
    uint32_t t = 8;
    if (format & ZuFormatNormal) {
        t = 20;
    } else if (format & (ZuFormatDiffuse | ZuFormatSpecular)) {
        t = 12;
    }
    return p + t;
}

namespace {

// Byte offset of the component with bit flag: the sizes of every set bit below it.
uint32_t componentOffset(uint32_t format, uint32_t flag) {
    uint32_t offset = 0;
    for (uint32_t bit = 1; bit < flag; bit <<= 1) {
        if (format & bit) offset += ZuVertexComponentSize(bit);
    }
    return offset;
}

// One past the last byte of a vertex that any pass reads. The stride rule can undercount the layout
// (a colour beside a normal, or two position kinds), so this may exceed the stride.
uint32_t vertexFootprint(uint32_t format) {
    uint32_t end = 12;  // the position, always read at the start of the vertex
    if (format & ZuFormatNormal) {
        end = std::max(end, componentOffset(format, ZuFormatNormal) + 12);
    } else if (format & ZuFormatDiffuse) {
        end = std::max(end, componentOffset(format, ZuFormatDiffuse) + 4);
    }
    if (format & ZuFormatTex1) end = std::max(end, componentOffset(format, ZuFormatTex1) + 8);
    return end;
}

// Vertices in the bound buffer: byteSize / 32 for 32-byte vertices, byteSize / stride otherwise, and never
// more than the buffer holds whole, so no walk reads past its end.
uint32_t countVertices(const ZuVertexBuffer* buffer, uint32_t format, uint32_t stride) {
    if (!buffer->data) return 0;
    uint32_t count = stride == 32 ? buffer->byteSize >> 5 : buffer->byteSize / stride;
    const uint32_t footprint = vertexFootprint(format);
    if (count > 0 && uint64_t(count - 1) * stride + footprint > buffer->byteSize) {
        count = buffer->byteSize >= footprint ? (buffer->byteSize - footprint) / stride + 1 : 0;
    }
    return count;
}

}  // namespace

void ZuDeviceSetVertexFormat(ZuDevice* device, uint32_t format) {
    if (!device) return;
    device->vertexFormat = format;
    device->vertexStride = ZuVertexStride(format);
    // A new layout can read further into each vertex than the one the buffer was counted with.
    if (device->streamBuffer) {
        device->vertexCount = countVertices(device->streamBuffer, format, device->vertexStride);
    }
}

bool ZuDeviceSetStreamSource(ZuDevice* device, ZuVertexBuffer* buffer) {
    if (!device || !buffer || (!buffer->data && buffer->byteSize > 0)) return false;
    device->streamBuffer = buffer;
    device->vertexCount = countVertices(buffer, device->vertexFormat, ZuVertexStride(device->vertexFormat));
    device->streamData = device->vertexCursor = device->nextVertex = buffer->data;
    if (!(device->vertexFormat & ZuFormatPosition)) return true;

    float radius = 0.0f;
    uint32_t lastBit;
    ZuDeviceWalkBegin(device, &lastBit);
    for (uint32_t i = 0; i < device->vertexCount; ++i) {
        float p[3];
        std::memcpy(p, ZuDeviceWalkComponent(device, &lastBit, ZuFormatPosition), sizeof p);
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (length > radius) radius = length;
        ZuDeviceWalkNextVertex(device, &lastBit);
    }
    buffer->sphereRadius = radius;
    return true;
}

void ZuDeviceWalkBegin(ZuDevice* device, uint32_t* lastBit) {
    device->vertexCursor = device->nextVertex = device->streamData;
    *lastBit = 1;
}

const uint8_t* ZuDeviceWalkComponent(ZuDevice* device, uint32_t* lastBit, uint32_t flag) {
    for (uint32_t bit = *lastBit; bit < flag; bit <<= 1) {
        if (device->vertexFormat & bit) device->vertexCursor += ZuVertexComponentSize(bit);
    }
    *lastBit = flag;
    return device->vertexCursor;
}

void ZuDeviceWalkNextVertex(ZuDevice* device, uint32_t* lastBit) {
    device->nextVertex += device->vertexStride;
    device->vertexCursor = device->nextVertex;
    *lastBit = 1;
}
