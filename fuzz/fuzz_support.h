// Fuzz support: a byte reader and writer for the input layouts, a windowless device with exactly sized
// buffers, and small textures shaped as the bitmap reader makes them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "device/device.h"

// Reads little-endian values from the front of an input; past its end every read gives zero bytes.
class ZuFuzzReader {
public:
    ZuFuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t u8() {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint8_t b[2];
        bytes(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4];
        bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t i32() { return int32_t(u32()); }
    // Any bit pattern, NaN and infinities included.
    float f32() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void floats(float* out, size_t count) {
        for (size_t i = 0; i < count; ++i) out[i] = f32();
    }
    // Everything not read yet.
    std::vector<uint8_t> rest() {
        std::vector<uint8_t> out(data_ + pos_, data_ + size_);
        pos_ = size_;
        return out;
    }

private:
    void bytes(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) out[i] = pos_ < size_ ? data_[pos_++] : 0;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Appends values in the layout ZuFuzzReader reads.
class ZuFuzzWriter {
public:
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void floats(const float* v, size_t count) {
        for (size_t i = 0; i < count; ++i) f32(v[i]);
    }
    void bytes(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }

    std::vector<uint8_t> out;
};

// Screen sizes a target may draw into: the demo's, and small ones that are quick and pad their rows.
struct ZuFuzzScreen {
    int32_t width;
    int32_t height;
};
constexpr ZuFuzzScreen kZuFuzzScreens[4] = {{640, 480}, {97, 61}, {16, 9}, {1, 1}};

// A fresh device bound to no window, with the default state of an initialised device and cleared
// buffers: colour 0, both depth buffers at their far value, the 16-bit one in use. The buffers are
// exactly sized heap blocks, so the address sanitizer sees any access past them; they are kept from one
// input to the next (one set per screen size), since making them is most of an input's cost.
class ZuFuzzDevice {
public:
    explicit ZuFuzzDevice(int screen = 0) : device_(new ZuDevice) {
        const ZuFuzzScreen size = kZuFuzzScreens[screen & 3];
        Buffers& buffers = buffersFor(screen & 3);
        device_->width = size.width;
        device_->height = size.height;
        device_->pitch = ZuFramePitch(size.width);  // the rows of the device's own colour buffer
        const size_t pixels = size_t(size.width) * size_t(size.height);
        buffers.color.resize(size_t(size.height) * size_t(device_->pitch));
        buffers.depth16.resize(pixels);
        buffers.depth32.resize(pixels);
        std::memset(buffers.color.data(), 0, buffers.color.size());
        std::memset(buffers.depth16.data(), 0xFF, pixels * sizeof(uint16_t));
        std::memset(buffers.depth32.data(), 0xFF, pixels * sizeof(uint32_t));
        device_->colorBits = buffers.color.data();
        device_->depth16 = buffers.depth16.data();
        device_->depth32 = buffers.depth32.data();
        device_->depthIs32 = 0;
        device_->depthMax = 65535;
        color_ = &buffers.color;
        ZuDeviceSetDefaultState(device_.get());
    }
    ~ZuFuzzDevice() {
        device_->colorBits = nullptr;  // the buffers stay for the next input
        device_->depth16 = nullptr;
        device_->depth32 = nullptr;
    }
    ZuFuzzDevice(const ZuFuzzDevice&) = delete;
    ZuFuzzDevice& operator=(const ZuFuzzDevice&) = delete;

    ZuDevice* get() { return device_.get(); }
    std::vector<uint8_t>& color() { return *color_; }

    // True while the bytes that pad each colour row past its last pixel are still 0.
    bool paddingUntouched() const {
        const size_t used = 3 * size_t(device_->width), pitch = size_t(device_->pitch);
        for (size_t row = 0; row < size_t(device_->height); ++row) {
            for (size_t i = used; i < pitch; ++i) {
                if ((*color_)[row * pitch + i] != 0) return false;
            }
        }
        return true;
    }

    // True while the 16-bit depth buffer holds the far value everywhere.
    bool depthUntouched() const {
        const size_t pixels = size_t(device_->width) * size_t(device_->height);
        static std::vector<uint16_t> far;
        if (far.size() < pixels) far.assign(pixels, 0xFFFF);
        return std::memcmp(device_->depth16, far.data(), pixels * sizeof(uint16_t)) == 0;
    }

private:
    struct Buffers {
        std::vector<uint8_t> color;
        std::vector<uint16_t> depth16;
        std::vector<uint32_t> depth32;
    };
    static Buffers& buffersFor(int screen) {
        static Buffers buffers[4];
        return buffers[screen];
    }

    std::unique_ptr<ZuDevice> device_;
    std::vector<uint8_t>* color_;
};

// A texture made from pixels in memory, which gives what the bitmap reader gives for the same image.
class ZuFuzzTexture {
public:
    ZuFuzzTexture(int32_t width, int32_t height, uint16_t bitCount) {
        const int32_t pitch = width * (bitCount / 8);
        std::vector<uint8_t> pixels(size_t(pitch) * size_t(height));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 11);
        if (!ZuCreateTextureFromPixels(nullptr, width, height, bitCount, pixels.data(), pitch, &texture_)) {
            std::abort();
        }
    }
    ~ZuFuzzTexture() { ZuDestroyTexture(texture_); }
    ZuFuzzTexture(const ZuFuzzTexture&) = delete;
    ZuFuzzTexture& operator=(const ZuFuzzTexture&) = delete;

    ZuTexture* get() { return texture_; }

private:
    ZuTexture* texture_ = nullptr;
};

// Fills the device's texture slots from a mask, one bit per slot, with textures of several shapes.
inline void ZuFuzzBindTextures(ZuDevice* device, uint8_t mask) {
    static ZuFuzzTexture shapes[] = {{4, 2, 24}, {3, 1, 32}, {1, 1, 24}, {5, 3, 24}};
    for (int slot = 0; slot < 8; ++slot) {
        device->textures[slot] = (mask >> slot & 1) ? shapes[slot % 4].get() : nullptr;
    }
}
