// The demo's square pyramid: a triangle list of 24 vertices, eight floats each (position, normal, texture
// pair), the 32-byte layout of vertex format 0x112. The demo, the benchmark, the tests and the fuzz seeds
// all draw this one table.
#pragma once

// Four sides with their apex first, then the base in four triangles around its centre. Each triangle's
// winding agrees with its stored normal.
constexpr float ZuDemoPyramid[24][8] = {
    {-0.7767f, 0.323f, 10.005f, 0.0f, -0.8944f, 0.4472f, 0.5f, 1.0f},
    {-5.7767f, -4.677f, 0.005f, 0.0f, -0.8944f, 0.4472f, 0.0f, 0.0f},
    {4.2233f, -4.677f, 0.005f, 0.0f, -0.8944f, 0.4472f, 1.0f, 0.0f},
    {-0.7767f, 0.323f, 10.005f, 0.8944f, 0.0f, 0.4472f, 0.5f, 1.0f},
    {4.2233f, -4.677f, 0.005f, 0.8944f, 0.0f, 0.4472f, 0.0f, 0.0f},
    {4.2233f, 5.323f, 0.005f, 0.8944f, 0.0f, 0.4472f, 1.0f, 0.0f},
    {-0.7767f, 0.323f, 10.005f, 0.0f, 0.8944f, 0.4472f, 0.5f, 1.0f},
    {4.2233f, 5.323f, 0.005f, 0.0f, 0.8944f, 0.4472f, 0.0f, 0.0f},
    {-5.7767f, 5.323f, 0.005f, 0.0f, 0.8944f, 0.4472f, 1.0f, 0.0f},
    {-0.7767f, 0.323f, 10.005f, -0.8944f, 0.0f, 0.4472f, 0.5f, 1.0f},
    {-5.7767f, 5.323f, 0.005f, -0.8944f, 0.0f, 0.4472f, 0.0f, 0.0f},
    {-5.7767f, -4.677f, 0.005f, -0.8944f, 0.0f, 0.4472f, 1.0f, 0.0f},
    {-5.7767f, -4.677f, 0.005f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f},
    {-0.7767f, 0.323f, 0.005f, 0.0f, 0.0f, -1.0f, 0.5f, 0.5f},
    {4.2233f, -4.677f, 0.005f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
    {4.2233f, -4.677f, 0.005f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
    {-0.7767f, 0.323f, 0.005f, 0.0f, 0.0f, -1.0f, 0.5f, 0.5f},
    {4.2233f, 5.323f, 0.005f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f},
    {4.2233f, 5.323f, 0.005f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f},
    {-0.7767f, 0.323f, 0.005f, 0.0f, 0.0f, -1.0f, 0.5f, 0.5f},
    {-5.7767f, 5.323f, 0.005f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
    {-5.7767f, 5.323f, 0.005f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
    {-0.7767f, 0.323f, 0.005f, 0.0f, 0.0f, -1.0f, 0.5f, 0.5f},
    {-5.7767f, -4.677f, 0.005f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f},
};
