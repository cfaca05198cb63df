// The mark on every public function and record of the library: ZU_API makes it visible outside a shared
// build of the library, whose other names stay inside it. A static build links every name either way.
#pragma once

#if defined(__GNUC__) && !defined(_WIN32) && !defined(__CYGWIN__)
#define ZU_API __attribute__((visibility("default")))
#else
#define ZU_API
#endif
