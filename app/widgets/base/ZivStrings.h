#pragma once

#include "app/widgets/base/Zivsrmgr.h"

#include <cstdint>
#include <string>

// The component set's numbered strings. Every user-visible text of the set is fetched by its number; the
// table is the program's "STR0" resource ROZEVAZ3_STRINGS_ENGLISH, built into the binary from
// base/ZivStrings.txt.
namespace kx::widgets {

constexpr const char* kZivStringResourceName = "ROZEVAZ3_STRINGS_ENGLISH";

// The string resource of the program, read on first use.
const TZivStringResource& ZivStr();

// The text of the string, or "Unknown" when it has none.
std::string GetZivStr(uint16_t id);

// String numbers used by name in code.
enum ZivStringId : uint16_t {
    SZivDuplicateCommand = 30169,
    SZivTableNotFound = 30170,
    SZivNoControllerAssigned = 30172,
    SZivRegionTooLarge = 30186,
    SZivNoTimersAvailable = 30189,
    SZivInvalidTriggerHandle = 30191,
    SZivOnSelectNotAssigned = 30192,
    SZivInvalidPageIndex = 30193,
    SZivInvalidDataType = 30194,
    SZivInvalidTabFont = 30195,
    SZivInvalidLabelFont = 30196,
    SZivInvalidPictureMask = 30202,
    SZivInvalidRange = 30203,
    SZivInvalidRangeReal = 30204,
    SZivInvalidRangeExtended = 30205,
    SZivInvalidRangeDouble = 30206,
    SZivInvalidRangeSingle = 30207,
    SZivInvalidRangeComp = 30208,
    SZivInvalidDateRange = 30209,
    SZivInvalidTimeRange = 30210,
    SZivInvalidRangeValue = 30211,
    SZivInvalidLineOrPara = 30213,
    SZivInvalidFixedFont = 30214,
    SZivInvalidFontParam = 30215,
    SZivInvalidLineOrCol = 30216,
    SZivOnIsSelectedNotAssigned = 30226,
    SZivInvalidDateForMask = 30227,
    SZivGridTable = 30266,
    SZivDefaultTable = 30275,
    SZivWordStarTable = 30276,
    SZivUnknownTableName = 30277,
    SZivMRUNoMenuItem = 30400,
    SZivMRUNoAnchorItem = 30401,
    SZivMRUInvalidParameter = 30402,
    SZivMRUCallAddSplit = 30403,
};

} // namespace kx::widgets
