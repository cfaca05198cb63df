// Draws one triangle off-screen with an installed Zindrel, prints what the draw did and writes a PNG.
//     outside [FILE [WIDTH HEIGHT]]     (default outside.png, 640 × 480)
#include <zindrel/zindrel.h>

#include <cstdio>
#include <cstdlib>

// Sets up the camera and one vertex buffer on the device, draws once, then reads the draw's counts
// and writes the image; either a failed set-up or a failed write ends with status 1.
int main(int argc, char** argv) {
    // Both sizes must be given: "outside a.png 800" has argc 3 and keeps 640 × 480.
    const int32_t width = argc > 3 ? std::atoi(argv[2]) : 640, height = argc > 3 ? std::atoi(argv[3]) : 480;
    ZuDevice device;
    if (!ZuDeviceInitializeOffscreenSize(&device, width, height)) {  // no window
        std::fprintf(stderr, "outside: no device of %d × %d pixels\n", width, height);
        return 1;
    }
    ZuVector3 eye{0, 0, -3}, target{0, 0, 0}, up{0, 1, 0};
    ZuMatrixLookAt(&device.view, &eye, &target, &up);
    device.cameraPosition = eye;
    // The casts keep the ratio fractional: 640 / 480 gives 1.333, where integer division would
    // give 1.
    ZuMatrixPerspectiveFov(&device.projection, 0.785f, float(width) / float(height), 1.0f, 100.0f);

    ZuVertexPositionDiffuse corners[] = {{-1, -1, 0, ZuPackColor(255, 0, 0), {}},  // clockwise from the eye
                                         {0, 1, 0, ZuPackColor(0, 255, 0), {}},
                                         {1, -1, 0, ZuPackColor(0, 0, 255), {}}};
    // The buffer points into corners, so the array must outlive the draw.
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
    // The exit status also checks the draw: a count other than 1 returns 1 even though the image
    // was written.
    return stats.gouraud == 1 ? 0 : 1;
}
