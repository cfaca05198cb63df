// Draws one triangle off-screen with an installed Zindrel, prints what the draw did and writes a PNG.
//     outside [FILE]     (default outside.png)
#include <zindrel/zindrel.h>

#include <cstdio>

int main(int argc, char** argv) {
    ZuDevice device;
    ZuDeviceInitializeOffscreen(&device);  // 640 × 480, no window
    ZuVector3 eye{0, 0, -3}, target{0, 0, 0}, up{0, 1, 0};
    ZuMatrixLookAt(&device.view, &eye, &target, &up);
    device.cameraPosition = eye;
    ZuMatrixPerspectiveFov(&device.projection, 0.785f, 640.0f / 480.0f, 1.0f, 100.0f);

    ZuVertexPositionDiffuse corners[] = {{-1, -1, 0, ZuPackColor(255, 0, 0), {}},  // clockwise from the eye
                                         {0, 1, 0, ZuPackColor(0, 255, 0), {}},
                                         {1, -1, 0, ZuPackColor(0, 0, 255), {}}};
    ZuVertexBuffer buffer{sizeof corners, reinterpret_cast<uint8_t*>(corners), {0, 0, 0}, 0};
    ZuDeviceClear(&device, 1.0f);
    ZuDeviceSetVertexFormat(&device, ZuFormatPositionDiffuse);
    ZuDeviceSetStreamSource(&device, &buffer);
    ZuDeviceDraw(&device);

    ZuDrawStats stats;
    ZuDeviceGetDrawStats(&device, &stats);
    std::printf("%u triangle(s), %u drawn\n", stats.triangles, stats.gouraud);
    char reason[256];
    const char* path = argc > 1 ? argv[1] : "outside.png";
    if (!ZuDeviceWriteImage(&device, path, reason, sizeof reason)) {
        std::fprintf(stderr, "outside: %s: %s\n", path, reason);
        return 1;
    }
    return stats.gouraud == 1 ? 0 : 1;
}
