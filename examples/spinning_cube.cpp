// A lit, shaded cube spinning about a slanted axis, with a checkered texture made in memory: frame after frame
// drawn off-screen, the last written to an image file.
//     example_spinning_cube [FILE [FRAMES]]     (default spin.png, 24 frames)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "cube.h"
#include "zindrel/zindrel.h"

int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "spin.png";
    const int frames = argc > 2 ? std::atoi(argv[2]) : 24;
    if (frames < 1) {
        std::fprintf(stderr, "usage: example_spinning_cube [FILE [FRAMES]]  (FRAMES at least 1)\n");
        return 2;
    }

    ZuDevice device;
    ZuDeviceInitializeOffscreen(&device);

    // The texture: 8 × 8 squares of warm and cool colours, made from pixels in memory (blue, green, red).
    const int32_t side = 64;
    std::vector<uint8_t> pixels(size_t(side) * side * 3);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const bool warm = ((x / 8) + (y / 8)) % 2 == 0;
            uint8_t* p = &pixels[(size_t(y) * side + size_t(x)) * 3];
            p[0] = warm ? 40 : 230, p[1] = warm ? 150 : 200, p[2] = warm ? 250 : 60;
        }
    }
    char reason[256];
    ZuTexture* texture = nullptr;
    if (!ZuCreateTextureFromPixelsWithReason(&device, side, side, 24, pixels.data(), side * 3, &texture, reason,
                                             sizeof reason)) {
        std::fprintf(stderr, "example_spinning_cube: %s\n", reason);
        return 1;
    }
    device.textures[0] = texture;  // the pixels were copied: the vector could go now

    // Shading. After initialisation light 0 has a white ambient colour and the material a white ambient
    // colour: their product alone takes every lit face to full brightness. A smaller ambient part and a
    // light from over the viewer's shoulder let the faces differ.
    device.material.ambient = ZuColorValue{0.25f, 0.25f, 0.25f, 1.0f};
    ZuLight sun;
    sun.diffuse = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    sun.ambient = ZuColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    sun.direction = ZuVector3{0.5f, -0.6f, 0.62f};  // the way the light travels: right, down and away
    ZuDeviceSetLight(&device, 0, &sun);  // light 0 stays enabled

    ZuVertexPositionNormalTex1 cube[36];  // a cube of side 2 about the origin
    ZuExampleCube(cube);
    ZuVertexBuffer buffer{sizeof cube, reinterpret_cast<uint8_t*>(cube), {0.0f, 0.0f, 0.0f}, 0.0f};

    const ZuVector3 eye{0.0f, 0.0f, -7.0f}, target{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    ZuMatrixLookAt(&device.view, &eye, &target, &up);
    device.cameraPosition = eye;
    ZuMatrixPerspectiveFov(&device.projection, 0.7853982f, 640.0f / 480.0f, 1.0f, 100.0f);

    // Each frame: stretched a little along x, spun about a slanted axis, tipped towards the viewer and turned
    // so that three faces show, and moved up and to the right. The products apply left to right.
    const ZuVector3 axis{1.0f, 2.0f, 0.5f};
    ZuMatrix scale, spin, tip, turn, move, pose, scaledSpin, posed;
    ZuMatrixScaling(&scale, 1.25f, 1.0f, 1.0f);
    ZuMatrixRotationX(&tip, -0.5f);
    ZuMatrixRotationY(&turn, -0.6f);
    ZuMatrixMultiply(&pose, &tip, &turn);
    ZuMatrixTranslation(&move, 0.6f, 0.3f, 0.0f);
    uint32_t textured = 0;
    for (int frame = 0; frame < frames; ++frame) {
        ZuMatrixRotationAxis(&spin, &axis, 0.2617994f * float(frame % 24));  // 15° a frame
        ZuMatrixMultiply(&scaledSpin, &scale, &spin);
        ZuMatrixMultiply(&posed, &scaledSpin, &pose);
        ZuMatrixMultiply(&device.world, &posed, &move);

        ZuDeviceClear(&device, 1.0f);
        ZuDeviceSetVertexFormat(&device, ZuFormatPositionNormalTex1);
        ZuDeviceSetStreamSource(&device, &buffer);
        ZuDeviceDraw(&device);
        ZuDrawStats stats;
        ZuDeviceGetDrawStats(&device, &stats);
        textured += stats.textured;
    }

    // Shaded means the cube shows more colours than its texture has: each face lit by its own amount.
    std::set<uint32_t> colours;
    const uint32_t background = uint32_t(device.colorBits[0]) | uint32_t(device.colorBits[1]) << 8 |
                                uint32_t(device.colorBits[2]) << 16;
    for (int32_t row = 0; row < device.height; ++row) {
        const uint8_t* p = device.colorBits + size_t(row) * size_t(device.pitch);
        for (int32_t col = 0; col < device.width; ++col, p += 3) {
            const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            if (c != background) colours.insert(c);
        }
    }
    std::printf("%d frames, %u textured triangles; the last frame's cube shows %zu colours\n", frames, textured,
                colours.size());

    const bool written = ZuDeviceWriteImage(&device, output, reason, sizeof reason);
    if (!written) std::fprintf(stderr, "example_spinning_cube: %s: %s\n", output, reason);
    device.textures[0] = nullptr;
    ZuDestroyTexture(texture);
    if (!written) return 1;
    std::printf("wrote %s\n", output);
    return colours.size() > 4 ? 0 : 1;
}
