// Textured span blocks: the lanes the processor has, the one chosen, and the exact-sum count they share.
#include "raster/textured_blocks.h"

#include "raster/textured_block_lanes.h"

namespace zu {

int32_t ZuExactSumSteps(float x, float s, float* d) { return exactSumSteps(x, s, kForever, d); }

#if ZU_BLOCK_LANES

namespace {

// A null result stands for no block filling: it makes ZuTexturedBlocksAvailable false and
// fillTexturedBlocks leave the run as it was.
ZuBlockFill blockFill(ZuBlockLanes lanes) {
    switch (lanes) {
        case ZuBlockLanes::avx512: return fillTexturedBlocksAvx512;
        case ZuBlockLanes::avx2: return fillTexturedBlocksAvx2;
        case ZuBlockLanes::none:
        case ZuBlockLanes::simd128: break;
    }
    return nullptr;
}

}  // namespace

// Set during start-up, since the processor must be asked first; a ZuSetBlockLanes call made before
// this initializer runs would be overwritten by it.
std::atomic<ZuBlockFill> zuChosenBlockFill{blockFill(ZuWidestBlockLanes())};

ZuBlockLanes ZuWidestBlockLanes() {
    // The first call asks the processor, even when that call comes from the initializer above, and
    // later calls reuse the answer.
    static const ZuBlockLanes widest = [] {
        __builtin_cpu_init();  // this may run before the processor model is read for other start-up code
        // Every set the sixteen-pixel filler is compiled for must be present: with avx512f but no
        // avx512vbmi the answer drops to avx2. AVX2 is required too, because ZuSetBlockLanes
        // accepts it wherever avx512 is widest.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2") &&
            __builtin_cpu_supports("avx2")) {
            return ZuBlockLanes::avx512;
        }
        return __builtin_cpu_supports("avx2") ? ZuBlockLanes::avx2 : ZuBlockLanes::none;
    }();
    return widest;
}

bool ZuSetBlockLanes(ZuBlockLanes lanes) {
    // Relies on the enum's order: none 0, avx2 1, avx512 2, simd128 3, so simd128 is above any
    // answer here and is refused.
    if (int(lanes) > int(ZuWidestBlockLanes())) return false;
    zuChosenBlockFill.store(blockFill(lanes), std::memory_order_relaxed);
    return true;
}

bool ZuBlockLaneSums(ZuBlockLanes lanes, float x, float s, int32_t count, float* out) {
    // None needs its own test, as it would pass the comparison and fall through to the AVX2 sums.
    if (lanes == ZuBlockLanes::none || int(lanes) > int(ZuWidestBlockLanes())) return false;
    (lanes == ZuBlockLanes::avx512 ? laneSumsAvx512 : laneSumsAvx2)(x, s, count, out);
    return true;
}

#elif defined(__wasm_simd128__)

// A WebAssembly module compiled for SIMD128 runs only where the engine has it.
std::atomic<ZuBlockFill> zuChosenBlockFill{fillTexturedBlocksSimd128};

ZuBlockLanes ZuWidestBlockLanes() { return ZuBlockLanes::simd128; }

bool ZuSetBlockLanes(ZuBlockLanes lanes) {
    // Tested by equality, since avx2 and avx512 rank below simd128 and an order test would accept
    // them.
    if (lanes != ZuBlockLanes::none && lanes != ZuBlockLanes::simd128) return false;
    zuChosenBlockFill.store(lanes == ZuBlockLanes::simd128 ? fillTexturedBlocksSimd128 : nullptr,
                            std::memory_order_relaxed);
    return true;
}

bool ZuBlockLaneSums(ZuBlockLanes lanes, float x, float s, int32_t count, float* out) {
    if (lanes != ZuBlockLanes::simd128) return false;
    laneSumsSimd128(x, s, count, out);
    return true;
}

#else

ZuBlockLanes ZuWidestBlockLanes() { return ZuBlockLanes::none; }

bool ZuSetBlockLanes(ZuBlockLanes lanes) { return lanes == ZuBlockLanes::none; }

std::atomic<ZuBlockFill> zuChosenBlockFill{nullptr};

bool ZuBlockLaneSums(ZuBlockLanes, float, float, int32_t, float*) { return false; }

#endif

bool ZuTexturedBlocksAvailable() { return ZuChosenBlockFill() != nullptr; }

void fillTexturedBlocks(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    // One load serves both test and call, so a concurrent switch to none cannot turn the call into
    // one through null.
    if (const ZuBlockFill fill = ZuChosenBlockFill()) fill(run, texels, depthMax);
}

}  // namespace zu
