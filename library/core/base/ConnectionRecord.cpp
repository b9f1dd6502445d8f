/*
 * Creates, checks and frees connection records, and calls the caller's progress callback on their
 * behalf. One registry shared by these functions holds the live records; validity is asked of it
 * before a record's fields are read. Because a callback may destroy its own record, a serial taken
 * beforehand tells whether that same record is still there afterwards.
 */
#include "core/base/ConnectionRecord.h"

#include "platform/Clock.h"
#include "platform/CodeAddress.h"
#include "platform/LiveRegistry.h"

#include <utility>

namespace kx {

namespace {

platform::LiveRegistry& Registry() {
    static platform::LiveRegistry registry;
    return registry;
}

} // namespace

ConnectionRecord* ConnectionRecord::Create(void* userPointer) {
    auto* record = new ConnectionRecord();
    record->userPointer = userPointer;
    try {
        // Registration can throw; the record is not yet owned by anyone else, so it is freed here
        // before the exception goes on.
        Registry().Add(record);
    } catch (...) {
        delete record;
        throw;
    }
    record->size = kLiveSize;
    return record;
}

void ConnectionRecord::Destroy(ConnectionRecord* record) {
    // The registry is asked before the record is touched, so destroying an already freed record
    // does nothing.
    if (record == nullptr || !Registry().Contains(record)) {
        return;
    }
    record->size = kDeadSize;
    record->entries.Clear();
    record->parameters = ConnectionParameters{};
    record->buffers.Release();
    Registry().Remove(record);
    delete record;
}

void ConnectionRecord::MoveSettingsTo(ConnectionRecord& target) {
    // The exchange empties each source field as it is moved. The user pointer, entries and buffers
    // stay with this record.
    target.callback = std::exchange(callback, nullptr);
    target.callbackUserData = std::exchange(callbackUserData, 0);
    target.parameters = std::exchange(parameters, ConnectionParameters{});
}

int32_t ConnectionRecord::CallProgress(uint32_t code, uintptr_t value) {
    if (callback == nullptr || code == 0) {
        // The library never pumps the caller's event loop itself: without a callback it only yields.
        platform::CurrentClock().Yield();
        return 0;
    }
    if (!platform::IsExecutableAddress(reinterpret_cast<const void*>(callback))) {
        // A callback address that is not executable is never called; the answer is 1 instead.
        return 1;
    }
    constexpr uint16_t kSelectorBits = kAccessSelectTemporary | kAccessSelectAlternate;
    constexpr uint16_t kOverrideBit = 0x0001;
    // The serial must be taken before the call: afterwards the address alone could belong to a
    // newer record.
    const uint64_t serial = Registry().SerialOf(this);
    const uint16_t savedSelector = accessSelector & kSelectorBits;
    const uint16_t savedOverride = entries.overrideFlags & kOverrideBit;
    // Only the saved bits are cleared. A selector of 0x0003 reads 0 during the callback and gets
    // both bits back afterwards, while changes to other bits are kept.
    accessSelector &= static_cast<uint16_t>(~kSelectorBits);
    entries.overrideFlags &= static_cast<uint16_t>(~kOverrideBit);

    const KxProgressCallback function = callback;
    const int32_t answer = function(code, value, callbackUserData);

    // The callback may have closed the handle that owned this record. Otherwise the bits go back to
    // what they were, whatever a re-entrant call left in them, so no raised right outlives its holder.
    if (Registry().Contains(this, serial)) {
        accessSelector = static_cast<uint16_t>((accessSelector & ~kSelectorBits) | savedSelector);
        entries.overrideFlags = static_cast<uint16_t>((entries.overrideFlags & ~kOverrideBit) | savedOverride);
    }
    return answer;
}

bool IsInvalidContext(const ConnectionRecord* record) {
    // This test must stay first, since the later ones read the record's memory.
    if (!Registry().Contains(record)) {
        return true;
    }
    if (record->callback != nullptr &&
        !platform::IsExecutableAddress(reinterpret_cast<const void*>(record->callback))) {
        return true;
    }
    return record->size != ConnectionRecord::kLiveSize;
}

uint64_t ConnectionSerial(const ConnectionRecord* record) {
    return Registry().SerialOf(record);
}

bool IsLiveConnection(const ConnectionRecord* record, uint64_t serial) {
    return Registry().Contains(record, serial);
}

} // namespace kx
