#pragma once

#include <cstdint>

// What the library does while it waits on the caller's thread. It never runs a GUI event loop of its
// own: it yields the processor and, when the program has installed a hook, lets the hook handle the
// caller's pending events once.
namespace kx {

// Handles the pending events of the calling thread once; answers 0, or what the program wants the
// waiting operation to see.
using MessagePumpHook = int32_t (*)();

// Installs the hook (null removes it) and answers the previous one.
MessagePumpHook SetMessagePumpHook(MessagePumpHook hook);

// Yields, then runs the hook when there is one; answers the hook's answer, else 0.
int32_t PumpMessages();

} // namespace kx
