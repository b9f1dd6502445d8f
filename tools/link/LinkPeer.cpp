/*
 * Plays the far end of a serial line on one thread: Run reads the pseudo-terminal's master side
 * and HandleReceived takes modem commands or framed requests off the unconsumed bytes and answers
 * them through Deliver. A false from Deliver travels back through HandleReceived to Run and ends
 * the thread. Commands, requests and raw bytes are also logged under mutex_, and changed_ wakes
 * the Wait calls of other threads when a log grows. The thread uses modem_ without that lock, so a
 * modem must be attached before Start.
 */
#include "tools/link/LinkPeer.h"

#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace kx::tools {

LinkPeer::LinkPeer(std::unique_ptr<Framing> framing, std::unique_ptr<Responder> responder)
    : framing_(std::move(framing)), responder_(std::move(responder)) {
    if (!framing_ || !responder_) {
        throw std::invalid_argument("a link peer needs a framing and a responder");
    }
}

LinkPeer::~LinkPeer() {
    // Run works on this object's members, so the thread is stopped before they are destroyed.
    Stop();
}

void LinkPeer::AttachModem(ModemScript modem) {
    modem_.emplace(std::move(modem));
}

void LinkPeer::Start() {
    thread_.Start([this] { Run(); });
}

void LinkPeer::Stop() {
    thread_.Stop();
}

bool LinkPeer::Running() const {
    return thread_.Running();
}

bool LinkPeer::HungUp() const {
    return thread_.HungUp();
}

std::vector<Bytes> LinkPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<uint64_t> LinkPeer::RequestTimes() const {
    std::lock_guard lock(mutex_);
    return requestTimes_;
}

std::vector<uint32_t> LinkPeer::RequestLineRates() const {
    std::lock_guard lock(mutex_);
    return requestLineRates_;
}

Bytes LinkPeer::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return receivedBytes_;
}

bool LinkPeer::WaitForRequests(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    // count is a total since the start, not a number of new requests: with 2 logged, waiting for 2
    // returns at once.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

std::vector<std::string> LinkPeer::ModemCommands() const {
    std::lock_guard lock(mutex_);
    return modemCommands_;
}

bool LinkPeer::WaitForModemCommands(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return modemCommands_.size() >= count; });
}

bool LinkPeer::WaitForReceivedBytes(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return receivedBytes_.size() >= count; });
}

void LinkPeer::Run() {
    Bytes received;
    bool carryOn = true;
    while (carryOn) {
        uint8_t chunk[4096];
        const std::optional<size_t> count = thread_.Read(pty_.Master(), chunk);
        if (!count) {
            break;
        }
        // An empty read does not end the loop; only a missing count does.
        if (*count == 0) {
            continue;
        }
        {
            // Logged before parsing, so the log keeps bytes that the modem or the framing drops
            // later.
            std::lock_guard lock(mutex_);
            receivedBytes_.insert(receivedBytes_.end(), chunk, chunk + *count);
            changed_.notify_all();
        }
        received.insert(received.end(), chunk, chunk + *count);
        carryOn = HandleReceived(received);
    }
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

// Works off what is complete and leaves an unfinished tail in received for the next read. True
// asks for more bytes; false ends the thread.
bool LinkPeer::HandleReceived(Bytes& received) {
    for (;;) {
        // Tested again each round: after a dial connects, bytes behind it in the same read already
        // go to the framing.
        if (modem_ && !modem_->OnLine()) {
            std::optional<ScriptedModem::Reply> reply = modem_->TakeCommand(received);
            if (!reply) {
                return true;
            }
            {
                std::lock_guard lock(mutex_);
                modemCommands_.push_back(reply->command);
                changed_.notify_all();
            }
            if (!Deliver(reply->echo, 0, false) || !Deliver(reply->bytes, reply->delayMs, false)) {
                return false;
            }
            continue;
        }
        const FrameScan scan = framing_->Scan(received);
        received.erase(received.begin(),
                       received.begin() + static_cast<ptrdiff_t>(std::min(scan.skip, received.size())));
        // A length of 8 with 5 bytes here means the rest is still to come.
        if (scan.length == 0 || scan.length > received.size()) {
            return true;
        }
        const Bytes request(received.begin(), received.begin() + static_cast<ptrdiff_t>(scan.length));
        received.erase(received.begin(), received.begin() + static_cast<ptrdiff_t>(scan.length));
        {
            // One lock covers all three logs, so an index means the same request in each.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            requestTimes_.push_back(platform::SystemClock().NowMilliseconds());
            requestLineRates_.push_back(pty_.LineRate());
            changed_.notify_all();
        }
        std::optional<Response> response = responder_->Answer(request);
        if (!response) {
            continue;
        }
        const Fault& fault = response->fault;
        // An empty reply body gets no frame, but the fault is still applied to it.
        Bytes reply = response->reply.empty() ? Bytes{} : framing_->BuildReply(request, response->reply);
        reply = ApplyFault(*framing_, fault, std::move(reply));
        // The two delays add up: 100 ms of the response and 50 ms of the fault make 150 ms.
        if (!Deliver(reply, response->delayMs + fault.delayMs, fault.kind == FaultKind::HangUp)) {
            return false;
        }
    }
}

bool LinkPeer::Deliver(const Bytes& reply, uint32_t delayMs, bool hangUp) {
    if (WaitStopped(delayMs) || !thread_.WriteAll(pty_.Master(), reply)) {
        return false;
    }
    // The reply is already written when the line drops; returning false keeps Run from reading the
    // closed master.
    if (hangUp) {
        thread_.MarkHungUp();
        pty_.CloseMaster();
        return false;
    }
    return true;
}

bool LinkPeer::WaitStopped(uint32_t timeoutMs) {
    // Widened before multiplying, as 32 bits of microseconds would overflow after about 71
    // minutes.
    return timeoutMs != 0 && thread_.WaitUntil(MonotonicMicros() + uint64_t{timeoutMs} * 1000);
}

} // namespace kx::tools
