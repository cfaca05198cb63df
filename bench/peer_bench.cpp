// Peer benchmark: the three scenes drawn by Zindrel and by Mesa's off-screen GL in one process, with the
// same fixed-function work (one directional light, white material, modulated nearest-filtered texture,
// depth test less-or-equal, back faces culled, clear to blue), and the ratio of the frame times.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_scenes.h"
#include "bench/bench_timing.h"

namespace {

// Frames per run: the peer draws the demo's first turn, and fewer frames of the heavy scenes, since the
// slowest peer takes tens of milliseconds a frame.
constexpr int64_t kPeerFrames[3] = {720, 100, 100};
constexpr int64_t kPeerLeast[3] = {360, 10, 10};  // at large sizes: half a turn of the demo

// Zindrel's projection gives depth 0..1; GL clips and maps depth from −1..1, so z becomes 2z − w.
void glProjection(const ZuMatrix& projection, ZuMatrix* out) {
    ZuMatrix toGl;
    ZuMatrixIdentity(&toGl);
    toGl.m[10] = 2.0f;
    toGl.m[14] = -1.0f;
    ZuMatrixMultiply(out, &projection, &toGl);
}

// One scene set up in the current GL context: the same vertices, camera, light, material and texture.
class PeerScene {
public:
    PeerScene(ZuBenchScene scene, ZuBenchSize size)
        : scene_(scene), vertices_(ZuBenchSceneVertices(scene, size)), camera_(ZuBenchSceneCamera(scene, size)) {
        glViewport(0, 0, size.width, size.height);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);  // clockwise as the camera sees it is the front, as in Zindrel
        glShadeModel(GL_SMOOTH);
        glDisable(GL_DITHER);

        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);

        const std::vector<uint8_t> texels = ZuBenchTexels();
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, ZuBenchTextureSize, ZuBenchTextureSize, 0, GL_BGR,
                     GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);

        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(ZuBenchVertex)), vertices_.data(),
                     GL_STATIC_DRAW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(ZuBenchVertex), reinterpret_cast<const void*>(0));
        glNormalPointer(GL_FLOAT, sizeof(ZuBenchVertex), reinterpret_cast<const void*>(12));
        glTexCoordPointer(2, GL_FLOAT, sizeof(ZuBenchVertex), reinterpret_cast<const void*>(24));

        ZuMatrix projection;
        glProjection(camera_.projection, &projection);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.m);
        glMatrixMode(GL_MODELVIEW);
        // The light travels along +y in world space: its position is the direction towards it.
        glLoadMatrixf(camera_.view.m);
        const GLfloat towardLight[4] = {0.0f, -1.0f, 0.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, towardLight);
        glFinish();
    }

    ~PeerScene() {
        glDeleteBuffers(1, &buffer_);
        glDeleteTextures(1, &texture_);
    }

    PeerScene(const PeerScene&) = delete;
    PeerScene& operator=(const PeerScene&) = delete;

    // One frame: clear, the scene's draws, and the image finished in memory.
    void drawFrame() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLsizei count = GLsizei(vertices_.size());
        if (scene_ == ZuBenchScene::demo) {
            ZuMatrix first, second;
            ZuBenchDemoWorld(frame_++, &first, &second);
            // Row-vector matrices laid out row by row are GL's column-major matrices: world × view is
            // loaded as view, then multiplied by world.
            glLoadMatrixf(camera_.view.m);
            glMultMatrixf(first.m);
            glDrawArrays(GL_TRIANGLES, 0, count);
            glLoadMatrixf(camera_.view.m);
            glMultMatrixf(second.m);
            glDrawArrays(GL_TRIANGLES, 0, count);
        } else {
            glLoadMatrixf(camera_.view.m);
            glDrawArrays(GL_TRIANGLES, 0, count);
        }
        glFinish();
    }

private:
    ZuBenchScene scene_;
    std::vector<ZuBenchVertex> vertices_;
    ZuBenchCamera camera_;
    uint32_t frame_ = 0;
    GLuint texture_ = 0;
    GLuint buffer_ = 0;
};

double peerMedians[3];
double zindrelMedians[3];
double fillPixels = 0.0;

void runPeer(benchmark::State& state, ZuBenchScene scene, ZuBenchSize size) {
    PeerScene peer(scene, size);
    const double seconds = ZuBenchTimeFrames(state, [&] { peer.drawFrame(); });
    peerMedians[int(scene)] = seconds;
    if (seconds <= 0.0) return;
    ZuBenchReportScene(state, scene, size, seconds, fillPixels);
}

}  // namespace

int main(int argc, char** argv) {
    // Both renderers draw on the same thread count: --threads N, else LP_NUM_THREADS, else 1. The peer
    // reads LP_NUM_THREADS once, when its screen is made, so one process serves one count.
    std::vector<uint32_t> threads;
    ZuBenchSize size;
    std::string error;
    if (!ZuBenchTakeOptions(&argc, argv, &threads, &size, &error)) {
        std::fprintf(stderr, "peer_bench: %s\n", error.c_str());
        return 2;
    }
    if (threads.size() == 1) {
        setenv("LP_NUM_THREADS", std::to_string(threads[0]).c_str(), 1);
    } else {
        const char* asked = std::getenv("LP_NUM_THREADS");
        const int n = asked ? std::atoi(asked) : 0;
        threads.assign(1, n > 0 ? uint32_t(n) : 1u);
        setenv("LP_NUM_THREADS", std::to_string(threads[0]).c_str(), 1);
    }
    const char* driver = std::getenv("GALLIUM_DRIVER");
    const std::string peerName = std::string("peer_") + (driver ? driver : "default") + "/";

    // The off-screen driver renders 32-bit pixels only: blue, green, red and a spare byte.
    OSMesaContext context = OSMesaCreateContextExt(GLenum(OSMESA_BGRA), 16, 0, 0, nullptr);
    if (!context) {
        std::fprintf(stderr, "peer_bench: no off-screen GL context\n");
        return 1;
    }
    std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
    if (!OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, size.width, size.height)) {
        std::fprintf(stderr, "peer_bench: the off-screen buffer was refused\n");
        OSMesaDestroyContext(context);
        return 1;
    }
    std::printf("peer: %s, %s, LP_NUM_THREADS=%s, %dx%d\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)), std::getenv("LP_NUM_THREADS"), size.width,
                size.height);
    {
        ZuBenchZindrel counter(ZuBenchScene::fill, 1, size);
        fillPixels = double(counter.countFillPixels());
    }

    ZuBenchRegisterZindrel("zindrel/", threads, size, zindrelMedians);
    for (ZuBenchScene scene : {ZuBenchScene::demo, ZuBenchScene::fill, ZuBenchScene::mesh}) {
        const std::string name = peerName + ZuBenchSceneName(scene) + "/threads:" + std::to_string(threads[0]) +
                                 ZuBenchSizeSuffix(size);
        const uint32_t count = threads[0];
        benchmark::RegisterBenchmark(name.c_str(), [scene, count, size](benchmark::State& state) {
            state.counters["threads"] = count;
            runPeer(state, scene, size);
        })
            ->Iterations(ZuBenchFrames(kPeerFrames[int(scene)], kPeerLeast[int(scene)], size))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmedian frame at %u threads, %dx%d, Zindrel over %s (below 1: Zindrel is faster; peer/Zindrel "
                "in brackets)\n",
                threads[0], size.width, size.height, peerName.c_str());
    for (ZuBenchScene scene : {ZuBenchScene::demo, ZuBenchScene::fill, ZuBenchScene::mesh}) {
        const double z = zindrelMedians[int(scene)];
        const double p = peerMedians[int(scene)];
        if (z > 0.0 && p > 0.0) {
            std::printf("  %-5s threads %3u  %8.3f ms / %8.3f ms = %6.3f  (%.2f x)\n", ZuBenchSceneName(scene),
                        threads[0], z * 1e3, p * 1e3, z / p, p / z);
        }
    }
    OSMesaDestroyContext(context);
    return 0;
}
