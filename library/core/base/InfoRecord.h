#pragma once

#include <cstdint>
#include <memory>

// The typed information record of a device type: u32 size of the whole record, u32 device type, then a
// body whose layout belongs to the device family. Records are zeroed blocks owned by whoever asked for
// them.
namespace kx {

struct ConnectionRecord;

struct InfoRecord {
    uint32_t size;
    uint32_t deviceType;
    // The body follows.
};
static_assert(sizeof(InfoRecord) == 8);

struct InfoRecordDeleter {
    void operator()(InfoRecord* record) const;
};
using InfoRecordPtr = std::unique_ptr<InfoRecord, InfoRecordDeleter>;

// The size of the device type's record; 0 for a type that has none.
uint32_t InfoRecordSize(uint32_t deviceType);

// A zeroed record of the type's size with its size and type fields set. A type without a record gives
// no record and success. When memory runs out the connection's error becomes 0x20000041 with the size
// asked for as extended value, and the answer is false.
bool AllocInfoRecord(ConnectionRecord* connection, InfoRecordPtr& record, uint32_t deviceType);

} // namespace kx
