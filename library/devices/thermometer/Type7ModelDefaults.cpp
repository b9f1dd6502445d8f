// The defaults the thermometer's model gives the records of an information request before anything was
// read from an instrument.
#include "devices/thermometer/Type7Model.h"

#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/FlagToIndex.h"
#include "core/settings/OptionsSettings.h"
#include "core/text/ReportDates.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/Locale.h"

#include <cstring>

namespace kx {

namespace {

// Fills the records an information request points to with starting values, so a caller has usable
// settings before an instrument has answered. Each record is optional and carries its own size; a
// small bounds-checked wrapper drops writes that would pass its end. The values come from
// constants, from the model's capabilities, from its name limits and from the library's options.
// Scales and flag words already in a record are partly kept, so the caller must have set them, and
// the size, beforehand.
constexpr uint32_t kFamily = 7;

// A caller's record: its own size first, then fields a record too small for does not receive.
class Record {
public:
    // A null record gets size 0, so every later write is dropped and reads give 0; callers need no
    // null check of their own.
    explicit Record(void* record) : bytes_(static_cast<uint8_t*>(record)) {
        size_ = bytes_ != nullptr ? platform::LoadLE32(bytes_) : 0;
    }
    bool Given() const { return bytes_ != nullptr; }
    uint32_t Size() const { return size_; }

    void PutU16(uint32_t offset, uint16_t value) {
        if (Fits(offset, 2)) {
            platform::StoreLE16(bytes_ + offset, value);
        }
    }
    void PutU32(uint32_t offset, uint32_t value) {
        if (Fits(offset, 4)) {
            platform::StoreLE32(bytes_ + offset, value);
        }
    }
    // The double is copied in the host's byte order, unlike the integers, which are stored low
    // byte first. Copying bytes also spares the offset from having to be aligned.
    void PutReal(uint32_t offset, double value) {
        if (Fits(offset, sizeof value)) {
            std::memcpy(bytes_ + offset, &value, sizeof value);
        }
    }
    uint16_t GetU16(uint32_t offset) const { return Fits(offset, 2) ? platform::LoadLE16(bytes_ + offset) : 0; }

private:
    // The sum is made in 64 bits so that a large offset cannot wrap round to a small one. A double
    // at offset 92 needs a size of at least 100.
    bool Fits(uint32_t offset, uint32_t width) const { return Given() && uint64_t{offset} + width <= size_; }

    uint8_t* bytes_;
    uint32_t size_ = 0;
};

// The library's temperature scale for a record whose own is none of Celsius, Fahrenheit and Kelvin.
uint16_t ScaleOrLibrarys(uint16_t scale) {
    // A valid scale wins. The library's own setting is returned as it stands, without the same
    // check.
    return IsTemperatureScale(scale) ? scale : GetOptionsSettings().api.temperatureScale;
}

} // namespace

bool Type7Model::FillDefaults(InformationRequest& request) {
    // The capability query takes an untyped pointer, so the variable's width must match what the
    // id writes. Its answer is ignored: an id that writes nothing yields 0.
    const auto capabilityU16 = [this](uint32_t id) {
        uint16_t value = 0;
        QueryCapability(id, &value);
        return value;
    };
    const auto capabilityReal = [this](uint32_t id) {
        double value = 0.0;
        QueryCapability(id, &value);
        return value;
    };

    Record about(request.about);
    about.PutU32(4, kFamily);

    Record information(request.information);
    information.PutU32(4, kFamily);
    information.PutU16(8, 10);
    information.PutU16(10, 1);
    information.PutU16(12, 1);
    information.PutU16(16, 3);
    information.PutU16(48, capabilityU16(52));
    information.PutU16(50, capabilityU16(52));

    Record memory(request.memory);
    memory.PutU16(28, 64);

    if (request.channels != nullptr) {
        for (uint16_t i = 0; i < request.channelCount; ++i) {
            auto* channel = static_cast<ChannelRecord*>(request.channels[i]);
            // The fields below are written through the structure, without the wrapper's bounds
            // check, so the record must hold the whole of it. A null or shorter one is skipped and
            // the loop goes on.
            if (channel == nullptr || Record(channel).Size() < ChannelRecord::kSize) {
                continue;
            }
            // The probe's channel: a temperature, logged, with its limits in every place they are kept.
            channel->types = 8;
            channel->currentType = 8;
            channel->flags = static_cast<uint16_t>(channel->flags | 0x0001);
            channel->recordWord = 2;
            channel->words[0] = 2;
            channel->words[1] = 1;
            channel->decimals = 10;
            channel->bitCount = 12;
            channel->firstValidIndex = 33;
            channel->channelValues[0] = 0;
            channel->channelValues[1] = 0;
            channel->counterWord = 0;
            // The entry is chosen by the current type, so that must be set first.
            ChannelRecordEntry& entry = channel->entries[FlagToIndex(channel->currentType)];
            const uint16_t scale = ScaleOrLibrarys(entry.scale);
            entry.scale = scale;
            double low = capabilityReal(71);
            double high = capabilityReal(62);
            // Both limits are converted in place into the entry's scale before they are stored, so
            // the numbers agree with the scale beside them.
            ConvertTemperature(low, scale, kScaleCelsius);
            ConvertTemperature(high, scale, kScaleCelsius);
            entry.lowLimit = low;
            entry.highLimit = high;
            entry.allowedLow = low;
            entry.allowedHigh = high;
            entry.rangeLow = low;
            entry.rangeHigh = high;
            entry.values[0] = 1.0;
        }
    }

    Record timing(request.timing);
    if (timing.Given()) {
        uint16_t flags = 0x0001;
        const uint32_t maxima[3] = {49, 50, 51};
        for (uint32_t i = 0; i < 3; ++i) {
            double maximum = 0.0;
            if (QueryCapability(maxima[i], &maximum)) {
                // Bits 1 to 3 mark which maxima were answered: id 49 sets 2 and fills offset 60,
                // id 50 sets 4 and fills 68, id 51 sets 8 and fills 76. With all three the word is
                // 0x000F.
                flags = static_cast<uint16_t>(flags | (2u << i));
                timing.PutReal(60 + 8 * i, maximum);
            }
        }
        // Merged by OR, so flags the caller had set survive.
        timing.PutU16(4, static_cast<uint16_t>(timing.GetU16(4) | flags));
        timing.PutU16(6, 0);
        timing.PutU16(8, 3);
        timing.PutU16(10, ScaleOrLibrarys(timing.GetU16(10)));
        timing.PutReal(52, capabilityReal(69));
        timing.PutReal(84, capabilityReal(42));
        timing.PutReal(92, capabilityReal(43));
    }

    Record display(request.display);
    // 34 bytes are what the last field of this block, two bytes at offset 32, needs.
    if (display.Given() && display.Size() > 33) {
        display.PutU32(4, kFamily);
        display.PutU16(12, 12);
        display.PutU16(14, 0);
        display.PutU16(18, 20);
        display.PutU16(22, 8);
        display.PutU16(24, 20);
        display.PutU16(26, capabilityU16(65));
        display.PutU16(16, capabilityU16(61));
        display.PutU16(20, capabilityU16(56));
        display.PutU16(28, capabilityU16(55));
        display.PutU16(30, capabilityU16(60));
        display.PutU16(32, capabilityU16(63));
        // Bit 0: dates shown month first, as the locale writes them (a report language as the library's
        // own table does).
        const uint32_t order = ReportDateOrder(GetOptionsSettings().lib.localeId);
        const uint16_t monthFirst = order == platform::kDateOrderMonthDayYear ? 1 : 0;
        // Bits 0 and 1 are both cleared before the order is set, the rest is kept: 0x0007 becomes
        // 0x0005 with the month first, otherwise 0x0004.
        display.PutU16(8, static_cast<uint16_t>((display.GetU16(8) & ~0x0003u) | monthFirst));
        // Longer records get the later fields in whole groups: 40 bytes for the three name limits,
        // 46 for the next three fields. A record of 43 bytes gets the first group alone.
        if (display.Size() >= 40) {
            display.PutU16(34, nameLimits_[0]);
            display.PutU16(36, nameLimits_[1]);
            display.PutU16(38, nameLimits_[2]);
        }
        if (display.Size() > 45) {
            display.PutU16(40, capabilityU16(68));
            display.PutU16(42, 20);
            display.PutU16(44, nameLimits_[3]);
        }
    }
    return true;
}

} // namespace kx
