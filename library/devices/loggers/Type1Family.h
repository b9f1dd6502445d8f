#pragma once

#include "devices/loggers/Type5Family.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type11/Type11Family.h"
#include "devices/loggers/type3/Type3Family.h"

// The logger families of types 1, 3 and 11, each in its own folder (type1/, type3/, type11/).
