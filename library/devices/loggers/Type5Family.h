#pragma once

#include "devices/StandIns.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "devices/loggers/type5series/Type5SeriesDevice.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"

// The logger families of types 5, 9, 10, 13 and 14, and the model base that types 5, 9 and 11 share: each
// in its own folder (type5series/, type10/, type13/).
