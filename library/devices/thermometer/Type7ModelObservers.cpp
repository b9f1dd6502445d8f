// The observers of the thermometer's model: what it does to each request and reply the device exchanges,
// and what it takes from the replies.
#include "devices/thermometer/Type7Model.h"

#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/thermometer/ThermometerBcd.h"
#include "devices/thermometer/ThermometerFrame.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

constexpr uint32_t kDefaultRate = 9600;
constexpr uint32_t kHead = kThermometerHeaderLength; // code and L
constexpr uint8_t kSpeedReply = 0xBB;
constexpr uint8_t kMemoryReadReply = 0xD5;
// A memory read's parameters, from the start of the block: area byte, address, count.
constexpr uint32_t kAreaByte = 3;
constexpr uint32_t kAddressBytes = 5;
constexpr uint32_t kCountBytes = 9;
constexpr uint32_t kMemoryReadHead = 11;
constexpr uint32_t kClockBytes = 9;

// A block whose data starts with a code and L: a command, a reply or an expected reply.
bool IsFramed(const ByteBuffer& block) {
    return block.Data() != nullptr && block.Length() >= kHead && (block.prefixLengths & 0xFFu) == kHead;
}

bool IsRequestCode(uint8_t code) {
    return FindThermometerCommand(code) != nullptr;
}

bool IsReplyCode(uint8_t code) {
    return (code & 1) != 0 && FindThermometerCommand(static_cast<uint8_t>(code - 1)) != nullptr;
}

bool IsMemoryAreaKind(uint32_t kind) {
    return kind == kType7ReadingsKind || kind == kType7DatabaseKind || kind == kType7PasswordKind;
}

// The payload bytes a command block holds: L, but no more than are there.
uint32_t PayloadLength(const ByteBuffer& block) {
    return std::min<uint32_t>(platform::LoadLE16(block.Data() + 1), block.Length() - kHead);
}

} // namespace

uint32_t Type7Model::CurrentRate() const {
    return lineRate_ != 0 ? lineRate_ : kDefaultRate;
}

// A speed request prepared before this block got no answer: either it never reached the instrument, or
// the answer was lost after the instrument had switched.
void Type7Model::SettleSpeedExchange() {
    if (!speedExchange_.active) {
        return;
    }
    speedExchange_.active = false;
    if (speedExchange_.settles) {
        lineRate_ = speedExchange_.targetRate;
        rateUncertain_ = false;
        return;
    }
    rateUncertain_ = true;
    otherRate_ = speedExchange_.targetRate;
}

void Type7Model::PrepareSpeedRequest(ByteBuffer& block) {
    if (speedLevel_ == 0) {
        block.areaKind = 0; // nothing above the profile's rate: skipped, and counted as done
        return;
    }
    if (block.Length() < kHead + 1) {
        return;
    }
    uint8_t& code = block.Data()[kHead];
    const bool fillIn = code == 0;
    if (fillIn) {
        if (linkSpeed_ == 0) {
            linkSpeed_ = DecodeSpeed();
        }
        code = EncodeSpeed(linkSpeed_);
    }
    const uint32_t target = DecodeSpeedCode(code);
    const uint32_t current = CurrentRate();
    SpeedExchange exchange;
    exchange.active = true;
    exchange.targetRate = target;
    exchange.exchangeRate = current;
    if (rateUncertain_) {
        // The instrument is at `current` or at `otherRate_`. Sent at the one that is not the target, the
        // request moves an instrument there to the target; an instrument at the target does not understand
        // it and stays. So the outcome is the target either way.
        rateUncertain_ = false;
        if (target == current) {
            exchange.exchangeRate = otherRate_;
            exchange.settles = true;
        } else if (target == otherRate_) {
            exchange.settles = true;
        }
    } else if (target == current || (!fillIn && (block.flags & kBlockGiveUpQuietly) != 0)) {
        // Nothing to switch; and the prefix's 9600 request is only there to settle an unanswered one.
        block.areaKind = 0;
        return;
    }
    block.exchangeParameter = exchange.exchangeRate;
    speedExchange_ = exchange;
}

void Type7Model::ClampMemoryRead(ByteBuffer& block, Hook hook) {
    if (block.Length() < kMemoryReadHead) {
        return;
    }
    uint8_t* data = block.Data();
    const uint8_t area = data[kAreaByte];
    const uint32_t address = platform::LoadLE32(data + kAddressBytes);
    const uint16_t count = platform::LoadLE16(data + kCountBytes);
    if (area >= 4 || uint64_t{address} + count <= areaSizes_[area]) {
        return;
    }
    const uint32_t size = areaSizes_[area];
    if (address >= size) {
        block.areaKind = 0; // wholly past the area's end: skipped
        return;
    }
    const uint16_t kept = static_cast<uint16_t>(size - address);
    const uint32_t removed = count - kept;
    switch (hook) {
    case Hook::Reply:
        platform::StoreLE16(data + kCountBytes, kept);
        platform::StoreLE16(data + 1, static_cast<uint16_t>(kept + 8));
        block.regionLength -= std::min(block.regionLength, removed);
        block.SetLength(std::max(block.Length() - std::min(block.Length(), removed), kMemoryReadHead));
        break;
    case Hook::Request:
        platform::StoreLE16(data + kCountBytes, kept);
        block.regionLength -= std::min(block.regionLength, removed);
        break;
    case Hook::Expected:
        platform::StoreLE16(data + 1, static_cast<uint16_t>(kept + 8));
        break;
    }
}

bool Type7Model::PrepareRequest(ByteBuffer& block) {
    if (!IsFramed(block)) {
        return true;
    }
    const uint8_t code = block.Data()[0];
    if (IsRequestCode(code)) {
        SettleSpeedExchange();
        if (code == kThermometerIdentity || code == kThermometerLinkStatus) {
            speedLevel_ = 0; // the instrument tells its rates again
            linkSpeed_ = 0;
        }
        if (code == kThermometerSetSpeed) {
            PrepareSpeedRequest(block);
        } else if (lineRate_ != 0) {
            block.exchangeParameter = lineRate_;
        }
    }
    // Only reads are cut to the areas' sizes. A write that does not fit goes out whole, for the instrument
    // to refuse: cut short it would leave the area half written, and skipped it would count as done.
    if ((code == kThermometerReadMemory || code == kMemoryReadReply) && IsMemoryAreaKind(block.areaKind)) {
        ClampMemoryRead(block, Hook::Request);
    }
    if (code == kThermometerSetClock) {
        FillClock(block);
    }
    return true;
}

bool Type7Model::PrepareReply(ByteBuffer& block) {
    if (!IsFramed(block)) {
        return true;
    }
    const uint8_t code = block.Data()[0];
    if (code == kSpeedReply && speedExchange_.active) {
        block.exchangeParameter = speedExchange_.exchangeRate;
    } else if (IsReplyCode(code) && lineRate_ != 0) {
        block.exchangeParameter = lineRate_;
    }
    if (code == kMemoryReadReply && IsMemoryAreaKind(block.areaKind)) {
        ClampMemoryRead(block, Hook::Reply);
    }
    if (code == kThermometerSetClock) {
        FillClock(block);
    }
    return true;
}

bool Type7Model::PrepareExpected(ByteBuffer& block) {
    if (IsFramed(block) && block.Data()[0] == kMemoryReadReply && IsMemoryAreaKind(block.areaKind)) {
        ClampMemoryRead(block, Hook::Expected);
    }
    return PrepareRequest(block);
}

bool Type7Model::FamilyCheck(DeviceRequest* transfer, uint32_t baud) {
    ByteBuffer* request = transfer != nullptr ? transfer->buffers[1] : nullptr;
    if (request == nullptr || !IsFramed(*request) || request->Data()[0] != kThermometerSetSpeed ||
        request->Length() < kHead + 1) {
        return false;
    }
    uint8_t& code = request->Data()[kHead];
    code = EncodeSpeed(std::min(baud, DecodeSpeedCode(code)));
    if (code == 0) {
        speedExchange_.active = false; // refused: it is not sent, so the line stays as it is
        return false;
    }
    if (speedExchange_.active) {
        speedExchange_.targetRate = DecodeSpeedCode(code);
    }
    return true;
}

bool Type7Model::FillClock(ByteBuffer& request) {
    if (!IsFramed(request) || request.Length() < kHead + kClockBytes) {
        return false;
    }
    DateTimeValue now;
    if (!now.SetFromUtcClock()) {
        return false;
    }
    // Carried through minutes, hours, days, months and years: the clock written is always a real date.
    now.AddSeconds(clockOffset_);
    const uint32_t leap = now.year % 4u;
    const uint32_t base = now.year - leap;
    const uint8_t clock[kClockBytes] = {
        EncodeBcd(now.second), EncodeBcd(now.minute), EncodeBcd(now.hour),        0,
        EncodeBcd(now.day),    EncodeBcd(now.month),  static_cast<uint8_t>(leap), EncodeBcd(base % 100),
        EncodeBcd(base / 100)};
    std::memcpy(request.Data() + kHead, clock, sizeof clock);
    return true;
}

bool Type7Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    if (block.areaKind != kType7ReplyKind || block.Data() == nullptr || block.Length() < kHead) {
        return true;
    }
    const uint8_t* data = block.Data();
    const uint8_t* payload = data + kHead;
    const uint32_t length = PayloadLength(block);
    switch (data[0]) {
    case 0xA1:
        if (length >= 20) {
            memoryCapacity_ = platform::LoadLE32(payload + 12);
            readingCount_ = platform::LoadLE32(payload + 16);
        }
        break;
    case 0xB1:
        // The instrument's name limits, items 12 to 15: payload bytes 1, 0, 2 and 3.
        if (length >= 4) {
            nameLimits_[0] = payload[1];
            nameLimits_[1] = payload[0];
            nameLimits_[2] = payload[2];
            nameLimits_[3] = payload[3];
        }
        break;
    case 0xB5:
        if (time != nullptr) {
            static_cast<SystemTime&>(clockReference_) = *time;
        } else if (clockReference_.year == 0) {
            clockReference_.SetFromUtcClock();
        }
        break;
    case 0xB9:
        if (length >= 6) {
            const uint8_t mask = payload[0];
            speedLevel_ = mask < 16 ? 0 : mask;
            linkSpeed_ = DecodeSpeed(mask);
            transferSize_ = platform::LoadLE16(payload + 4);
        }
        break;
    case kSpeedReply:
        if (speedExchange_.active) {
            // The answer came at the rate the request went at; accepted, the instrument now runs at the
            // rate asked.
            const bool accepted = length >= 1 && payload[0] == 0;
            lineRate_ = accepted ? speedExchange_.targetRate : speedExchange_.exchangeRate;
            rateUncertain_ = false;
            speedExchange_.active = false;
        }
        break;
    case kThermometerWriteAreaSizes:
    case 0xC3:
        ParseAreaSizes(areaSizes_, 4, block);
        break;
    default:
        break;
    }
    return true;
}

bool Type7Model::ParseAreaSizes(uint32_t* values, uint32_t count, const ByteBuffer& block) const {
    if (values == nullptr || block.Data() == nullptr || block.Length() < kHead ||
        (block.Data()[0] != kThermometerWriteAreaSizes && block.Data()[0] != 0xC3)) {
        return false;
    }
    constexpr uint32_t kEntry = 6;
    const uint8_t* payload = block.Data() + kHead;
    const uint32_t entries = PayloadLength(block) / kEntry; // whole entries only
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = payload + i * kEntry;
        const uint32_t size = platform::LoadLE32(entry + 2);
        if (entry[0] < count) {
            values[entry[0]] = size > memoryCapacity_ ? 0 : size;
        }
    }
    return true;
}

bool Type7Model::MakeAreaSizeReply(DeviceRequest& exchange) {
    ByteBuffer* reply = exchange.buffers[0];
    ByteBuffer* request = exchange.buffers[1];
    ByteBuffer* expected = exchange.buffers[2];
    if (reply == nullptr || request == nullptr || !IsFramed(*request) ||
        request->Data()[0] != kThermometerWriteAreaSizes) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // The instrument's answer: code 0xC1, L = 1, 0 (accepted).
    const auto answer = [&](ByteBuffer& out, uint32_t length) {
        if (!out.Assign(*request) || !out.Reserve(std::max(out.Capacity(), kHead + 1 + kThermometerFrameAddition)) ||
            !out.SetLength(kHead + 1)) {
            return false;
        }
        out.address += 1;
        uint8_t* data = out.Data();
        data[0] = static_cast<uint8_t>(data[0] + 1);
        data[1] = 1;
        data[2] = 0;
        data[3] = 0;
        out.regionLength = 1;
        return out.SetLength(length);
    };
    if (!answer(*reply, kHead + 1) || (expected != nullptr && !answer(*expected, kHead))) {
        Fail(kErrorOutOfMemory, kHead + 1 + kThermometerFrameAddition);
        return false;
    }
    return true;
}

bool Type7Model::ListsArea(const ByteBuffer& block, uint8_t id) {
    if (block.Data() == nullptr || block.Length() < kHead ||
        (block.Data()[0] != kThermometerBeginAreaUpdate && block.Data()[0] != kThermometerEndAreaUpdate)) {
        return false;
    }
    const uint8_t* payload = block.Data() + kHead;
    return std::find(payload, payload + PayloadLength(block), id) != payload + PayloadLength(block);
}

} // namespace kx
