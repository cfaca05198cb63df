// The stages of the draw call and the per-draw state they hand on through the device.
#pragma once

#include <cstdint>

#include "device/device.h"

enum ZuSphereClass { ZuSphereOutside = 0, ZuSphereCrossing = 1, ZuSphereInside = 2 };

// Back faces (cull_back.cpp).
bool cullBackFaces(ZuDevice* device);
bool isFrontFacing(const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2, const ZuDevice* device);

// Frustum (cull_frustum.cpp).
bool cullFrustum(ZuDevice* device);
void buildFrustum(const ZuMatrix* view, const ZuMatrix* projection, ZuFrustum* frustum);
ZuPlane planeFromPoints(const ZuVector3* p, const ZuVector3* q, const ZuVector3* o);
ZuSphereClass classifySphere(const ZuVector3* center, float radius, const ZuPlane* planes);
bool sphereCrossesPlane(const ZuPlane* plane, const ZuVector3* center, float radius);
bool triangleInFrustum(const ZuPlane* planes, const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2);

// Lighting (lighting.cpp).
uint32_t lightVertex(ZuDevice* device, float nx, float ny, float nz);
void refreshMaterialSources(ZuDevice* device);
ZuColorValue* addClamped(ZuColorValue* accumulator, const ZuColorValue* term);

// Vertex processing and dispatch (vertex_process.cpp).
bool processVertices(ZuDevice* device);
