// Vertex lighting: every enabled light as a directional light, over the material and the ambient state.
#include <cmath>

#include "pipeline/draw_state.h"
#include "pipeline/vertex_packed.h"

namespace zu {

namespace {

// The material colours lighting last took; a source whose state is non-zero keeps its old value. Kept per
// thread, so that devices drawing on separate threads do not take each other's.
thread_local ZuColorValue ambientSource;
thread_local ZuColorValue diffuseSource;
thread_local ZuColorValue specularSource;

// Alpha is multiplied like the colour channels, which matters because the final alpha later
// divides the other three.
inline ZuColorValue modulate(const ZuColorValue& a, const ZuColorValue& b) {
    return ZuColorValue{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

inline ZuColorValue scale(const ZuColorValue& c, float s) {
    return ZuColorValue{c.r * s, c.g * s, c.b * s, c.a * s};
}

// Only the upper end is held: negative values and NaN pass through, and channelByte turns them
// into 0 at the end.
inline float clampToOne(float v) { return v > 1.0f ? 1.0f : v; }

// One channel as a byte: c × 255 / alpha truncated, held to 0..255; NaN gives 0.
inline uint32_t channelByte(float channel, float alpha) {
    const float q = channel * 255.0f / alpha;
    // Both range tests come before the cast, since converting a NaN or an out-of-range float to an
    // integer is undefined. The negated comparison is what catches NaN.
    if (!(q > 0.0f)) return 0;
    if (q >= 255.0f) return 255;
    return uint32_t(q);
}

}  // namespace

// Red lands in the low byte, green in the next, blue in the third, and the top byte stays 0. For
// example {1, 0.5, 0, 1} gives 255, 127 and 0, packed as 0x007FFF.
uint32_t channelBytesPlain(const ZuColorValue& c) {
    return channelByte(c.r, c.a) | channelByte(c.g, c.a) << 8 | channelByte(c.b, c.a) << 16;
}

// Adds in place and clamps after every addition, so the order of terms counts once one is
// negative: 0.8 + 0.5 - 0.3 ends at 0.7, not 1.0.
ZuColorValue* addClamped(ZuColorValue* accumulator, const ZuColorValue* term) {
    accumulator->r = clampToOne(accumulator->r + term->r);
    accumulator->g = clampToOne(accumulator->g + term->g);
    accumulator->b = clampToOne(accumulator->b + term->b);
    accumulator->a = clampToOne(accumulator->a + term->a);
    return accumulator;
}

ZuMaterialSources materialSources() { return ZuMaterialSources{ambientSource, diffuseSource, specularSource}; }

// Replaces the calling thread's three sources only. A later refreshMaterialSources overwrites each
// one whose source bits are zero.
void setMaterialSources(const ZuMaterialSources& sources) {
    ambientSource = sources.ambient;
    diffuseSource = sources.diffuse;
    specularSource = sources.specular;
}

void refreshMaterialSources(ZuDevice* device) {
    const uint32_t bits = device->stateBits;
    if (!(bits & ZuStateAmbientSourceMask)) ambientSource = device->material.ambient;
    if (!(bits & ZuStateDiffuseSourceMask)) diffuseSource = device->material.diffuse;
    if (!(bits & ZuStateSpecularSourceMask)) specularSource = device->material.specular;
}

// Computes one vertex's colour directly from the device. prepareLighting and lightPrepared split
// the same arithmetic into a part per draw and a part per vertex, so a change here has to be made
// there too.
uint32_t lightVertex(ZuDevice* device, float nx, float ny, float nz) {
    const uint32_t bits = device->stateBits;
    if (!(bits & ZuStateLightingBit)) return 0;

    // Red is read from the low byte: 0x00204080 gives r = 128/255, g = 64/255, b = 32/255. The top
    // byte is ignored and alpha is fixed at 1.
    const uint32_t ambientState = device->stateValue;
    const ZuColorValue amb{float(double(ambientState & 0xFF) / 255.0),
                           float(double((ambientState >> 8) & 0xFF) / 255.0),
                           float(double((ambientState >> 16) & 0xFF) / 255.0), 1.0f};
    // Has to run before the loop, which multiplies by diffuseSource.
    refreshMaterialSources(device);

    const bool specular = (bits & ZuStateSpecularBit) != 0;
    const ZuVector3 viewer{device->view[2], device->view[6], device->view[10]};
    ZuColorValue a{0.0f, 0.0f, 0.0f, 0.0f}, d{0.0f, 0.0f, 0.0f, 0.0f}, s{0.0f, 0.0f, 0.0f, 0.0f};
    for (const auto& entry : device->lights) {
        const ZuLightEntry& light = entry.second;
        if (!light.enabled) continue;
        const ZuVector3& l = light.light.direction;
        addClamped(&a, &light.light.ambient);

        // The direction is used as stored, neither negated nor normalised, so a light counts when
        // its direction and the normal point the same way.
        float facing = nx * l.x + ny * l.y + nz * l.z;
        if (facing < 0.0f) facing = 0.0f;  // NaN passes through unchanged
        const ZuColorValue diffuse = scale(modulate(diffuseSource, light.light.diffuse), facing);
        addClamped(&d, &diffuse);

        if (specular) {
            ZuVector3 h{viewer.x + l.x, viewer.y + l.y, viewer.z + l.z};
            const float r = 1.0f / std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
            h.x *= r;
            h.y *= r;
            h.z *= r;
            float shine = h.x * nx + h.y * ny + h.z * nz;
            if (!(shine > 0.0f)) shine = 0.0f;  // also a zero-length h, whose NaN counts as 0
            // A shine of 0 still gives 1 when the power is 0, because pow(0, 0) is 1; the light's
            // specular colour is then added in full.
            const float p = float(std::pow(double(shine), double(device->material.power)));
            const ZuColorValue term = scale(light.light.specular, p);
            addClamped(&s, &term);
        }
    }

    // The ambient sum is not clamped before the multiplication: a.r = 1, amb.r = 0.5, source 0.4
    // and d.r = 0.3 give 0.9, where clamping first would give 0.7.
    ZuColorValue c{(a.r + amb.r) * ambientSource.r + d.r, (a.g + amb.g) * ambientSource.g + d.g,
                   (a.b + amb.b) * ambientSource.b + d.b, (a.a + amb.a) * ambientSource.a + d.a};
    c = ZuColorValue{clampToOne(c.r), clampToOne(c.g), clampToOne(c.b), clampToOne(c.a)};
    if (specular) {
        // The material's specular colour multiplies the already clamped sum: two lights of 0.8
        // with a source of 0.5 give 0.5, not 0.8.
        const ZuColorValue term = modulate(s, specularSource);
        addClamped(&c, &term);
    }
    addClamped(&c, &device->material.emissive);

    // Alpha not above 0 (or NaN) gives black rather than a division by it.
    if (!(c.a > 0.0f)) return 0;
    return channelBytesPlain(c);
}

// Gathers everything about lighting that does not vary by vertex, for lightPrepared to read. With
// lighting off it succeeds after setting only the first two fields. On false the setup is
// incomplete, with lightCount and base not written, and must not be passed on.
bool prepareLighting(ZuDevice* device, ZuLightingSetup* setup) {
    const uint32_t bits = device->stateBits;
    setup->lighting = (bits & ZuStateLightingBit) != 0;
    setup->packedBytes = !ZuPlainPathsForced();
    if (!setup->lighting) return true;

    const uint32_t ambientState = device->stateValue;
    const ZuColorValue amb{float(double(ambientState & 0xFF) / 255.0),
                           float(double((ambientState >> 8) & 0xFF) / 255.0),
                           float(double((ambientState >> 16) & 0xFF) / 255.0), 1.0f};
    refreshMaterialSources(device);

    setup->specular = (bits & ZuStateSpecularBit) != 0;
    const ZuVector3 viewer{device->view[2], device->view[6], device->view[10]};
    ZuColorValue a{0.0f, 0.0f, 0.0f, 0.0f};
    int count = 0;
    for (const auto& entry : device->lights) {
        const ZuLightEntry& light = entry.second;
        if (!light.enabled) continue;
        // Tested before the slot is taken, so exactly ZuPreparedLightMax enabled lights fit and
        // one more fails. Disabled lights use no slot.
        if (count == ZuPreparedLightMax) return false;
        ZuPreparedLight& prepared = setup->lights[count++];
        const ZuVector3& l = light.light.direction;
        addClamped(&a, &light.light.ambient);
        prepared.direction = l;
        // The source is multiplied in first and facing later, the same order as lightVertex, so
        // both round alike.
        prepared.diffuse = modulate(diffuseSource, light.light.diffuse);
        prepared.specular = light.light.specular;
        ZuVector3 h{viewer.x + l.x, viewer.y + l.y, viewer.z + l.z};
        const float r = 1.0f / std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
        // The half vector depends on the light and view but not the vertex, so it is normalised
        // once here. A zero-length h becomes NaN, which lightPrepared's shine test turns into 0.
        prepared.halfway = ZuVector3{h.x * r, h.y * r, h.z * r};
    }
    setup->lightCount = count;
    // Left unclamped on purpose of the sum: lightPrepared clamps only after adding the diffuse
    // part, as lightVertex does.
    setup->base = ZuColorValue{(a.r + amb.r) * ambientSource.r, (a.g + amb.g) * ambientSource.g,
                               (a.b + amb.b) * ambientSource.b, (a.a + amb.a) * ambientSource.a};
    setup->specularSource = specularSource;
    setup->emissive = device->material.emissive;
    setup->power = device->material.power;
    return true;
}

// Reads nothing but the setup, so device or material changes made after prepareLighting have no
// effect until it runs again.
uint32_t lightPrepared(const ZuLightingSetup* setup, float nx, float ny, float nz) {
    if (!setup->lighting) return 0;
    ZuColorValue d{0.0f, 0.0f, 0.0f, 0.0f}, s{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < setup->lightCount; ++i) {
        const ZuPreparedLight& light = setup->lights[i];
        const ZuVector3& l = light.direction;
        float facing = nx * l.x + ny * l.y + nz * l.z;
        if (facing < 0.0f) facing = 0.0f;  // NaN passes through unchanged
        const ZuColorValue diffuse = scale(light.diffuse, facing);
        addClamped(&d, &diffuse);
        if (setup->specular) {
            const ZuVector3& h = light.halfway;
            float shine = h.x * nx + h.y * ny + h.z * nz;
            if (!(shine > 0.0f)) shine = 0.0f;
            const float p = float(std::pow(double(shine), double(setup->power)));
            const ZuColorValue term = scale(light.specular, p);
            addClamped(&s, &term);
        }
    }
    const ZuColorValue& base = setup->base;
    ZuColorValue c{clampToOne(base.r + d.r), clampToOne(base.g + d.g), clampToOne(base.b + d.b),
                   clampToOne(base.a + d.a)};
    if (setup->specular) {
        const ZuColorValue term = modulate(s, setup->specularSource);
        addClamped(&c, &term);
    }
    addClamped(&c, &setup->emissive);
    if (!(c.a > 0.0f)) return 0;
    return setup->packedBytes ? channelBytesPacked(c) : channelBytesPlain(c);
}

}  // namespace zu
