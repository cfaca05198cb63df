// The draw target's input: a scene of device state, a vertex stream and a few draws, as bytes.
// The fuzz target decodes it; the corpus generator encodes its seeds with the same code.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"

// Render states a scene may set; a code past the table is used as the identifier itself.
constexpr uint32_t kZuFuzzStates[] = {
    ZuRsTexturedDepth,  ZuRsFillMode,       ZuRsSpecular,      ZuRsProjectionWindow,
    ZuRsLighting,       ZuRsAmbient,        ZuRsSpareFlag,     ZuRsDiffuseSource,
    ZuRsSpecularSource, ZuRsAmbientSource,  ZuRsEmissiveSource,
};
constexpr uint8_t kZuFuzzStateCount = sizeof kZuFuzzStates / sizeof kZuFuzzStates[0];

// How a scene sets each of world, view and projection.
enum ZuFuzzMatrixMode : uint8_t {
    ZuFuzzMatrixDemo = 0,   // as the demo's first frame: rotation by 1° about X then 24 along z; its camera, its lens
    ZuFuzzMatrixRaw = 1,    // sixteen floats as they stand
    ZuFuzzMatrixBuilt = 2,  // from parameters: world rotation angle and move; view eye, target, up; lens fov,
                            // aspect, near, far
    ZuFuzzMatrixKeep = 3,   // the device's default (identity)
};

// What happens before each draw, one bit each.
enum ZuFuzzDrawOp : uint8_t {
    ZuFuzzSetFormat = 0x01,  // ZuDeviceSetVertexFormat with the draw's format
    ZuFuzzBind = 0x02,       // ZuDeviceSetStreamSource with the scene's buffer
    ZuFuzzSpin = 0x04,       // world = rotation about X by one degree × world
    ZuFuzzOffset = 0x08,     // world = world × a move by (10, 5, 15), the demo's second copy
    ZuFuzzClear = 0x10,      // ZuDeviceClear to the far depth
};

struct ZuFuzzStateSet {
    uint8_t code;  // index into kZuFuzzStates, or the identifier itself when past the table
    uint32_t value;
};

struct ZuFuzzLightSet {
    int32_t index;
    ZuLight light;
    uint8_t enable;
};

struct ZuFuzzDraw {
    uint8_t ops;
    uint16_t format;
};

struct ZuDrawScene {
    uint8_t screen = 0;  // index into kZuFuzzScreens (modulo its size)
    std::vector<ZuFuzzStateSet> states;
    uint8_t matrixModes = 0;  // two bits each: world (bits 0-1), view (2-3), projection (4-5)
    float world[16] = {};
    float view[16] = {};
    float projection[16] = {};
    uint8_t has = 0;  // bit 0 camera position, bit 1 viewport, bit 2 projection window, bit 3 material
    ZuVector3 cameraPosition{0.0f, 0.0f, 0.0f};
    ZuViewport viewport{0, 0, 0, 0, 0.0f, 0.0f};
    ZuProjectionWindow projectionWindow{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    ZuMaterial material;
    std::vector<ZuFuzzLightSet> lights;
    uint8_t textureMask = 0;
    std::vector<ZuFuzzDraw> draws;
    std::vector<uint8_t> vertices;
};

// Parameter counts of the built matrices; a raw matrix takes sixteen.
constexpr int kZuFuzzBuiltFloats[3] = {4, 9, 4};

inline void zuFuzzLightFields(ZuLight& l, float** out) {
    float* fields[] = {&l.diffuse.r,  &l.diffuse.g,  &l.diffuse.b,  &l.diffuse.a,  &l.specular.r,
                       &l.specular.g, &l.specular.b, &l.specular.a, &l.ambient.r,  &l.ambient.g,
                       &l.ambient.b,  &l.ambient.a,  &l.position.x, &l.position.y, &l.position.z,
                       &l.direction.x, &l.direction.y, &l.direction.z, &l.range, &l.falloff,
                       &l.attenuation0, &l.attenuation1, &l.attenuation2, &l.theta, &l.phi};
    for (int i = 0; i < 25; ++i) out[i] = fields[i];
}

inline void zuFuzzMaterialFields(ZuMaterial& m, float** out) {
    float* fields[] = {&m.diffuse.r,  &m.diffuse.g,  &m.diffuse.b,  &m.diffuse.a,  &m.ambient.r,  &m.ambient.g,
                       &m.ambient.b,  &m.ambient.a,  &m.specular.r, &m.specular.g, &m.specular.b, &m.specular.a,
                       &m.emissive.r, &m.emissive.g, &m.emissive.b, &m.emissive.a, &m.power};
    for (int i = 0; i < 17; ++i) out[i] = fields[i];
}

// Reads a scene: the fields in the order of ZuDrawScene, each optional part only when its flag is set,
// and the vertex stream last, as every byte that is left.
inline ZuDrawScene ZuDrawSceneDecode(const uint8_t* data, size_t size) {
    ZuFuzzReader in(data, size);
    ZuDrawScene scene;
    scene.screen = in.u8();
    const uint8_t stateCount = in.u8() % 16;
    for (uint8_t i = 0; i < stateCount; ++i) {
        ZuFuzzStateSet set;
        set.code = in.u8();
        set.value = in.u32();
        scene.states.push_back(set);
    }
    scene.matrixModes = in.u8();
    float* matrices[3] = {scene.world, scene.view, scene.projection};
    for (int i = 0; i < 3; ++i) {
        const uint8_t mode = scene.matrixModes >> (2 * i) & 3;
        if (mode == ZuFuzzMatrixRaw) in.floats(matrices[i], 16);
        if (mode == ZuFuzzMatrixBuilt) in.floats(matrices[i], size_t(kZuFuzzBuiltFloats[i]));
    }
    scene.has = in.u8();
    if (scene.has & 1) {
        scene.cameraPosition.x = in.f32();
        scene.cameraPosition.y = in.f32();
        scene.cameraPosition.z = in.f32();
    }
    if (scene.has & 2) {
        scene.viewport.x = in.u32();
        scene.viewport.y = in.u32();
        scene.viewport.width = in.u32();
        scene.viewport.height = in.u32();
        scene.viewport.minZ = in.f32();
        scene.viewport.maxZ = in.f32();
    }
    if (scene.has & 4) {
        ZuProjectionWindow& w = scene.projectionWindow;
        float* fields[] = {&w.x, &w.width, &w.y, &w.height, &w.minZ, &w.maxZ};
        for (float* f : fields) *f = in.f32();
    }
    if (scene.has & 8) {
        float* fields[17];
        zuFuzzMaterialFields(scene.material, fields);
        for (float* f : fields) *f = in.f32();
    }
    const uint8_t lightCount = in.u8() % 5;
    for (uint8_t i = 0; i < lightCount; ++i) {
        ZuFuzzLightSet set;
        set.index = in.i32();
        set.light.type = in.u32();
        float* fields[25];
        zuFuzzLightFields(set.light, fields);
        for (float* f : fields) *f = in.f32();
        set.enable = in.u8();
        scene.lights.push_back(set);
    }
    scene.textureMask = in.u8();
    const uint8_t drawCount = in.u8() % 4 + 1;
    for (uint8_t i = 0; i < drawCount; ++i) {
        ZuFuzzDraw draw;
        draw.ops = in.u8();
        draw.format = in.u16();
        scene.draws.push_back(draw);
    }
    scene.vertices = in.rest();
    return scene;
}

// Writes a scene so that ZuDrawSceneDecode gives it back.
inline std::vector<uint8_t> ZuDrawSceneEncode(ZuDrawScene scene) {
    ZuFuzzWriter out;
    out.u8(scene.screen);
    out.u8(uint8_t(scene.states.size()));
    for (const ZuFuzzStateSet& set : scene.states) {
        out.u8(set.code);
        out.u32(set.value);
    }
    out.u8(scene.matrixModes);
    const float* matrices[3] = {scene.world, scene.view, scene.projection};
    for (int i = 0; i < 3; ++i) {
        const uint8_t mode = scene.matrixModes >> (2 * i) & 3;
        if (mode == ZuFuzzMatrixRaw) out.floats(matrices[i], 16);
        if (mode == ZuFuzzMatrixBuilt) out.floats(matrices[i], size_t(kZuFuzzBuiltFloats[i]));
    }
    out.u8(scene.has);
    if (scene.has & 1) {
        out.f32(scene.cameraPosition.x);
        out.f32(scene.cameraPosition.y);
        out.f32(scene.cameraPosition.z);
    }
    if (scene.has & 2) {
        out.u32(scene.viewport.x);
        out.u32(scene.viewport.y);
        out.u32(scene.viewport.width);
        out.u32(scene.viewport.height);
        out.f32(scene.viewport.minZ);
        out.f32(scene.viewport.maxZ);
    }
    if (scene.has & 4) {
        const ZuProjectionWindow& w = scene.projectionWindow;
        const float fields[] = {w.x, w.width, w.y, w.height, w.minZ, w.maxZ};
        out.floats(fields, 6);
    }
    if (scene.has & 8) {
        float* fields[17];
        zuFuzzMaterialFields(scene.material, fields);
        for (float* f : fields) out.f32(*f);
    }
    out.u8(uint8_t(scene.lights.size()));
    for (ZuFuzzLightSet& set : scene.lights) {
        out.i32(set.index);
        out.u32(set.light.type);
        float* fields[25];
        zuFuzzLightFields(set.light, fields);
        for (float* f : fields) out.f32(*f);
        out.u8(set.enable);
    }
    out.u8(scene.textureMask);
    out.u8(uint8_t(scene.draws.size() - 1));
    for (const ZuFuzzDraw& draw : scene.draws) {
        out.u8(draw.ops);
        out.u16(draw.format);
    }
    out.bytes(scene.vertices.data(), scene.vertices.size());
    return out.out;
}
