// Render states: numbered switches and modes packed into stateBits, the ambient colour kept whole.
#include "device/device.h"

namespace {

// Each entry ties a state number to the place of its field in stateBits, where shift is the
// field's lowest bit.
struct StateField {
    uint32_t state;
    uint32_t shift;
    uint32_t width;  // 1 or 2 bits; 0 marks the whole-word ambient colour
};

// The positions must agree with the ZuState masks in device/device.h, which the pipeline tests
// directly: fill mode, shift 5 and width 2, is the mask 0x60.
constexpr StateField kFields[] = {
    {ZuRsTexturedDepth, 4, 1},    {ZuRsFillMode, 5, 2},        {ZuRsSpecular, 0, 1},
    {ZuRsProjectionWindow, 3, 1}, {ZuRsLighting, 1, 1},        {ZuRsAmbient, 0, 0},
    {ZuRsSpareFlag, 2, 1},        {ZuRsDiffuseSource, 7, 2},   {ZuRsSpecularSource, 9, 2},
    {ZuRsAmbientSource, 11, 2},   {ZuRsEmissiveSource, 13, 2},
};

const StateField* findField(uint32_t state) {
    for (const StateField& field : kFields) {
        if (field.state == state) return &field;
    }
    return nullptr;
}

}  // namespace

bool ZuDeviceSetRenderState(ZuDevice* device, uint32_t state, uint32_t value) {
    const StateField* field = findField(state);
    if (!device || !field) return false;
    if (field->width == 0) {
        device->stateValue = value;
        return true;
    }
    // Setting fill mode 2 on stateBits 0x32 clears 0x60, leaving 0x12, then puts in 0x40 to give
    // 0x52; the other fields keep their bits.
    const uint32_t mask = (field->width == 1 ? 1u : 3u) << field->shift;
    // A one-bit switch takes nonzero as on, while a two-bit mode keeps the low two bits, so 5 is
    // stored as 1.
    const uint32_t bits = field->width == 1 ? (value != 0 ? 1u : 0u) : (value & 3u);
    device->stateBits = (device->stateBits & ~mask) | (bits << field->shift);
    return true;
}

bool ZuDeviceGetRenderState(const ZuDevice* device, uint32_t state, uint32_t* value) {
    const StateField* field = findField(state);
    if (!device || !value || !field) return false;
    if (field->width == 0) {
        *value = device->stateValue;
    } else {
        *value = (device->stateBits >> field->shift) & (field->width == 1 ? 1u : 3u);
    }
    return true;
}
