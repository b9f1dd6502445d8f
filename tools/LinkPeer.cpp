/*
 * Plays the far end of a serial link on a pseudo-terminal, with one thread that reads, answers and
 * writes. Bytes read gather in a buffer; while an attached modem is off line they are taken as its
 * commands, otherwise the framing cuts them into requests, the responder answers and a fault may
 * alter the reply before it goes out. What was heard is recorded under the mutex, where other
 * threads read or wait for it. The stop event ends each wait of the thread. A modem must be
 * attached before Start, since the thread uses it without the lock.
 */
#include "tools/LinkPeer.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace kx::tools {

LinkPeer::LinkPeer(std::unique_ptr<Framing> framing, std::unique_ptr<Responder> responder)
    : framing_(std::move(framing)), responder_(std::move(responder)) {
    if (!framing_ || !responder_) {
        throw std::invalid_argument("a link peer needs a framing and a responder");
    }
    // The event is never read back, so once signalled it stays so and each later poll sees it: a
    // stopped peer cannot run again.
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

LinkPeer::~LinkPeer() {
    // The thread must be gone before the descriptor is closed, as it still polls it.
    Stop();
    close(stopEvent_);
}

void LinkPeer::AttachModem(ModemScript modem) {
    modem_.emplace(std::move(modem));
}

void LinkPeer::Start() {
    std::lock_guard lock(mutex_);
    // A second call does nothing, even after Stop.
    if (started_) {
        return;
    }
    started_ = true;
    // Set before the thread exists, so Running() is already true when Start returns.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void LinkPeer::Stop() {
    const uint64_t one = 1;
    if (write(stopEvent_, &one, sizeof one) < 0) {
        // The counter cannot overflow from here; a failed write leaves it signalled already.
    }
    // Skipped if the thread was never started or is already joined, so Stop can be repeated. It
    // must not be called from the peer's own thread, which cannot join itself.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool LinkPeer::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool LinkPeer::HungUp() const {
    std::lock_guard lock(mutex_);
    return hungUp_;
}

std::vector<Bytes> LinkPeer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Entry i belongs to request i, since all three lists grow under one lock. Two separate calls can
// still differ in length when a request arrives between them.
std::vector<uint64_t> LinkPeer::RequestTimes() const {
    std::lock_guard lock(mutex_);
    return requestTimes_;
}

std::vector<uint32_t> LinkPeer::RequestLineRates() const {
    std::lock_guard lock(mutex_);
    return requestLineRates_;
}

// Everything read, including modem commands and bytes the framing skipped.
Bytes LinkPeer::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return receivedBytes_;
}

// Returns at once if enough requests are there, and false on timeout. A request counts before it
// is answered, so its reply may still be on the way.
bool LinkPeer::WaitForRequests(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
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
        pollfd entries[] = {{pty_.Master(), POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0) {
            carryOn = errno == EINTR;
            continue;
        }
        // The stop is looked at first, so waiting input cannot delay it.
        if (entries[1].revents != 0) {
            break;
        }
        uint8_t chunk[4096];
        const ssize_t count = read(pty_.Master(), chunk, sizeof chunk);
        if (count > 0) {
            {
                std::lock_guard lock(mutex_);
                receivedBytes_.insert(receivedBytes_.end(), chunk, chunk + count);
                changed_.notify_all();
            }
            // An incomplete request stays in this buffer until later chunks complete it.
            received.insert(received.end(), chunk, chunk + count);
            carryOn = HandleReceived(received);
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            // The slave end is held open by the pair, so the master only fails when the system does.
            carryOn = false;
        }
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    changed_.notify_all();
}

// Works through all that is complete in the buffer. True means more bytes are needed, false that
// the thread must end.
bool LinkPeer::HandleReceived(Bytes& received) {
    for (;;) {
        // Asked again on each pass: a command may bring the modem on line, and the bytes after it
        // then belong to the framing.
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
        // The length counts from after the skipped bytes. With 12 bytes, skip 2 and length 8, the
        // request is taken and 2 stay; with 10 bytes, skip 4 and length 8, only 6 are left, so it
        // waits.
        if (scan.length == 0 || scan.length > received.size()) {
            return true;
        }
        const Bytes request(received.begin(), received.begin() + static_cast<ptrdiff_t>(scan.length));
        received.erase(received.begin(), received.begin() + static_cast<ptrdiff_t>(scan.length));
        {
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
        // An empty reply gets no frame but still passes through the fault, so a hang-up works
        // without one.
        Bytes reply = response->reply.empty() ? Bytes{} : framing_->BuildReply(request, response->reply);
        reply = ApplyFault(*framing_, fault, std::move(reply));
        // The delays add up: 50 ms from the responder and 200 from the fault make 250.
        if (!Deliver(reply, response->delayMs + fault.delayMs, fault.kind == FaultKind::HangUp)) {
            return false;
        }
    }
}

bool LinkPeer::Deliver(const Bytes& reply, uint32_t delayMs, bool hangUp) {
    if (WaitStopped(delayMs) || !Send(reply)) {
        return false;
    }
    if (hangUp) {
        {
            // Set before the line closes, so whoever sees it drop finds HungUp() true.
            std::lock_guard lock(mutex_);
            hungUp_ = true;
            running_ = false;
        }
        pty_.CloseMaster();
        // Ends the thread, which must not poll the closed master.
        return false;
    }
    return true;
}

bool LinkPeer::WaitStopped(uint32_t timeoutMs) {
    if (timeoutMs == 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Measured against a fixed deadline, so an interrupted poll does not lengthen the wait.
        // The lower limit of 0 matters: a negative timeout would make poll wait without end.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{stopEvent_, POLLIN, 0};
        const int result = poll(&entry, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX)));
        if (result > 0) {
            return true;
        }
        if (result == 0) {
            return false;
        }
    }
}

bool LinkPeer::Send(const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = write(pty_.Master(), bytes.data() + sent, bytes.size() - sent);
        if (count > 0) {
            // A write may take only part of the bytes; the next one goes on from there.
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        // The code under test is not reading: wait for room, or for the stop.
        pollfd entries[] = {{pty_.Master(), POLLOUT, 0}, {stopEvent_, POLLIN, 0}};
        if (poll(entries, 2, -1) > 0 && entries[1].revents != 0) {
            return false;
        }
    }
    return true;
}

} // namespace kx::tools
