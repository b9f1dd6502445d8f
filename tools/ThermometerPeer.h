#pragma once

#include "tools/PeerThread.h"
#include "tools/PtyPair.h"
#include "tools/ThermometerFrame.h"
#include "tools/ThermometerInstrument.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A simulated thermometer at the far end of a pseudo-terminal. On a thread of its own it reads what the
// port sends, cuts requests out of it, lets the instrument answer and sends the answer with its faults.
// The line is simulated as well: the instrument talks at its own rate, and while the rate the port is set
// to (tcgetattr on the master reads the slave's settings) differs from it, every byte that crosses is
// garbled as a UART at the other rate would read it. With pacing on, bytes cross no faster than the line
// carries them at the rate in force, and a request counts as received when its last byte would have come.
namespace kx::tools {

struct ThermometerPeerOptions {
    bool pace = false;
};

class ThermometerPeer {
public:
    explicit ThermometerPeer(const ThermometerScenario& scenario, ThermometerPeerOptions options = {});
    ~ThermometerPeer();
    ThermometerPeer(const ThermometerPeer&) = delete;
    ThermometerPeer& operator=(const ThermometerPeer&) = delete;

    // The path the code under test opens as its serial port.
    const std::string& DevicePath() const { return pty_.SlavePath(); }
    // Called on the simulator's thread with each request's log entry as it is made. Set before Start.
    void SetLogSink(std::function<void(const ThermometerLogEntry&)> sink) { logSink_ = std::move(sink); }

    // Starts the thread; a peer runs once.
    void Start();
    // Stops the thread at once, even in the middle of a delay or a paced reply.
    void Stop();
    // False once stopped or after a hang-up.
    bool Running() const;
    bool HungUp() const;

    // Every request so far, in order, answered or not.
    std::vector<ThermometerLogEntry> Log() const;
    // Waits until at least count requests are in the log; false when timeoutMs passes first.
    bool WaitForLog(size_t count, uint32_t timeoutMs) const;

    // Every byte read from the port so far, as it was sent; and a wait for them. A byte counts once the
    // instrument has read the port's rate for it.
    Bytes ReceivedBytes() const;
    bool WaitForReceivedBytes(size_t count, uint32_t timeoutMs) const;

    void AddFault(const ThermometerFaultRule& rule);
    // A copy of the instrument as it is now (its memory, clock, settings and rate).
    ThermometerInstrument Instrument() const;
    ThermometerScenario SaveState() const;
    uint32_t InstrumentRate() const;
    // The rate the port is set to, as the instrument's end reads it.
    uint32_t PortRate() const { return pty_.LineRate(); }
    // When the peer was made, on the clock of the log's times.
    uint64_t StartMs() const { return startMs_; }

private:
    void Run();
    bool HandleRequest(const Bytes& request, uint64_t completeUs, uint32_t portRate);
    void Record(const ThermometerLogEntry& entry);
    bool SendPaced(std::span<const uint8_t> bytes, uint64_t durationUs);
    bool HangUpAfterDrain();

    PtyPair pty_;
    ThermometerPeerOptions options_;
    uint64_t startMs_;
    ThermometerFraming framing_;
    std::function<void(const ThermometerLogEntry&)> logSink_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::unique_ptr<ThermometerInstrument> instrument_;
    std::vector<ThermometerLogEntry> log_;
    Bytes receivedBytes_;
    PeerThread thread_;
};

// One log entry as a line of text (without its line feed), its time in milliseconds since startMs:
//   <ms> <command> link=<word> rate=<rate> port=<rate> reply=<bytes> parameters=<hex or -> fault=<text>
std::string FormatThermometerLogEntry(const ThermometerLogEntry& entry, uint64_t startMs);

} // namespace kx::tools
