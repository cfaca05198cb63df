// The switch that forces the plain form of every fast path, set at start-up from ZU_PLAIN_PATHS.
#include <cstdlib>

#include "raster/raster.h"

namespace zu {

namespace {

bool plainFromEnvironment() {
    const char* value = std::getenv("ZU_PLAIN_PATHS");
    return value && *value && !(value[0] == '0' && value[1] == '\0');
}

}  // namespace

std::atomic<bool> zuPlainPaths{plainFromEnvironment()};

void ZuForcePlainPaths(bool plain) { zuPlainPaths.store(plain, std::memory_order_relaxed); }

}  // namespace zu
