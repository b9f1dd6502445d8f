#pragma once

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"

#include <cstdint>
#include <cstring>
#include <string>

// What the logger models share in handing out a model name: the name into the caller's buffer, and the answer
// of a model asked for its name without the device's state that the name is made from.
namespace kx::logger_names {

// The name and its terminator into the buffer; when they do not fit, 0x20000013 in the connection, nothing
// written, false.
inline bool PutModelName(ConnectionRecord* connection, const std::string& name, char* buffer, uint32_t capacity) {
    if (name.size() + 1 > capacity) {
        ReportError(connection, kErrorBadArgument);
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

// A name asked for without the state: the buffer (when given) holds an empty text, and 0x20000029 is recorded.
inline bool NoModelName(ConnectionRecord* connection, char* buffer) {
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    ReportError(connection, kErrorObjectMissing);
    return false;
}

} // namespace kx::logger_names
