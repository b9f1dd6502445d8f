#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/EntryTable.h"
#include "core/base/ErrorReport.h"
#include "kxapi32a.h"

#include <cstdint>

// The per-connection record a handle owns: the caller's callback, the work buffers, the last error and
// the connection parameters. Records are made and freed only through Create and Destroy, which keep the
// registry of live records that stands in for a probe of the record's memory.
namespace kx {

// The three work buffers of a connection, released with it.
struct ConnectionBuffers {
    ByteBuffer buffers[3];
    void Release() {
        for (ByteBuffer& buffer : buffers) {
            buffer.Release();
        }
    }
};

// Bits of the access selector.
enum : uint16_t {
    kAccessSelectTemporary = 0x0001, // the temporary word of the second pair
    kAccessSelectAlternate = 0x0002, // the alternate word of the first pair
};

struct ConnectionRecord {
    // The value of the size field of a live record, and of one torn down.
    static constexpr uint32_t kLiveSize = 560;
    static constexpr uint32_t kDeadSize = 0xFFFFFFFFu;

    uint32_t size = 0;
    void* userPointer = nullptr;
    KxProgressCallback callback = nullptr;
    uintptr_t callbackUserData = 0;
    ConnectionBuffers buffers;
    uint32_t errorCode = 0;
    uint32_t extendedError = 0;
    char errorContext[kContextTextCapacity] = {};
    ConnectionParameters parameters;
    EntryTable entries;
    uint32_t accessWords[4] = {};
    uint16_t accessSelector = 0;

    // A new registered record with kind 0; the size field is written last. Throws std::bad_alloc.
    static ConnectionRecord* Create(void* userPointer);
    // Tears the record down (size 0xFFFFFFFF, entries, texts, list and buffers released), takes it out of
    // the registry and frees it. Null is ignored.
    static void Destroy(ConnectionRecord* record);

    // Calls the caller's progress callback, or yields when there is none or the code is 0. The callback
    // runs with the raised rights cleared; they are restored afterwards only when the record survived
    // the callback.
    int32_t CallProgress(uint32_t code, uintptr_t value);

    // Moves callback, user data and parameters out of this record (which keeps none of them).
    void MoveSettingsTo(ConnectionRecord& target);

private:
    ConnectionRecord() = default;
    ~ConnectionRecord() = default;
};

// True when the pointer is not a live record, its callback is not code, or its size field is wrong.
bool IsInvalidContext(const ConnectionRecord* record);

// The registry serial of a live record (0 when not live); IsLiveConnection tells whether that same
// record still exists.
uint64_t ConnectionSerial(const ConnectionRecord* record);
bool IsLiveConnection(const ConnectionRecord* record, uint64_t serial);

} // namespace kx
