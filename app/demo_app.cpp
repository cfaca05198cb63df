// The demo scene: set-up of device, mesh, texture and camera; key input; the frame driver.
#include "app/demo_app.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/demo_mesh.h"
#include "zindrel/matrix.h"
#include "platform/data_files.h"
#include "platform/session.h"

namespace {

constexpr uint32_t kMeshFormat = ZuFormatPositionNormalTex1;
constexpr uint32_t kMeshBytes = sizeof ZuDemoPyramid;  // 24 × 32

// The single-precision pi, 3.1415927410125732, divided by 180.
constexpr double kRadiansPerDegree = 0.017453293005625408;

struct ZuKeyMove {
    int virtualKey;
    float ZuVector3::*coordinate;
    double delta;
};

// Polled in this order; letters are their upper-case character codes.
const ZuKeyMove kKeyMoves[6] = {
    {0x57, &ZuVector3::z, 1.0},   // W: away from the camera
    {0x53, &ZuVector3::z, -1.0},  // S: towards it
    {0x41, &ZuVector3::x, -1.0},  // A: left
    {0x44, &ZuVector3::x, 1.0},   // D: right
    {0x5A, &ZuVector3::y, 1.0},   // Z: up
    {0x58, &ZuVector3::y, -1.0},  // X: down
};

// The texture from the first place that holds a readable bitmap; a place passed over that holds something
// (not a missing file) is named in one line with the place used. When none does, one message names every
// place tried with its reason, and the texture stays null: the pyramids are drawn untextured.
ZuTexture* loadTexture(ZuDevice* device, const std::vector<std::string>& places) {
    std::string tried, passedOver;
    for (const std::string& place : places) {
        ZuTexture* texture = nullptr;
        std::vector<char> reason(place.size() + 256, '\0');  // room for any reason that names the path
        if (ZuCreateTextureFromFileWithReason(device, place.c_str(), &texture, reason.data(), reason.size())) {
            if (!passedOver.empty()) {
                std::fprintf(stderr, "zindrel: passed over %s; the texture is %s\n", passedOver.c_str(), place.c_str());
            }
            return texture;
        }
        tried += "  " + place + ": " + reason.data() + "\n";
        std::error_code error;
        if (std::filesystem::symlink_status(std::filesystem::u8path(place), error).type() !=
            std::filesystem::file_type::not_found) {
            passedOver += (passedOver.empty() ? "" : ", ") + place + " (" + reason.data() + ")";
        }
    }
    std::fprintf(stderr, "zindrel: no texture could be read, so the pyramids are drawn untextured; tried:\n%s",
                 tried.c_str());
    return nullptr;
}

}  // namespace

bool ZuDemoTextureReadable(const char* path, std::string* reason) {
    ZuTexture texture{};
    std::vector<char> text(std::strlen(path) + 256, '\0');
    const bool read = ZuReadBitmapFile(&texture, path, text.data(), text.size());
    delete[] texture.texels;
    if (!read && reason) *reason = text.data();
    return read;
}

ZuDemoApp::ZuDemoApp()
    : device(nullptr), texture(nullptr), vertexBuffer(nullptr), vertices{}, objectPosition{0.0f, 0.0f, 0.0f} {}

ZuDemoApp::~ZuDemoApp() {
    if (texture) {
        ZuDestroyTexture(texture);
        texture = nullptr;
    }
    if (vertexBuffer) {
        delete[] vertexBuffer->data;
        delete vertexBuffer;
        vertexBuffer = nullptr;
    }
    if (device) {
        // Slot 0 still names the freed texture; the device never touches its slots when destroyed.
        delete device;
        device = nullptr;
    }
}

void ZuDemoApp::setUp(HWND window) {
    device = new ZuDevice();
    const ZuFrameSize size = ZuSessionFrameSize();
    ZuDeviceInitializeSize(device, window, size.width, size.height);
    ZuDeviceSetThreads(device, ZuSessionThreads());
    ZuDeviceSetDeferredFills(device, true);  // the present finishes each frame's fills with its copy
    objectPosition = ZuVector3{10.0f, 5.0f, 15.0f};
    static_assert(sizeof ZuDemoPyramid == sizeof vertices, "the mesh fills the vertex array");
    std::memcpy(vertices, ZuDemoPyramid, sizeof vertices);
    ZuDeviceSetVertexFormat(device, kMeshFormat);

    vertexBuffer = new ZuVertexBuffer{kMeshBytes, new uint8_t[kMeshBytes], ZuVector3{0.0f, 0.0f, 0.0f}, 0.0f};
    std::memcpy(vertexBuffer->data, vertices, kMeshBytes);

    texture = loadTexture(device, ZuTexturePlaces());
    device->textures[0] = texture;

    const ZuVector3 eye{0.0f, 0.0f, -12.0f};
    const ZuVector3 target{1.0f, 2.0f, 3.0f};
    const ZuVector3 up{0.0f, 1.0f, 0.0f};
    ZuMatrix view;
    ZuMatrixLookAt(&view, &eye, &target, &up);

    // The eye comes back out of the view matrix: view × (its rotation)⁻¹ leaves −eye in the translation row.
    ZuMatrix rotationOnly, rotationInverse, product;
    ZuMatrixCopy(&rotationOnly, &view);
    rotationOnly[12] = rotationOnly[13] = rotationOnly[14] = 0.0f;
    ZuMatrixInverse(&rotationInverse, &rotationOnly);
    ZuMatrixMultiply(&product, &view, &rotationInverse);
    device->cameraPosition = ZuVector3{-product[12], -product[13], -product[14]};
    ZuMatrixCopy(&device->view, &view);

    ZuMatrix projection;
    // The lens has the frame's aspect: 640 / 480 rounds to 1.3333334.
    ZuMatrixPerspectiveFov(&projection, 0.7853982f, float(size.width) / float(size.height), 10.0f, 110.0f);
    ZuMatrixCopy(&device->projection, &projection);
}

void ZuDemoApp::handleInput() {
    for (const ZuKeyMove& move : kKeyMoves) {
        if (GetAsyncKeyState(move.virtualKey) & 0x8000) {
            float& coordinate = objectPosition.*move.coordinate;
            coordinate = float(double(coordinate) + move.delta);
        }
    }
}

void ZuDemoApp::renderFrame() {
    static float rotationAngle = 1.0f;
    static bool matricesCleared = false;
    static ZuMatrix rotation, base, offset;
    ZuMatrix product;

    ZuDeviceClear(device, 1.0f);
    ZuDeviceDrawFrameRate(device);
    if (!matricesCleared) {
        std::memset(&rotation, 0, sizeof rotation);
        std::memset(&base, 0, sizeof base);
        std::memset(&offset, 0, sizeof offset);
        matricesCleared = true;
    }

    // Half a degree per frame, but the matrix turns by whole degrees: one step every second frame.
    rotationAngle = float(double(rotationAngle) + 0.5);
    const int degrees = int(rotationAngle) % 360;
    const float radians = float(double(degrees) * kRadiansPerDegree);
    ZuMatrixRotationX(&rotation, radians);

    ZuMatrixIdentity(&base);
    base[14] = 24.0f;
    ZuMatrixMultiply(&product, &rotation, &base);
    ZuMatrixCopy(&base, &product);
    ZuMatrixCopy(&device->world, &base);
    ZuDeviceSetVertexFormat(device, kMeshFormat);
    if (vertexBuffer) ZuDeviceSetStreamSource(device, vertexBuffer);
    ZuDeviceDraw(device);

    ZuMatrixIdentity(&offset);
    offset[12] = objectPosition.x;
    offset[13] = objectPosition.y;
    offset[14] = objectPosition.z;
    ZuMatrixMultiply(&product, &base, &offset);
    ZuMatrixCopy(&device->world, &product);
    ZuDeviceSetVertexFormat(device, kMeshFormat);
    if (vertexBuffer) ZuDeviceSetStreamSource(device, vertexBuffer);
    ZuDeviceDraw(device);

    ZuDevicePresent(device);
}
