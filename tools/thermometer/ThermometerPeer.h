#pragma once

#include "tools/skeleton/LoggerPeer.h"
#include "tools/thermometer/ThermometerFrame.h"
#include "tools/thermometer/ThermometerInstrument.h"

#include <functional>
#include <string>
#include <vector>

// A simulated thermometer at the far end of a pseudo-terminal: a ThermometerInstrument in a LoggerPeer,
// which reads what the port sends, lets the instrument answer and sends the answer with its faults, with
// the line simulated (rates that differ garble every byte; with pacing on, bytes take the line's time).
namespace kx::tools {

using ThermometerPeerOptions = LoggerPeerOptions;

class ThermometerPeer {
public:
    explicit ThermometerPeer(const ThermometerScenario& scenario, ThermometerPeerOptions options = {});
    ThermometerPeer(const ThermometerPeer&) = delete;
    ThermometerPeer& operator=(const ThermometerPeer&) = delete;

    // The path the code under test opens as its serial port.
    const std::string& DevicePath() const { return peer_.DevicePath(); }
    // Called on the simulator's thread with each request's log entry as it is made. Set before Start.
    void SetLogSink(std::function<void(const ThermometerLogEntry&)> sink);

    // Starts the thread; a peer runs once.
    void Start() { peer_.Start(); }
    // Stops the thread at once, even in the middle of a delay or a paced reply.
    void Stop() { peer_.Stop(); }
    // False once stopped or after a hang-up.
    bool Running() const { return peer_.Running(); }
    bool HungUp() const { return peer_.HungUp(); }

    // Every request so far, in order, answered or not.
    std::vector<ThermometerLogEntry> Log() const;
    // Waits until at least count requests are in the log; false when timeoutMs passes first.
    bool WaitForLog(size_t count, uint32_t timeoutMs) const { return peer_.WaitForLog(count, timeoutMs); }

    // Every byte read from the port so far, as it was sent; and a wait for them. A byte counts once the
    // instrument has read the port's rate for it.
    Bytes ReceivedBytes() const { return peer_.ReceivedBytes(); }
    bool WaitForReceivedBytes(size_t count, uint32_t timeoutMs) const {
        return peer_.WaitForReceivedBytes(count, timeoutMs);
    }

    void AddFault(const ThermometerFaultRule& rule) { peer_.AddFault(rule); }
    // A copy of the instrument as it is now (its memory, clock, settings and rate).
    ThermometerInstrument Instrument() const;
    ThermometerScenario SaveState() const;
    uint32_t InstrumentRate() const { return peer_.InstrumentRate(); }
    // The rate the port is set to, as the instrument's end reads it.
    uint32_t PortRate() const { return peer_.PortRate(); }
    // When the peer was made, on the clock of the log's times.
    uint64_t StartMs() const { return peer_.StartMs(); }

private:
    LoggerPeer peer_;
};

// The thermometer's view of a log entry: the link word the request carried, the reply's length.
ThermometerLogEntry ThermometerLogEntryOf(const RequestLogEntry& entry);

// One log entry as a line of text (without its line feed), its time in milliseconds since startMs:
//   <ms> <command> link=<word> rate=<rate> port=<rate> reply=<bytes> parameters=<hex or -> fault=<text>
std::string FormatThermometerLogEntry(const ThermometerLogEntry& entry, uint64_t startMs);

} // namespace kx::tools
