#pragma once

#include "devices/loggers/type3/Type3Device.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"

// The type-3 logger: its device object, its state and its model.
