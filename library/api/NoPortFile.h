#pragma once

#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"

#include <cstdint>
#include <memory>

// The steps the file exports share: the handle and path checks every one makes first, and one file worked on
// for a handle while the handle's connection kind says "no port", so that nothing the file asks of the device
// goes to a line.
namespace kx {

// The handle's connection kind switched to "no port" for the life of this object and put back when it
// ends, unless the record is gone by then. A handle without a connection record gets one first; its
// previous kind then counts as "no port".
class NoPortKind {
public:
    explicit NoPortKind(DeviceHandle* handle);
    ~NoPortKind() { Restore(); }
    NoPortKind(const NoPortKind&) = delete;
    NoPortKind& operator=(const NoPortKind&) = delete;

    ConnectionRecord* Record() const { return connection_; }
    void Switch() { connection_->parameters.kind = kConnectionKindNoPort; }
    void Restore() {
        if (Live()) {
            connection_->parameters.kind = previous_;
        }
    }
    // False when a progress callback closed the connection while the file worked.
    bool Live() const { return IsLiveConnection(connection_, serial_); }

private:
    ConnectionRecord* connection_ = nullptr;
    uint64_t serial_ = 0;
    uint32_t previous_ = kConnectionKindNoPort;
};

// A file export needs a path to work on: none, or an empty one, is refused with 0x20000013 before anything
// is opened, so that the failure has a reason. True when refused.
bool RefuseNoPath(DeviceHandle* handle, const char* path);

// The checks a file export makes before anything else: a valid handle, then a path. False with the reason
// recorded.
bool AcceptFileCall(DeviceHandle* handle, const char* path);

// Opens a file with `open` (given the handle's connection record, it answers the file or null with the reason
// recorded) and runs `work` on it with the connection kind "no port". The file goes before the kind is put
// back. 0 when the file does not open, else what `work` answers.
template <typename Open, typename Work> int32_t WorkOnFile(DeviceHandle* handle, Open&& open, Work&& work) {
    NoPortKind kind(handle);
    std::unique_ptr<FileStream> file = open(kind.Record());
    if (!file) {
        return 0;
    }
    kind.Switch();
    return work(*file);
}

} // namespace kx
