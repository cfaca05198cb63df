// Per-draw tables of what a pass makes from one vertex, found again by the vertex's bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "math/vector3.h"

// What a pass makes of a vertex depends only on its components (the matrices, planes and lighting are the
// draw's), so a vertex repeated in the stream, as in a mesh whose triangles share corners, is looked up
// here by its bytes and made once. The table is direct-mapped on the position: a collision replaces the
// entry. Key must begin with the position and have no padding.
template <typename Key, typename Value>
class ZuVertexMemo {
public:
    static constexpr int kBits = 10;
    // Below this many triangles a draw rarely repeats a vertex, and a table costs more than it saves.
    static constexpr uint32_t kMinTriangles = 64;

    ZuVertexMemo() : entries_(new Entry[size_t(1) << kBits]), filled_(size_t(1) << kBits) {}

    // The value slot for key: found is true when it holds key's value; otherwise the caller fills it.
    Value* find(const Key& key, bool* found) {
        static_assert(sizeof(Key) >= sizeof(ZuVector3), "the key begins with the position");
        uint32_t bits[3];
        std::memcpy(bits, &key, sizeof bits);
        const uint32_t hash = (bits[0] * 0x9E3779B1u) ^ (bits[1] * 0x85EBCA77u) ^ (bits[2] * 0xC2B2AE3Du);
        const uint32_t slot = hash >> (32 - kBits);
        Entry& entry = entries_[slot];
        // Bytes, not values: equal bytes make the same value, and NaN or −0 keys stay apart.
        *found = filled_[slot] && std::memcmp(&entry.key, &key, sizeof key) == 0;
        if (!*found) {
            filled_[slot] = true;
            entry.key = key;
        }
        return &entry.value;
    }

private:
    struct Entry {
        Key key;
        Value value;
    };
    std::unique_ptr<Entry[]> entries_;
    std::vector<bool> filled_;
};
