#pragma once

#include "tools/skeleton/PeerThread.h"
#include "tools/skeleton/PtyPair.h"
#include "tools/skeleton/RequestLog.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A simulated instrument of any family at the far end of a pseudo-terminal. On a thread of its own it
// reads what the port sends, lets the family cut requests out of it and answer them, and sends each
// answer with its delay and faults. The line is simulated as well: the instrument talks at its own rate,
// and while the rate the port is set to (tcgetattr on the master reads the slave's settings) differs from
// it, every byte that crosses is garbled as a UART at the other rate would read it. With pacing on, bytes
// cross no faster than the line carries them at the rate in force, each at its own absolute deadline, and
// a request counts as received when its last byte would have come.
namespace kx::tools {

struct LoggerPeerOptions {
    bool pace = false;
};

class LoggerPeer {
public:
    // Throws std::invalid_argument without a logger, std::system_error when no pseudo-terminal is free.
    explicit LoggerPeer(std::unique_ptr<SimulatedLogger> logger, LoggerPeerOptions options = {});
    ~LoggerPeer();
    LoggerPeer(const LoggerPeer&) = delete;
    LoggerPeer& operator=(const LoggerPeer&) = delete;

    // The path the code under test opens as its serial port.
    const std::string& DevicePath() const { return pty_.SlavePath(); }
    // Called on the simulator's thread with each request's log entry as it is made. Set before Start.
    void SetLogSink(std::function<void(const RequestLogEntry&)> sink) { log_.SetSink(std::move(sink)); }

    // Starts the thread; a peer runs once.
    void Start();
    // Stops the thread at once, even in the middle of a delay or a paced reply.
    void Stop();
    // False once stopped or after a hang-up.
    bool Running() const;
    bool HungUp() const;

    // Every request so far, in order, answered or not.
    std::vector<RequestLogEntry> Log() const { return log_.Entries(); }
    // Waits until at least count requests are in the log; false when timeoutMs passes first.
    bool WaitForLog(size_t count, uint32_t timeoutMs) const { return log_.WaitFor(count, timeoutMs); }

    // Every byte read from the port so far, as it was sent; and a wait for them. A byte counts once the
    // instrument has read the port's rate for it.
    Bytes ReceivedBytes() const;
    bool WaitForReceivedBytes(size_t count, uint32_t timeoutMs) const;

    void AddFault(const ReplyFaultRule& rule);
    // The instrument's state now as a scenario text (what --save-state writes).
    std::string SavedState() const;
    uint32_t InstrumentRate() const;
    // The rate the port is set to, as the instrument's end reads it.
    uint32_t PortRate() const { return pty_.LineRate(); }
    // When the peer was made, on the clock of the log's times.
    uint64_t StartMs() const { return startMs_; }

    // Runs fn on the instrument, under the lock that serialises it with the simulator's thread; a family's
    // own peer uses it to reach its instrument's state.
    template <class Fn> decltype(auto) WithLogger(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        return fn(static_cast<const SimulatedLogger&>(*logger_));
    }
    template <class Fn> decltype(auto) WithLogger(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(*logger_);
    }

private:
    void Run();
    bool HandleRequest(const Bytes& request, uint64_t completeUs, uint32_t portRate);
    bool SendPaced(std::span<const uint8_t> bytes, uint64_t durationUs);
    bool HangUpAfterDrain();

    PtyPair pty_;
    LoggerPeerOptions options_;
    uint64_t startMs_;
    RequestLog log_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::unique_ptr<SimulatedLogger> logger_;
    Bytes receivedBytes_;
    PeerThread thread_;
};

} // namespace kx::tools
