// Vertices made four at a time in lanes against makeVertex one at a time: random matrices, lights and keys,
// unusual values among them, every field the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/random_values.h"

namespace {

// Compares the grouped forms of vertex making, position transform with frustum test, and facing
// test with their one-at-a-time counterparts on seeded random input. Draws supplies that input,
// and a fixed seed in each test means a failure comes back at the same draw number. The comparison
// helpers ask for equal bits rather than closeness, so a grouped form may not reorder arithmetic
// in a way that changes rounding. Closing counts make sure the random input really reached the
// cases of interest.
class Draws : public ZuRandomValues {
public:
    explicit Draws(uint32_t seed) : ZuRandomValues(seed) {}

    // Mostly ordinary values, sometimes one that no ordinary draw makes.
    float field(float lo, float hi) {
        // Both zeros are listed because the comparison by bits tells them apart, so a lane that
        // loses the sign of a zero is noticed.
        const float unusual[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, 0.0f, -0.0f,
                                 1e30f, -1e30f, 1e-30f, 1e-7f};
        // The second pick must cover exactly the indices 0 to 8 of the nine entries above; change
        // its bound together with the list.
        if (pick(0, 40) == 0) return unusual[pick(0, 8)];
        return value(lo, hi);
    }

    // Lights, ambient, sources and material at random, the specular term off; false when the setup takes
    // more lights than it holds.
    bool light(ZuDevice* device, ZuLightingSetup* setup) {
        lights(device);
        ZuDeviceSetRenderState(device, ZuRsLighting, pick(0, 9) == 0 ? 0 : 1);
        // With lighting on, makesVertexGroups refuses a specular setup, so leaving the term on
        // would keep those draws out of the grouped path.
        ZuDeviceSetRenderState(device, ZuRsSpecular, 0);
        ZuDeviceSetRenderState(device, ZuRsAmbient, bits() & 0xFFFFFF);
        ZuDeviceSetRenderState(device, ZuRsDiffuseSource, pick(0, 3) == 0 ? 1 : 0);
        ZuDeviceSetRenderState(device, ZuRsAmbientSource, pick(0, 3) == 0 ? 1 : 0);
        device->material = ZuMaterial{color(), color(), color(), color(), value(0.5f, 40.0f)};
        if (pick(0, 4) == 0) device->material.emissive.a = value(-3.0f, 0.0f);  // alpha not above 0: black
        return prepareLighting(device, setup);
    }

    // Each element is drawn through field, so a single NaN or infinity can sit among ordinary
    // values and reach only some of the outputs.
    void matrix(ZuMatrix* m, float spread) {
        for (float& e : m->m) e = field(-spread, spread);
    }

    ZuMemoKey key() {
        ZuMemoKey k;
        k.position = ZuVector3{field(-60.0f, 60.0f), field(-60.0f, 60.0f), field(-60.0f, 60.0f)};
        const float normal[3] = {field(-1.5f, 1.5f), field(-1.5f, 1.5f), field(-1.5f, 1.5f)};
        // The normal travels as three raw floats in the key's color storage; memcpy keeps their
        // exact bits.
        std::memcpy(k.color, normal, sizeof normal);
        k.u = field(-4.0f, 4.0f);
        k.v = field(-4.0f, 4.0f);
        return k;
    }
};

// Equal bits, or NaN in both (a NaN's payload reaches no pixel: its outcode drops the triangle).
bool same(float a, float b) {
    // memcmp is stricter than ==, which would accept 0.0 against -0.0.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

::testing::AssertionResult sameVertex(const ZuReadyVertex& a, const ZuReadyVertex& b) {
    const ZuClipVertex &p = a.clip, &q = b.clip;
    const bool clip = same(p.x, q.x) && same(p.y, q.y) && same(p.z, q.z) && same(p.w, q.w) &&
                      same(p.nearDistance, q.nearDistance) && p.color == q.color && same(p.u, q.u) &&
                      same(p.v, q.v) && same(p.red, q.red) && same(p.green, q.green) && same(p.blue, q.blue);
    const ZuScreenVertex &s = a.screen, &t = b.screen;
    // Screen x and y are integers, so plain == is exact for them; the floats go through same.
    const bool screen = s.x == t.x && s.y == t.y && same(s.z, t.z) && s.color == t.color && same(s.uOverW, t.uOverW) &&
                        same(s.vOverW, t.vOverW) && same(s.oneOverW, t.oneOverW);
    if (clip && screen && a.outcode == b.outcode) return ::testing::AssertionSuccess();
    // The message leaves out u, v, the near distance and the depth, so a failure whose printed
    // numbers all agree lies in one of those or another unprinted field.
    return ::testing::AssertionFailure() << "outcodes " << a.outcode << " / " << b.outcode << ", clip (" << p.x << ", "
                                         << p.y << ", " << p.z << ", " << p.w << ") colours " << p.color << " / "
                                         << q.color << ", screen (" << s.x << ", " << s.y << ") / (" << t.x << ", "
                                         << t.y << ")";
}

}  // namespace

TEST(VertexLanes, GroupsMatchMakeVertex) {
    ZuOffscreenDevice device;
    Draws draws(2026);
    ZuMemoKey keys[64];
    ZuReadyVertex lanes[64], alone[64];
    int compared = 0, grouped = 0;
    for (int draw = 0; draw < 600; ++draw) {
        ZuLightingSetup setup;
        // A refused setup cannot light anything, so the draw is skipped and adds nothing to
        // compared.
        if (!draws.light(device.get(), &setup)) continue;
        ZuVertexMaker maker{};
        maker.device = device.get();
        // Mostly a projection-like matrix (w from z), so that most vertices lie inside the guard band.
        draws.matrix(&device->combined, 2.0f);
        if (draws.pick(0, 3) != 0) {
            float* m = device->combined.m;
            // With these entries w = z + m[15]: a key at z = 10 with m[15] = 20 gets w = 30. Since
            // z goes down to -60, some vertices still end up with a negative w.
            m[0] = draws.value(200.0f, 400.0f);
            m[5] = -draws.value(200.0f, 300.0f);
            m[3] = m[7] = 0.0f;
            m[11] = 1.0f;
            m[15] = draws.value(-1.0f, 80.0f);
        }
        draws.matrix(&maker.normalMatrix, 1.5f);
        for (float& n : maker.nearPlane) n = draws.field(-2.0f, 2.0f);
        maker.lighting = &setup;
        maker.hasNormal = true;
        maker.textured = draws.pick(0, 3) != 0;
        maker.packed = true;
        // Asked last, because the answer depends on the lighting, hasNormal and packed fields set
        // above.
        maker.groups = makesVertexGroups(maker);
        grouped += maker.groups;
        for (ZuMemoKey& k : keys) k = draws.key();
        uint32_t ids[4];
        for (int g = 0; g < 24; ++g) {
            // Ids may repeat within a group, as in 5, 5, 9, 12. Results are stored by id and not
            // by lane, so both lanes for 5 write the same slot.
            for (uint32_t& id : ids) id = uint32_t(draws.pick(0, 63));
            // The two arrays get different fill bytes, so a compared field that either side leaves
            // unwritten shows up as a difference. Refilling for each group also removes results of
            // earlier groups.
            std::memset(lanes, 0xA5, sizeof lanes);
            std::memset(alone, 0x5A, sizeof alone);
            makeVertexGroup(maker, keys, ids, lanes);
            for (uint32_t id : ids) {
                makeVertex(maker, alone[id], keys[id]);
                ASSERT_TRUE(sameVertex(lanes[id], alone[id])) << "draw " << draw << ", id " << id;
                ++compared;
            }
        }
    }
    // Each accepted draw adds 24 × 4 = 96 comparisons, so at least 209 of the 600 draws must get
    // past the lighting setup.
    EXPECT_GT(compared, 20000);
#if defined(__SSE2__)
    EXPECT_GT(grouped, 0);
#endif
}

// Starts from a maker that qualifies and then breaks one condition at a time, restoring it before
// the next, so each refusal has a single cause.
TEST(VertexLanes, ServesOnlyPreparedLightingWithoutSpecular) {
    ZuLightingSetup setup{};
    setup.lighting = true;
    ZuVertexMaker maker{};
    maker.lighting = &setup;
    maker.hasNormal = true;
    maker.packed = true;
#if defined(__SSE2__)
    EXPECT_TRUE(makesVertexGroups(maker));
#endif
    setup.specular = true;
    EXPECT_FALSE(makesVertexGroups(maker));
    setup.lighting = false;  // every vertex black: the specular state plays no part
#if defined(__SSE2__)
    EXPECT_TRUE(makesVertexGroups(maker));
#endif
    // The setup stays as it was just accepted, lighting off and specular on, so packed alone
    // decides here.
    maker.packed = false;
    EXPECT_FALSE(makesVertexGroups(maker));
    maker.packed = true;
    maker.lighting = nullptr;  // lightVertex at each corner
    EXPECT_FALSE(makesVertexGroups(maker));
    maker.lighting = &setup;
    maker.hasNormal = false;
    EXPECT_FALSE(makesVertexGroups(maker));
}

TEST(VertexLanes, WorldPositionGroupsMatchTheTransformAndTheFrustumTest) {
    if (!ZuCullingLanes) GTEST_SKIP() << "no packed lanes in this build";
    Draws draws(77);
    ZuMemoKey keys[8];
    ZuVector3 positions[8];
    uint8_t inside[8];
    int compared = 0, insideCount = 0;
    for (int draw = 0; draw < 2000; ++draw) {
        ZuMatrix world;
        draws.matrix(&world, 2.0f);
        // About half the matrices get the last column 0, 0, 0, 1, which gives w = 1 for finite
        // points; the rest keep an arbitrary w.
        if (draws.pick(0, 1) == 0) {
            world.m[3] = world.m[7] = world.m[11] = 0.0f;
            world.m[15] = 1.0f;
        }
        // The frustum of a random camera, or six planes at random.
        ZuMatrix view, projection;
        const ZuVector3 eye{draws.value(-5.0f, 5.0f), draws.value(-5.0f, 5.0f), -40.0f};
        const ZuVector3 target{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
        ZuMatrixLookAt(&view, &eye, &target, &up);
        ZuMatrixPerspectiveFov(&projection, draws.value(0.4f, 1.5f), 1.3333334f, 1.0f, 100.0f);
        ZuFrustum frustum;
        buildFrustum(&view, &projection, &frustum);
        if (draws.pick(0, 3) == 0) {
            for (ZuPlane& p : frustum.planes) p = ZuPlane{draws.field(-1, 1), draws.field(-1, 1), draws.field(-1, 1), draws.field(-9, 9)};
        }
        for (ZuMemoKey& k : keys) k = draws.key();
        const bool withPlanes = draws.pick(0, 3) != 0;
        std::memset(positions, 0xA5, sizeof positions);
        // Starting at 2 reads keys 2 to 5 and fills the same indices of the outputs, so the group
        // need not begin at a multiple of four. Without planes, inside is not read afterwards.
        worldPositionGroup(&world, withPlanes ? frustum.planes : nullptr, keys, 2, positions, inside);
        for (size_t id = 2; id < 6; ++id) {
            ZuVector3 p = keys[id].position;
            ZuVector3TransformPoint(&world, &p);
            ASSERT_TRUE(same(positions[id].x, p.x) && same(positions[id].y, p.y) && same(positions[id].z, p.z))
                << "draw " << draw << ", id " << id;
            if (withPlanes) {
                // Passing one point as all three corners turns the triangle test into a test of
                // that point.
                const bool in = triangleInFrustum(frustum.planes, &p, &p, &p);
                ASSERT_EQ(inside[id], in ? 1 : 0) << "draw " << draw << ", id " << id;
                insideCount += in;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000);
    EXPECT_GT(insideCount, 100);
}

TEST(VertexLanes, FrontFacingGroupsMatchIsFrontFacing) {
    if (!ZuCullingLanes) GTEST_SKIP() << "no packed lanes in this build";
    ZuOffscreenDevice device;
    Draws draws(31);
    ZuVector3 world[17];  // sixteen positions and the one more the table holds
    int compared = 0, away = 0;
    for (int round = 0; round < 5000; ++round) {
        device->cameraPosition = ZuVector3{draws.field(-10, 10), draws.field(-10, 10), draws.field(-30, 0)};
        for (ZuVector3& p : world) p = ZuVector3{draws.field(-5, 5), draws.field(-5, 5), draws.field(-5, 5)};
        // Copying one position over another gives triangles without area when both ids land in one
        // triangle; equal picks change nothing.
        if (draws.pick(0, 4) == 0) world[draws.pick(0, 15)] = world[draws.pick(0, 15)];  // a degenerate corner
        uint32_t ids[12];
        for (uint32_t& id : ids) id = uint32_t(draws.pick(0, 15));
        const uint32_t front = frontFacingGroup(world, ids, device->cameraPosition);
        for (int t = 0; t < 4; ++t) {
            // Triangle t takes ids 3t to 3t + 2 and answers in bit t: front = 5 means triangles 0
            // and 2 face the camera and 1 and 3 do not.
            const bool expected = isFrontFacing(&world[ids[3 * t]], &world[ids[3 * t + 1]], &world[ids[3 * t + 2]],
                                                device.get());
            ASSERT_EQ(((front >> t) & 1) != 0, expected) << "round " << round << ", triangle " << t;
            away += !expected;
            ++compared;
        }
    }
    // Of the 20000 triangles, both answers must come up more than 2000 times, so neither outcome
    // goes almost untested.
    EXPECT_GT(away, 2000);
    EXPECT_GT(compared - away, 2000);
}
