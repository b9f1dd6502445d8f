/*
 * Maps a device type to the size of its record and hands out a zeroed block of that size, owned by
 * a unique_ptr with its own deleter.
 */
#include "core/base/InfoRecord.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"

#include <cstdlib>

namespace kx {

void InfoRecordDeleter::operator()(InfoRecord* record) const {
    // The block comes from calloc, so it has to go back through free, not delete.
    std::free(record);
}

uint32_t InfoRecordSize(uint32_t deviceType) {
    switch (deviceType) {
    case 1:
        return 36;
    case 2:
        return 2132;
    case 3:
    case 4:
        return 52;
    case 5:
    case 9:
    case 11:
        return 1178;
    case 7:
        return 46;
    case 10:
        return 60;
    case 12:
    case 13:
    case 14:
        return 34;
    default:
        return 0;
    }
}

bool AllocInfoRecord(ConnectionRecord* connection, InfoRecordPtr& record, uint32_t deviceType) {
    // Any earlier record is freed first, so the caller holds null both on failure and for a type
    // without a record; the return value tells the two apart.
    record.reset();
    const uint32_t size = InfoRecordSize(deviceType);
    if (size == 0) {
        return true;
    }
    auto* block = static_cast<InfoRecord*>(std::calloc(1, size));
    if (block == nullptr) {
        ReportError(connection, kErrorOutOfMemory, size);
        return false;
    }
    block->size = size;
    block->deviceType = deviceType;
    record.reset(block);
    return true;
}

} // namespace kx
