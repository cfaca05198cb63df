// Drawing with the renderer's plain paths: every fast form replaced by the plain form it equals.
#pragma once

#include "raster/raster.h"

// Forces the plain paths for its lifetime; the earlier choice comes back afterwards.
class ZuPlainPaths {
public:
    ZuPlainPaths() : earlier_(ZuPlainPathsForced()) { ZuForcePlainPaths(true); }
    ~ZuPlainPaths() { ZuForcePlainPaths(earlier_); }
    ZuPlainPaths(const ZuPlainPaths&) = delete;
    ZuPlainPaths& operator=(const ZuPlainPaths&) = delete;

private:
    bool earlier_;
};
