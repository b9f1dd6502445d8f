/*
 * Records an error code and context text in one of two places: the connection record when there is
 * a usable one, otherwise the thread's last error together with a context text shared by the whole
 * process. ReportError and PendingError make the same test, so a code is looked for where it was
 * put.
 */
#include "core/base/ErrorReport.h"

#include "core/base/ConnectionRecord.h"
#include "platform/LastError.h"

#include <cstring>
#include <mutex>

namespace kx {

namespace {

// The process-wide context text of failures without a connection. One per process, as the interface
// promises; the lock only keeps two reporting threads from tearing it.
struct GlobalContext {
    std::mutex mutex;
    char text[kContextTextCapacity] = {};
};

GlobalContext& Global() {
    // Built on first use; the language makes that initialisation thread-safe.
    static GlobalContext context;
    return context;
}

// The target must hold kContextTextCapacity characters. Longer text is cut, and null leaves an
// empty string.
void CopyBounded(char* target, const char* text) {
    size_t length = 0;
    if (text != nullptr) {
        while (length < kContextTextCapacity - 1 && text[length] != '\0') {
            ++length;
        }
        std::memcpy(target, text, length);
    }
    target[length] = '\0';
}

} // namespace

void ReportError(ConnectionRecord* record, uint32_t code, uint32_t extended, const char* context) {
    if (!IsInvalidContext(record)) {
        SetConnectionError(record, code, extended, context);
        return;
    }
    // The extended code has no place outside a connection and is dropped here.
    platform::SetThreadLastError(code);
    SetErrorContext(context);
}

uint32_t PendingError(const ConnectionRecord* record) {
    if (!IsInvalidContext(record)) {
        return record->errorCode;
    }
    return platform::GetThreadLastError();
}

// Unlike SetConnectionError, this needs a record that is not null.
void SetConnectionErrorContext(ConnectionRecord* record, const char* text) {
    CopyBounded(record->errorContext, text);
}

void SetConnectionError(ConnectionRecord* record, uint32_t code, uint32_t extended, const char* text) {
    if (record == nullptr) {
        return;
    }
    record->errorCode = code;
    record->extendedError = extended;
    SetConnectionErrorContext(record, text);
}

void SetErrorContext(const char* text) {
    GlobalContext& global = Global();
    std::lock_guard lock(global.mutex);
    CopyBounded(global.text, text);
}

char* GetErrorContext(char* buffer, uint32_t size) {
    GlobalContext& global = Global();
    // Held until the copy is complete, so the caller gets one whole text and no pointer into the
    // shared one.
    std::lock_guard lock(global.mutex);
    return CopyContextText(global.text, buffer, size);
}

char* CopyContextText(const char* text, char* buffer, uint32_t size) {
    // Refusing size 0 first also keeps size - 1 from wrapping around. With size 4, "abcdef"
    // becomes "abc".
    if (size == 0 || buffer == nullptr) {
        return nullptr;
    }
    size_t length = std::strlen(text);
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

} // namespace kx
