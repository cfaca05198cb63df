// The tests' one image reader: PNG files as their samples are stored (no gamma or other conversion), and
// 24-bit BMP files, so tests can check what the writers and the program produced and what the golden
// frames hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/session.h"

// Both give rows of width × 3 bytes, blue-green-red, top row first; false when the file cannot be read.
bool ZuReadPng(const std::string& path, ZuImage* image);
bool ZuReadBmp(const std::string& path, ZuImage* image);

// A 16-bit grey PNG, row by row, each sample as stored; false when the file cannot be read or holds
// another format.
bool ZuReadDepthPng(const std::string& path, int32_t* width, int32_t* height, std::vector<uint16_t>* samples);
