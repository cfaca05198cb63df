// The device's thread count.
#include "device/device.h"

void ZuDeviceSetThreads(ZuDevice* device, uint32_t count) {
    if (!device) return;
    ZuDeviceFinish(device);  // waiting fills were cut into the bands of the count in service
    device->work->workers.resize(count == 0 ? ZuCoreCount() : count);
}

uint32_t ZuDeviceThreads(const ZuDevice* device) { return device ? device->work->workers.count() : 0; }
