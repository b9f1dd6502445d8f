#pragma once

#include "core/base/ConnectionRecord.h"
#include "core/base/EntryTable.h"

#include <cstdint>

// The connection's password entries as they were before the library gave a device's key every level to
// read the device for a file or a template. Taking those levels away again forgets the key's entry, and
// with it what the caller held for that device (a user's log-on, a confirmed password); putting the entries
// back leaves the caller the rights it had, and no more.
namespace kx {

class KeptPasswordEntries {
public:
    explicit KeptPasswordEntries(ConnectionRecord* connection)
        : connection_(connection), serial_(ConnectionSerial(connection)), entries_(connection->entries) {}
    ~KeptPasswordEntries() { Restore(); }
    KeptPasswordEntries(const KeptPasswordEntries&) = delete;
    KeptPasswordEntries& operator=(const KeptPasswordEntries&) = delete;

    // The entries put back, unless the connection went meanwhile (a progress callback may close it).
    void Restore() {
        if (!restored_ && IsLiveConnection(connection_, serial_)) {
            connection_->entries = entries_;
        }
        restored_ = true;
    }

private:
    ConnectionRecord* connection_;
    uint64_t serial_;
    EntryTable entries_;
    bool restored_ = false;
};

} // namespace kx
