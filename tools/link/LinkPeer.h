#pragma once

#include "tools/link/LinkScript.h"
#include "tools/link/ScriptedModem.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/PeerThread.h"
#include "tools/skeleton/PtyPair.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A simulated instrument at the far end of a pseudo-terminal: on a thread of its own it cuts requests out
// of what arrives, asks its responder for the answer and sends it, faults included. Code under test opens
// DevicePath() as its serial port.
namespace kx::tools {

class LinkPeer {
public:
    LinkPeer(std::unique_ptr<Framing> framing, std::unique_ptr<Responder> responder);
    ~LinkPeer();
    LinkPeer(const LinkPeer&) = delete;
    LinkPeer& operator=(const LinkPeer&) = delete;

    // Puts a modem in front of the instrument: commands are answered until a dial connects. Call before Start.
    void AttachModem(ModemScript modem);

    const std::string& DevicePath() const { return pty_.SlavePath(); }
    // Starts the thread; a peer runs once.
    void Start();
    // Stops the thread at once, even in the middle of a delay.
    void Stop();
    // False once stopped or after a hang-up.
    bool Running() const;
    bool HungUp() const;

    // The complete requests received so far, in order (answered or not), and when each was complete
    // (monotonic milliseconds, the clock of platform/Clock.h).
    std::vector<Bytes> Requests() const;
    std::vector<uint64_t> RequestTimes() const;
    // The baud rate the line was set to when each request was complete, as the instrument's end reads it.
    std::vector<uint32_t> RequestLineRates() const;
    // The baud rate the line is set to now.
    uint32_t LineRate() const { return pty_.LineRate(); }
    // Every byte received so far, in order, whether it belonged to a request or not.
    Bytes ReceivedBytes() const;
    // Waits until at least count bytes have come; false when timeoutMs passes first.
    bool WaitForReceivedBytes(size_t count, uint32_t timeoutMs) const;
    // Waits until at least count requests have come; false when timeoutMs passes first.
    bool WaitForRequests(size_t count, uint32_t timeoutMs) const;
    // The modem commands received so far, without their carriage returns.
    std::vector<std::string> ModemCommands() const;
    // Waits until at least count modem commands have come; false when timeoutMs passes first.
    bool WaitForModemCommands(size_t count, uint32_t timeoutMs) const;

private:
    void Run();
    bool HandleReceived(Bytes& received);
    bool Deliver(const Bytes& reply, uint32_t delayMs, bool hangUp);
    bool WaitStopped(uint32_t timeoutMs);

    PtyPair pty_;
    std::unique_ptr<Framing> framing_;
    std::unique_ptr<Responder> responder_;
    std::optional<ScriptedModem> modem_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Bytes> requests_;
    std::vector<uint64_t> requestTimes_;
    std::vector<uint32_t> requestLineRates_;
    Bytes receivedBytes_;
    std::vector<std::string> modemCommands_;
    PeerThread thread_;
};

} // namespace kx::tools
