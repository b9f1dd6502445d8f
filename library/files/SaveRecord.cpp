/*
 * Turns the 148 bytes of a save record into a SaveRecord, taking each number in little-endian
 * order at its field's offset, so neither the alignment of the bytes nor the machine's byte order
 * matters.
 */
#include "files/SaveRecord.h"

#include "platform/ByteOrder.h"

#include <cstring>

namespace kx {

SaveRecord ReadSaveRecord(const uint8_t* bytes) {
    SaveRecord record{};
    record.size = platform::LoadLE32(bytes + offsetof(SaveRecord, size));
    record.kind = platform::LoadLE32(bytes + offsetof(SaveRecord, kind));
    record.bias = static_cast<int32_t>(platform::LoadLE32(bytes + offsetof(SaveRecord, bias)));
    record.selection = platform::LoadLE32(bytes + offsetof(SaveRecord, selection));
    // Both pictures are copied whole, so one that fills its 64 bytes has no terminator.
    std::memcpy(record.datePattern, bytes + offsetof(SaveRecord, datePattern), sizeof record.datePattern);
    std::memcpy(record.timePattern, bytes + offsetof(SaveRecord, timePattern), sizeof record.timePattern);
    record.scale = platform::LoadLE16(bytes + offsetof(SaveRecord, scale));
    record.language = platform::LoadLE16(bytes + offsetof(SaveRecord, language));
    return record;
}

} // namespace kx
