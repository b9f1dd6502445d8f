#pragma once

#include "devices/loggers/type11/Type11Device.h"
#include "devices/loggers/type11/Type11Model.h"

// The type-11 collector: its device object and its model.
