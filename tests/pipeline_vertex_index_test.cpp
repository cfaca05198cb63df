// The draw-wide vertex index: a large draw, which finds each repeated vertex once and makes it once, against
// the same triangles handed to vertex processing in draws too small to index, pixel for pixel and depth for
// depth, lit and textured, lit and Gouraud, colour only, pre-transformed, with clipping at the near plane (a
// format with both normal and colour is left out: its material sources come from the first vertex of each
// draw); and the culling passes' verdicts, through the index and corner by corner, against each triangle
// tested on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

struct MemoVertex {
    ZuVector3 position;
    ZuVector3 normal;
    uint32_t color;
    float u, v;
};

// A height field of 24 × 24 cells in front of the demo camera, some corners pulled in front of the near
// plane; each corner has two variants that differ in normal, colour or texture pair only, and the triangles
// pick between them, so the same position comes with different components in one draw.
std::vector<MemoVertex> repeatedMesh(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr int n = 25;
    std::vector<MemoVertex> corners(size_t(n) * n * 2);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            MemoVertex c;
            c.position = {-6.0f + 0.5f * float(i), -6.0f + 0.5f * float(j), 20.0f + 3.0f * unit(random)};
            if (random() % 10 == 0) c.position.z = -20.0f;  // behind the near plane: clipped
            c.normal = {0.5f * unit(random), 0.5f * unit(random), -1.0f};
            c.color = uint32_t(random()) & 0xFFFFFF;
            c.u = unit(random) + 1.0f;
            c.v = unit(random) + 1.0f;
            MemoVertex d = c;
            switch (random() % 3) {
            case 0: d.normal.x = -d.normal.x; break;
            case 1: d.color ^= 0x808080; break;
            default: d.u = -0.0f; break;
            }
            corners[2 * (size_t(j) * n + i)] = c;
            corners[2 * (size_t(j) * n + i) + 1] = d;
        }
    }
    std::vector<MemoVertex> out;
    auto corner = [&](int i, int j) { return corners[2 * (size_t(j) * n + i) + random() % 4 / 3]; };
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const MemoVertex a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
    return out;
}

void addVertices(ZuTestStream* stream, const MemoVertex* v, size_t count) {
    for (size_t i = 0; i < count; ++i) stream->add(v[i].position, v[i].normal, v[i].color, v[i].u, v[i].v);
}

// One light, or with extraLights more enabled: beyond the eight a prepared setup holds, every vertex is lit
// by lightVertex itself.
void dress(ZuOffscreenDevice& device, ZuGradientTexture& texture, bool textured, int extraLights = 0) {
    device->textures[0] = texture.get();
    ZuUseDemoCamera(device.get());
    ZuLight light;
    light.diffuse = {0.8f, 0.6f, 0.4f, 1};
    light.ambient = {0.1f, 0.1f, 0.1f, 1};
    light.specular = {0.5f, 0.5f, 0.5f, 1};
    light.direction = {0.2f, -0.5f, 0.8f};
    ZuDeviceSetLight(device.get(), 0, &light);
    for (int i = 1; i <= extraLights; ++i) {
        light.direction = {0.1f * float(i), -0.5f, 0.8f - 0.05f * float(i)};
        light.diffuse = {0.05f * float(i), 0.1f, 0.05f, 1};
        ZuDeviceSetLight(device.get(), i, &light);
        ZuDeviceEnableLight(device.get(), i);
    }
    ZuDeviceSetRenderState(device.get(), ZuRsSpecular, 1);
    device->material.ambient = {0.5f, 0.5f, 0.5f, 1};
    device->material.specular = {1, 1, 1, 1};
    device->material.power = 8.0f;
    if (!textured) ZuDeviceSetRenderState(device.get(), ZuRsTexturedDepth, 0);
    ZuMatrix scale;
    ZuMatrixIdentity(&scale);
    scale[0] = scale[5] = scale[10] = 1.25f;
    device->world = scale;
}

}  // namespace

TEST(VertexIndex, LargeDrawMatchesSmallDrawsBitForBit) {
    const struct {
        uint32_t format;
        bool textured;
        int extraLights;
    } cases[] = {{0x112, true, 0}, {0x112, false, 0}, {0x142, false, 0}, {0x112, true, 9}, {0x146, false, 0}};
    for (const auto& c : cases) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " textured " << c.textured << " seed "
                                            << seed << " extra lights " << c.extraLights);
            const std::vector<MemoVertex> mesh = repeatedMesh(seed);
            ZuGradientTexture texture(16, 16);
            ZuOffscreenDevice large, small;
            dress(large, texture, c.textured, c.extraLights);
            dress(small, texture, c.textured, c.extraLights);

            ZuTestStream whole(c.format);
            addVertices(&whole, mesh.data(), mesh.size());
            whole.bind(large.get());
            if (c.format & ZuFormatPositionW) {
                // Pre-transformed draws skip culling and keep the verdicts they find: every third one hidden.
                large->triangleVisible.assign(mesh.size() / 3, true);
                for (size_t t = 0; t < mesh.size() / 3; t += 3) large->triangleVisible[t] = false;
            }
            ASSERT_TRUE(ZuDeviceDraw(large.get()));

            // The small draws take the large draw's matrix, verdicts and light directions as it left them.
            ZuTestStream reference(c.format);
            addVertices(&reference, mesh.data(), mesh.size());
            reference.bind(small.get());
            small->combined = large->combined;
            small->lights = large->lights;
            const std::vector<bool> visible = large->triangleVisible;
            int drawn = 0;
            constexpr size_t kChunk = 16;  // triangles per small draw
            for (size_t first = 0; first < visible.size(); first += kChunk) {
                const size_t count = std::min(kChunk, visible.size() - first);
                ZuTestStream part(c.format);
                addVertices(&part, &mesh[3 * first], 3 * count);
                part.bind(small.get());
                small->triangleVisible.assign(visible.begin() + long(first), visible.begin() + long(first + count));
                for (size_t t = 0; t < count; ++t) drawn += visible[first + t] ? 1 : 0;
                ASSERT_TRUE(processVertices(small.get()));
            }
            EXPECT_GT(drawn, 150);
            EXPECT_TRUE(large.color == small.color);
            EXPECT_EQ(std::memcmp(large->depth16, small->depth16, 640 * 480 * 2), 0);
        }
    }
}

TEST(VertexIndex, CullingVerdictsMatchEachTriangleTestedAlone) {
    for (uint32_t seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // A grid wider than the view at its depth, so the frustum pass tests triangle by triangle, with the
        // corners of half the triangles in the other order, so half of them turn away.
        constexpr int n = 21;
        std::vector<ZuVector3> grid(size_t(n) * n);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                grid[size_t(j) * n + i] = {-60.0f + 6.0f * float(i), -50.0f + 5.0f * float(j),
                                           60.0f + 4.0f * unit(random)};
            }
        }
        ZuOffscreenDevice device;
        ZuUseDemoCamera(device.get());
        device->world = ZuDemoWorld(int(seed) * 7);
        device->world[14] = 0.0f;
        ZuTestStream stream(0x112);
        std::vector<ZuVector3> corners;
        for (int j = 0; j + 1 < n; ++j) {
            for (int i = 0; i + 1 < n; ++i) {
                const ZuVector3 a = grid[size_t(j) * n + i], b = grid[size_t(j) * n + i + 1],
                                c = grid[size_t(j + 1) * n + i + 1], d = grid[size_t(j + 1) * n + i];
                const bool flip = random() % 2 == 0;
                for (const ZuVector3& p : {a, flip ? c : b, flip ? b : c, a, flip ? d : c, flip ? c : d}) {
                    corners.push_back(p);
                    stream.addLit(p, {0, 0, -1});
                }
            }
        }
        stream.bind(device.get());
        // Through the index (which the plain paths, when forced, leave out), then corner by corner.
        ZuDrawVertices vertices;
        const bool indexed = indexDrawVertices(device.get(), &vertices);
        ASSERT_TRUE(indexed || ZuPlainPathsForced());
        std::vector<bool> indexedVisible;
        if (indexed) {
            EXPECT_LT(vertices.distinct(), corners.size() / 2) << "the grid's corners repeat";
            ASSERT_TRUE(cullBackFaces(device.get(), &vertices));
            ASSERT_TRUE(cullFrustum(device.get(), &vertices));
            indexedVisible = device->triangleVisible;
        }
        ASSERT_TRUE(cullBackFaces(device.get()));
        ASSERT_TRUE(cullFrustum(device.get()));
        const std::vector<bool>& visible = device->triangleVisible;
        if (indexed) {
            EXPECT_EQ(indexedVisible, visible) << "the index's verdicts differ from the corner-by-corner ones";
        }
        ASSERT_EQ(visible.size(), corners.size() / 3);
        EXPECT_EQ(device->nextVertex, device->streamData + corners.size() * 32);
        EXPECT_EQ(device->vertexCursor, device->nextVertex);

        int front = 0, inside = 0;
        for (size_t t = 0; t < visible.size(); ++t) {
            ZuVector3 p[3] = {corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]};
            for (ZuVector3& q : p) ZuVector3TransformPoint(&device->world, &q);
            const bool facing = isFrontFacing(&p[0], &p[1], &p[2], device.get());
            const bool within = triangleInFrustum(device->frustum.planes, &p[0], &p[1], &p[2]);
            front += facing ? 1 : 0;
            inside += facing && within ? 1 : 0;
            EXPECT_EQ(visible[t], facing && within) << "triangle " << t;
        }
        EXPECT_GT(front, 200);
        EXPECT_LT(front, 600);
        EXPECT_GT(inside, 50);
        EXPECT_LT(inside, front);
    }
}
