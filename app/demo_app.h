// The demo scene: one textured, lit pyramid drawn twice per frame, the second copy moved by six keys.
#pragma once

#include <string>

#include "device/device.h"
#include "zindrel/vector3.h"
#include "platform/win32.h"

// One vertex of the mesh's format 0x112: position, normal, one texture-coordinate pair.
using ZuMeshVertex = ZuVertexPositionNormalTex1;

// Whether the bitmap at path can be the demo's texture: read whole into a record of its own, freed at once.
// False with the reason in *reason (when not null).
bool ZuDemoTextureReadable(const char* path, std::string* reason);

class ZuDemoApp {
public:
    ZuDemoApp();
    ~ZuDemoApp();
    ZuDemoApp(const ZuDemoApp&) = delete;
    ZuDemoApp& operator=(const ZuDemoApp&) = delete;

    // Creates the device on the window at the run's frame size, the mesh and its vertex buffer, the texture,
    // the camera and the lens of the frame's aspect.
    void setUp(HWND window);
    // Polls W, S, A, D, Z and X and moves objectPosition one unit per held key.
    void handleInput();
    // Clears, writes the frame rate, draws both copies at the next spin angle, and presents.
    void renderFrame();

    ZuDevice* device;
    ZuTexture* texture;
    ZuVertexBuffer* vertexBuffer;
    ZuMeshVertex vertices[24];
    ZuVector3 objectPosition;
};
