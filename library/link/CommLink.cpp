#include "link/CommLink.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/MessagePump.h"
#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/LiveRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

// The links that exist. A progress callback may close the handle that owns a link while the link waits
// inside it; the link then must not touch itself again.
platform::LiveRegistry& Links() {
    static platform::LiveRegistry registry;
    return registry;
}

enum : uint32_t {
    kProgressIdle = 0,
    kProgressRequestReady = 1,
    kProgressRetryPrompt = 2,
    kProgressBytesLeft = 4,
    kProgressStatistics = 4096,
};

// Longer waits are cut into slices with the caller's events handled in between.
constexpr uint64_t kWaitSliceMs = 10;
// A line that keeps delivering bytes is purged for this long at most; the start-byte scan of the receive
// copes with what comes afterwards.
constexpr uint64_t kPurgeLimitMs = 250;
// Bits 0-5 of the reply option word: when any is set, the caller is not offered a retry.
constexpr uint16_t kReplyOptionStepBack = 0x003F;

uint32_t Saturate(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

// A per-character time moved from one character time to another, kept within what the field holds.
uint16_t Rescaled(uint16_t value, double fromMs, double toMs) {
    return static_cast<uint16_t>(std::clamp(std::trunc(value - fromMs + toMs + 0.5), 0.0, 65535.0));
}

// The time the line needs to carry this many characters in the profile's format, in whole milliseconds.
uint64_t WireMilliseconds(const CommProfile& profile, uint32_t characters) {
    if (profile.baudRate == 0) {
        return 0;
    }
    // A start bit, the data bits, a parity bit when there is one and the stop bits (1.5 counted as 2).
    const uint64_t bits = 1u + profile.byteSize + (profile.parity != 0 ? 1u : 0u) + (profile.stopBits != 0 ? 2u : 1u);
    return uint64_t{characters} * bits * 1000 / profile.baudRate;
}

} // namespace

bool RescaleCommProfile(CommProfile& copy, const CommProfile& stored, uint32_t baudRate, int16_t modelId,
                        uint16_t portKind) {
    const uint32_t defaultRate = modelId > 0 ? GetDefaultBaudRate(static_cast<uint32_t>(modelId), portKind) : 0;
    if (copy.baudRate == baudRate || (baudRate == 0 && copy.baudRate == defaultRate)) {
        return false;
    }
    copy = stored;
    // Profiles are stored at their model's own rate, and their per-character times are for that rate.
    if (baudRate == 0 || stored.baudRate == baudRate || defaultRate == 0) {
        return true;
    }
    copy.baudRate = baudRate;
    const double fromMs = 10000.0 / defaultRate;
    const double toMs = 10000.0 / baudRate;
    for (uint16_t CommProfile::*field : {&CommProfile::txDelay, &CommProfile::txMultiplier, &CommProfile::txIncrement,
                                         &CommProfile::rxMultiplier, &CommProfile::rxIncrement}) {
        copy.*field = Rescaled(copy.*field, fromMs, toMs);
    }
    return true;
}

bool RescaleCommProfile(CommProfile& copy, uint32_t baudRate, int16_t modelId, uint16_t portKind) {
    CommProfile stored;
    if (copy.baudRate == baudRate || modelId <= 0 ||
        !GetStoredCommProfile(stored, static_cast<uint32_t>(modelId), portKind)) {
        return false;
    }
    return RescaleCommProfile(copy, stored, baudRate, modelId, portKind);
}

CommLink::CommLink(ConnectionRecord* owner, uint16_t portKind)
    : owner_(owner), ownerSerial_(ConnectionSerial(owner)), serial_(Links().Add(this)), portKind_(portKind) {
    SelectProfile(0, 0);
}

CommLink::~CommLink() {
    Links().Remove(this);
}

bool CommLink::ApplySettings() {
    return true;
}

bool CommLink::ClampBaud(uint32_t& baudRate) {
    baudRate = std::min(baudRate, MaxBaud());
    return true;
}

bool CommLink::LoadProfile() {
    return false;
}

uint32_t CommLink::MaxBaud() const {
    return UINT32_MAX;
}

void CommLink::Close() {
    awake_ = false;
    lastReplyValid_ = false;
}

bool CommLink::IsOpen() const {
    return false;
}

bool CommLink::Open() {
    ++openings_;
    statistics_.Reset();
    openStamp_ = Now();
    openStampValid_ = true;
    return true;
}

bool CommLink::SetAttempt(uint16_t attempt) {
    attempt_ = attempt;
    retryWanted_ = false;
    return true;
}

bool CommLink::Purge() {
    return true;
}

bool CommLink::WaitForInput(uint32_t milliseconds) {
    Sleep(milliseconds);
    return true;
}

std::string CommLink::FailureText() const {
    return PortName();
}

bool CommLink::OwnerValid() const {
    return owner_ != nullptr && IsLiveConnection(owner_, ownerSerial_) && !IsInvalidContext(owner_);
}

uint32_t CommLink::ErrorCode() const {
    return OwnerValid() ? owner_->errorCode : platform::GetThreadLastError();
}

void CommLink::ClearError() {
    if (OwnerValid()) {
        owner_->errorCode = 0;
    } else {
        platform::SetThreadLastError(0);
    }
}

void CommLink::Report(uint32_t code, const std::string& context, uint32_t extended) {
    ReportError(OwnerValid() ? owner_ : nullptr, code, extended, context.empty() ? nullptr : context.c_str());
}

void CommLink::Sleep(uint64_t milliseconds) {
    platform::Clock& clock = platform::CurrentClock();
    while (milliseconds > 0) {
        const uint32_t slice = static_cast<uint32_t>(std::min<uint64_t>(milliseconds, UINT32_MAX));
        clock.SleepMilliseconds(slice);
        milliseconds -= slice;
    }
}

uint64_t CommLink::Now() {
    return platform::CurrentClock().NowMilliseconds();
}

bool CommLink::CallProgress(uint32_t code, uintptr_t value, int32_t& answer) {
    const uint64_t serial = serial_;
    answer = 0;
    if (OwnerValid()) {
        answer = owner_->CallProgress(code, value);
    } else {
        platform::CurrentClock().Yield();
    }
    return Links().Contains(this, serial);
}

bool CommLink::Pump() {
    const uint64_t serial = serial_;
    PumpMessages();
    return Links().Contains(this, serial);
}

bool CommLink::SetPort(int32_t port) {
    if (port == port_) {
        return true;
    }
    if (IsOpen()) {
        Close();
        port_ = port;
        return Open();
    }
    port_ = port;
    return true;
}

bool CommLink::SelectProfile(int16_t modelId, uint32_t baudRate) {
    if (modelId == modelId_) {
        // An open port runs at the working copy's rate: only a change of rate sets the line again.
        const uint32_t lineRate = profile_.baudRate;
        if (!LoadProfile()) {
            return false;
        }
        ClampBaud(baudRate);
        const CommProfile stored = profile_;
        RescaleCommProfile(profile_, stored, baudRate, modelId, portKind_);
        return profile_.baudRate == lineRate || ApplySettings();
    }
    modelId_ = modelId;
    // The line is set even when the model has no profile, so that an open port reports it.
    const bool loaded = LoadProfile();
    return ApplySettings() && loaded;
}

bool CommLink::Transact(const Exchange& exchange) {
    retryWanted_ = false;
    if (exchange.reply == nullptr || exchange.request == nullptr || exchange.expected == nullptr || owner_ == nullptr) {
        Report(kErrorBadArgument);
        return false;
    }
    const bool profileSelected =
        SelectProfile(static_cast<int16_t>(exchange.request->exchangeSelector), exchange.request->exchangeParameter);
    const bool openedHere = !IsOpen();
    if (openedHere) {
        ClearError();
        // A link that refused to open is not used, whatever state the refusal left it in.
        if (!Open() && IsOpen()) {
            Close();
        }
        if (!IsOpen()) {
            // A link without a profile for the request's model cannot open: say so rather than blame the port.
            if (ErrorCode() == 0) {
                Report(profileSelected ? kErrorPortInUse : kErrorInternal, profileSelected ? PortName() : "");
            }
            return false;
        }
    }
    if (!RunAttempt(exchange)) {
        return false;
    }
    if (openedHere) {
        Close();
    }
    return ErrorCode() == 0;
}

bool CommLink::RunAttempt(const Exchange& exchange) {
    const uint64_t serial = serial_;
    auto alive = [this, serial] { return Links().Contains(this, serial); };
    ByteBuffer& reply = *exchange.reply;
    const ByteBuffer& request = *exchange.request;
    const ByteBuffer& expected = *exchange.expected;

    statistics_.lastRequest.Assign(request);
    statistics_.lastReply.SetLength(0);
    received_ = 0;
    if (!WaitBeforeSend() || !PurgeBeforeSend()) {
        return false;
    }
    if (ErrorCode() == 0) {
        int32_t answer = 0;
        if (!CallProgress(kProgressRequestReady, 0, answer)) {
            return false;
        }
        if (answer != 0) {
            Report(kErrorCancelled);
        }
    }
    if (ErrorCode() == 0 && !SelectProfile(static_cast<int16_t>(request.exchangeSelector), request.exchangeParameter)) {
        Report(kErrorInternal);
    }
    if (ErrorCode() == 0) {
        // Every further attempt paces its bytes more slowly and waits longer for the reply. The increments
        // last until the profile is next loaded.
        const uint16_t n = attempt_;
        profile_.txDelay = static_cast<uint16_t>(profile_.txDelay + n * profile_.txIncrement);
        profile_.txMsgConstant = static_cast<uint16_t>(profile_.txMsgConstant + n * profile_.txMsgIncrement);
        statistics_.idleBeforeSend = lastReplyValid_ ? Saturate(Now() - lastReplyStamp_) : 0;
        const bool sent = Send(&request);
        if (!alive()) {
            return false;
        }
        if (sent) {
            if (!SelectProfile(static_cast<int16_t>(reply.exchangeSelector), reply.exchangeParameter)) {
                Report(kErrorInternal);
            } else if (ErrorCode() != kErrorCancelled) {
                profile_.rxDelay = static_cast<uint16_t>(profile_.rxDelay + n * profile_.rxIncrement);
                const ByteBuffer& leader = expected.Length() > 0 ? expected : request;
                const uint8_t startByte = leader.Length() > 0 ? leader.Data()[0] : 0;
                const bool received = Receive(&reply, startByte);
                if (!alive()) {
                    return false;
                }
                if (received && CompareReply(exchange)) {
                    CountExchange(true, reply);
                    if (n == 0) {
                        ++statistics_.firstAttemptSuccesses;
                    }
                    if (!ReportStatistics()) {
                        return false;
                    }
                }
            }
        }
    }

    if (ErrorCode() != kErrorCancelled) {
        if (!OwnerValid()) {
            Report(kErrorCancelled);
        } else if (ErrorCode() == 0) {
            if (!Pump()) {
                return false;
            }
        } else if (!AfterFailure(exchange)) {
            return false;
        }
    }
    const uint32_t error = ErrorCode();
    if (error != 0 && error != kErrorCancelled && OwnerValid()) {
        // Kept for inspection after the failure.
        owner_->buffers.buffers[0].Assign(reply);
        owner_->buffers.buffers[1].Assign(request);
        owner_->buffers.buffers[2].Assign(expected);
    }
    return true;
}

bool CommLink::WaitBeforeSend() {
    if (openStampValid_) {
        for (uint64_t since = Now() - openStamp_; since < profile_.startupDelay; since = Now() - openStamp_) {
            int32_t ignored = 0;
            if (!CallProgress(kProgressIdle, 0, ignored)) {
                return false;
            }
            Sleep(std::min(profile_.startupDelay - since, kWaitSliceMs));
        }
    }
    ClearError();
    if (lastReplyValid_ && postDelayOwed_ > 0) {
        for (uint64_t since = Now() - lastReplyStamp_; since < postDelayOwed_; since = Now() - lastReplyStamp_) {
            if (!Pump()) {
                return false;
            }
            Sleep(std::min(postDelayOwed_ - since, kWaitSliceMs));
        }
    }
    postDelayOwed_ = 0;
    return true;
}

bool CommLink::PurgeBeforeSend() {
    const uint64_t start = Now();
    for (;;) {
        if (!Purge()) {
            Report(kErrorGeneral, FailureText());
            return true;
        }
        if (!Pump()) {
            return false;
        }
        if ((InQueue() == 0 && OutQueue() == 0) || Now() - start >= kPurgeLimitMs) {
            return true;
        }
        Sleep(1);
    }
}

bool CommLink::AfterFailure(const Exchange& exchange) {
    const ByteBuffer& request = *exchange.request;
    CountExchange(false, *exchange.reply);
    if (!ReportStatistics()) {
        return false;
    }
    // The statistics callback may have closed the connection while the link lives on.
    if (!OwnerValid()) {
        Report(kErrorCancelled);
        return true;
    }
    // While attempts remain, the attempt number moves on and the wait before the next one grows with it.
    const uint16_t n = attempt_;
    int32_t answer = 0;
    if (n < profile_.retryCount) {
        attempt_ = static_cast<uint16_t>(n + 1);
        if (!CallProgress(kProgressIdle, 0, answer)) {
            return false;
        }
        if (answer != 0) {
            Report(kErrorCancelled);
            return true;
        }
        if (attempt_ < profile_.retryCount) {
            Sleep(uint64_t{profile_.retryIncrement} * attempt_ + profile_.retryDelay);
        }
        if (!Pump()) {
            return false;
        }
    }
    // A caller that makes no further attempts (product identification probing for a device) sees every
    // failure as it is: a tolerated request that failed its only attempt would make a silent port seem to
    // hold a device.
    if ((options_ & kLinkOptionNoRetries) != 0) {
        return true;
    }
    if (attempt_ < profile_.retryCount) {
        retryWanted_ = true;
        return true;
    }
    // The last attempt failed: a tolerated request ends as done, or the caller is asked whether to start
    // again.
    if ((request.flags & kBlockGiveUpQuietly) != 0) {
        ClearError();
        return true;
    }
    if ((request.replyOptions & kReplyOptionStepBack) != 0 || owner_->callback == nullptr) {
        return true;
    }
    if (!CallProgress(kProgressRetryPrompt, attempt_, answer)) {
        return false;
    }
    if (answer != 0) {
        Report(kErrorCancelled);
        return true;
    }
    attempt_ = 0;
    if (profile_.retryCount > 0) {
        Sleep(profile_.retryDelay);
    }
    retryWanted_ = true;
    return true;
}

void CommLink::CountExchange(bool succeeded, const ByteBuffer& reply) {
    ++statistics_.exchanges;
    if (succeeded) {
        statistics_.flags |= kLinkLastExchangeSucceeded;
    } else {
        ++statistics_.failures;
        statistics_.flags &= static_cast<uint16_t>(~kLinkLastExchangeSucceeded);
    }
    statistics_.highestAttempt = std::max<uint32_t>(statistics_.highestAttempt, attempt_);
    statistics_.lastReply.Assign(reply);
    statistics_.lastReply.SetLength(std::min(received_, statistics_.lastReply.Capacity()));
}

bool CommLink::ReportStatistics() {
    if ((LinkDebugFlags() & kLinkDebugReportStatistics) == 0) {
        return true;
    }
    int32_t ignored = 0;
    return CallProgress(kProgressStatistics, reinterpret_cast<uintptr_t>(&statistics_), ignored);
}

bool CommLink::TransactOne(Exchange exchange) {
    if (exchange.reply == nullptr || exchange.request == nullptr) {
        Report(kErrorBadArgument);
        return false;
    }
    ByteBuffer echo;
    if (exchange.expected == nullptr) {
        if (!echo.Assign(*exchange.request)) {
            Report(kErrorOutOfMemory, {}, exchange.request->Capacity());
            return false;
        }
        exchange.expected = &echo;
    }
    return Transact(exchange);
}

bool CommLink::TransactAlloc(Exchange exchange) {
    if (exchange.request == nullptr) {
        Report(kErrorBadArgument);
        return false;
    }
    ByteBuffer reply;
    ByteBuffer expected;
    if (exchange.reply == nullptr) {
        const ByteBuffer& source = exchange.expected != nullptr ? *exchange.expected : *exchange.request;
        if (!reply.Assign(source)) {
            Report(kErrorOutOfMemory, {}, source.Capacity());
            return false;
        }
        exchange.reply = &reply;
    }
    if (exchange.expected == nullptr) {
        if (!expected.Assign(*exchange.request)) {
            Report(kErrorOutOfMemory, {}, exchange.request->Capacity());
            return false;
        }
        exchange.expected = &expected;
    }
    return Transact(exchange);
}

bool CommLink::CompareReply(const Exchange& exchange) {
    if (exchange.reply == nullptr || exchange.expected == nullptr) {
        Report(kErrorBadArgument);
        return false;
    }
    const uint32_t wanted = exchange.expected->Length();
    if (wanted == 0) {
        return true;
    }
    const uint8_t* expected = exchange.expected->Data();
    const uint8_t* got = exchange.reply->Data();
    const uint32_t have = exchange.reply->Length();
    if (have == 0 || got[0] != expected[0]) {
        Report(kErrorUnexpectedReply);
        return false;
    }
    if (have < wanted || std::memcmp(got, expected, wanted) != 0) {
        Report(kErrorUnexpectedReplyContent);
        return false;
    }
    return true;
}

bool CommLink::Send(const ByteBuffer* request) {
    if (request == nullptr) {
        Report(kErrorBadArgument);
        return false;
    }
    const uint32_t length = request->Length();
    if (length == 0) {
        return true;
    }
    if (!IsOpen()) {
        Report(kErrorPortInUse, PortName());
        return false;
    }
    Sleep(uint64_t{profile_.preMessageDelay} + request->preSendDelay);
    // The link is awake once a wake-up byte has gone out; a profile without a wake-up delay sends none, so
    // a later profile with one still wakes the instrument before its first message.
    if ((!awake_ || attempt_ != 0) && profile_.wakeUpDelay != 0) {
        const uint8_t wakeUp = 0x00;
        Write(&wakeUp, 1);
        Sleep(profile_.wakeUpDelay);
        awake_ = true;
    }

    // The time allowed per byte and for the whole message. Written bytes are paced by the per-byte time;
    // the budget bounds how long the output queue may take to empty.
    const uint64_t perByte = std::max(profile_.txDelay, profile_.txMultiplier);
    const uint64_t budget = perByte * length + profile_.txMsgConstant;
    const uint8_t* data = request->Data();
    uint64_t elapsed = 0;
    uint32_t sent = 0;
    bool writeFailed = false;
    for (;;) {
        if (!OwnerValid()) {
            return false;
        }
        bool stuck = false;
        while (OutQueue() != 0) {
            if (elapsed >= budget) {
                stuck = true;
                break;
            }
            const uint64_t pause = std::max<uint64_t>(perByte, 1);
            Sleep(pause);
            elapsed += pause;
        }
        if (stuck) {
            break;
        }
        if (sent == 0 && data[0] == 0x00) {
            if (Write(data, 1) != 1) {
                writeFailed = true;
                break;
            }
            Sleep(2);
            sent = 1;
        }
        if (sent < length) {
            const uint32_t chunk = profile_.txDelay != 0 ? 1 : length - sent;
            const uint32_t written = std::min(Write(data + sent, chunk), chunk);
            sent += written;
            if (written < chunk) {
                writeFailed = true;
                break;
            }
            const uint64_t pause = uint64_t{written} * perByte;
            Sleep(pause);
            elapsed += pause;
        }
        int32_t answer = 0;
        if (!CallProgress(kProgressBytesLeft, length - sent, answer)) {
            return false;
        }
        if (answer != 0) {
            Report(kErrorCancelled);
            break;
        }
        if (sent >= length || elapsed >= budget) {
            break;
        }
    }
    if (sent == length) {
        if (ErrorCode() == 0) {
            Sleep(profile_.txMsgConstant);
        }
        return true;
    }
    // A message that did not leave whole is a failed send, whatever the budget said.
    if (ErrorCode() == 0) {
        Report(kErrorGeneral, writeFailed ? FailureText() : PortName() + ": the output did not drain in time");
    }
    return false;
}

bool CommLink::Receive(ByteBuffer* reply, uint8_t startByte) {
    if (reply == nullptr) {
        Report(kErrorBadArgument);
        return false;
    }
    const uint32_t expectedLength = reply->Length();
    if (expectedLength == 0) {
        return true;
    }
    if (!IsOpen()) {
        Report(kErrorPortInUse, PortName());
        return false;
    }

    // Where the reply ends is decided by its rules alone (link/ReplyEnd.h); this loop only polls the line,
    // keeps the bytes from the start byte on and asks after every poll.
    ReplyRules rules = MakeReplyRules(*reply, profile_, attempt_);
    const uint32_t pollInterval =
        profile_.rxDelay != 0 ? profile_.rxDelay : std::max<uint32_t>(profile_.rxMultiplier, 1);
    // A fixed-length reply reads what has come; a variable-length one stops at the size cap.
    const uint32_t readLimit = rules.variableLength ? rules.sizeCap : std::max(expectedLength, rules.sizeCap);

    statistics_.firstByteLatency = 0;
    const uint64_t start = Now();
    uint64_t lastByte = start;
    uint64_t slept = 0;
    bool firstByteSeen = false;
    bool lineFailed = false;
    uint32_t count = 0;
    uint64_t dropped = 0;
    ReplyEnd end;
    for (;;) {
        int32_t answer = 0;
        if (!CallProgress(kProgressBytesLeft, expectedLength - std::min(count, expectedLength), answer)) {
            return false;
        }
        if (answer != 0) {
            Report(kErrorCancelled);
            received_ = count;
            return false;
        }
        if (!OwnerValid()) {
            return false;
        }
        const uint32_t queued = InQueue();
        uint32_t got = 0;
        if (queued > 0 && count < readLimit) {
            const uint32_t take = std::min(queued, readLimit - count);
            if (reply->Capacity() < count + take && !reply->Reserve(count + take)) {
                Report(kErrorOutOfMemory, {}, count + take);
                return false;
            }
            if (!firstByteSeen) {
                statistics_.firstByteLatency = Saturate(Now() - start);
                firstByteSeen = true;
            }
            uint8_t* target = reply->Data() + count;
            got = std::min(Read(target, take), take);
            uint32_t kept = got;
            if (count == 0 && startByte != 0 && got > 0) {
                const auto* found = static_cast<const uint8_t*>(std::memchr(target, startByte, got));
                kept = found != nullptr ? got - static_cast<uint32_t>(found - target) : 0;
                std::memmove(target, found != nullptr ? found : target, kept);
            }
            count += kept;
            dropped += got - kept;
            if (got > 0) {
                lastByte = Now();
            }
        }
        if (got == 0) {
            if (!Pump()) {
                return false;
            }
            const uint64_t before = Now();
            // Bytes that are queued but cannot be read are not waited for by the line: sleep instead.
            const bool lineUp = queued > 0 ? (Sleep(pollInterval), true) : WaitForInput(pollInterval);
            if (const uint64_t early = Now() - before; lineUp && early < pollInterval) {
                // A line that reports itself readable with nothing to read is waited on no more this round.
                // When bytes have come and more are owed, the round goes on for as long as those need on
                // the line, so that one read takes them together rather than one wake-up each.
                const uint32_t waiting = InQueue();
                const uint64_t now = Now();
                const uint64_t deadline = rules.variableLength ? UINT64_MAX : start + rules.budget;
                if (waiting == 0) {
                    Sleep(pollInterval - early);
                } else if (now < deadline) {
                    const uint32_t owed = BytesStillOwed(rules, {{reply->Data(), count}, dropped});
                    Sleep(std::min({WireMilliseconds(profile_, owed > waiting ? owed - waiting : 0),
                                    pollInterval - early, deadline - now}));
                }
            }
            const uint64_t waited = Now() - before;
            slept += waited;
            // A poll that overran its interval does not eat into a fixed-length reply's time.
            if (waited > pollInterval) {
                rules.budget += waited - pollInterval;
            }
            lineFailed = !lineUp;
        }

        const uint64_t now = Now();
        end = FindReplyEnd(rules, {{reply->Data(), count}, dropped, now - start, now - lastByte, lineFailed});
        if (end.kind != ReplyEndKind::NeedMore) {
            break;
        }
    }
    statistics_.timeSlept = Saturate(slept);
    statistics_.receiveElapsed = Saturate(Now() - start);
    statistics_.receiveBudget = Saturate(rules.budget);
    received_ = count;
    if (end.kind != ReplyEndKind::Complete) {
        Report(end.code);
        return false;
    }
    lastReplyStamp_ = Now();
    lastReplyValid_ = true;
    postDelayOwed_ = uint32_t{profile_.postMessageDelay} + reply->afterReplyDelay;
    if (rules.variableLength) {
        // A variable-length reply is every byte that came; the region it describes grows or shrinks with it.
        reply->regionLength += end.length - expectedLength;
        reply->SetLength(end.length);
    }
    return true;
}

} // namespace kx
