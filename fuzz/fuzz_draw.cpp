// Fuzz target for the draw call: any vertex format, stream, matrices, render states, lights, material
// and texture slots, drawn a few times through ZuDeviceDraw into a real device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/draw_scene.h"
#include "fuzz/fuzz_support.h"

namespace {

// Keep mode matches neither branch and leaves the device's matrix as it was; setView and
// setProjection do the same. Only built mode reads its angle and move from p; demo mode ignores p.
void setWorld(ZuDevice* device, uint8_t mode, const float* p) {
    if (mode == ZuFuzzMatrixRaw) {
        std::memcpy(device->world.m, p, sizeof device->world.m);
    } else if (mode == ZuFuzzMatrixDemo || mode == ZuFuzzMatrixBuilt) {
        const float angle = mode == ZuFuzzMatrixDemo ? 0.017453293f : p[0];
        ZuMatrix rotation, move;
        ZuMatrixRotationX(&rotation, angle);
        ZuMatrixIdentity(&move);
        move[12] = mode == ZuFuzzMatrixDemo ? 0.0f : p[1];
        move[13] = mode == ZuFuzzMatrixDemo ? 0.0f : p[2];
        move[14] = mode == ZuFuzzMatrixDemo ? 24.0f : p[3];
        // Vectors are rows, with the move in elements 12 to 14, so the left factor acts first: the
        // object turns about its own origin, then moves. Swapped, the demo's 1° turn would also
        // swing the move (0, 0, 24) about 0.42 off the z axis.
        ZuMatrixMultiply(&device->world, &rotation, &move);
    }
}

// Demo and built modes also set cameraPosition to the eye, keeping it in step with the matrix. A
// raw matrix has no eye to take, so the camera position stays as it was.
void setView(ZuDevice* device, uint8_t mode, const float* p) {
    if (mode == ZuFuzzMatrixRaw) {
        std::memcpy(device->view.m, p, sizeof device->view.m);
    } else if (mode == ZuFuzzMatrixDemo || mode == ZuFuzzMatrixBuilt) {
        const float demo[9] = {0.0f, 0.0f, -12.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f};
        const float* q = mode == ZuFuzzMatrixDemo ? demo : p;
        const ZuVector3 eye{q[0], q[1], q[2]}, target{q[3], q[4], q[5]}, up{q[6], q[7], q[8]};
        ZuMatrixLookAt(&device->view, &eye, &target, &up);
        device->cameraPosition = eye;
    }
}

void setProjection(ZuDevice* device, uint8_t mode, const float* p) {
    if (mode == ZuFuzzMatrixRaw) {
        std::memcpy(device->projection.m, p, sizeof device->projection.m);
    } else if (mode == ZuFuzzMatrixDemo) {
        // A 45° lens at 4:3. The demo's eye at z = -12 and its object at z = 24 are 36 apart, well
        // between the planes at 10 and 110.
        ZuMatrixPerspectiveFov(&device->projection, 0.7853982f, 1.3333334f, 10.0f, 110.0f);
    } else if (mode == ZuFuzzMatrixBuilt) {
        ZuMatrixPerspectiveFov(&device->projection, p[0], p[1], p[2], p[3]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZuDrawScene scene = ZuDrawSceneDecode(data, size);
    ZuFuzzDevice fuzzDevice(scene.screen);
    ZuDevice* device = fuzzDevice.get();

    // Two bits a matrix, lowest first: matrixModes 0x24 gives world 0 (demo), view 1 (raw),
    // projection 2 (built).
    setWorld(device, scene.matrixModes & 3, scene.world);
    setView(device, scene.matrixModes >> 2 & 3, scene.view);
    setProjection(device, scene.matrixModes >> 4 & 3, scene.projection);
    // Must follow setView, which would otherwise overwrite the scene's own position with the eye.
    if (scene.has & 1) device->cameraPosition = scene.cameraPosition;
    if (scene.has & 2) ZuDeviceSetViewport(device, &scene.viewport);
    if (scene.has & 4) ZuDeviceSetProjectionWindow(device, &scene.projectionWindow);
    if (scene.has & 8) device->material = scene.material;
    for (const ZuFuzzStateSet& set : scene.states) {
        // The table has 11 entries, so code 3 becomes ZuRsProjectionWindow while code 200 is
        // passed on as identifier 200.
        const uint32_t state = set.code < kZuFuzzStateCount ? kZuFuzzStates[set.code] : set.code;
        ZuDeviceSetRenderState(device, state, set.value);
    }
    for (const ZuFuzzLightSet& set : scene.lights) {
        ZuDeviceSetLight(device, set.index, &set.light);
        if (set.enable & 1) ZuDeviceEnableLight(device, set.index);
    }
    ZuFuzzBindTextures(device, scene.textureMask);

    // The stream lives in a block of exactly its size, so any read past it is seen.
    const size_t byteSize = scene.vertices.size();
    // An empty stream gives a null block and size 0, and the copy is skipped. The buffer only
    // points at the block, which must outlive every draw below.
    std::unique_ptr<uint8_t[]> block(byteSize ? new uint8_t[byteSize] : nullptr);
    if (byteSize) std::memcpy(block.get(), scene.vertices.data(), byteSize);
    ZuVertexBuffer buffer{uint32_t(byteSize), block.get(), {0.0f, 0.0f, 0.0f}, 0.0f};

    // Device state carries over between draws: one without the format or bind bit uses what
    // earlier draws left, or the fresh device's state.
    for (const ZuFuzzDraw& draw : scene.draws) {
        if (draw.ops & ZuFuzzClear) ZuDeviceClear(device, 1.0f);
        if (draw.ops & ZuFuzzSetFormat) ZuDeviceSetVertexFormat(device, draw.format);
        if (draw.ops & ZuFuzzBind) ZuDeviceSetStreamSource(device, &buffer);
        if (draw.ops & (ZuFuzzSpin | ZuFuzzOffset)) {
            ZuMatrix step, product;
            if (draw.ops & ZuFuzzSpin) {
                ZuMatrixRotationX(&step, 0.017453293f);
                // The step on the left turns the object before its existing world transform, so a
                // demo world goes from 1° to 2° and stays at z = 24. The result goes through
                // product so that world is not overwritten while it is being read.
                ZuMatrixMultiply(&product, &step, &device->world);
                ZuMatrixCopy(&device->world, &product);
            }
            if (draw.ops & ZuFuzzOffset) {
                ZuMatrixIdentity(&step);
                step[12] = 10.0f;
                step[13] = 5.0f;
                step[14] = 15.0f;
                // The step on the right moves the object after its world transform, and repeats
                // add up: (0, 0, 24) becomes (10, 5, 39), then (20, 10, 54). With both bits set,
                // the spin comes first.
                ZuMatrixMultiply(&product, &device->world, &step);
                ZuMatrixCopy(&device->world, &product);
            }
        }
        ZuDeviceDraw(device);
    }
    // Only the textured path touches depth, and no fill reaches the padding of a colour row. (The clear
    // copies width × height × 3 bytes in one block, heeding no padding; the demo's rows have none.)
    bool cleared = false;
    // A single clear in any draw drops the padding check for the whole input, as the check runs
    // once, after the last draw.
    for (const ZuFuzzDraw& draw : scene.draws) cleared = cleared || (draw.ops & ZuFuzzClear);
    if (!(device->stateBits & ZuStateTexturedDepthBit) && !fuzzDevice.depthUntouched()) std::abort();
    if (!cleared && !fuzzDevice.paddingUntouched()) std::abort();
    for (ZuTexture*& slot : device->textures) slot = nullptr;
    return 0;
}
