// The type-10 model's identity, capabilities, version check, state in a data file, clock and model name.
#include "devices/loggers/type10/Type10Model.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/LoggerModelName.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

namespace {

// Places in a version-info record: the hardware version and the initialised-version number (the second
// part's major version).
constexpr uint32_t kRecordMajorOffset = 8;
constexpr uint32_t kRecordMinorOffset = 10;
constexpr uint32_t kRecordInitialisedOffset = 13;

// Bytes of the state behind the base part in a data file: flags and status (u16), resolution code (u8),
// clock mode (u16), capacity, write position and clock offset (u32), the reference time (stored form).
constexpr uint64_t kStateBytes = 2 + 2 + 1 + 2 + 3 * 4 + DateTimeValue::kStoredSize;

// The product-line kind whose model names carry no hyphens and whose interface leaves out the channel texts
// when capability 42 holds.
constexpr uint32_t kLineCompact = 10;
// Product lines with prefixes of their own.
constexpr uint32_t kLineJuy = 13;
constexpr uint32_t kLinePy = 12;

uint16_t RangeOf(const Channel& channel) {
    return channel.HasOption(2) ? 2 : 1;
}

} // namespace

Type10Model::Type10Model(ConnectionRecord* connection) : DeviceModel(connection) {}

Type10Model::~Type10Model() = default;

uint16_t Type10Model::GetModelId() {
    return IdWord() > 25 ? static_cast<uint16_t>(IdWord() - 26) : IdWord();
}

uint8_t Type10Model::GetRevisionLetter() {
    return IdWord() <= 25 ? static_cast<uint8_t>('a' + IdWord()) : 0;
}

bool Type10Model::QueryCapability(uint32_t id, void* out) {
    auto put16 = [out](uint16_t value) {
        if (out != nullptr) {
            std::memcpy(out, &value, sizeof value);
        }
    };
    auto put32 = [out](uint32_t value) {
        if (out != nullptr) {
            std::memcpy(out, &value, sizeof value);
        }
    };
    switch (id) {
    case 5:
        put16(58);
        return true;
    case 8:
        put16(10);
        return true;
    case 16:
        if (VersionMajor() == 0) {
            Fail(kErrorNotSupported);
            return false;
        }
        return true;
    case 17:
    case 31:
    case 40:
    case 41:
        return true;
    case 19:
        put16(0x8000);
        return true;
    case 20:
        put32(768);
        return true;
    case 23:
        put16(15);
        return QueryCapability(6, nullptr);
    case 24:
        put32(15300);
        return true;
    case 25:
        put32(0x8000);
        return true;
    case 26:
        put16(8);
        return true;
    case 27:
    case 28:
        put32(0);
        Fail(kErrorNotSupported);
        return false;
    case 29:
        put32(1);
        return true;
    case 30:
        put16(0);
        return true;
    case 34:
    case 38:
        put16(kChannelCount);
        return true;
    case 35: {
        uint16_t held = 0;
        if (out != nullptr) {
            std::memcpy(&held, out, sizeof held);
        }
        if (out == nullptr || held != 0) {
            Fail(kErrorNotSupported);
            return false;
        }
        put16(kChannelCount);
        return true;
    }
    case 36:
    case 37:
    case 39:
    case 42:
        Fail(kErrorNotSupported);
        return false;
    default:
        return DeviceModel::QueryCapability(id, out);
    }
}

bool Type10Model::SetCapability(uint32_t, const void*) {
    Fail(kErrorNotSupported);
    return false;
}

bool Type10Model::FormatFirmwareVersion(void* record) {
    uint16_t initialised = InitialisedVersion();
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        if (platform::LoadLE32(bytes) < kVersionInfoMinimumSize) {
            Fail(kErrorBadArgument);
            return false;
        }
        // The record's hardware version has no say here: only the initialised-version number is checked.
        (void)platform::LoadLE16(bytes + kRecordMajorOffset);
        (void)platform::LoadLE16(bytes + kRecordMinorOffset);
        initialised = platform::LoadLE16(bytes + kRecordInitialisedOffset);
    }
    if ((flags_ & kFlagVersionTaken) != 0 && initialised != 0) {
        char context[16];
        std::snprintf(context, sizeof context, "%hu", initialised);
        ReportError(connection_, kErrorInitialisedVersion, 0, context);
        return false;
    }
    ReportError(connection_, kErrorNone);
    return true;
}

void Type10Model::SetInitialisedVersion(uint16_t number, bool taken) {
    part_.SetVersion(number, 0);
    part_.SetIdWord(0);
    flags_ = static_cast<uint16_t>(taken ? (flags_ | kFlagVersionTaken) : (flags_ & ~kFlagVersionTaken));
}

// ---- The instrument's clock ----

bool Type10Model::GetClock(DateTimeValue* time) {
    if (time == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (const uint32_t code = logger_state::InstrumentTime(clockMode_, clockOffset_, *time); code != 0) {
        Fail(code);
        return false;
    }
    return true;
}

// ---- Sizes and battery counts ----

uint32_t Type10Model::MemorySizeBytes() const {
    const uint64_t bytes = 2 * uint64_t{capacity_} + kConfigLength;
    const uint64_t rounded = (bytes + kMemoryUnit - 1) / kMemoryUnit * kMemoryUnit;
    return static_cast<uint32_t>(std::min<uint64_t>(rounded, 0x7FFFE000u));
}

uint16_t Type10Model::BatteryLifeHours(uint32_t rated) {
    const uint32_t count = rated == 0 ? 81000000u : rated;
    return static_cast<uint16_t>(std::min<uint32_t>(count / 3600u, 0xFFFFu));
}

int32_t Type10Model::BatteryLeft(uint32_t rated, uint32_t used, bool identificationFlag) {
    // Nine tenths of a 32-bit count need more than 32 bits on the way.
    if (!identificationFlag || uint64_t{used} >= 9 * uint64_t{rated} / 10) {
        return 0;
    }
    return static_cast<int32_t>(std::min<uint32_t>(rated - used, 0x7FFFFFFFu));
}

// ---- The model name ----

// The name is a prefix by product line, a body code by the channels, the channels' short texts, the memory
// size in units of 2 KB readings (4 per 8 KB of memory) and "L" for a logger with a display:
//   prefix  "KXL" on product line 10 (no hyphens in the whole name there); "JUY-" line 13; "PY-" line 12;
//           otherwise "TLP-" when a temperature channel (kind 8) is an added probe and the state holds a
//           value of item 8 or 9, else "TL-"
//   body    "DX" state word bit 3; "HHT" the third channel measures humidity; "HT" the second one does;
//           "CN" a counter channel; "EX" capability 42; "DE" two or more channels all added probes, "DT"
//           two or more others; one channel: "TE" an added temperature probe, "TI" a built-in one, "TC" a
//           thermocouple, "HU" humidity, "XC" any other kind
// e.g. "TL-DT-T1-8L": two built-in temperature channels, 32000 slots, a display.
bool Type10Model::GetModelName(char* buffer, uint32_t capacity, const Type10DeviceState* state) {
    const uint16_t count = state != nullptr ? state->ChannelCount() : 0;
    if (count == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (buffer == nullptr || capacity == 0) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint32_t line = GetProductLine();
    const bool compact = line == kLineCompact;
    const Channel* channels[kChannelCount] = {state->ChannelAt(0), state->ChannelAt(1), state->ChannelAt(2)};

    std::string name;
    if (compact) {
        name = "KXL";
    } else if (line == kLineJuy) {
        name = "JUY-";
    } else if (line == kLinePy) {
        name = "PY-";
    } else {
        bool addedProbe = false;
        for (const Channel* channel : channels) {
            addedProbe = addedProbe || (channel != nullptr && channel->GetChannelType() == kChannelTemperature &&
                                        RangeOf(*channel) == 2);
        }
        const bool itemsHeld = state->Word(kType10WordItem8) != 0 || state->Word(kType10WordItem9) != 0;
        name = addedProbe && itemsHeld ? "TLP-" : "TL-";
    }

    // Capability 42 (an extended interface): this model never answers it, so its code and the compact
    // name without texts stay unused here.
    const bool extended = false;
    auto kindOf = [&](uint32_t i) { return channels[i] != nullptr ? channels[i]->GetChannelType() : uint16_t{0}; };
    if ((state->StatusBits() & kType10StateNameBody) != 0) {
        name += "DX";
    } else if (kindOf(2) == kChannelHumidity) {
        name += "HHT";
    } else if (kindOf(1) == kChannelHumidity) {
        name += "HT";
    } else if (kindOf(0) == kChannelCounter || kindOf(1) == kChannelCounter || kindOf(2) == kChannelCounter) {
        name += "CN";
    } else if (extended) {
        name += "EX";
    } else if (count >= 2) {
        bool allAdded = true;
        for (uint32_t i = 0; i < count; ++i) {
            allAdded = allAdded && RangeOf(*channels[i]) == 2;
        }
        name += allAdded ? "DE" : "DT";
    } else {
        const uint16_t kind = kindOf(0);
        name += kind == kChannelTemperature    ? (RangeOf(*channels[0]) == 2 ? "TE" : "TI")
                : kind == kChannelThermocouple ? "TC"
                : kind == kChannelHumidity     ? "HU"
                                               : "XC";
    }

    if (!(extended && compact)) {
        char texts[kChannelCount][32] = {};
        for (uint32_t i = 0; i < kChannelCount; ++i) {
            if (channels[i] != nullptr) {
                channels[i]->GetShortName(texts[i], sizeof texts[i]);
            }
        }
        if (texts[0][0] != '\0' || texts[1][0] != '\0' || texts[2][0] != '\0') {
            const std::string first = texts[0];
            name += '-';
            name += first;
            const bool second = texts[1][0] != '\0';
            const bool third = texts[2][0] != '\0';
            if (second && third) {
                if (!(first == texts[1] && first == texts[2])) {
                    name += texts[1];
                    name += texts[2];
                }
            } else if (second || third) {
                const char* text = second ? texts[1] : texts[2];
                if (first != text) {
                    name += text;
                }
            }
        }
    }
    if (!compact) {
        name += '-';
    }
    name += std::to_string(4ul * (MemorySizeBytes() / kMemoryUnit));
    if ((state->StatusBits() & kType10StateDisplay) != 0) {
        name += compact ? "L" : "-L";
    }
    return logger_names::PutModelName(connection_, name, buffer, capacity);
}

bool Type10Model::GetModelName(char* buffer, uint32_t) {
    return logger_names::NoModelName(connection_, buffer);
}

// ---- State in a data file ----

bool Type10Model::ReadFrom(FileStream& stream) {
    const logger_state::IdentitySnapshot identity{this, &part_};
    if (!DeviceModel::ReadFrom(stream)) {
        identity.Restore();
        return false;
    }
    uint16_t flags = 0;
    uint16_t status = 0;
    uint8_t resolution = 0;
    uint16_t mode = 0;
    uint32_t capacity = 0;
    uint32_t position = 0;
    uint32_t offset = 0;
    DateTimeValue reference{};
    const uint64_t before = stream.Position();
    stream.ReadU16(&flags).ReadU16(&status);
    if (stream.Position() == before + 4) {
        stream.Read(&resolution, 1);
    }
    stream.ReadU16(&mode).ReadU32(&capacity).ReadU32(&position).ReadU32(&offset);
    reference.Read(stream);
    if (stream.Position() != before + kStateBytes) {
        identity.Restore(); // the stream recorded why it ended early
        return false;
    }
    // The state comes from a file: it must be one this model could have written. The version and the id are
    // nibbles and a byte of the identification reply, the initialised version four bits of item 53, the
    // capacity and the write position 16-bit items (the position -1 while unknown).
    const auto signedPosition = static_cast<int32_t>(position);
    const bool sound = VersionMajor() <= 15 && VersionMinor() <= 15 && IdWord() <= 0xFF && part_.VersionMajor() <= 15 &&
                       (flags & ~kFlagVersionTaken) == 0 && status <= 0xFF && mode <= kClockSet && capacity <= 0xFFFF &&
                       signedPosition >= -1 && signedPosition <= 0xFFFF && logger_state::IsEmptyOrValid(reference);
    if (!sound) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    flags_ = flags;
    status_ = status;
    resolutionCode_ = resolution;
    clockMode_ = mode;
    capacity_ = capacity;
    writePosition_ = signedPosition;
    clockOffset_ = static_cast<int32_t>(offset);
    referenceTime_ = reference;
    return true;
}

bool Type10Model::WriteTo(FileStream& stream) {
    if (!DeviceModel::WriteTo(stream)) {
        return false;
    }
    const uint64_t before = stream.Position();
    stream.WriteU16(flags_).WriteU16(status_);
    stream.Write(&resolutionCode_, 1);
    stream.WriteU16(clockMode_).WriteU32(capacity_);
    stream.WriteU32(static_cast<uint32_t>(writePosition_)).WriteU32(static_cast<uint32_t>(clockOffset_));
    referenceTime_.Write(stream);
    return stream.Position() == before + kStateBytes;
}

} // namespace kx
