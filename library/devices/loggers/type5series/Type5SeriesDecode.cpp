// The type-5 series decode: the read lists of an information request and of the extended information, the
// status reply, configuration block and memory option into the caller's records, and the channel descriptors
// of the extended information.
//
// Every value comes from the item table (FormatItem) over the blocks the image holds, and every field goes into
// a caller's record only where the record's own size holds all of it.
//
// Choices made where the logger's description leaves room or does not add up:
// - The image holds no order of the blocks read: the status reply is taken first (the supply voltage the supply
//   level needs), then the configuration block (which resets the memory option), then the memory option byte.
//   A status reply shorter than its ten bytes counts as none (voltage 0).
// - The reading-summary records keep the caller's two array pointers (bytes 32 to 47): a readings record
//   cleared whole would lose them. The records of the chain are the first one, and one per channel record.
// - The InfoRecord keeps its record type (5 or 9) through the clearing: the defaults write it again.
// - Double-to-integer conversions are held to the integer's range (and to 0 for not a number).
// - A data group is read only when the log size is known (a configuration block was read since the status
//   reply): without it the log read is refused with 0x20000029 rather than read as a 4 GB memory. The log
//   read never passes the 24-bit address space of the wire, nor the log start + the log size.
// - The extended information counts the channels' name texts in the size it reports (n x 28 + 2 + the texts
//   with their terminators): the texts follow the descriptors, packed, then two zero bytes, and each
//   descriptor's name field holds its text's offset from the buffer's start (a 32-bit field cannot hold a
//   pointer). The channel codes are device codes of the twelve-type sensor set, so the channels are made of
//   that kind; a table channel's name is its sensor letter.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/SizedRecord.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelTable.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"
#include "devices/loggers/type5series/Type5SeriesRecords.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

namespace rec = type5records;
using logger_records::Record;

constexpr double kVoltsPerStep = 0.05;
constexpr double kThird = 0.3333333333333333;
// Item 8 in the scaled mode: the stored word times 0.38 held in single precision.
constexpr double kScaledPerStored = 0.3799999952316284;
// The item-8 limits of the two modes.
constexpr uint16_t kPlainSmallest = 1;
constexpr uint16_t kPlainLargest = 600;
constexpr double kScaledSmallestExact = 2.6315789803903855; // 1 / 0.38, rounded half away from zero: 3
constexpr uint16_t kScaledLargest = 24903;
constexpr uint16_t kFlagsMask = 0x1B;
constexpr uint16_t kFlagsMaskItem26 = 0x04;
constexpr uint16_t kOptionsMask = 0x3B;
constexpr uint16_t kOptionsMaskScaled = 0xC4;
constexpr uint16_t kSecondMask = 0x01;
constexpr uint16_t kSecondMaskItem20 = 0x02;
constexpr uint16_t kUserTextsWithDescriptor = 4;
constexpr uint16_t kItem1Length = 16;
constexpr uint32_t kItem7Length = 32;
// The reading-summary record: the caller's two array pointers.
constexpr uint32_t kSummaryArrays = 32;
constexpr uint32_t kSummaryArraysSize = 16;
// The log is addressed with 24 bits on the wire.
constexpr uint64_t kAddressSpace = uint64_t{1} << 24;
// The channel kind whose sensor set the channel codes name (the twelve-type set).
constexpr uint16_t kTwelveTypeKind = 2;
// Bytes after the descriptors besides the texts.
constexpr uint32_t kDescriptorTail = 2;

bool IsScale(uint16_t unit) {
    return unit == kScaleCelsius || unit == kScaleFahrenheit || unit == kScaleKelvin;
}

uint32_t ToU32(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The status reply as the image keeps it (keyed by its echo 0x11); none when short or not led by 0x11.
struct StatusReply {
    bool present = false;
    uint8_t bits = 0;
    double voltage = 0.0;
};

StatusReply FindStatusReply(const DeviceMemory& image) {
    StatusReply reply;
    const KeyedEntry* entry = image.Keyed().Find(Type5SeriesModel::kCommandStatus);
    if (entry == nullptr || entry->data == nullptr || entry->length < Type5SeriesModel::kStatusLength ||
        entry->data[0] != Type5SeriesModel::kCommandStatus) {
        return reply;
    }
    reply.present = true;
    reply.bits = entry->data[Type5SeriesModel::kStatusBits];
    reply.voltage = entry->data[Type5SeriesModel::kStatusVoltage] * kVoltsPerStep;
    return reply;
}

// Clears a reading summary behind its size, keeping the caller's arrays and its unit word when that names a
// temperature scale.
void ClearSummary(Record summary, uint32_t unitAt) {
    if (!summary.Present()) {
        return;
    }
    const uint16_t unit = summary.GetU16(unitAt);
    uint8_t arrays[kSummaryArraysSize] = {};
    const bool keepArrays = summary.Fits(kSummaryArrays, kSummaryArraysSize);
    if (keepArrays) {
        std::memcpy(arrays, summary.Bytes() + kSummaryArrays, kSummaryArraysSize);
    }
    summary.ClearBody();
    if (keepArrays) {
        std::memcpy(summary.Bytes() + kSummaryArrays, arrays, kSummaryArraysSize);
    }
    summary.U16(unitAt, IsScale(unit) ? unit : 0);
}

} // namespace

// ---- capabilities ----

namespace {

// A capability and its value (u16 or u32 as the model writes it); an id the model refuses leaves the
// connection's error as it was (a missing answer is no failure here).
struct Capability {
    bool holds = false;
    uint32_t value = 0;
};

Capability Ask(DeviceModel& model, ConnectionRecord* connection, uint32_t id, bool wide) {
    const bool valid = !IsInvalidContext(connection);
    const uint32_t code = valid ? connection->errorCode : 0;
    const uint32_t extended = valid ? connection->extendedError : 0;
    uint32_t words[4] = {};
    Capability answer;
    answer.holds = model.QueryCapability(id, words);
    if (!answer.holds && valid) {
        connection->errorCode = code;
        connection->extendedError = extended;
    }
    if (wide) {
        answer.value = words[0];
    } else {
        uint16_t low = 0;
        std::memcpy(&low, words, sizeof low);
        answer.value = low;
    }
    return answer;
}

} // namespace

uint16_t Type5SeriesModel::SupplyLevel(double voltage, double low, double middle, double high) {
    if (voltage >= middle + (high - middle) * 2.0 * kThird) {
        return 100;
    }
    if (voltage >= low + (middle - low) * 0.75) {
        return 75;
    }
    const double t = (middle - low) * kThird;
    if (voltage >= low + 2.0 * t) {
        return 50;
    }
    if (voltage >= low + t) {
        return 25;
    }
    return 0;
}

// ---- decoding ----

bool Type5SeriesModel::DecodeImage(void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr || request->state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (request->statusWord != 0) {
        return DecodeDataGroup(*request, image);
    }
    return DecodeConfiguration(*request, image);
}

void Type5SeriesModel::FillInfoDefaults(InformationRequest& request) {
    if (request.statusWord != 0) {
        return;
    }
    const uint32_t family = GetTypeCode() & ~0x00FF0000u;
    InfoItem item7{};
    const uint16_t textLength = static_cast<uint16_t>(GetItem(item7, 7, 0) ? item7.length : kItem7Length);

    Record about(request.about);
    about.U32(rec::about::kFamily, family);

    Record option(request.timing);
    option.U16(rec::option::kOne, 1);

    Record status(request.information);
    status.Bits16(rec::status::kFlags, rec::status::kFlagDefaults, true);
    status.U32(rec::status::kTwo, 2);
    status.U32(rec::status::kFamily, family);
    status.U16(rec::status::kTextLength, textLength);
    status.U16(rec::status::kTextLength2, textLength);

    Record settings(request.memory);
    settings.U16(rec::settings::kOne, 1);

    Record info(request.display);
    if (info.Present()) {
        namespace in = rec::info;
        const bool scaled = Ask(*this, connection_, 45, false).holds;
        info.U32(in::kType, family);
        info.Bits16(in::kModeBits, in::kModeDefaults, true);
        info.U16(in::kFlagsMask,
                 static_cast<uint16_t>(kFlagsMask | (Ask(*this, connection_, 51, false).holds ? kFlagsMaskItem26 : 0)));
        info.U16(in::kOptionsMask, static_cast<uint16_t>(kOptionsMask | (scaled ? kOptionsMaskScaled : 0)));
        info.U16(
            in::kSecondMask,
            static_cast<uint16_t>(kSecondMask | (Ask(*this, connection_, 46, false).holds ? kSecondMaskItem20 : 0)));
        info.U16(in::kPlainSmallest, scaled ? kPlainSmallest : 0);
        info.U16(in::kPlainLargest, scaled ? kPlainLargest : 0);
        info.U16(in::kScaledSmallest, scaled ? static_cast<uint16_t>(std::round(kScaledSmallestExact)) : 0);
        info.U16(in::kScaledLargest, scaled ? kScaledLargest : 0);
        info.U16(in::kCountLargest, static_cast<uint16_t>(Ask(*this, connection_, 47, false).value));
        info.U16(in::kWordLargest, static_cast<uint16_t>(Ask(*this, connection_, 48, false).value));
        info.U32(in::kSelectionMask, Ask(*this, connection_, 52, true).value);
    }
}

bool Type5SeriesModel::DecodeConfiguration(InformationRequest& request, DeviceMemory& image) {
    // 1. The records cleared behind their sizes; the reading summaries keep the caller's unit and arrays.
    for (void* record :
         {request.about, request.information, request.memory, request.download, request.timing, request.display}) {
        Record(record).ClearBody();
    }
    for (uint32_t j = 0; request.channels != nullptr && j < request.channelCount; ++j) {
        Record(request.channels[j]).ClearBody();
    }
    const uint32_t chained = std::max<uint32_t>(request.channelCount, 1);
    for (uint32_t i = 0; request.probe != nullptr && i < chained; ++i) {
        void* current = NthSizedRecord(request.probe, i);
        if (current == nullptr) {
            break;
        }
        Record(current).ClearBody();
    }
    if (request.status != nullptr && request.statusLayout <= 2) {
        const uint32_t unitAt = request.statusLayout == 2 ? rec::summary::kUnitOffset2 : rec::summary::kUnitOffset01;
        for (uint32_t i = 0; i < chained; ++i) {
            void* summary = NthSizedRecord(request.status, i);
            if (summary == nullptr) {
                break;
            }
            ClearSummary(Record(summary), unitAt);
        }
    }

    // 2. The defaults.
    FillInfoDefaults(request);

    // 3. The form of the status record.
    Record status(request.information);
    const bool longForm = status.Size() >= rec::status::kLongFormSize;
    Record info(request.display);
    namespace in = rec::info;

    // 4. The status reply: the supply voltage and the supply flag.
    const StatusReply reply = FindStatusReply(image);
    if (reply.present) {
        info.F64(in::kVoltage, reply.voltage);
        const uint16_t mode = static_cast<uint16_t>((info.GetU16(in::kModeBits) & ~0x0003u) | (reply.bits & 0x01u));
        info.U16(in::kModeBits, mode);
    }

    // The configuration block.
    ByteBuffer cfg;
    cfg.areaKind = kAreaConfig;
    cfg.address = 0;
    const Capability configLength = Ask(*this, connection_, 43, true);
    cfg.regionLength = configLength.holds ? configLength.value : kConfigLength;
    if (image.ReadBlock(cfg)) {
        cfg.areaKind = kAreaConfig;
        cfg.address = 0;
        cfg.prefixLengths = 0;
        const auto flag = [&](uint32_t id) { return Item<uint32_t>(cfg, id).value_or(0) != 0; };
        const auto u16 = [&](uint32_t id) { return Item<uint16_t>(cfg, id).value_or(0); };
        const auto f64 = [&](uint32_t id) { return Item<double>(cfg, id).value_or(0.0); };

        memoryOption_ = 0;
        if (const auto size = Item<uint32_t>(cfg, 29)) {
            logSize_ = *size;
        }

        // The password, unless one set through the library waits to be written.
        if (DeviceState* state = request.state;
            state != nullptr && (state->StatusBits() & kType5PasswordPending) == 0) {
            if (auto* own = dynamic_cast<Type5DeviceState*>(state)) {
                const std::string password = ItemText(cfg, 31);
                const size_t n = std::min(password.size(), Type5DeviceState::kPasswordCapacity - 1);
                std::memset(own->passwordText, 0, sizeof own->passwordText);
                std::memcpy(own->passwordText, password.data(), n);
            }
            const uint32_t bits = state->StatusBits();
            state->SetStatusBits(flag(30) ? bits | kType5PasswordSet : bits & ~kType5PasswordSet);
        }

        const std::string serial = ItemText(cfg, 40);
        const std::string text = ItemText(cfg, 7);

        Record about(request.about);
        about.Text(rec::about::kSerial, rec::about::kSerialSize, serial.c_str());
        about.Text(rec::about::kText, kAboutDescriptionLength, text.c_str());

        Record option(request.timing);
        option.Bits16(rec::option::kFlags, 0x0001, flag(19));
        option.U16(rec::option::kUnit, u16(43));

        if (status.Present()) {
            status.Text(rec::status::kSerial, rec::status::kSerialSize, serial.c_str());
            // Item 7 fills its 32 bytes: a text of all 32 goes without a terminator (the length words say 32),
            // so that a write of the record gives the logger back its whole text.
            if (status.Fits(rec::status::kText, rec::status::kTextSize)) {
                std::memset(status.Bytes() + rec::status::kText, 0, rec::status::kTextSize);
                std::memcpy(status.Bytes() + rec::status::kText, text.data(),
                            std::min<size_t>(text.size(), rec::status::kTextSize));
            }
            const uint16_t level = SupplyLevel(reply.voltage, f64(0), f64(39), f64(25));
            status.U16(rec::status::kLevel, level);
            status.Bits16(rec::status::kFlags, rec::status::kFlagLevel, level >= 25);
            if (const auto item27 = Item<uint32_t>(cfg, 27)) {
                status.U32(longForm ? rec::status::kLongItem27 : rec::status::kShortItem27, *item27);
            }
        }

        Record settings(request.memory);
        settings.Bits16(rec::settings::kFlags, 0x0001, flag(3));

        if (info.Present()) {
            uint16_t flags = 0;
            flags |= flag(38) ? 0x10 : 0;
            flags |= flag(36) ? 0x02 : 0;
            flags |= !flag(3) ? 0x01 : 0;
            flags |= flag(26) ? 0x04 : 0;
            flags |= flag(33) ? 0x08 : 0;
            info.U16(in::kFlags, static_cast<uint16_t>(flags & info.GetU16(in::kFlagsMask)));
            info.U16(in::kCount, std::max<uint16_t>(u16(2), 1));
            const uint16_t item6 = u16(6) & 0x03u;
            info.U16(in::kModeBits, static_cast<uint16_t>((info.GetU16(in::kModeBits) & ~0x000Cu) | (item6 << 2)));
            uint16_t second = 0;
            second |= flag(21) ? 0x01 : 0;
            second |= flag(20) ? 0x02 : 0;
            info.U16(in::kSecond, static_cast<uint16_t>(second & info.GetU16(in::kSecondMask)));
            uint16_t options = 0;
            options |= flag(9) ? 0x01 : 0;
            options |= flag(10) ? 0x80 : 0;
            options |= flag(11) ? 0x02 : 0;
            options |= flag(14) ? 0x08 : 0;
            options |= flag(12) ? 0x10 : 0;
            options |= flag(15) ? 0x20 : 0;
            if (const auto item13 = Item<uint16_t>(cfg, 13)) {
                options |= *item13 == 1 ? in::kOptionScaled : 0x04;
            }
            options = static_cast<uint16_t>(options & info.GetU16(in::kOptionsMask));
            info.U16(in::kOptions, options);
            info.U32(in::kSelection, Item<uint32_t>(cfg, 35).value_or(0));
            info.U16(in::kWord, u16(41));
            info.U16(in::kUnit, u16(43));
            if (const auto item8 = Item<uint32_t>(cfg, 8)) {
                const bool scaled = (options & in::kOptionScaled) != 0;
                double value = *item8;
                if (scaled) {
                    value = std::round(value * kScaledPerStored);
                }
                const double smallest = info.GetU16(scaled ? in::kScaledSmallest : in::kPlainSmallest);
                const double largest = info.GetU16(scaled ? in::kScaledLargest : in::kPlainLargest);
                if (value < smallest) {
                    value = smallest;
                } else if (value > largest) {
                    value = largest;
                }
                info.U32(in::kInterval, ToU32(value));
            }
            info.F64(in::kValue, f64(16));
            info.U16(in::kTextLength, kItem1Length);
            info.U16(in::kTextLength2, kItem1Length);
            info.Text(in::kText, kItem1Length + 1, ItemText(cfg, 1).c_str());
            info.U16(in::kUserTextCount, kUserTextsWithDescriptor);
            for (uint32_t k = 0; k < kUserTextsWithDescriptor; ++k) {
                const uint32_t at = in::kUserTexts + k * in::kUserTextStride;
                info.U16(at, in::kUserTextLength);
                info.U16(at + 2, in::kUserTextLength);
                info.Text(at + 4, in::kUserTextLength + 1, ItemText(cfg, 44, k).c_str());
            }
        }
    }

    // The memory option byte of the second configuration block.
    InfoItem item24{};
    if (GetItem(item24, 24, 0) && item24.length != 0) {
        ByteBuffer second;
        second.areaKind = item24.areaKind;
        second.address = item24.address;
        second.regionLength = item24.length;
        if (image.ReadBlock(second)) {
            second.areaKind = item24.areaKind;
            second.address = item24.address;
            second.prefixLengths = 0;
            if (const auto option = Item<uint8_t>(second, 24)) {
                memoryOption_ = *option;
            }
        }
    }

    // 5. The model name.
    if (status.Present()) {
        const uint32_t at = longForm ? rec::status::kLongName : rec::status::kShortName;
        char name[rec::status::kNameSize] = {};
        if (!GetModelName(name, sizeof name)) {
            return false;
        }
        name[sizeof name - 1] = '\0';
        status.Text(at, rec::status::kNameSize, name);
    }
    return true;
}

// ---- read lists ----

namespace {

// Queues [from, to) in requests of at most one chunk each.
template <typename Queue> bool QueueChunks(uint64_t from, uint64_t to, Queue queue) {
    for (uint64_t at = from; at < to;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(Type5SeriesModel::kChunk, to - at));
        if (!queue(static_cast<uint32_t>(at), n)) {
            return false;
        }
        at += n;
    }
    return true;
}

} // namespace

bool Type5SeriesModel::BuildReadList(BlockListSet& lists, void* raw) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr || request->state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const auto read = [&](uint32_t address, uint32_t count) { return QueueReadRequest(lists, address, count); };
    if (!QueueStatusRequest(lists)) {
        return false;
    }
    const Capability configLength = Ask(*this, connection_, 43, true);
    if (!QueueChunks(0, configLength.holds ? configLength.value : kConfigLength, read)) {
        return false;
    }
    if (Ask(*this, connection_, 50, false).holds) {
        InfoItem item24{};
        if (GetItem(item24, 24, 0) && item24.length != 0 &&
            !QueueChunks(item24.address, uint64_t{item24.address} + item24.length, read)) {
            return false;
        }
    }
    if (request->statusWord == 0) {
        return true;
    }

    // A data group: the log memory, with the group walk started afresh.
    if (logSize_ == kNone) {
        // No configuration block read since the status reply: the log's size is not known.
        Fail(kErrorObjectMissing);
        return false;
    }
    Init(request->statusWord);
    const bool readings = request->status != nullptr || request->probe != nullptr;
    flags_ = static_cast<uint8_t>(readings ? flags_ | kFlagCheckGroups : flags_ & ~kFlagCheckGroups);
    const uint64_t start = Ask(*this, connection_, 42, true).value;
    const uint64_t limit = std::min<uint64_t>(start + logSize_, kAddressSpace);
    if (Ask(*this, connection_, 44, false).holds) {
        // The log read addresses the log memory from its start; the log size is its end address.
        const uint64_t end = std::min<uint64_t>(logSize_, limit);
        return QueueChunks(
            start, end, [&](uint32_t address, uint32_t count) { return QueueLogReadRequest(lists, address, count); });
    }
    return QueueChunks(start, limit, read);
}

bool Type5SeriesModel::BuildExtendedInfoList(BlockListSet& lists, void* raw) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    request->sizeNeeded = 0;
    request->entryCount = 0;
    if (request->state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (request->kind != 1 || request->statusWord != 0) {
        Fail(kErrorNotSupported);
        return false;
    }
    InformationRequest information;
    information.state = request->state;
    return BuildReadList(lists, &information);
}

// ---- extended information ----

bool Type5SeriesModel::DecodeExtendedInfo(void* raw, DeviceMemory& image, DeviceBase* device) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr || request->state == nullptr || device == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    request->sizeNeeded = 0;
    request->entryCount = 0;
    if (request->kind != 1 || request->statusWord != 0) {
        Fail(kErrorNotSupported);
        return false;
    }

    // 1. The configuration as for an information read that asks for no record.
    InformationRequest information;
    information.state = request->state;
    if (!DecodeImage(&information, image)) {
        return false;
    }

    // 2. The unit: the logger's (item 43) when its configuration was read, else the library's default.
    uint16_t unit = DefaultTemperatureScale();
    ByteBuffer cfg;
    cfg.areaKind = kAreaConfig;
    cfg.address = 0;
    cfg.regionLength = kConfigLength;
    if (image.ReadBlock(cfg)) {
        cfg.areaKind = kAreaConfig;
        cfg.address = 0;
        cfg.prefixLengths = 0;
        if (const auto item43 = Item<uint16_t>(cfg, 43); item43 && IsScale(*item43)) {
            unit = *item43;
        }
    }

    // 3. The channels: their ranges and names.
    const uint32_t n = Ask(*this, connection_, 54, true).value;
    struct Entry {
        double low = 0.0;
        double high = 0.0;
        std::string name;
    };
    std::vector<Entry> entries;
    entries.reserve(std::min<uint32_t>(n, 64));
    uint64_t size = uint64_t{n} * rec::channel::kSize + kDescriptorTail;
    for (uint32_t i = 0; i < n; ++i) {
        std::unique_ptr<Channel> channel = ChannelFactory(connection_, kChannelTemperature, kTwelveTypeKind);
        if (!channel) {
            Fail(kErrorOutOfMemory);
            return false;
        }
        const uint32_t code = MapChannelCode(i);
        Entry entry;
        if (!channel->SetSubcode(static_cast<uint16_t>(code)) ||
            !channel->GetChannelRange(&entry.low, &entry.high, unit)) {
            Fail(kErrorSensors, i);
            return false;
        }
        char name[64] = {};
        if (!channel->GetName(name, sizeof name) || name[0] == '\0') {
            if (const auto* table = dynamic_cast<const TableChannel*>(channel.get())) {
                table->GetSensorLetter(name, -1);
            }
        }
        name[sizeof name - 1] = '\0';
        entry.name = name;
        size += entry.name.size() + 1;
        entries.push_back(std::move(entry));
    }
    if (size > UINT32_MAX) {
        Fail(kErrorCapacity);
        return false;
    }
    request->sizeNeeded = static_cast<uint32_t>(size);
    if (request->buffer == nullptr || request->bufferSize < size) {
        return true;
    }

    // 4. The descriptors, then the texts.
    auto* bytes = static_cast<uint8_t*>(request->buffer);
    uint32_t text = n * rec::channel::kSize;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* descriptor = bytes + i * rec::channel::kSize;
        const Entry& entry = entries[i];
        platform::StoreLE32(descriptor, rec::channel::kSize);
        descriptor[rec::channel::kFlags] = static_cast<uint8_t>(descriptor[rec::channel::kFlags] | 0x03);
        platform::StoreLE16(descriptor + rec::channel::kUnit, unit);
        platform::StoreLE64(descriptor + rec::channel::kLow, std::bit_cast<uint64_t>(entry.low));
        platform::StoreLE64(descriptor + rec::channel::kHigh, std::bit_cast<uint64_t>(entry.high));
        platform::StoreLE32(descriptor + rec::channel::kName, text);
        std::memcpy(bytes + text, entry.name.c_str(), entry.name.size() + 1);
        text += static_cast<uint32_t>(entry.name.size() + 1);
    }
    std::memset(bytes + text, 0, kDescriptorTail);
    request->entryCount = n;
    return true;
}

bool Type5SeriesModel::EncodeExtendedInfo(BlockListSet&, void* raw, DeviceMemory&) {
    const auto* request = static_cast<const ExtendedInfoRequest*>(raw);
    if (request == nullptr || request->state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    Fail(kErrorNotSupported);
    return false;
}

} // namespace kx
