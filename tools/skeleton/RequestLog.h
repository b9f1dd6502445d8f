#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The request log of a simulated instrument: one entry for every request it cut out of the line, answered
// or not, with the reply as it went onto the wire. Entries are added on the simulator's thread and read
// from any thread.
namespace kx::tools {

struct RequestLogEntry {
    uint64_t timeMs = 0;   // monotonic milliseconds (platform/Clock.h) when the request was complete
    uint8_t command = 0;   // the request's command byte
    std::string words;     // the family's own fields as name=value words ("link=1234"); may be empty
    Bytes parameters;      // what the log line shows of the request's payload (the family chooses)
    Bytes request;         // the request's bytes as heard
    Bytes reply;           // the reply's bytes as they went onto the wire (faults and garbling in)
    uint32_t rate = 0;     // the instrument's rate when the request came
    uint32_t portRate = 0; // the rate the port was set to, as the instrument's end reads it (0: unknown)
    std::string fault;     // "none", or what went wrong: a fault put in, or why it went unanswered
};

// One entry as a line of text (without its line feed), its time in milliseconds since startMs:
//   <ms> <command> [<words> ]rate=<rate> port=<rate> reply=<bytes> parameters=<hex or -> fault=<text>
std::string FormatRequestLogEntry(const RequestLogEntry& entry, uint64_t startMs);

class RequestLog {
public:
    // Called on the simulator's thread with each entry as it is added. Set before the simulator starts.
    void SetSink(std::function<void(const RequestLogEntry&)> sink) { sink_ = std::move(sink); }

    void Add(const RequestLogEntry& entry);
    std::vector<RequestLogEntry> Entries() const;
    size_t Size() const;
    // Waits until at least count entries are in; false when timeoutMs passes first.
    bool WaitFor(size_t count, uint32_t timeoutMs) const;
    // Wakes the waiters (the simulator has ended).
    void Wake();

private:
    std::function<void(const RequestLogEntry&)> sink_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RequestLogEntry> entries_;
};

} // namespace kx::tools
