// An off-screen Gouraud triangle written to a PNG file (or BMP, by the name): the smallest program that draws.
//     example_triangle [FILE]     (default triangle.png)
#include <cstdio>

#include "zindrel/zindrel.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "triangle.png";

    ZuDevice device;
    ZuDeviceInitializeOffscreen(&device);  // 640 × 480, no window, no display

    // The camera 3 units in front of the origin, looking at it; a 45° lens, depth from 1 to 100.
    const ZuVector3 eye{0.0f, 0.0f, -3.0f}, target{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    ZuMatrixLookAt(&device.view, &eye, &target, &up);
    device.cameraPosition = eye;  // back faces are judged from here
    ZuMatrixPerspectiveFov(&device.projection, 0.7853982f, 640.0f / 480.0f, 1.0f, 100.0f);

    // One triangle, clockwise as the camera sees it (the other winding is a back face), a colour per corner.
    ZuVertexPositionDiffuse corners[3] = {{-1.0f, -1.0f, 0.0f, ZuPackColor(255, 0, 0), {}},
                                          {0.0f, 1.0f, 0.0f, ZuPackColor(0, 255, 0), {}},
                                          {1.0f, -1.0f, 0.0f, ZuPackColor(0, 0, 255), {}}};
    ZuVertexBuffer buffer{sizeof corners, reinterpret_cast<uint8_t*>(corners), {0.0f, 0.0f, 0.0f}, 0.0f};

    ZuDeviceClear(&device, 1.0f);  // blue, depth at the far plane
    ZuDeviceSetVertexFormat(&device, ZuFormatPositionDiffuse);
    ZuDeviceSetStreamSource(&device, &buffer);
    ZuDeviceDraw(&device);

    ZuDrawStats stats;
    ZuDeviceGetDrawStats(&device, &stats);
    std::printf("%u triangle(s): %u back-facing, %u outside the view, %u clipped, %u drawn\n", stats.triangles,
                stats.backFacing, stats.outsideFrustum, stats.clipped, stats.gouraud + stats.textured);

    char reason[256];
    if (!ZuDeviceWriteImage(&device, path, reason, sizeof reason)) {
        std::fprintf(stderr, "example_triangle: %s: %s\n", path, reason);
        return 1;
    }
    std::printf("wrote %s\n", path);
    return stats.gouraud == 1 ? 0 : 1;
}
