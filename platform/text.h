// Platform layer: conversions between the narrow (UTF-8) and wide (UTF-16) text of the desktop calls.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32.h"

// The terminated wide string at text, at most maxLength units of it; empty for null.
std::u16string ZuWideToString(LPCWSTR text, size_t maxLength);
// The terminated wide string at text as UTF-8, at most maxLength units read; unpaired surrogates become U+FFFD.
std::string ZuWideToUtf8(LPCWSTR text, size_t maxLength);
// Decodes length bytes of UTF-8 into UTF-16 units; malformed sequences become U+FFFD, one per bad byte.
std::u16string ZuUtf8ToWide(const char* text, size_t length);
