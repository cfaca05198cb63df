// The examples' mesh: a cube of side 2 about the origin, 6 faces of 2 triangles with normals and the whole
// texture across each face.
#pragma once

#include "zindrel/zindrel.h"

// One face of the cube: four corners from a centre c and two edge directions a and b (a × b points out of
// the cube), as two triangles, clockwise seen from outside, with the whole texture across the face.
inline void ZuExampleCubeFace(ZuVertexPositionNormalTex1* out, ZuVector3 c, ZuVector3 a, ZuVector3 b) {
    const ZuVector3 n{c.x, c.y, c.z};  // a unit cube's face centre is its outward normal
    auto corner = [&](float s, float t, float u, float v) {
        return ZuVertexPositionNormalTex1{c.x + s * a.x + t * b.x, c.y + s * a.y + t * b.y, c.z + s * a.z + t * b.z,
                                          n.x, n.y, n.z, u, v};
    };
    const ZuVertexPositionNormalTex1 topLeft = corner(-1, 1, 0, 0), topRight = corner(1, 1, 1, 0),
                                     bottomRight = corner(1, -1, 1, 1), bottomLeft = corner(-1, -1, 0, 1);
    out[0] = topLeft, out[1] = topRight, out[2] = bottomRight;
    out[3] = topLeft, out[4] = bottomRight, out[5] = bottomLeft;
}

// The 36 vertices of the cube, front face (towards −z) first.
inline void ZuExampleCube(ZuVertexPositionNormalTex1 (&cube)[36]) {
    const ZuVector3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, mx{-1, 0, 0}, my{0, -1, 0}, mz{0, 0, -1};
    ZuExampleCubeFace(cube + 0, mz, x, y);    // front, facing a camera on the −z side
    ZuExampleCubeFace(cube + 6, z, mx, y);    // back
    ZuExampleCubeFace(cube + 12, x, z, y);    // right
    ZuExampleCubeFace(cube + 18, mx, mz, y);  // left
    ZuExampleCubeFace(cube + 24, y, x, z);    // top
    ZuExampleCubeFace(cube + 30, my, x, mz);  // bottom
}
