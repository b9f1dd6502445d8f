/*
 * Turns a request's log entry into one line of text and keeps a simulator's entries under one
 * mutex. Add appends an entry and notifies the threads blocked in WaitFor, then passes the same
 * entry to the sink. Entries returns a copy, so a reader works through it without holding up Add.
 */
#include "tools/skeleton/RequestLog.h"

#include <chrono>
#include <cstdio>

namespace kx::tools {

std::string FormatRequestLogEntry(const RequestLogEntry& entry, uint64_t startMs) {
    char front[64];
    // An entry timed before startMs shows 0, as the unsigned difference would wrap to a huge
    // number.
    std::snprintf(front, sizeof front, "%llu %02X ",
                  static_cast<unsigned long long>(entry.timeMs >= startMs ? entry.timeMs - startMs : 0), entry.command);
    std::string text = front;
    if (!entry.words.empty()) {
        text += entry.words + " ";
    }
    char rates[96];
    std::snprintf(rates, sizeof rates, "rate=%u port=%u reply=%zu parameters=", entry.rate, entry.portRate,
                  entry.reply.size());
    text += rates;
    for (uint8_t byte : entry.parameters) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    if (entry.parameters.empty()) {
        text += "-";
    }
    return text + " fault=" + entry.fault;
}

void RequestLog::Add(const RequestLogEntry& entry) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
        changed_.notify_all();
    }
    // Called with the mutex released, so a sink may itself call Entries or Size, which would
    // deadlock otherwise.
    if (sink_) {
        sink_(entry);
    }
}

std::vector<RequestLogEntry> RequestLog::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

size_t RequestLog::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool RequestLog::WaitFor(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return entries_.size() >= count; });
}

void RequestLog::Wake() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

} // namespace kx::tools
