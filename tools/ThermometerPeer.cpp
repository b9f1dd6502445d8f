#include "tools/ThermometerPeer.h"

#include "tools/ThermometerLine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/ioctl.h>

namespace kx::tools {

namespace {

// How long a paced write may carry: a few milliseconds of the line, so that bytes leave close to when
// the line would carry them without a wake-up for every byte.
constexpr uint64_t kPaceSliceUs = 4000;

// How long a hang-up waits for the code under test to read the bytes sent before it; a pseudo-terminal
// throws away what is unread when its master closes.
constexpr uint64_t kDrainBeforeHangUpUs = 1'000'000;
constexpr uint64_t kBytesShowUs = 50'000;

} // namespace

ThermometerPeer::ThermometerPeer(const ThermometerScenario& scenario, ThermometerPeerOptions options)
    : options_(options), startMs_(MonotonicMicros() / 1000),
      instrument_(std::make_unique<ThermometerInstrument>(scenario, startMs_)) {}

ThermometerPeer::~ThermometerPeer() {
    Stop();
}

void ThermometerPeer::Start() {
    thread_.Start([this] { Run(); });
}

void ThermometerPeer::Stop() {
    thread_.Stop();
}

bool ThermometerPeer::Running() const {
    return thread_.Running();
}

bool ThermometerPeer::HungUp() const {
    return thread_.HungUp();
}

std::vector<ThermometerLogEntry> ThermometerPeer::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

bool ThermometerPeer::WaitForLog(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return log_.size() >= count; });
}

Bytes ThermometerPeer::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return receivedBytes_;
}

bool ThermometerPeer::WaitForReceivedBytes(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return receivedBytes_.size() >= count; });
}

void ThermometerPeer::AddFault(const ThermometerFaultRule& rule) {
    std::lock_guard lock(mutex_);
    instrument_->AddFault(rule);
}

ThermometerInstrument ThermometerPeer::Instrument() const {
    std::lock_guard lock(mutex_);
    return *instrument_;
}

ThermometerScenario ThermometerPeer::SaveState() const {
    std::lock_guard lock(mutex_);
    return instrument_->SaveState(MonotonicMicros() / 1000);
}

uint32_t ThermometerPeer::InstrumentRate() const {
    std::lock_guard lock(mutex_);
    return instrument_->Rate();
}

void ThermometerPeer::Record(const ThermometerLogEntry& entry) {
    {
        std::lock_guard lock(mutex_);
        log_.push_back(entry);
        changed_.notify_all();
    }
    if (logSink_) {
        logSink_(entry);
    }
}

void ThermometerPeer::Run() {
    Bytes received;
    uint64_t lineFreeUs = 0; // when the last byte from the port would have arrived, with pacing
    bool carryOn = true;
    while (carryOn) {
        uint8_t chunk[4096];
        const std::optional<size_t> read = thread_.Read(pty_.Master(), chunk);
        if (!read) {
            break;
        }
        if (*read == 0) {
            continue;
        }
        const size_t count = *read;
        const uint64_t nowUs = MonotonicMicros();
        const uint32_t portRate = pty_.LineRate();
        uint32_t rate = 0;
        {
            std::lock_guard lock(mutex_);
            instrument_->CheckIdle(nowUs / 1000);
            rate = instrument_->Rate();
            receivedBytes_.insert(receivedBytes_.end(), chunk, chunk + count);
            changed_.notify_all();
        }
        const std::span<const uint8_t> bytes(chunk, count);
        const Bytes heard = GarbleAcrossRates(bytes, portRate, rate);
        received.insert(received.end(), heard.begin(), heard.end());
        uint64_t completeUs = nowUs;
        if (options_.pace) {
            const uint64_t perCharacter = CharacterMicros(portRate, LineBitsPerCharacter(pty_.Master()));
            lineFreeUs = std::max(lineFreeUs, nowUs) + perCharacter * static_cast<uint64_t>(count);
            completeUs = lineFreeUs;
        }
        while (carryOn) {
            const ThermometerScan scan = ScanThermometerFrames(received);
            received.erase(received.begin(), received.begin() + static_cast<ptrdiff_t>(scan.skip));
            if (scan.length == 0) {
                break;
            }
            const Bytes request(received.begin(), received.begin() + static_cast<ptrdiff_t>(scan.length));
            received.erase(received.begin(), received.begin() + static_cast<ptrdiff_t>(scan.length));
            carryOn = HandleRequest(request, completeUs, portRate);
        }
    }
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

bool ThermometerPeer::HandleRequest(const Bytes& request, uint64_t completeUs, uint32_t portRate) {
    if (thread_.WaitUntil(completeUs)) {
        return false;
    }
    ThermometerAnswer answer;
    {
        std::lock_guard lock(mutex_);
        answer = instrument_->Handle(request, completeUs / 1000);
    }
    ThermometerLogEntry& log = answer.log;
    log.portRate = portRate;
    if (answer.body.empty()) {
        Record(log);
        return true;
    }

    Bytes reply = ApplyFault(framing_, answer.lineFault, framing_.BuildReply(request, answer.body));
    bool hangUp = answer.lineFault.kind == FaultKind::HangUp;
    if (answer.hangUpAfter) {
        reply.resize(std::min(reply.size(), *answer.hangUpAfter));
        hangUp = true;
    }
    if (thread_.WaitUntil(completeUs + uint64_t{answer.delayMs + answer.lineFault.delayMs} * 1000)) {
        return false;
    }

    // The reply goes out at the instrument's rate; a port at another rate reads it garbled.
    const uint32_t rate = InstrumentRate();
    const uint32_t portRateNow = pty_.LineRate();
    const Bytes wire = GarbleAcrossRates(reply, rate, portRateNow);
    if (rate != portRateNow) {
        log.fault = log.fault == "none" ? "garbled" : log.fault + ", garbled";
    }
    log.replyLength = wire.size();
    Record(log);
    if (answer.switchRate) {
        // Taken now, but no request can come before the reply has gone: the port waits for it.
        std::lock_guard lock(mutex_);
        instrument_->SetRate(*answer.switchRate);
    }

    bool sent = true;
    if (options_.pace) {
        const uint64_t duration = CharacterMicros(rate, LineBitsPerCharacter(pty_.Master())) * reply.size();
        sent = SendPaced(wire, duration);
    } else {
        sent = thread_.WriteAll(pty_.Master(), wire);
    }
    if (!sent) {
        return false;
    }
    if (hangUp) {
        return HangUpAfterDrain();
    }
    return true;
}

bool ThermometerPeer::SendPaced(std::span<const uint8_t> bytes, uint64_t durationUs) {
    // Byte i leaves at start + duration * i / n: small writes, each at its own absolute deadline, so that
    // late wake-ups do not add up.
    const uint64_t start = MonotonicMicros();
    const size_t total = bytes.size();
    if (total == 0) {
        return !thread_.WaitUntil(start + durationUs);
    }
    const size_t slice =
        std::max<size_t>(1, static_cast<size_t>(kPaceSliceUs * total / std::max<uint64_t>(durationUs, 1)));
    for (size_t at = 0; at < total; at += slice) {
        if (thread_.WaitUntil(start + durationUs * at / total)) {
            return false;
        }
        if (!thread_.WriteAll(pty_.Master(), bytes.subspan(at, std::min(slice, total - at)))) {
            return false;
        }
    }
    return !thread_.WaitUntil(start + durationUs);
}

bool ThermometerPeer::HangUpAfterDrain() {
    // Bytes written to the master reach the slave's queue a moment later; wait until they have been there
    // and have been read (or did not show within a short while, or the wait is over).
    const uint64_t start = MonotonicMicros();
    bool seen = false;
    for (;;) {
        int unread = 0;
        if (ioctl(pty_.Slave(), FIONREAD, &unread) != 0) {
            break;
        }
        seen = seen || unread > 0;
        const uint64_t waited = MonotonicMicros() - start;
        if ((seen && unread == 0) || (!seen && waited >= kBytesShowUs) || waited >= kDrainBeforeHangUpUs) {
            break;
        }
        if (thread_.WaitUntil(MonotonicMicros() + 2000)) {
            break;
        }
    }
    thread_.MarkHungUp();
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    pty_.CloseMaster();
    return false;
}

std::string FormatThermometerLogEntry(const ThermometerLogEntry& entry, uint64_t startMs) {
    char front[128];
    std::snprintf(front, sizeof front, "%llu %02X link=%04X rate=%u port=%u reply=%zu parameters=",
                  static_cast<unsigned long long>(entry.timeMs >= startMs ? entry.timeMs - startMs : 0), entry.command,
                  entry.linkWord, entry.rate, entry.portRate, entry.replyLength);
    std::string text = front;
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

} // namespace kx::tools
