// The block engine of the device base class: single exchanges (ReadBlock, WriteBlock) and the block lists
// the models build (ReadBlocks, WriteBlocks).
#include "link/DeviceBase.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"
#include "core/settings/CommProfile.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Bits of a block's flags word that the block engine reads.
enum : uint16_t {
    kBlockNeverFromCache = 0x0002,     // on a serial line always exchanged, never served from the read side
    kBlockNoLinkNeeded = 0x0020,       // accepted without a line
    kBlockNeedsSpeedApproval = 0x0040, // the model must approve it for the link's highest rate
};
constexpr uint16_t kAcceptedWithoutLink = uint16_t{kBlockNoLinkNeeded} | uint16_t{kBlockGiveUpQuietly};

// Progress codes of the block lists. Steps are counted in the bytes the blocks move (a block that moves
// none counts 1), so that a caller who weighs one list against another by their steps weighs them by the
// bytes on the line: a list of thirty memory reads outweighs a list of short commands by what it carries.
enum : uint32_t {
    kProgressIdle = 0,        // reaches no callback: the caller's events are only let through
    kProgressSteps = 3,       // steps done since the last report
    kProgressStepsToCome = 5, // steps of the whole list
};

// Bits of the device flag word.
enum : uint32_t {
    kDeviceAnnouncesSteps = 0x0001,
    kDeviceReportsSteps = 0x0002,
};

// The reply option word: bits 0-5 how far to step back after a failure, bits 6-9 how many step-backs are
// left, bits 10-15 how many further list entries one exchange covers.
constexpr uint16_t kStepBackMask = 0x003F;
constexpr uint16_t kStepBacksLeftShift = 6;
constexpr uint16_t kStepBacksLeftMask = 0x03C0;
constexpr uint16_t kEntriesCoveredShift = 10;

uint16_t StepBack(uint16_t options) {
    return options & kStepBackMask;
}
uint16_t StepBacksLeft(uint16_t options) {
    return static_cast<uint16_t>((options & kStepBacksLeftMask) >> kStepBacksLeftShift);
}
uint16_t WithStepBacksLeft(uint16_t options, uint16_t left) {
    return static_cast<uint16_t>((options & ~kStepBacksLeftMask) |
                                 ((left << kStepBacksLeftShift) & kStepBacksLeftMask));
}
uint32_t EntriesCovered(uint16_t options) {
    return options >> kEntriesCoveredShift;
}

// The steps of the list's entries, summed: entry i's weight is the bytes its exchange moves, the region of
// the reply that a read brings or of the request that a write sends (at least 1). Element i is the weight of
// the entries before i.
std::vector<uint64_t> StepsBefore(const BlockList& requests, const BlockList* replies, bool write) {
    std::vector<uint64_t> before(requests.Size() + 1, 0);
    for (size_t i = 0; i < requests.Size(); ++i) {
        const bool withReply = !write && replies != nullptr && i < replies->Size();
        const uint32_t region = withReply ? (*replies)[i].regionLength : requests[i].regionLength;
        before[i + 1] = before[i] + std::max<uint32_t>(region, 1);
    }
    return before;
}

uintptr_t StepValue(uint64_t steps) {
    return static_cast<uintptr_t>(std::min<uint64_t>(steps, UINTPTR_MAX));
}

SystemTime CurrentTime(bool utc) {
    SystemTime time{};
    if (utc) {
        platform::UtcTime(time);
    } else {
        platform::LocalTime(time);
    }
    return time;
}

} // namespace

bool DeviceBase::ApproveSpeed(DeviceRequest& exchange, uint32_t highestBaud) {
    return model_ && model_->FamilyCheck(&exchange, highestBaud);
}

bool DeviceBase::OpenLinkForExchange(bool* exchangeOpens) {
    if (exchangeOpens != nullptr) {
        *exchangeOpens = false;
    }
    if (!holder_ || !frameFormat_) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (holder_->Open()) {
        return true;
    }
    // The use Open counted is given back. A link that is there goes on to its exchange, which selects
    // the comm profile and opens the line, or says why it cannot; a holder without a link says so here.
    holder_->Release();
    if (exchangeOpens != nullptr && holder_->Link() != nullptr) {
        *exchangeOpens = true;
        return true;
    }
    if (PendingError(connection_) == kErrorNone) {
        Fail(kErrorObjectMissing);
    }
    return false;
}

int32_t DeviceBase::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    // A block marked as not kept is refused by the images; that is no failure of the exchange.
    writeSide_.StoreBlock(block);
    if (readSideToo != 0) {
        AddToReadBuffer(block);
    }
    return 1;
}

int32_t DeviceBase::IdleExchange(ConnectionRecord* connection, uint64_t connectionSerial) {
    int32_t answer = 0;
    if (!Progress(kProgressIdle, 0, answer)) {
        return Abandoned(connection, connectionSerial);
    }
    return answer != 0 ? Fail(kErrorCancelled) : 1;
}

bool DeviceBase::TryAgain() {
    CommLink* link = holder_ ? holder_->Link() : nullptr;
    return !IsInvalidContext(connection_) && link != nullptr && (link->Options() & kLinkOptionNoRetries) == 0 &&
           PendingError(connection_) != kErrorCancelled && link->RetryWanted();
}

bool DeviceBase::AnswersOnlyForOperation() const {
    return (deviceFlags_ & kDeviceLineAnswersOnly) != 0 && OnSerialLine();
}

void DeviceBase::FollowOperation() {
    const CommLink* link = holder_ ? holder_->Link() : nullptr;
    const uint64_t opening = link != nullptr && link->IsOpen() ? link->Openings() : 0;
    if (opening == 0 || opening != operationOpening_) {
        readSide_.BeginOperation();
        operationOpening_ = opening;
    }
}

std::vector<uint8_t> DeviceBase::StandingReadNow(uint32_t standingArea) {
    if (!AnswersOnlyForOperation()) {
        return {};
    }
    FollowOperation();
    return operationOpening_ != 0 ? readSide_.OperationAreaBytes(standingArea) : std::vector<uint8_t>();
}

void DeviceBase::KeepReadingsStanding(uint32_t areaKind, uint32_t standingArea) {
    heldStanding_ = StandingReadNow(standingArea);
    heldReadingsArea_ = heldStanding_.empty() ? 0 : areaKind;
}

bool DeviceBase::TakeHeldReadings(uint32_t areaKind, uint32_t standingArea) {
    const bool held = heldReadingsArea_ == areaKind;
    heldReadingsArea_ = 0;
    std::vector<uint8_t> remembered;
    remembered.swap(heldStanding_);
    if (!held) {
        return false;
    }
    const std::vector<uint8_t> standing = StandingReadNow(standingArea);
    if (standing.empty() || standing != remembered) {
        return false;
    }
    readSide_.CountAreaAsRead(areaKind);
    return true;
}

void DeviceBase::ForgetEarlierReads(uint32_t areaKind) {
    if (AnswersOnlyForOperation()) {
        FollowOperation();
    }
    readSide_.DiscardEarlierReads(areaKind);
}

int32_t DeviceBase::ReadBlock(DeviceRequest& exchange, uint32_t force) {
    ByteBuffer* reply = exchange.buffers[0];
    ByteBuffer* request = exchange.buffers[1];
    ByteBuffer* expected = exchange.buffers[2];
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorCancelled);
    }
    if (reply == nullptr || request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    if (request->areaKind == 0) {
        return IdleExchange(connection, connectionSerial);
    }
    // A request the model cannot prepare (a clock it cannot put into the instrument's count, say) is not sent:
    // it would go out as it stood before, and the exchange fails with the model's reason.
    if (model_ && ModelPrepareRequest(*request) == 0) {
        return 0;
    }
    if (request->areaKind == 0) {
        reply->areaKind = 0;
        if (expected != nullptr) {
            expected->areaKind = 0;
        }
        return 1;
    }

    const bool serialLine = OnSerialLine();
    bool useTaken = false;
    if ((request->flags & kBlockNeedsSpeedApproval) != 0) {
        // A link learns the highest rate its port can run when it opens: one that never has is opened first.
        CommLink* link = holder_ ? holder_->Link() : nullptr;
        if (serialLine && link != nullptr && !link->IsOpen()) {
            if (!OpenLinkForExchange()) {
                return 0;
            }
            useTaken = true;
        }
        // Without a link (a device read from a data file) nothing limits the rate, as with a link that sets no
        // limit of its own: the request is then served from the read side or accepted without a line.
        const uint32_t highestBaud = link != nullptr ? link->MaxBaud() : std::numeric_limits<uint32_t>::max();
        if (!ApproveSpeed(exchange, highestBaud)) {
            if (useTaken) {
                holder_->Release();
            }
            return Fail(kErrorSpeedUnavailable);
        }
    }
    ModelPrepareReply(*reply);

    const uint16_t flags = reply->flags | request->flags;
    const bool fromLine = serialLine && (force != 0 || (flags & kBlockNeverFromCache) != 0);
    const bool operationOnly = AnswersOnlyForOperation();
    if (operationOnly) {
        FollowOperation();
    }
    bool cached = false;
    if (!fromLine) {
        const TransferBuffer::OperationAnswerScope answering(readSide_, operationOnly);
        cached = FindCachedReply(exchange) != 0;
    }
    if (cached) {
        if (useTaken) {
            holder_->Release();
        }
        OnReply(*reply, nullptr);
        return 1;
    }
    if (!serialLine) {
        return (flags & kAcceptedWithoutLink) != 0 ? 1 : Fail(kErrorObjectMissing);
    }
    bool exchangeOpens = false;
    if (!useTaken && !OpenLinkForExchange(&exchangeOpens)) {
        return 0;
    }
    if (PrepareReply(*reply) == 0) {
        return 0;
    }
    ByteBuffer echo;
    if (expected == nullptr) {
        if (!echo.Assign(*request)) {
            return Fail(kErrorOutOfMemory, request->Capacity());
        }
        expected = &echo;
    }
    holder_->Link()->SetAttempt(0);

    // Each attempt frames the request and the expected reply, and takes the frames off again afterwards;
    // the link keeps the count of attempts and says when another one is wanted.
    bool succeeded = false;
    SystemTime readTime{};
    for (;;) {
        ModelPrepareExpected(*expected);
        AppendChecksumIf(*expected, 0);
        AppendChecksum(*request);
        const bool transacted = holder_->Link()->TransactOne({reply, request, expected});
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (transacted) {
            readTime = CurrentTime((deviceFlags_ & kDeviceUtcExchangeTimes) != 0);
            succeeded = VerifyChecksum(*reply) != 0;
        }
        TrimReply(*request);
        TrimReplyIf(*expected, 0);
        if (transacted) {
            break;
        }
        if (!TryAgain()) {
            break;
        }
    }
    // A request the image keeps nothing of is a command (a register the instrument acts on): what the operation
    // read before it may no longer hold, whether its reply came or not.
    if (operationOnly && (flags & kBlockNotInImage) != 0) {
        readSide_.BeginOperation();
    }
    if (!succeeded) {
        return 0;
    }
    TrimReplyIfCapable(*reply);
    AfterReplyTrimmed(*reply);
    OnReply(*reply, &readTime);
    if (operationOnly) {
        FollowOperation();
    }
    {
        const TransferBuffer::LineReadScope fromTheLine(readSide_, operationOnly);
        AddBlockToBuffers(*reply, 1);
    }
    lastReadTime_ = readTime;
    return 1;
}

int32_t DeviceBase::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    const bool serialLine = OnSerialLine();
    if (!frameFormat_ || (serialLine && !holder_)) {
        return Fail(kErrorObjectMissing);
    }
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorCancelled);
    }
    ByteBuffer* reply = exchange.buffers[0];
    ByteBuffer* request = exchange.buffers[1];
    ByteBuffer* expected = exchange.buffers[2];
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    if (request->areaKind == 0) {
        return IdleExchange(connection, connectionSerial);
    }
    const bool sent = flag != 0 && serialLine;
    if (sent) {
        // The instrument acts on what it is sent: what was read of it before may no longer hold.
        readSide_.BeginOperation();
        heldReadingsArea_ = 0;
        heldStanding_.clear();
        bool exchangeOpens = false;
        if (!OpenLinkForExchange(&exchangeOpens)) {
            return 0;
        }
        holder_->Link()->SetAttempt(0);
    }
    bool succeeded = false;
    for (;;) {
        if (model_ && ModelPrepareRequest(*request) == 0) {
            return 0; // not sent; the model said why (the holder's uses are given back by the list's run)
        }
        // A request the model has no use for now (a speed request with no rate to switch to) is skipped and
        // counts as done, as it does when read: sent, the instrument would only refuse it.
        if (request->areaKind == 0) {
            if (reply != nullptr) {
                reply->areaKind = 0;
            }
            if (expected != nullptr) {
                expected->areaKind = 0;
            }
            return 1;
        }
        AppendChecksum(*request);
        if (expected != nullptr) {
            AppendChecksumIf(*expected, 0);
        }
        // Framing the reply makes room for its lead byte and checksum.
        if (reply != nullptr) {
            AppendChecksum(*reply);
        }
        bool done = true;
        if (sent) {
            done = holder_->Link()->TransactAlloc({reply, request, expected});
            if (!IsLive(this, serial)) {
                return Abandoned(connection, connectionSerial);
            }
        }
        if (reply != nullptr) {
            TrimReplyIfCapable(*reply);
        }
        if (expected != nullptr) {
            TrimReplyIf(*expected, 0);
        }
        TrimReply(*request);
        if (done) {
            succeeded = true;
            break;
        }
        if (!TryAgain()) {
            break;
        }
    }
    if (!succeeded) {
        return 0;
    }
    const SystemTime writeTime = CurrentTime((deviceFlags_ & kDeviceUtcExchangeTimes) != 0);
    OnReply(*request, &writeTime);
    AddBlockToBuffers(*request, flag);
    return 1;
}

int32_t DeviceBase::ReadBlocks(BlockListSet& lists, uint32_t flags) {
    return RunBlockList(lists, flags, false);
}

int32_t DeviceBase::WriteBlocks(BlockListSet& lists, uint32_t flags) {
    return RunBlockList(lists, flags, true);
}

int32_t DeviceBase::RunBlockList(BlockListSet& lists, uint32_t flags, bool write) {
    if (!IsLinkReady()) {
        return 0;
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    char firmware[32] = {};
    if (GetFirmwareText(firmware, sizeof firmware) == 0) {
        const int32_t identified = GetVersionInfo(nullptr, 0);
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (identified == 0) {
            return 0;
        }
    }
    BlockList* replies = lists.List(BlockListSet::kReplies);
    BlockList* requests = lists.List(BlockListSet::kRequests);
    BlockList* expectedReplies = lists.List(BlockListSet::kExpected);
    if (requests == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const uint32_t n = static_cast<uint32_t>(requests->Size());

    // Every exchange that goes over the line takes a use of the holder; all of them are given back on
    // every way out, so the line closes behind the list unless someone else holds it open.
    const uint32_t usesBefore = holder_ ? holder_->UseCount() : 0;
    const auto finish = [this, usesBefore](int32_t result) {
        while (holder_ && holder_->UseCount() > usesBefore) {
            holder_->Release();
        }
        return result;
    };
    const auto cancel = [this, &finish] {
        Fail(kErrorCancelled);
        return finish(0);
    };

    const std::vector<uint64_t> stepsBefore = StepsBefore(*requests, replies, write);
    int32_t answer = 0;
    if ((deviceFlags_ & kDeviceAnnouncesSteps) != 0) {
        if (!Progress(kProgressStepsToCome, StepValue(stepsBefore[n]), answer)) {
            return Abandoned(connection, connectionSerial);
        }
        if (answer != 0) {
            return cancel();
        }
    }

    uint32_t i = 0;
    uint32_t reported = 0;   // the furthest position reached
    uint32_t reportedAt = 0; // the position of the last report: the steps since are reported next
    // The checksum budget, loaded from the comm profile when the first bad sum needs it.
    bool budgetLoaded = false;
    uint16_t checksumBudget = 0;
    while (i < n) {
        // A callback that is not code stops the list.
        if (IsInvalidContext(connection_)) {
            return cancel();
        }
        ByteBuffer reply;
        ByteBuffer request;
        ByteBuffer expected;
        const bool withReply = replies != nullptr && i < replies->Size();
        const bool withExpected = expectedReplies != nullptr && i < expectedReplies->Size();
        if (!request.Assign((*requests)[i]) || (withReply && !reply.Assign((*replies)[i])) ||
            (withExpected && !expected.Assign((*expectedReplies)[i]))) {
            Fail(kErrorOutOfMemory, (*requests)[i].Capacity());
            return finish(0);
        }
        DeviceRequest exchange;
        exchange.Init(&reply, &request, withExpected ? &expected : nullptr);
        const int32_t done = write ? WriteBlock(exchange, flags) : ReadBlock(exchange, flags);
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }

        if (done != 0) {
            if (!write && withReply) {
                (*replies)[i] = reply;
            }
            budgetLoaded = false;
            i = std::min(n, i + 1 + EntriesCovered(request.replyOptions));
            if (i > reported) {
                // An entry with nothing to exchange is counted into the next report.
                if (reply.areaKind != 0 && (deviceFlags_ & kDeviceReportsSteps) != 0) {
                    if (!Progress(kProgressSteps, StepValue(stepsBefore[i] - stepsBefore[reportedAt]), answer)) {
                        return Abandoned(connection, connectionSerial);
                    }
                    reportedAt = i;
                    if (answer != 0) {
                        return cancel();
                    }
                }
                reported = i;
            } else {
                if (!Progress(kProgressIdle, 0, answer)) {
                    return Abandoned(connection, connectionSerial);
                }
                if (answer != 0) {
                    return cancel();
                }
            }
            continue;
        }

        const uint32_t error = PendingError(connection_);
        if (error != kErrorCancelled) {
            // The block's own rule may send the list back over the blocks before it, a limited number of times.
            const uint16_t back = StepBack(request.replyOptions);
            const uint16_t left = StepBacksLeft(request.replyOptions);
            if (back != 0 && left != 0 && back < i) {
                request.replyOptions = WithStepBacksLeft(request.replyOptions, static_cast<uint16_t>(left - 1));
                (*requests)[i] = request;
                i -= back;
                ReportError(connection_, kErrorNone);
                continue;
            }
            // A reply that came whole but was badly summed is asked for again while the budget of the comm
            // profile lasts; every good block renews the budget.
            if (!write && error == kErrorChecksum) {
                if (!budgetLoaded) {
                    CommProfile profile{};
                    const uint32_t portKind =
                        holder_ && holder_->Link() != nullptr ? holder_->Link()->PortKind() : kPortKindSerial;
                    GetStoredCommProfile(profile, reply.exchangeSelector, portKind);
                    checksumBudget = profile.retryCount;
                    budgetLoaded = true;
                }
                if (checksumBudget > 0) {
                    --checksumBudget;
                    ReportError(connection_, kErrorNone);
                    continue;
                }
            }
        }
        return finish(0);
    }
    return finish(1);
}

int32_t DeviceBase::RunModelOperation(ByteBuffer* reply, uint32_t operation, uint32_t flags) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (reply == nullptr) {
        return Fail(kErrorBadArgument);
    }
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest exchange;
    exchange.Init(reply, &request, &expected);
    if (!model_->BuildOperationList(exchange, operation, 0)) {
        return 0;
    }
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    if ((deviceFlags_ & kDeviceAnnouncesSteps) != 0) {
        int32_t answer = 0;
        if (!Progress(kProgressStepsToCome, 1, answer)) {
            return Abandoned(connection, connectionSerial);
        }
        if (answer != 0) {
            return Fail(kErrorCancelled);
        }
    }
    return ReadBlock(exchange, flags);
}

int32_t DeviceBase::ReadTransferItem(DeviceModel& model, uint32_t operation, uint32_t item, ByteBuffer* out,
                                     uint32_t flags, bool& found) {
    found = false;
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    BlockListSet lists;
    if (!model.AddTransfer(lists, operation, 0, false, false)) {
        return 0;
    }
    const int32_t read = ReadBlocks(lists, flags);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (read == 0) {
        return 0;
    }
    for (ByteBuffer& block : lists.Replies()) {
        if (model.HasItem(block, item, 0) != 0) {
            if (out != nullptr && !out->Assign(block)) {
                return Fail(kErrorOutOfMemory, block.Capacity());
            }
            found = true;
            return 1;
        }
    }
    return 1;
}

} // namespace kx
