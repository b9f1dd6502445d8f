#include "tools/skeleton/LoggerPeer.h"

#include "tools/skeleton/LineFault.h"
#include "tools/skeleton/SerialLine.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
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

LoggerPeer::LoggerPeer(std::unique_ptr<SimulatedLogger> logger, LoggerPeerOptions options)
    : options_(options), startMs_(MonotonicMicros() / 1000), logger_(std::move(logger)) {
    if (!logger_) {
        throw std::invalid_argument("a logger peer needs a logger");
    }
}

LoggerPeer::~LoggerPeer() {
    Stop();
}

void LoggerPeer::Start() {
    thread_.Start([this] { Run(); });
}

void LoggerPeer::Stop() {
    thread_.Stop();
}

bool LoggerPeer::Running() const {
    return thread_.Running();
}

bool LoggerPeer::HungUp() const {
    return thread_.HungUp();
}

Bytes LoggerPeer::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return receivedBytes_;
}

bool LoggerPeer::WaitForReceivedBytes(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return receivedBytes_.size() >= count; });
}

void LoggerPeer::AddFault(const ReplyFaultRule& rule) {
    std::lock_guard lock(mutex_);
    logger_->AddFault(rule);
}

std::string LoggerPeer::SavedState() const {
    std::lock_guard lock(mutex_);
    return logger_->SavedState(MonotonicMicros() / 1000);
}

uint32_t LoggerPeer::InstrumentRate() const {
    std::lock_guard lock(mutex_);
    return logger_->Rate();
}

void LoggerPeer::Run() {
    Bytes heard;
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
            logger_->CheckIdle(nowUs / 1000);
            rate = logger_->Rate();
            receivedBytes_.insert(receivedBytes_.end(), chunk, chunk + count);
            changed_.notify_all();
        }
        const Bytes bytes = GarbleAcrossRates(std::span<const uint8_t>(chunk, count), portRate, rate);
        heard.insert(heard.end(), bytes.begin(), bytes.end());
        uint64_t completeUs = nowUs;
        if (options_.pace) {
            const uint64_t perCharacter = CharacterMicros(portRate, LineBitsPerCharacter(pty_.Master()));
            lineFreeUs = std::max(lineFreeUs, nowUs) + perCharacter * static_cast<uint64_t>(count);
            completeUs = lineFreeUs;
        }
        while (carryOn) {
            FrameScan scan;
            {
                std::lock_guard lock(mutex_);
                scan = logger_->Scan(heard);
            }
            heard.erase(heard.begin(), heard.begin() + static_cast<ptrdiff_t>(std::min(scan.skip, heard.size())));
            if (scan.length == 0 || scan.length > heard.size()) {
                break;
            }
            const Bytes request(heard.begin(), heard.begin() + static_cast<ptrdiff_t>(scan.length));
            heard.erase(heard.begin(), heard.begin() + static_cast<ptrdiff_t>(scan.length));
            carryOn = HandleRequest(request, completeUs, portRate);
        }
    }
    log_.Wake();
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

bool LoggerPeer::HandleRequest(const Bytes& request, uint64_t completeUs, uint32_t portRate) {
    if (thread_.WaitUntil(completeUs)) {
        return false;
    }
    LoggerAnswer answer;
    {
        std::lock_guard lock(mutex_);
        answer = logger_->Respond(request, completeUs / 1000);
    }
    RequestLogEntry& log = answer.log;
    log.timeMs = completeUs / 1000;
    log.request = request;
    log.portRate = portRate;
    if (answer.reply.empty()) {
        log_.Add(log);
        return true;
    }

    Bytes reply = ApplyFault(answer.lineFault, std::move(answer.reply), [this](Bytes& bytes) {
        std::lock_guard lock(mutex_);
        logger_->SpoilChecksum(bytes);
    });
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
    Bytes wire = GarbleAcrossRates(reply, rate, portRateNow);
    if (rate != portRateNow) {
        log.fault = log.fault == "none" ? "garbled" : log.fault + ", garbled";
    }
    log.reply = wire;
    log_.Add(log);
    if (answer.switchRate) {
        // Taken now, but no request can come before the reply has gone: the port waits for it.
        std::lock_guard lock(mutex_);
        logger_->SetRate(*answer.switchRate);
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

bool LoggerPeer::SendPaced(std::span<const uint8_t> bytes, uint64_t durationUs) {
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

bool LoggerPeer::HangUpAfterDrain() {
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
    log_.Wake();
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    pty_.CloseMaster();
    return false;
}

} // namespace kx::tools
