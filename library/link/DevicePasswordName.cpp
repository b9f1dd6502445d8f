// How the device base class names a device and a caller's text in the password entries: the device by its
// serial text, read once per operation that looks up or stores an entry.
#include "link/DeviceBase.h"

#include "core/base/ConnectionRecord.h"

namespace kx {

int32_t DeviceBase::ReadPasswordName(char (&name)[kSerialTextSize]) {
    // Reading the serial text may run the progress callback, which may delete this object: what the
    // failure is recorded against is taken beforehand.
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const int32_t named = GetSerialText(name, sizeof name, 0);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    return named == 0 ? 0 : 1;
}

std::string DeviceBase::PasswordName(const char* text, int32_t length) {
    if (text == nullptr) {
        return std::string();
    }
    return length < 0 ? std::string(text) : std::string(text, length);
}

} // namespace kx
