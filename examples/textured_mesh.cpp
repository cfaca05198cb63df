// A lit, textured cube from the program's own vertex array and a bitmap file, drawn off-screen and
// written to an image file.
//     example_textured_mesh BITMAP [FILE]     (BITMAP: an uncompressed 24-bit .bmp; default FILE mesh.png)
#include <cstdio>

#include "cube.h"
#include "zindrel/zindrel.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: example_textured_mesh BITMAP [FILE]\n");
        return 2;
    }
    const char* output = argc > 2 ? argv[2] : "mesh.png";

    ZuDevice device;
    ZuDeviceInitializeOffscreen(&device);

    ZuVertexPositionNormalTex1 cube[36];  // a cube of side 2 about the origin
    ZuExampleCube(cube);
    ZuVertexBuffer buffer{sizeof cube, reinterpret_cast<uint8_t*>(cube), {0.0f, 0.0f, 0.0f}, 0.0f};

    char reason[256];
    ZuTexture* texture = nullptr;
    if (!ZuCreateTextureFromFileWithReason(&device, argv[1], &texture, reason, sizeof reason)) {
        std::fprintf(stderr, "example_textured_mesh: %s: %s\n", argv[1], reason);
        return 1;
    }
    device.textures[0] = texture;

    // A white light shining from the upper left, over the camera's shoulder, and a little ambient light.
    ZuLight light;
    light.diffuse = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    light.ambient = ZuColorValue{0.2f, 0.2f, 0.2f, 1.0f};
    light.direction = ZuVector3{0.4f, -0.5f, 0.77f};
    ZuDeviceSetLight(&device, 0, &light);

    const ZuVector3 eye{0.0f, 0.0f, -8.0f}, target{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    ZuMatrixLookAt(&device.view, &eye, &target, &up);
    device.cameraPosition = eye;
    ZuMatrixPerspectiveFov(&device.projection, 0.7853982f, 640.0f / 480.0f, 1.0f, 100.0f);

    // Turned about x, then about y.
    ZuMatrix turnX, turnY, world;
    ZuMatrixRotationX(&turnX, 0.5f);
    ZuMatrixRotationY(&turnY, 0.6f);
    ZuMatrixMultiply(&world, &turnX, &turnY);
    device.world = world;

    ZuDeviceClear(&device, 1.0f);
    ZuDeviceSetVertexFormat(&device, ZuFormatPositionNormalTex1);
    ZuDeviceSetStreamSource(&device, &buffer);
    ZuDeviceDraw(&device);

    ZuDrawStats stats;
    ZuDeviceGetDrawStats(&device, &stats);
    std::printf("%u triangles: %u back-facing, %u outside the view, %u clipped, %u textured; %llu pixels passed "
                "the depth test\n",
                stats.triangles, stats.backFacing, stats.outsideFrustum, stats.clipped, stats.textured,
                static_cast<unsigned long long>(stats.depthPassed));

    const bool written = ZuDeviceWriteImage(&device, output, reason, sizeof reason);
    if (!written) std::fprintf(stderr, "example_textured_mesh: %s: %s\n", output, reason);
    device.textures[0] = nullptr;
    ZuDestroyTexture(texture);
    if (!written) return 1;
    std::printf("wrote %s\n", output);
    return stats.textured > 0 && stats.depthPassed > 0 ? 0 : 1;
}
