// Textures: creation from a bitmap file and destruction; the device's slots only refer to them.
#include <cstring>
#include <new>

#include "device/device.h"

namespace {

// Makes the record, fills it with load(record) and hands it out, or frees it and hands out null.
template <typename Load>
bool createTexture(ZuDevice* device, ZuTexture** texture, Load load) {
    if (!texture) return false;
    *texture = nullptr;
    if (!device) return false;
    ZuTexture* created = new (std::nothrow) ZuTexture;
    if (!created) return false;
    created->targetBits = device->colorBits;
    created->texelBytes = 3;
    std::memset(&created->fileHeader, 0, sizeof created->fileHeader);
    std::memset(&created->infoHeader, 0, sizeof created->infoHeader);
    std::memset(created->paletteEntry, 0, sizeof created->paletteEntry);
    created->texels = nullptr;
    if (!load(created)) {
        ZuDestroyTexture(created);
        return false;
    }
    *texture = created;
    return true;
}

}  // namespace

bool ZuCreateTexture(ZuDevice* device, ZuTexture** texture) {
    return createTexture(device, texture, [](ZuTexture* t) { return ZuLoadBitmap(t); });
}

bool ZuCreateTextureFromFile(ZuDevice* device, const char* path, ZuTexture** texture) {
    return createTexture(device, texture, [path](ZuTexture* t) { return ZuLoadBitmapFile(t, path); });
}

bool ZuCreateTextureFromFileWithReason(ZuDevice* device, const char* path, ZuTexture** texture, char* reason,
                                        size_t reasonSize) {
    return createTexture(device, texture,
                         [&](ZuTexture* t) { return ZuReadBitmapFile(t, path, reason, reasonSize); });
}

void ZuDestroyTexture(ZuTexture* texture) {
    if (!texture) return;
    delete[] texture->texels;
    delete texture;
}
