// The public functions given null pointers: each fails as its declaration says (false, null, NaN, or
// nothing written) instead of crashing, and leaves the records it was given as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <zindrel/zindrel.h>

namespace {

// Runs a table of calls that pass a null pointer, or in two cases a device without buffers, and
// checks how each one fails. A case is a label and a lambda, which is true when the call reported
// failure and what it could have written is unchanged. The lambdas share the test's devices,
// matrix, vector and reason text by reference and run in table order once the whole table is
// built, so a call that wrote where it should not can fail later cases too. Matrices are compared
// byte by byte, which also tells 0 from -0 and matches equal NaN bits.
bool sameMatrix(const ZuMatrix& a, const ZuMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// A matrix no call would write: every element 7.
ZuMatrix sevens() {
    ZuMatrix m;
    // 7 is exact in a float, so every call gives the same bytes and sameMatrix can compare them.
    // It differs from the 0 and 1 of an identity, and a product of two such matrices is made of
    // sums of 49s, so a multiplication that went ahead would show.
    for (float& e : m.m) e = 7.0f;
    return m;
}

}  // namespace

// Where a function returns nothing and has no record to compare, its lambda just returns true: the
// case passes by coming back from the call at all.
TEST(PublicNullPointers, EveryCallFailsCleanly) {
    // Must stay without buffers to the end: the clear and draw cases rely on it, and the
    // initialize case with a null window checks that colorBits is still null.
    ZuDevice device;  // constructed, no buffers
    ZuDevice offscreen;
    // An assertion, because the cases that use this device mean to test the null argument, not a
    // device that failed to start.
    ASSERT_TRUE(ZuDeviceInitializeOffscreen(&offscreen));
    ZuViewport viewport{0, 0, 640, 480, 0.0f, 1.0f};
    ZuProjectionWindow window{-1.0f, 2.0f, 1.0f, 2.0f, 0.0f, 1.0f};
    ZuLight light;
    ZuVertexPositionDiffuse corners[3] = {{-1, -1, 5, 0xFF, {}}, {0, 1, 5, 0xFF, {}}, {1, -1, 5, 0xFF, {}}};
    // Points straight at corners and gives its size in bytes, so the array has to outlive every
    // use of the buffer.
    ZuVertexBuffer buffer{sizeof corners, reinterpret_cast<uint8_t*>(corners), {0, 0, 0}, 0.0f};
    // Claims 96 bytes but has no data, so it is the null data behind a nonzero size that must be
    // refused.
    ZuVertexBuffer noData{96, nullptr, {0, 0, 0}, 0.0f};
    ZuMatrix m = sevens();
    // Three different components, none of which survives a normalization: x would go from 1 to
    // about 0.27 (1 / √14).
    ZuVector3 v{1, 2, 3};
    // Shared and not initialized. Cases that read it set reason[0] to 0 first, so text left by an
    // earlier case cannot pass for a new message.
    char reason[128];

    struct Case {
        const char* call;
        // std::function lets lambdas with and without captures share one table. The captures are
        // references to the test's locals, so the cases have to run before the test returns.
        std::function<bool()> failedCleanly;
    } cases[] = {
        {"ZuDeviceInitialize(null, null)", [] { return !ZuDeviceInitialize(nullptr, nullptr); }},
        {"ZuDeviceInitialize(device, null window)",
         [&] { return !ZuDeviceInitialize(&device, nullptr) && device.colorBits == nullptr; }},
        {"ZuDeviceInitializeSize(null, null)", [] { return !ZuDeviceInitializeSize(nullptr, nullptr, 8, 8); }},
        {"ZuDeviceInitializeOffscreen(null)", [] { return !ZuDeviceInitializeOffscreen(nullptr); }},
        {"ZuDeviceInitializeOffscreenSize(null)", [] { return !ZuDeviceInitializeOffscreenSize(nullptr, 8, 8); }},
        {"ZuDeviceClear(null)", [] { return !ZuDeviceClear(nullptr, 1.0f); }},
        {"ZuDeviceClear(no buffers)", [&] { return !ZuDeviceClear(&device, 1.0f); }},
        {"ZuDeviceWriteImage(null device)",
         [&] { reason[0] = 0; return !ZuDeviceWriteImage(nullptr, "x.png", reason, sizeof reason) && reason[0]; }},
        {"ZuDeviceWriteImage(null path)",
         [&] { reason[0] = 0; return !ZuDeviceWriteImage(&offscreen, nullptr, reason, sizeof reason) &&
                    std::string(reason) == "no file name"; }},
        {"ZuDeviceWriteImage(null reason)", [&] { return !ZuDeviceWriteImage(&device, "x.png", nullptr, 0); }},
        {"ZuDeviceDrawFrameRate(null)", [] { ZuDeviceDrawFrameRate(nullptr); return true; }},
        {"ZuDevicePresent(null)", [] { ZuDevicePresent(nullptr); return true; }},
        {"ZuDeviceSetThreads(null)", [] { ZuDeviceSetThreads(nullptr, 2); return true; }},
        {"ZuDeviceThreads(null)", [] { return ZuDeviceThreads(nullptr) == 0; }},
        {"ZuDeviceTrim(null)", [] { ZuDeviceTrim(nullptr); return true; }},
        {"ZuDeviceSetRenderState(null)", [] { return !ZuDeviceSetRenderState(nullptr, ZuRsLighting, 0); }},
        {"ZuDeviceGetRenderState(null device)",
         [] { uint32_t value = 5; return !ZuDeviceGetRenderState(nullptr, ZuRsLighting, &value) && value == 5; }},
        {"ZuDeviceGetRenderState(null value)", [&] { return !ZuDeviceGetRenderState(&device, ZuRsLighting, nullptr); }},
        {"ZuDeviceSetViewport(null device)", [&] { return !ZuDeviceSetViewport(nullptr, &viewport); }},
        {"ZuDeviceSetViewport(null viewport)", [&] {
             // A copy taken before the call, since the device's own matrix has no fixed value here
             // to compare with.
             const ZuMatrix before = offscreen.viewportMatrix;
             return !ZuDeviceSetViewport(&offscreen, nullptr) && sameMatrix(before, offscreen.viewportMatrix);
         }},
        {"ZuDeviceSetProjectionWindow(null device)", [&] { return !ZuDeviceSetProjectionWindow(nullptr, &window); }},
        {"ZuDeviceSetProjectionWindow(null window)", [&] {
             const ZuMatrix before = offscreen.projectionWindowMatrix;
             // && runs left to right, so the call is made before the matrices are compared.
             return !ZuDeviceSetProjectionWindow(&offscreen, nullptr) &&
                    sameMatrix(before, offscreen.projectionWindowMatrix);
         }},
        {"ZuDeviceSetLight(null device)", [&] { ZuDeviceSetLight(nullptr, 0, &light); return true; }},
        {"ZuDeviceSetLight(null light)",
         [&] { ZuDeviceSetLight(&device, 5, nullptr); return device.lights.count(5) == 0; }},
        {"ZuDeviceEnableLight(null)", [] { return !ZuDeviceEnableLight(nullptr, 0); }},
        {"ZuDeviceSetVertexFormat(null)", [] { ZuDeviceSetVertexFormat(nullptr, ZuFormatPositionDiffuse); return true; }},
        {"ZuDeviceSetStreamSource(null device)", [&] { return !ZuDeviceSetStreamSource(nullptr, &buffer); }},
        {"ZuDeviceSetStreamSource(null buffer)", [&] { return !ZuDeviceSetStreamSource(&offscreen, nullptr); }},
        {"ZuDeviceSetStreamSource(bytes, null data)",
         [&] { return !ZuDeviceSetStreamSource(&offscreen, &noData) && offscreen.streamBuffer == nullptr; }},
        {"ZuCreateTextureFromPixels(null pixels)", [] {
             // A marker that is not null and is never dereferenced. The failed call has to
             // overwrite it with null; starting from null would not show that.
             ZuTexture* texture = reinterpret_cast<ZuTexture*>(1);
             return !ZuCreateTextureFromPixels(nullptr, 1, 1, 24, nullptr, 3, &texture) && texture == nullptr;
         }},
        {"ZuCreateTextureFromPixels(null out)", [] {
             // One whole pixel, 3 bytes at 24 bits, so the pixel data is not what is missing in
             // this case.
             const uint8_t pixel[3] = {1, 2, 3};
             return !ZuCreateTextureFromPixels(nullptr, 1, 1, 24, pixel, 3, nullptr);
         }},
        {"ZuCreateTexture(null out)", [&] { return !ZuCreateTexture(&offscreen, nullptr); }},
        {"ZuCreateTextureFromFile(null path)", [&] {
             // Starts as null, so the check shows only that no texture was handed out.
             ZuTexture* texture = nullptr;
             return !ZuCreateTextureFromFile(&offscreen, nullptr, &texture) && texture == nullptr;
         }},
        {"ZuCreateTextureFromFileWithReason(null path)", [&] {
             ZuTexture* texture = nullptr;
             reason[0] = 0;
             // Any text will do as the reason here, unlike the null path of ZuDeviceWriteImage,
             // where the exact words are compared.
             return !ZuCreateTextureFromFileWithReason(&offscreen, nullptr, &texture, reason, sizeof reason) &&
                    texture == nullptr && reason[0];
         }},
        {"ZuLoadBitmap(null)", [] { return !ZuLoadBitmap(nullptr); }},
        {"ZuLoadBitmapFile(null texture)", [] { return !ZuLoadBitmapFile(nullptr, "QM_VOLK.bmp"); }},
        {"ZuReadBitmapFile(null texture)", [&] {
             reason[0] = 0;
             return !ZuReadBitmapFile(nullptr, "QM_VOLK.bmp", reason, sizeof reason) && reason[0];
         }},
        {"ZuDestroyTexture(null)", [] { ZuDestroyTexture(nullptr); return true; }},
        {"ZuDeviceDraw(null)", [] { return !ZuDeviceDraw(nullptr); }},
        {"ZuDeviceDraw(no buffers, a stream bound)", [&] {
             ZuDeviceSetVertexFormat(&device, ZuFormatPositionDiffuse);
             // The binding must succeed for the case to pass, so the draw is refused with a format
             // and a stream already set.
             return ZuDeviceSetStreamSource(&device, &buffer) && !ZuDeviceDraw(&device);
         }},
        {"ZuDeviceGetDrawStats(null device)", [] {
             ZuDrawStats stats{};
             // Set after the record is zeroed, so a call that cleared the record would be noticed
             // as well as one that filled it.
             stats.triangles = 9;
             ZuDeviceGetDrawStats(nullptr, &stats);
             return stats.triangles == 9;
         }},
        {"ZuDeviceGetDrawStats(null stats)", [&] { ZuDeviceGetDrawStats(&offscreen, nullptr); return true; }},
        {"ZuMatrixIdentity(null)", [] { ZuMatrixIdentity(nullptr); return true; }},
        {"ZuMatrixCopy(null source)", [&] { ZuMatrixCopy(&m, nullptr); return sameMatrix(m, sevens()); }},
        {"ZuMatrixCopyUnitW(null source)", [&] { ZuMatrixCopyUnitW(&m, nullptr); return sameMatrix(m, sevens()); }},
        {"ZuMatrixMultiply(null operand)",
         [&] { return ZuMatrixMultiply(&m, nullptr, &m) == nullptr && sameMatrix(m, sevens()); }},
        {"ZuMatrixMultiply(null destination)", [&] { return ZuMatrixMultiply(nullptr, &m, &m) == nullptr; }},
        {"ZuMatrixMultiplyInPlace(null scratch)", [&] {
             const ZuMatrix b = sevens();
             // Only the scratch matrix is null. Had the product been stored in m, its elements
             // would no longer be 7.
             ZuMatrixMultiplyInPlace(nullptr, &m, &b);
             return sameMatrix(m, sevens());
         }},
        {"ZuMatrixInverse(null source)",
         [&] { return ZuMatrixInverse(&m, nullptr) == nullptr && sameMatrix(m, sevens()); }},
        {"ZuMatrixRotationX(null)", [] { ZuMatrixRotationX(nullptr, 1.0f); return true; }},
        {"ZuMatrixRotationY(null)", [] { ZuMatrixRotationY(nullptr, 1.0f); return true; }},
        {"ZuMatrixRotationZ(null)", [] { ZuMatrixRotationZ(nullptr, 1.0f); return true; }},
        {"ZuMatrixRotationAxis(null axis)",
         [&] { ZuMatrixRotationAxis(&m, nullptr, 1.0f); return sameMatrix(m, sevens()); }},
        {"ZuMatrixTranslation(null)", [] { ZuMatrixTranslation(nullptr, 1, 2, 3); return true; }},
        {"ZuMatrixScaling(null)", [] { ZuMatrixScaling(nullptr, 1, 2, 3); return true; }},
        {"ZuMatrixLookAt(null eye)",
         [&] { ZuMatrixLookAt(&m, nullptr, &v, &v); return sameMatrix(m, sevens()); }},
        {"ZuMatrixPerspectiveFov(null)", [] { ZuMatrixPerspectiveFov(nullptr, 1.0f, 1.0f, 1.0f, 2.0f); return true; }},
        {"ZuVector3Normalize(null source)",
         [&] { return ZuVector3Normalize(&v, nullptr) == nullptr && v.x == 1 && v.y == 2 && v.z == 3; }},
        {"ZuVector3CrossNormalized(null operand)",
         [&] { return ZuVector3CrossNormalized(&v, &v, nullptr) == nullptr && v.x == 1; }},
        {"ZuVector3TransformPoint(null matrix)",
         [&] { return std::isnan(ZuVector3TransformPoint(nullptr, &v)) && v.x == 1 && v.z == 3; }},
        {"ZuVector3TransformPoint(null point)", [&] { return std::isnan(ZuVector3TransformPoint(&m, nullptr)); }},
    };
    // An expectation, not an assertion: a failed case is named by its call and the rest still run.
    for (const Case& c : cases) EXPECT_TRUE(c.failedCleanly()) << c.call;
}
