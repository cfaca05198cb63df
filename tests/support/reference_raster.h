// Plain reference fillers for differential tests: each rule written out step by step, every row walked.
#pragma once

#include "device/device.h"
#include "raster/raster.h"

// The Gouraud triangle as the rules state it, with the 16.16 values held in 64 bits.
void referenceGouraudTriangle(ZuDevice* device, ZuScreenVertex p0, ZuScreenVertex p1, ZuScreenVertex p2);

// The textured, depth-tested triangle as the rules state it; every bound slot writes the pixel in turn.
void referenceTexturedTriangle(ZuDevice* device, ZuScreenVertex p0, ZuScreenVertex p1, ZuScreenVertex p2);

// The texel fetch as the rules state it, with the row and column clamped into the texture.
uint32_t referenceFetchTexel(const ZuTexture* texture, float u, float v);
