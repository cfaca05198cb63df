// Zindrel, a software 3D renderer that draws the same bits on every machine: everything a user of the
// renderer needs in one include. docs/api.md is the guide.
//
//   zindrel/device.h         the device and its life cycle (on a window or off-screen), render states,
//                            viewport and projection window, lights and material, vertex formats and the
//                            packed colour, the vertex stream, textures and bitmap files, the draw call and
//                            its statistics, threads, and writing the colour buffer as PNG or BMP
//   zindrel/matrix.h         4 × 4 matrices, the look-at and perspective builders
//   zindrel/vector3.h        3-vectors
//   zindrel/win32_handles.h  the window handle types a device record holds
//   zindrel/export.h         ZU_API, the mark of what a shared build of the library makes visible
#pragma once

#include "zindrel/device.h"
#include "zindrel/matrix.h"
#include "zindrel/vector3.h"
