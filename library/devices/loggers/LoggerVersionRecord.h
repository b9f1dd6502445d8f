#pragma once

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/models/DeviceModel.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdio>

// What the type-1 and type-3 logger models share in checking a version record a caller hands them: both
// families answer the same status request, so either takes a record of type 1 or of type 3.
namespace kx::logger_versions {

// The version record's fields read (see DeviceModel.h): the device type, and the initialised-version word
// where the model's second part keeps it.
constexpr uint32_t kRecordTypeOffset = 4;
constexpr uint32_t kRecordInitialisedOffset = 13;

// The initialised-version word of the record into `word`. A record smaller than kVersionInfoMinimumSize:
// 0x20000013; one of another device type than 1 or 3: 0x20000033 with the type as context. False then, both
// recorded on the connection.
inline bool RecordInitialisedWord(ConnectionRecord* connection, const void* record, uint16_t& word) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (platform::LoadLE32(bytes) < kVersionInfoMinimumSize) {
        ReportError(connection, kErrorBadArgument);
        return false;
    }
    const uint32_t type = platform::LoadLE32(bytes + kRecordTypeOffset);
    if (type != 1 && type != 3) {
        // Another family's version: refused with a reason rather than a silent 0.
        char context[16];
        std::snprintf(context, sizeof context, "%u", type);
        ReportError(connection, kErrorInitialisedVersion, 0, context);
        return false;
    }
    word = platform::LoadLE16(bytes + kRecordInitialisedOffset);
    return true;
}

} // namespace kx::logger_versions
