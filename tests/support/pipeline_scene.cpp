// Fixtures for pipeline tests: test streams, the demo's camera and pyramid, a generated texture.
#include "support/pipeline_scene.h"

#include "app/demo_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds the inputs of pipeline tests in memory. ZuTestStream packs vertices into a byte vector by
// format, and bind hands that vector's address to the device, so it must follow the last add and
// be repeated once more vertices come in. The free functions fill such a stream or set the
// device's camera, and turn triangles by exchanging two corners. ZuDemoTestScene joins camera,
// pyramid and texture but leaves bind to each draw.
ZuTestStream::ZuTestStream(uint32_t format) : format_(format), stride_(ZuVertexStride(format)) {}

// Adds up the sizes of the format's components whose bits lie below flag, so components sit in
// ascending bit order. flag must be a single bit; for one the format lacks, the result is where it
// would have gone.
uint32_t ZuTestStream::offsetOf(uint32_t flag) const {
    uint32_t offset = 0;
    for (uint32_t bit = 1; bit < flag; bit <<= 1) {
        if (format_ & bit) offset += ZuVertexComponentSize(bit);
    }
    return offset;
}

uint8_t* ZuTestStream::append() {
    // Some layouts reach past their stride into the next vertex; the buffer always holds the last one whole.
    uint32_t footprint = stride_;
    if (format_ & ZuFormatNormal) footprint = std::max(footprint, offsetOf(ZuFormatNormal) + 12);
    if (format_ & ZuFormatDiffuse) footprint = std::max(footprint, offsetOf(ZuFormatDiffuse) + 4);
    if (format_ & ZuFormatTex1) footprint = std::max(footprint, offsetOf(ZuFormatTex1) + 8);
    // Counted from the number of vertices, not from bytes.size(), because the buffer may already
    // reach past the last vertex's stride.
    const size_t start = size_t(count_) * stride_;
    ++count_;
    // The maximum keeps the buffer from shrinking. Growth may move it, which makes earlier
    // pointers into it stale, a bound one included.
    bytes.resize(std::max(bytes.size(), start + footprint), 0);
    return bytes.data() + start;
}

void ZuTestStream::add(ZuVector3 position, ZuVector3 normal, uint32_t color, float u, float v) {
    uint8_t* p = append();
    std::memcpy(p + offsetOf(ZuFormatPosition), &position, sizeof position);
    if (format_ & ZuFormatNormal) std::memcpy(p + offsetOf(ZuFormatNormal), &normal, sizeof normal);
    if (format_ & ZuFormatDiffuse) std::memcpy(p + offsetOf(ZuFormatDiffuse), &color, sizeof color);
    if (format_ & ZuFormatTex1) {
        const float uv[2] = {u, v};
        std::memcpy(p + offsetOf(ZuFormatTex1), uv, sizeof uv);
    }
}

void ZuTestStream::bind(ZuDevice* device) {
    // Taken afresh at each bind, since append may have moved or lengthened the vector.
    buffer.byteSize = uint32_t(bytes.size());
    buffer.data = bytes.data();
    ZuDeviceSetVertexFormat(device, format_);
    ZuDeviceSetStreamSource(device, &buffer);
}

namespace {

// Whether triangle (a, b, c) faces a camera at `camera`.
bool facesCamera(ZuVector3 camera, ZuVector3 a, ZuVector3 b, ZuVector3 c) {
    // The sign of (camera - a) · (e1 × e2) decides, and an edge-on triangle counts as facing. With
    // a (0,0,0), b (0,1,0), c (1,0,0) and the camera at z = -12, n is (0,0,-1) and the product is
    // 12: facing.
    const ZuVector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    const ZuVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    return (camera.x - a.x) * n.x + (camera.y - a.y) * n.y + (camera.z - a.z) * n.z >= 0.0f;
}

}  // namespace

void ZuAddFacingTriangle(ZuTestStream* stream, ZuVector3 camera, ZuVector3 a, ZuVector3 b, ZuVector3 c,
                         ZuVector3 normal, uint32_t color, bool facing) {
    // Exchanging two corners reverses the winding; the normal passed in stays as given.
    if (facesCamera(camera, a, b, c) != facing) std::swap(b, c);
    for (const ZuVector3& p : {a, b, c}) stream->add(p, normal, color, 0.0f, 0.0f);
}

void ZuUseDemoCamera(ZuDevice* device, float aspect) {
    const ZuVector3 eye{0.0f, 0.0f, -12.0f}, target{1.0f, 2.0f, 3.0f}, up{0.0f, 1.0f, 0.0f};
    ZuMatrixLookAt(&device->view, &eye, &target, &up);
    device->cameraPosition = eye;
    ZuMatrixPerspectiveFov(&device->projection, 0.7853982f, aspect, 10.0f, 110.0f);
}

void ZuAddHeightField(ZuTestStream* stream, int cells) {
    const ZuVector3 camera{0.0f, 0.0f, -12.0f};
    auto point = [cells](int i, int j) {
        const float x = -30.0f + 60.0f * float(i) / float(cells), y = -2.0f + 42.0f * float(j) / float(cells);
        // Depth grows with the row number itself, not its fraction of the field: 40 cells run from
        // -32 to 32 before the wave of up to 3 either way.
        return ZuVector3{x, y, -32.0f + 1.6f * float(j) + 3.0f * std::sin(x * 0.3f) * std::cos(y * 0.2f)};
    };
    // The texture spans the field once, from its first corner to its last.
    auto add = [stream, camera](ZuVector3 a, ZuVector3 b, ZuVector3 c, ZuVector3 normal, uint32_t color) {
        if (!facesCamera(camera, a, b, c)) std::swap(b, c);
        for (const ZuVector3& p : {a, b, c}) stream->add(p, normal, color, (p.x + 30.0f) / 60.0f, (p.y + 2.0f) / 42.0f);
    };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const ZuVector3 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            // The factor runs from 1 to 7 along the diagonals. From 6 on the low byte carries (7
            // gives 0x70E150), but the product stays within 24 bits.
            const uint32_t color = 0x00102030u * uint32_t(1 + (i + j) % 7);
            add(a, b, c, {0.3f, 0.2f, -0.9f}, color);
            add(a, c, d, {-0.2f, 0.4f, -0.8f}, color);
        }
    }
}

void ZuAddDemoPyramid(ZuTestStream* stream) {
    for (const float* v : ZuDemoPyramid) stream->addLit({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6], v[7]);
}

ZuMatrix ZuDemoWorld(int degrees) {
    // The demo's conversion: whole degrees times single-precision pi over 180, in double, rounded to float.
    const float radians = float(double(degrees % 360) * 0.017453293005625408);
    ZuMatrix rotation, base, world;
    ZuMatrixRotationX(&rotation, radians);
    ZuMatrixIdentity(&base);
    base[14] = 24.0f;
    // Rotation is the first factor, so the pyramid turns about its own origin and is then moved;
    // the reverse order would swing it around the world's.
    ZuMatrixMultiply(&world, &rotation, &base);
    return world;
}

ZuGradientTexture::ZuGradientTexture(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            uint8_t* t = &pixels[(size_t(r) * size_t(width) + size_t(c)) * 3];
            // The casts wrap for large textures: green and red from index 16 on, blue once c + r
            // reaches 32.
            t[0] = uint8_t(255 - 8 * (c + r));  // blue
            t[1] = uint8_t(16 * r + 8);         // green
            t[2] = uint8_t(16 * c + 8);         // red
        }
    }
    if (!ZuCreateTextureFromPixels(nullptr, width, height, 24, pixels.data(), width * 3, &texture_)) std::abort();
}

ZuGradientTexture::~ZuGradientTexture() { ZuDestroyTexture(texture_); }

uint32_t ZuGradientTexture::texel(int32_t column, int32_t row) const {
    // Rows are packed without padding and the indices are not checked. Texel (1, 2) holds blue
    // 231, green 40 and red 24, returned as 0xE72818.
    const uint8_t* t = &texture_->texels[(size_t(row) * size_t(texture_->infoHeader.width) + size_t(column)) * 3];
    return uint32_t(t[2]) | uint32_t(t[1]) << 8 | uint32_t(t[0]) << 16;
}

ZuDemoTestScene::ZuDemoTestScene() {
    ZuUseDemoCamera(device.get());
    ZuAddDemoPyramid(&stream);
    device->textures[0] = texture.get();
}
