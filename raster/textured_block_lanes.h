// The block drivers of the textured span, once for every lane width: powerOfTwoPixels (the pixel loop they
// must equal byte for byte, textured_power_of_two.cpp) taken a block of lanes at a time.
//
// Included by the files of each lane width (textured_blocks_avx2.cpp, textured_blocks_avx512.cpp,
// textured_blocks_simd128.cpp), which are compiled for their instruction sets and give a driver a Lanes
// record: the vector types, the lane operations and the pixels of one block (fillBlock for fillBlocks;
// texelPlaces, fetchAt, depths and fillFetched for fillBlocksAhead, which takes a block's work apart).
// Everything here has internal linkage, so no function compiled for wider lanes is ever shared with code
// that runs without them; for the same reason it uses no library templates.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/textured_blocks.h"

// Inlining the driver's steps into each lane width's code (and keeping the rare one out of it), in the
// words of each compiler.
#if defined(_MSC_VER) && !defined(__clang__)
#define ZU_ALWAYS_INLINE __forceinline
#define ZU_ALWAYS_INLINE_LAMBDA
#define ZU_NEVER_INLINE __declspec(noinline)
#else
#define ZU_ALWAYS_INLINE __attribute__((always_inline)) inline
#define ZU_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#define ZU_NEVER_INLINE __attribute__((noinline))
#endif

namespace {

inline int64_t least(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t most(int64_t a, int64_t b) { return a > b ? a : b; }

inline uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

inline float bitsFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// |f|: the sign bit cleared, as fabs does (the builtin where the compiler has one, since no library
// template may be used here).
inline float magnitude(float f) {
#if defined(_MSC_VER) && !defined(__clang__)
    return bitsFloat(floatBits(f) & 0x7FFFFFFFu);
#else
    return __builtin_fabsf(f);
#endif
}

constexpr int32_t kForever = 1 << 30;

// The steps of ZuExactSumSteps (textured_blocks.h), up to limit (at most 2^30). A zero step leaves every
// sum after the first at x + s, for ever. Otherwise, while the sums stay in the binade of a normal x (one
// sign and exponent), x + s rounds to x + d for the one multiple d of the binade's unit in the last place
// nearest s, unless s lies halfway between two; the sums are then x + k·d, exactly. The binade's lowest
// value is never reached (below it the spacing halves, and a sum could round to a value x + k·d misses),
// nor left from with d = 0. With m the mantissa of x and d = n units, that allows (2^23 − 1 − m) / n steps
// away from zero and (m − 1) / n toward it.
ZU_ALWAYS_INLINE int32_t exactSumSteps(float x, float s, int32_t limit, float* d) {
    *d = s;
    if (s == 0.0f) return limit;
    *d = 0.0f;
    const uint32_t bits = floatBits(x);
    const uint32_t exponent = bits >> 23 & 0xFF;
    if (exponent <= 24 || exponent == 255) return 0;
    // Below a quarter of the binade, s keeps the binade's middle value inside it, so (middle + s) − middle
    // is s rounded to the binade's multiples. A larger step (or a NaN) leaves within four steps.
    if (!(magnitude(s) < bitsFloat((exponent - 2) << 23))) return 0;
    const float middle = bitsFloat((bits & 0xFF800000u) | 0x400000u);
    const float rounded = (middle + s) - middle;
    // s − rounded is exact: rounded is 0, or within half a unit of s and at least a unit, so s lies in
    // [rounded / 2, 2 · rounded]. Half a unit is a normal float for an exponent above 24.
    if (!(magnitude(s - rounded) < bitsFloat((exponent - 24) << 23))) return 0;  // a tie
    *d = rounded;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (rounded == 0.0f) return mantissa != 0 ? limit : 0;
    // |rounded| / unit, an integer below 2^21, as a product by the power of two 1 / unit (a normal float
    // for exponents 25 … 254), which is exact.
    const uint32_t units = uint32_t(magnitude(rounded) * bitsFloat((277 - exponent) << 23));
    const bool outward = (floatBits(rounded) >> 31) == (bits >> 31);
    const uint32_t room = outward ? 0x7FFFFF - mantissa : (mantissa == 0 ? 0 : mantissa - 1);
    // A whole span usually stays in one binade; the division is left for those that do not.
    if (uint64_t(units) * uint64_t(limit) <= room) return limit;
    return int32_t(room / units);
}

// One float quantity over blocks: the block's sums, and how far they stay x + k·d.
template <typename Lanes>
struct ZuLaneRun {
    typename Lanes::Floats lanes;      // the sums at the block's pixels
    typename Lanes::Floats blockStep;  // kLanes·d: the lanes of the next block, exactly, while the run lasts
    float d;
    float s;
    int64_t end;  // the last pixel (counted from the span's first block) whose sum is x + k·d
};

// Starts a run at pixel at with sum x, d and the steps it lasts. k·d and x + k·d are exact while the run
// lasts (kLanes·d included, once it lasts a block); lane 0 takes x itself, which x + 0·d would change for −0.
template <typename Lanes>
ZU_ALWAYS_INLINE void startRun(ZuLaneRun<Lanes>& run, float x, float d, int32_t steps, int64_t at) {
    run.lanes = Lanes::runLanes(x, d);
    run.blockStep = Lanes::broadcast(float(Lanes::kLanes) * d);
    run.d = d;
    run.end = at + steps;
}

// A run from sum x at pixel at, of a span whose sums are needed up to pixel total.
template <typename Lanes>
ZU_ALWAYS_INLINE void startRun(ZuLaneRun<Lanes>& run, float x, int64_t at, int64_t total) {
    float d;
    const int32_t steps = exactSumSteps(x, run.s, int32_t(total - at), &d);
    startRun(run, x, d, steps, at);
}

// For a run that ends inside the block at pixel at: the block's sums into *lanes (all of them, or those up
// to pixel total), and run made the run that goes on from the block's end. The sums past the run's end come
// from a second run started at the sum after it when that one lasts the block out, and are otherwise added
// one by one (cheaper than finding a third run).
template <typename Lanes>
ZU_NEVER_INLINE void crossRun(ZuLaneRun<Lanes>& run, int64_t at, int64_t total, typename Lanes::Floats* lanes) {
    constexpr int32_t k = Lanes::kLanes;
    const int32_t steps = int32_t(run.end - at);  // 0 … k − 1, below total − at
    const float s = run.s;
    const float x = Lanes::laneOf(run.lanes, 0);
    // s is not zero, so no sum after the first is −0, and adding 0·d to one changes nothing.
    const float after = (x + float(steps) * run.d) + s;
    float d;
    const int32_t afterSteps = exactSumSteps(after, s, int32_t(total - at - steps - 1), &d);
    if (steps + 1 + afterSteps >= least(total - at, k)) {
        *lanes = Lanes::fromLane(run.lanes, after, d, steps + 1);
        // After a part block, the last of the span, this run is never used.
        const int32_t taken = k - 1 - steps;
        startRun(run, after + float(taken) * d, d, afterSteps - taken, at + k);
        return;
    }
    alignas(64) float sums[k];
    float sum = x;
    for (int32_t i = 0; i < k; ++i) {
        sums[i] = sum;
        sum += s;
    }
    *lanes = Lanes::load(sums);
    startRun(run, sum, at + k, most(total, at + k));
}

// A span's blocks as the drivers start them: the four float runs from the run's current pixel, and the colour
// accumulators in the first block's lanes with their steps over a block.
template <typename Lanes>
struct ZuBlockStart {
    ZuLaneRun<Lanes> sums[4];
    typename Lanes::Ints red, green, blue;
    typename Lanes::Ints redBlock, greenBlock, blueBlock;

    explicit ZuBlockStart(const ZuTexturedRun* run) {
        for (int q = 0; q < 4; ++q) {
            sums[q].s = run->step[q];
            startRun(sums[q], run->value[q], 0, run->pixels);
        }
        red = Lanes::accumulators(run->red, run->redStep);
        green = Lanes::accumulators(run->green, run->greenStep);
        blue = Lanes::accumulators(run->blue, run->blueStep);
        redBlock = Lanes::broadcast(int32_t(uint32_t(run->redStep) * uint32_t(Lanes::kLanes)));
        greenBlock = Lanes::broadcast(int32_t(uint32_t(run->greenStep) * uint32_t(Lanes::kLanes)));
        blueBlock = Lanes::broadcast(int32_t(uint32_t(run->blueStep) * uint32_t(Lanes::kLanes)));
    }

    // Moves the colour accumulators on by a block.
    ZU_ALWAYS_INLINE void stepColors(typename Lanes::Ints& r, typename Lanes::Ints& g, typename Lanes::Ints& b) const {
        r = Lanes::add(r, redBlock);
        g = Lanes::add(g, greenBlock);
        b = Lanes::add(b, blueBlock);
    }
};

// Leaves the run at its first pixel not filled, `filled` pixels on, where color and depthAt point: its
// accumulators and floats from the given lane of the block lanes that hold that pixel.
template <typename Lanes>
ZU_ALWAYS_INLINE void leaveRun(ZuTexturedRun* run, uint8_t* color, uint16_t* depthAt, int64_t filled,
                               int32_t passed, typename Lanes::Ints red, typename Lanes::Ints green,
                               typename Lanes::Ints blue, const typename Lanes::Floats* floats, int64_t lane) {
    run->color = color;
    run->depth = depthAt;
    run->pixels = int32_t(run->pixels - filled);
    run->depthPassed += passed;
    run->red = Lanes::laneOf(red, lane);
    run->green = Lanes::laneOf(green, lane);
    run->blue = Lanes::laneOf(blue, lane);
    for (int q = 0; q < 4; ++q) run->value[q] = Lanes::laneOf(floats[q], lane);
}

// fillTexturedBlocks (textured_blocks.h) in the given lanes. Whole blocks run between the ends of the
// float runs; a block in which a run ends takes its sums from crossRun. Lanes without part blocks stop
// with fewer than kLanes pixels left; those with part blocks fill the last pixels in one.
template <typename Lanes>
void fillBlocks(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    using Floats = typename Lanes::Floats;
    using Ints = typename Lanes::Ints;
    constexpr int32_t k = Lanes::kLanes;
    const typename Lanes::Block b = Lanes::block(texels, depthMax);
    const int64_t total = run->pixels;
    ZuBlockStart<Lanes> start(run);
    ZuLaneRun<Lanes>* sums = start.sums;
    Ints red = start.red, green = start.green, blue = start.blue;

    uint8_t* color = run->color;
    uint16_t* depthAt = run->depth;
    int64_t at = 0;       // pixels filled
    int64_t stop = 0;     // the lane whose sums the run is left at
    int32_t passed = 0;   // pixels that passed the depth test
    const int64_t fewest = Lanes::kPartBlocks ? 1 : k;
    while (total - at >= fewest) {
        // Whole blocks before any run ends: every sum is the lanes of the block before plus kLanes·d.
        const int64_t runEnd = least(least(sums[0].end, sums[1].end), least(sums[2].end, sums[3].end));
        const int64_t blocks = (least(runEnd, total) - at) / k;
        if (blocks > 0) {
            Floats z = sums[0].lanes, uOverW = sums[1].lanes, vOverW = sums[2].lanes, oneOverW = sums[3].lanes;
            const Floats zStep = sums[0].blockStep, uStep = sums[1].blockStep, vStep = sums[2].blockStep,
                         wStep = sums[3].blockStep;
            int64_t left = blocks;
            for (; left > 0; --left) {
                if (!Lanes::fillBlock(color, depthAt, Lanes::firstLanes(k), z, uOverW, vOverW, oneOverW, red, green,
                                      blue, b, passed)) {
                    break;
                }
                z = Lanes::add(z, zStep);
                uOverW = Lanes::add(uOverW, uStep);
                vOverW = Lanes::add(vOverW, vStep);
                oneOverW = Lanes::add(oneOverW, wStep);
                start.stepColors(red, green, blue);
                color += 3 * k;
                depthAt += k;
            }
            sums[0].lanes = z;
            sums[1].lanes = uOverW;
            sums[2].lanes = vOverW;
            sums[3].lanes = oneOverW;
            at += k * (blocks - left);
            if (left > 0) break;
            continue;
        }

        // One block in which a run ends, or the last pixels.
        const int64_t pixels = least(total - at, k);
        Floats lanes[4];
        bool ends[4];
        for (int q = 0; q < 4; ++q) {
            ends[q] = sums[q].end < at + pixels;
            if (ends[q]) {
                crossRun(sums[q], at, total, &lanes[q]);
            } else {
                lanes[q] = sums[q].lanes;
            }
        }
        const bool filled = Lanes::fillBlock(color, depthAt, Lanes::firstLanes(int32_t(pixels)), lanes[0], lanes[1],
                                             lanes[2], lanes[3], red, green, blue, b, passed);
        if (!filled || pixels < k) {
            // The run is left in this block: its sums come from the block's lanes.
            for (int q = 0; q < 4; ++q) sums[q].lanes = lanes[q];
            if (filled) {
                color += 3 * pixels;
                depthAt += pixels;
                at += pixels;
                stop = pixels;
            }
            break;
        }
        for (int q = 0; q < 4; ++q) {
            if (!ends[q]) sums[q].lanes = Lanes::add(sums[q].lanes, sums[q].blockStep);
        }
        start.stepColors(red, green, blue);
        color += 3 * k;
        depthAt += k;
        at += k;
    }
    const Floats left[4] = {sums[0].lanes, sums[1].lanes, sums[2].lanes, sums[3].lanes};
    leaveRun<Lanes>(run, color, depthAt, at, passed, red, green, blue, left, stop);
}

// The lanes of the block at pixel from, for each of the four runs, each run moved on to the block after it.
// runEnd is the least of the runs' ends, kept so as the runs move on.
template <typename Lanes>
ZU_ALWAYS_INLINE void takeBlockLanes(ZuLaneRun<Lanes>* sums, int64_t& runEnd, int64_t from, int64_t total,
                                     typename Lanes::Floats* lanes) {
    constexpr int32_t k = Lanes::kLanes;
    if (from + k <= runEnd) {
        for (int q = 0; q < 4; ++q) {
            lanes[q] = sums[q].lanes;
            sums[q].lanes = Lanes::add(sums[q].lanes, sums[q].blockStep);
        }
        return;
    }
    for (int q = 0; q < 4; ++q) {
        if (sums[q].end < from + k) {
            crossRun(sums[q], from, total, &lanes[q]);
        } else {
            lanes[q] = sums[q].lanes;
            sums[q].lanes = Lanes::add(sums[q].lanes, sums[q].blockStep);
        }
    }
    runEnd = least(least(sums[0].end, sums[1].end), least(sums[2].end, sums[3].end));
}

// fillTexturedBlocks (textured_blocks.h) in lanes without part blocks whose blocks fetch their texels apart
// (Lanes::fetch, from u/w, v/w and the reciprocal of 1/w, then Lanes::fillFetched with the depth values of
// Lanes::depths): each block's texels are fetched while the block before is drawn, so the long chain from
// the lanes to the texels overlaps a block's work, across the ends of the float runs too. It stops with
// fewer than kLanes pixels left. With kFixedW, 1/w does not step and is not zero, so every lane of every
// block holds it (x + 0 is x) and its reciprocal is taken once; with kFixedZ, z likewise and its depth
// values.
template <typename Lanes, bool kFixedW, bool kFixedZ>
void fillBlocksAheadWith(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    using Floats = typename Lanes::Floats;
    using Ints = typename Lanes::Ints;
    using Texels = typename Lanes::Texels;
    constexpr int32_t k = Lanes::kLanes;
    const int64_t total = run->pixels;
    if (total < k) return;
    const typename Lanes::Block b = Lanes::block(texels, depthMax);
    ZuBlockStart<Lanes> start(run);
    ZuLaneRun<Lanes>* sums = start.sums;
    int64_t runEnd = least(least(sums[0].end, sums[1].end), least(sums[2].end, sums[3].end));
    Ints red = start.red, green = start.green, blue = start.blue;

    uint8_t* color = run->color;
    uint16_t* depthAt = run->depth;
    int64_t at = 0;      // pixels filled
    int32_t passed = 0;  // pixels that passed the depth test
    bool stopped = false;
    const Floats fixedW = Lanes::reciprocal(Lanes::broadcast(run->value[3]), b);
    auto reciprocal = [&](Floats oneOverW) ZU_ALWAYS_INLINE_LAMBDA {
        return kFixedW ? fixedW : Lanes::reciprocal(oneOverW, b);
    };
    auto places = [&](Floats u, Floats v, Floats oneOverW) ZU_ALWAYS_INLINE_LAMBDA {
        return Lanes::texelPlaces(u, v, reciprocal(oneOverW), b);
    };
    auto fetch = [&](Floats u, Floats v, Floats oneOverW) ZU_ALWAYS_INLINE_LAMBDA {
        return Lanes::fetchAt(places(u, v, oneOverW), b);
    };
    const Ints fixedDepths = Lanes::depths(Lanes::broadcast(run->value[0]), b);
    auto depths = [&](Floats z) ZU_ALWAYS_INLINE_LAMBDA { return kFixedZ ? fixedDepths : Lanes::depths(z, b); };
    Floats lanes[4], next[4];
    takeBlockLanes(sums, runEnd, 0, total, lanes);
    for (int q = 0; q < 4; ++q) next[q] = lanes[q];  // the last block moves on to no lanes of its own
    Texels these = fetch(lanes[1], lanes[2], lanes[3]);
    // Fills the block at `at` and moves on to the next, whose lanes and texels are in next and after.
    auto fillAndMove = [&](const Texels& after) ZU_ALWAYS_INLINE_LAMBDA {
        if (!Lanes::fillFetched(color, depthAt, depths(lanes[0]), these, red, green, blue, b, passed)) return false;
        start.stepColors(red, green, blue);
        color += 3 * k;
        depthAt += k;
        at += k;
        for (int q = 0; q < 4; ++q) lanes[q] = next[q];
        these = after;
        return true;
    };
    for (;;) {
        if (at + 2 * k <= runEnd) {
            // While the next block is whole in every run, its lanes are those of the block before plus
            // kLanes·d: the runs' lanes are held here, and the current block's u, v and w only where the
            // loop ends (where the blocks stop, the same additions from the first give them again).
            Floats z = lanes[0];
            Floats nextZ = sums[0].lanes, nextU = sums[1].lanes, nextV = sums[2].lanes, nextW = sums[3].lanes;
            const Floats zStep = sums[0].blockStep, uStep = sums[1].blockStep, vStep = sums[2].blockStep,
                         wStep = sums[3].blockStep;
            const int64_t blocks = (runEnd - at - k) / k;
            Texels after = fetch(nextU, nextV, nextW);
            // Where the texels of the block after the next lie, a block earlier still (for a block past the
            // chunk they are not used).
            Ints later = places(Lanes::add(nextU, uStep), Lanes::add(nextV, vStep), Lanes::add(nextW, wStep));
            int64_t done = 0;
            for (;;) {
                if (!Lanes::fillFetched(color, depthAt, depths(z), these, red, green, blue, b, passed)) {
                    stopped = true;
                    break;
                }
                start.stepColors(red, green, blue);
                color += 3 * k;
                depthAt += k;
                z = nextZ;
                these = after;
                if (++done == blocks) break;
                nextZ = Lanes::add(nextZ, zStep);
                nextU = Lanes::add(nextU, uStep);
                nextV = Lanes::add(nextV, vStep);
                nextW = Lanes::add(nextW, wStep);
                after = Lanes::fetchAt(later, b);
                later = places(Lanes::add(nextU, uStep), Lanes::add(nextV, vStep), Lanes::add(nextW, wStep));
            }
            at += k * done;
            lanes[0] = z;
            if (stopped) {
                for (; done > 0; --done) {
                    lanes[1] = Lanes::add(lanes[1], uStep);
                    lanes[2] = Lanes::add(lanes[2], vStep);
                    lanes[3] = Lanes::add(lanes[3], wStep);
                }
                break;
            }
            lanes[1] = nextU;
            lanes[2] = nextV;
            lanes[3] = nextW;
            sums[0].lanes = Lanes::add(nextZ, zStep);
            sums[1].lanes = Lanes::add(nextU, uStep);
            sums[2].lanes = Lanes::add(nextV, vStep);
            sums[3].lanes = Lanes::add(nextW, wStep);
        }
        const bool more = total - at >= 2 * k;
        Texels after = these;
        if (more) {
            takeBlockLanes(sums, runEnd, at + k, total, next);
            after = fetch(next[1], next[2], next[3]);
        }
        if (!fillAndMove(after)) {
            stopped = true;
            break;
        }
        if (!more) break;
    }
    // Stopped at a block, the runs have moved past it; otherwise they stand at the first pixel left.
    if (!stopped) {
        for (int q = 0; q < 4; ++q) lanes[q] = sums[q].lanes;
    }
    leaveRun<Lanes>(run, color, depthAt, at, passed, red, green, blue, lanes, 0);
}

// fillBlocksAheadWith, with 1/w taken once where it does not step along the span (the span of any
// orthographic view), and z too where neither steps (the span of a plane parallel to the screen).
template <typename Lanes>
void fillBlocksAhead(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    const bool fixedW = run->step[3] == 0.0f && run->value[3] != 0.0f;
    const bool fixedZ = run->step[0] == 0.0f && run->value[0] != 0.0f;
    if (fixedW && fixedZ) {
        fillBlocksAheadWith<Lanes, true, true>(run, texels, depthMax);
    } else if (fixedW) {
        fillBlocksAheadWith<Lanes, true, false>(run, texels, depthMax);
    } else {
        fillBlocksAheadWith<Lanes, false, false>(run, texels, depthMax);
    }
}

// The first count sums from x by s as the blocks take them, block by block.
template <typename Lanes>
void laneSums(float x, float s, int32_t count, float* out) {
    constexpr int32_t k = Lanes::kLanes;
    ZuLaneRun<Lanes> run;
    run.s = s;
    const int64_t total = count - 1;
    startRun(run, x, 0, total);
    alignas(64) float lanes[k];
    for (int64_t at = 0; at < count; at += k) {
        typename Lanes::Floats block = run.lanes;
        if (run.end < least(at + k, total)) {
            crossRun(run, at, total, &block);
        } else {
            run.lanes = Lanes::add(run.lanes, run.blockStep);
        }
        Lanes::store(lanes, block);
        for (int64_t i = 0; i < k && at + i < count; ++i) out[at + i] = lanes[i];
    }
}

}  // namespace
