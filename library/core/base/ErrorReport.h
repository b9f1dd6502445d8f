#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Recording failures: into the connection record the failing operation works for when that record is
// valid, else into the thread's last error and the process-wide context text.
namespace kx {

struct ConnectionRecord;

// Context texts keep at most this many characters (plus the terminator).
constexpr size_t kContextTextCapacity = 128;

// Thrown where an allocation of a known size fails; the export boundary turns it into 0x20000041 with
// the size as extended value (a plain std::bad_alloc gives 0 there).
class OutOfMemoryError : public std::bad_alloc {
public:
    explicit OutOfMemoryError(size_t bytesAsked) : bytesAsked_(bytesAsked) {}
    size_t BytesAsked() const { return bytesAsked_; }
    const char* what() const noexcept override { return "out of memory"; }

private:
    size_t bytesAsked_;
};

// The reporting rule: a valid record keeps code, extended value and context text (empty when none);
// otherwise the thread's last error takes the code and the global text takes the context.
void ReportError(ConnectionRecord* record, uint32_t code, uint32_t extended = 0, const char* context = nullptr);

// The pending-error rule of step chains: the record's code when the record is valid, else the thread's
// last error. Non-zero means an earlier step failed.
uint32_t PendingError(const ConnectionRecord* record);

// Copies the first 127 characters of the text (none for null) into the record's context text.
void SetConnectionErrorContext(ConnectionRecord* record, const char* text);

// Stores the code, the extended value and the first 127 characters of the text (none for null) in the
// record's error part. It does not ask whether the record is usable: callers that may hold an invalid
// record report through ReportError. Nothing for a null record.
void SetConnectionError(ConnectionRecord* record, uint32_t code, uint32_t extended, const char* text);

// The same for the process-wide context text.
void SetErrorContext(const char* text);

// Copies at most size-1 characters of the process-wide context text into the buffer and terminates
// them; size 0 copies nothing and answers null.
char* GetErrorContext(char* buffer, uint32_t size);

// Copies a context text into a caller's buffer the way the read-back exports do.
char* CopyContextText(const char* text, char* buffer, uint32_t size);

} // namespace kx
