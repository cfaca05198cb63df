// Platform layer: the choice of back end below the desktop calls.
#include "platform/window_table.h"

namespace {

const ZuBackend* chosenBackend = nullptr;

}  // namespace

void ZuPlatformUseBackend(const ZuBackend* backend) { chosenBackend = backend; }

const ZuBackend* ZuPlatformBackend() { return activeBackend(); }

const ZuBackend* activeBackend() { return chosenBackend ? chosenBackend : ZuHeadlessBackend(); }
