// Readers for the screenshot files, so tests can check what the writers and the program produced.
#pragma once

#include <string>

#include "platform/session.h"

// Both give rows of width × 3 bytes, blue-green-red, top row first; false when the file cannot be read.
bool ZuReadPng(const std::string& path, ZuImage* image);
bool ZuReadBmp(const std::string& path, ZuImage* image);
