#pragma once

// The data-file formats other than the compact data file and the template file, each in a file of its own:
// the factory makes them all.
#include "files/KelvraDataFile.h"
#include "files/KelvraImageFile.h"
#include "files/LoggerDataFile.h"
#include "files/PlumastineFile.h"
