// The type-5 series encoder: the caller's records of a set-information request stored into a copy of the
// configuration block as last read (the new image), compared with the block as last written (the old image,
// the read one where nothing was written), and the one changed range written back.
//
// Item 27 (addresses 20 and 21) is written only when the status record gives it (bit 13 of its flags): then
// a range that touches it goes as one write; otherwise the range is cut around it: its part below 20 is
// written up to address 19, its part above 21 from address 22 (or from its own start when that lies above).
//
// Choices made where the logger's description leaves room or does not add up:
// - Without the configuration as read there is nothing to keep the items the records do not carry (the log
//   size, the model word, the data version): the encode is refused with 0x20000029 rather than writing a
//   configuration of zeros over the logger's.
// - Double-to-integer conversions are held to the integer's range (and to 0 for not a number).
// - The password's pending bit (bit 31 of the state word) is cleared only when the encode succeeded.
// - The writes are built apart and handed to the caller's lists only when all of them were made.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"
#include "devices/loggers/type5series/Type5SeriesRecords.h"
#include "link/DeviceBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kx {

namespace {

namespace rec = type5records;
using logger_records::RecordView;

constexpr uint32_t kItem27Start = 20;
constexpr uint32_t kItem27End = 22;
constexpr double kStoredPerScaled = 2.6315789803903855; // 1 / 0.38
constexpr double kScaledStoredLargest = 65535.0;
constexpr uint32_t kPlainLargest = 600;
constexpr double kFirstSelectionValue = 5.0; // item 16 when the selection's bit 0 is set
constexpr uint32_t kUserTextSlots = rec::info::kUserTextSlots;
constexpr uint32_t kTextCapacity = Type5SeriesModel::kItemOutCapacity;

bool IsScale(uint32_t unit) {
    return unit == kScaleCelsius || unit == kScaleFahrenheit || unit == kScaleKelvin;
}

// Half away from zero, held to 0 .. largest (not a number: 0).
uint32_t RoundHeld(double value, double largest) {
    const double rounded = std::round(value);
    if (!(rounded > 0.0)) {
        return 0;
    }
    return rounded >= largest ? static_cast<uint32_t>(largest) : static_cast<uint32_t>(rounded);
}

uint32_t Capability(DeviceModel& model, uint32_t id, uint32_t otherwise) {
    uint32_t words[4] = {};
    if (!model.QueryCapability(id, words)) {
        return otherwise;
    }
    return words[0];
}

uint16_t Capability16(DeviceModel& model, uint32_t id, uint16_t otherwise) {
    uint32_t words[4] = {};
    if (!model.QueryCapability(id, words)) {
        return otherwise;
    }
    uint16_t value = 0;
    std::memcpy(&value, words, sizeof value);
    return value;
}

} // namespace

bool Type5SeriesModel::EncodeConfiguration(BlockListSet& lists, void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr || request->state == nullptr || readSide_ == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (request->statusWord != 0) {
        // A data group is the memory of another logger: nothing of it is written.
        Fail(kErrorNotSupported);
        return false;
    }
    DeviceState& state = *request->state;

    // 1. The new image: the configuration as read.
    const uint32_t length = Capability(*this, 43, kConfigLength);
    ByteBuffer cfg;
    cfg.areaKind = kAreaConfig;
    cfg.address = 0;
    cfg.regionLength = length;
    if (!readSide_->Image().ReadBlock(cfg) || cfg.Length() < length) {
        Fail(kErrorObjectMissing);
        return false;
    }
    cfg.areaKind = kAreaConfig;
    cfg.address = 0;
    cfg.prefixLengths = 0;

    // 2. The old image: as last written where the write side holds it, else as read.
    std::string old(reinterpret_cast<const char*>(cfg.Data()), length);
    {
        ByteBuffer written;
        written.areaKind = kAreaConfig;
        written.address = 0;
        written.regionLength = length;
        if (image.ReadBlock(written) && written.Length() >= length) {
            old.assign(reinterpret_cast<const char*>(written.Data()), length);
        }
    }

    // 3. The records into the new image. An item the model has no place for (items 8, 10 and 13 without
    // capability 45, user texts past the fourth) is left out; any other refusal fails the encode.
    bool stored = true;
    const auto has = [&](uint32_t id, uint32_t index = 0) {
        InfoItem item{};
        return GetItem(item, id, index) && item.length != 0;
    };
    const auto store = [&](uint32_t id, const auto& value, uint32_t index = 0) {
        if (stored && has(id, index) && StoreItem(cfg, &value, id, index) == 0) {
            stored = false;
            Fail(kErrorInvalidItem, id);
        }
    };
    const auto text = [&](uint32_t id, const std::string& value, uint32_t index = 0) {
        char padded[kTextCapacity] = {};
        std::memcpy(padded, value.data(), std::min<size_t>(value.size(), sizeof padded - 1));
        if (stored && has(id, index) && StoreItem(cfg, padded, id, index) == 0) {
            stored = false;
            Fail(kErrorInvalidItem, id);
        }
    };
    const auto bit = [](uint32_t word, uint32_t mask) { return uint32_t{(word & mask) != 0 ? 1u : 0u}; };

    const RecordView option(request->timing);
    if (option.Present()) {
        store(19, bit(option.U16(rec::option::kFlags), 0x0001));
    }

    bool item27Given = false;
    const RecordView status(request->information);
    if (status.Present()) {
        // An empty serial number keeps the logger's; any other must be one (else 0x20000019, extended 40).
        if (const std::string serial = status.Text(rec::status::kSerial, rec::status::kSerialSize); !serial.empty()) {
            text(40, serial);
        }
        text(7, status.Text(rec::status::kText, rec::status::kTextSize));
        if ((status.U16(rec::status::kFlags) & rec::status::kFlagItem27) != 0) {
            const bool longForm = status.Size() >= rec::status::kLongFormSize;
            const uint32_t at = longForm ? rec::status::kLongItem27 : rec::status::kShortItem27;
            if (status.Holds(at, 4)) {
                store(27, status.U32(at));
                item27Given = true;
            }
        }
    }

    const RecordView settings(request->memory);
    if (settings.Present()) {
        store(3, bit(settings.U16(rec::settings::kFlags), 0x0001));
    }

    const RecordView info(request->display);
    if (info.Present()) {
        namespace in = rec::info;
        const uint16_t flags = info.U16(in::kFlags);
        store(38, bit(flags, 0x10));
        store(36, bit(flags, 0x02));
        store(3, uint32_t{1} - bit(flags, 0x01));
        store(26, bit(flags, 0x04));
        store(33, bit(flags, 0x08));
        const uint32_t largestCount = Capability16(*this, 47, 255);
        store(2, std::min<uint32_t>(std::max<uint32_t>(info.U16(in::kCount), 1), largestCount));
        store(6, uint32_t{(info.U16(in::kModeBits) >> 2) & 0x03u});
        const uint16_t second = info.U16(in::kSecond);
        store(21, bit(second, 0x01));
        store(20, bit(second, 0x02));
        const uint16_t options = info.U16(in::kOptions);
        const bool scaled = (options & in::kOptionScaled) != 0;
        store(9, bit(options, 0x01));
        store(10, bit(options, 0x80));
        store(11, bit(options, 0x02));
        store(14, bit(options, 0x08));
        store(12, bit(options, 0x10));
        store(15, bit(options, 0x20));
        store(13, uint32_t{scaled ? 1u : 0u});
        uint32_t selection = info.U32(in::kSelection) & Capability(*this, 52, 3);
        if (selection == 0) {
            selection = 1;
        }
        store(35, selection);
        store(16, (selection & 1u) != 0 ? kFirstSelectionValue : info.F64(in::kValue));
        store(41, std::min<uint32_t>(info.U16(in::kWord), Capability16(*this, 48, 255)));
        const uint16_t unit = info.U16(in::kUnit);
        store(43, uint32_t{IsScale(unit) ? unit : GetOptionsSettings().api.temperatureScale});
        const uint32_t interval = std::max<uint32_t>(info.U32(in::kInterval), 1);
        store(8, scaled ? RoundHeld(interval * kStoredPerScaled, kScaledStoredLargest)
                        : std::min<uint32_t>(interval, kPlainLargest));
        text(1, info.Text(in::kText, in::kUserTexts - in::kText));
        const uint32_t texts = std::min<uint32_t>(info.U16(in::kUserTextCount), kUserTextSlots);
        for (uint32_t k = 0; k < texts; ++k) {
            const uint32_t at = in::kUserTexts + k * in::kUserTextStride + 4;
            text(44, info.Text(at, in::kUserTextStride - 4), k);
        }
    }

    // The password and its bit; the pending mark goes once the encode is made.
    const auto* own = dynamic_cast<const Type5DeviceState*>(&state);
    if (own != nullptr) {
        text(31, std::string(own->passwordText, strnlen(own->passwordText, sizeof own->passwordText)));
    }
    store(30, bit(state.StatusBits(), kType5PasswordSet));
    if (!stored) {
        return false;
    }

    // 4. The range that changed.
    const uint8_t* now = cfg.Data();
    const auto* before = reinterpret_cast<const uint8_t*>(old.data());
    uint32_t start = 0;
    while (start < length && now[start] == before[start]) {
        ++start;
    }
    BlockListSet queued;
    if (start < length) {
        uint32_t end = length;
        while (now[end - 1] == before[end - 1]) {
            --end;
        }
        // 5. The writes.
        const auto write = [&](uint32_t from, uint32_t to) {
            return from >= to || QueueWriteRequest(queued, from, to - from, now + from);
        };
        bool written = false;
        if (item27Given && start < kItem27End && end > kItem27Start) {
            written = write(start, end);
        } else {
            written = (start >= kItem27Start || write(start, kItem27Start)) &&
                      (end <= kItem27End || write(std::max(start, kItem27End), end));
        }
        if (!written) {
            return false;
        }
    }

    // Everything is made: hand it over.
    for (uint32_t which : {BlockListSet::kReplies, BlockListSet::kRequests, BlockListSet::kExpected}) {
        BlockList* from = queued.List(which);
        BlockList* to = lists.List(which);
        if (from == nullptr || to == nullptr) {
            Fail(kErrorObjectMissing);
            return false;
        }
        for (const ByteBuffer& block : *from) {
            if (!to->AppendBlock(block)) {
                Fail(kErrorOutOfMemory, block.Length());
                return false;
            }
        }
    }
    state.SetStatusBits(state.StatusBits() & ~kType5PasswordPending);
    return true;
}

} // namespace kx
