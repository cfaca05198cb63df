// Zindrel, a software 3D renderer that draws the same bits on every machine: everything a user of the
// renderer needs in one include. docs/api.md is the guide.
//
//   device/device.h  the device and its life cycle (on a window or off-screen), render states, viewport and
//                    projection window, lights and material, vertex formats and the packed colour, the
//                    vertex stream, textures and bitmap files, the draw call and its statistics, threads,
//                    and writing the colour buffer as PNG or BMP
//   math/matrix.h    4 × 4 matrices, the look-at and perspective builders
//   math/vector3.h   3-vectors
#pragma once

#include "device/device.h"
#include "math/matrix.h"
#include "math/vector3.h"
