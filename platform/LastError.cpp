/*
 * Keeps one error code per thread, starting at 0, unseen by other threads.
 */
#include "platform/LastError.h"

namespace kx::platform {

namespace {
thread_local uint32_t threadLastError = 0;
}

uint32_t GetThreadLastError() {
    return threadLastError;
}

void SetThreadLastError(uint32_t code) {
    threadLastError = code;
}

} // namespace kx::platform
