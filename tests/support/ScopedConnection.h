#pragma once

// A connection record made by the library's own class for one test and destroyed when it goes out of scope.
#include "core/base/ConnectionRecord.h"

namespace kx::test {

class ScopedConnection {
public:
    ScopedConnection() : record_(ConnectionRecord::Create(nullptr)) {}
    ~ScopedConnection() { ConnectionRecord::Destroy(record_); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ConnectionRecord* get() const { return record_; }
    ConnectionRecord* operator->() const { return record_; }

private:
    ConnectionRecord* record_;
};

} // namespace kx::test
