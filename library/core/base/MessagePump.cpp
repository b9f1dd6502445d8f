/*
 * Yields the processor, then runs a replaceable process-wide hook once.
 */
#include "core/base/MessagePump.h"

#include "platform/Clock.h"

#include <atomic>

namespace kx {

namespace {
std::atomic<MessagePumpHook> installedHook{nullptr};
}

MessagePumpHook SetMessagePumpHook(MessagePumpHook hook) {
    return installedHook.exchange(hook);
}

int32_t PumpMessages() {
    platform::CurrentClock().Yield();
    // A single load keeps the null test and the call on the same hook, even if another thread
    // swaps it in between.
    const MessagePumpHook hook = installedHook.load();
    return hook != nullptr ? hook() : 0;
}

} // namespace kx
