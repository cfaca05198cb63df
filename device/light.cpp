// The light table: lights stored by index in ascending order, enabled one by one.
#include "device/device.h"

void ZuDeviceSetLight(ZuDevice* device, int32_t index, const ZuLight* light) {
    if (!device || !light) return;
    ZuLightEntry& entry = device->lights[index];  // a new index starts as a disabled default entry
    entry.light = *light;
    entry.directionAsSet = light->direction;
}

bool ZuDeviceEnableLight(ZuDevice* device, int32_t index) {
    if (!device) return false;
    auto found = device->lights.find(index);
    if (found == device->lights.end()) return false;
    found->second.enabled = true;
    return true;
}
