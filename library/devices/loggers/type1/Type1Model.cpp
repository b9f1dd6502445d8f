// The type-1 model's identity, capabilities and state: the version letter and text, the capability table,
// the memory size and data-area start, both identify paths, the handling of blocks after an exchange, the
// address and clock fixing before one, the records' defaults, the state in a stream and the model code.
#include "devices/loggers/type1/Type1Model.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/LoggerModelName.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/LoggerVersionRecord.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// The memory configuration word of generations 1 and 9, which report none: 2048 bytes.
constexpr uint32_t kSmallMemoryWord = 2000;

// Status bytes of the identity: generation and revision, model id (high nibble).
constexpr uint32_t kStatusVersionByte = 9;
constexpr uint32_t kStatusModelByte = 10;

// The product line whose model codes start with "JUF-"/"JUW-" (interface files "JEIFACE").
constexpr uint32_t kJuniverLine = 13;

using CallerRecord = logger_records::Record;

template <typename T> bool Answer(void* out, T value, bool answer = true) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
    return answer;
}

bool KnownGeneration(uint16_t generation) {
    return (generation >= 1 && generation <= 4) || generation == 9;
}

} // namespace

Type1Model::Type1Model(ConnectionRecord* connection) : DeviceModel(connection), extraHeader_(connection) {
    Init();
}

Type1Model::~Type1Model() = default;

uint8_t Type1Model::GetRevisionLetter() {
    uint8_t first = 'a';
    if (Generation() == 1) {
        first = Revision() != 0 ? 'a' : 'c';
    } else if (Generation() == 3) {
        first = Revision() != 0 ? 'a' : 'b';
    }
    return static_cast<uint8_t>(first + ModelIdNibble());
}

bool Type1Model::GetVersionText(char* buffer, uint32_t capacity) {
    char text[24];
    const int length =
        std::snprintf(text, sizeof text, "%hu.%hu%c", Generation(), Revision(), static_cast<char>(GetRevisionLetter()));
    if (buffer == nullptr || length < 0 || static_cast<uint32_t>(length) >= capacity) {
        return false;
    }
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return true;
}

bool Type1Model::QueryCapability(uint32_t id, void* out) {
    const uint16_t gen = Generation();
    const uint16_t rev = Revision();
    const uint16_t model = ModelIdNibble();
    const bool middle = gen == 2 || gen == 3 || gen == 4;
    switch (id) {
    case 5:
        return Answer<uint16_t>(out, 26);
    case 6:
        return (gen == 1 && rev != 0) || (gen == 2 && rev != 0) || (gen == 3 && rev > 1) || gen == 4;
    case 7:
    case 41:
        return ((gen == 1 || gen == 3) && rev != 0) || (gen == 2 && (rev >= 2 || (rev == 1 && model >= 3))) || gen == 4;
    case 8:
        return Answer<uint16_t>(out, 8);
    case 11:
        return gen == 9 ? true : QueryCapability(41, out);
    case 15:
        return gen == 3 ? Answer<uint16_t>(out, 1) : false;
    case 16:
        return (gen == 2 && rev != 0) || (gen == 3 && rev > 2);
    case 17:
        return ((gen == 1 || gen == 3) && rev != 0) || (gen == 2 && (rev > 2 || (rev == 2 && model != 0))) || gen == 4;
    case 20:
        // The configuration area's size, as capability 46, in the u32 the core asks it in.
        return Answer<uint32_t>(out, ConfigAreaSize(), ConfigAreaSize() != 0);
    case 23:
        return QueryCapability(6, nullptr) ? Answer<uint16_t>(out, 15) : Answer<uint16_t>(out, 0, false);
    case 24:
        return Answer<uint16_t>(out, 15300);
    case 25:
        // The core reads this answer as an area kind whose readings are read afresh: 0x4000 names no area,
        // so nothing is discarded (every read goes to the line anyway, and a device loaded from a file keeps
        // the readings it holds).
        return Answer<uint16_t>(out, 0x4000);
    case 26:
        return Answer<uint16_t>(out, 4);
    case 27:
        return gen == 4 ? Answer<uint16_t>(out, 0xFFFF) : Answer<uint16_t>(out, 0, false);
    case 28:
        return gen == 4 ? Answer<uint16_t>(out, 9999) : Answer<uint16_t>(out, 0, false);
    case 29: {
        // The shortest interval: seconds with the seconds byte of the time items (capability 53).
        const uint16_t shortest = QueryCapability(53, nullptr) ? (gen == 3 ? 10 : 5) : 60;
        return Answer<uint16_t>(out, shortest);
    }
    case 30:
        return Answer<uint16_t>(out, 0);
    case 31:
        return false;
    case 34:
        return Answer<uint16_t>(out, 3);
    case 35: {
        uint16_t held = 0;
        if (out != nullptr) {
            std::memcpy(&held, out, sizeof held);
        }
        return held != 0 ? false : Answer<uint16_t>(out, 3);
    }
    case 36:
        return gen == 4 ? Answer<uint16_t>(out, 1) : false;
    case 37:
        if (out == nullptr) {
            return false;
        }
        std::memcpy(out, capability37_, sizeof capability37_);
        return true;
    case 38:
        if (gen == 1) {
            return Answer<uint16_t>(out, 1);
        }
        return middle || gen == 9 ? Answer<uint16_t>(out, 2) : false;
    case 39:
    case 40:
        return true;
    case 42:
        return gen == 1 && rev != 0;
    case 43:
        return (gen == 1 && (rev > 1 || (rev == 1 && model > 1))) ||
               (gen == 2 && (rev > 3 || (rev == 3 && model > 1))) ||
               (gen == 3 && (rev > 2 || (rev == 2 && model > 1))) || gen == 4;
    case 44:
        return gen == 9;
    case 45:
        return Answer<uint16_t>(out, kBaseYear);
    case 46:
        return Answer<uint16_t>(out, static_cast<uint16_t>(ConfigAreaSize()), ConfigAreaSize() != 0);
    case 47:
    case 51:
        return middle;
    case 48:
        return (gen == 2 && rev != 0) || (gen == 3 && rev > 1) || gen == 4;
    case 49:
        if (IsSmallGeneration()) {
            return Answer<uint16_t>(out, 16);
        }
        return middle ? Answer<uint16_t>(out, 24) : false;
    case 50:
        return Answer<uint16_t>(out, static_cast<uint16_t>(kDataAreaSize));
    case 52:
        return Answer<uint16_t>(out, static_cast<uint16_t>(ReportedMemoryWord()));
    case 53:
        return (gen == 2 && rev > 3) || (gen == 3 && rev > 2) || gen == 9;
    default:
        return DeviceModel::QueryCapability(id, out);
    }
}

bool Type1Model::SetCapability(uint32_t id, const void* value) {
    if (id != 37 || value == nullptr) {
        return false;
    }
    std::memcpy(capability37_, value, sizeof capability37_);
    return true;
}

bool Type1Model::ReadFrom(FileStream& stream) {
    const logger_state::IdentitySnapshot identity{this, &part_, &extraHeader_};
    if (!DeviceModel::ReadFrom(stream)) {
        return false;
    }
    if (!extraHeader_.Read(stream)) {
        identity.Restore();
        return false;
    }
    uint32_t start = 0;
    uint32_t word = 0;
    uint32_t status = 0;
    uint16_t words[4] = {};
    uint32_t offset = 0;
    DateTimeValue times[3] = {};
    ReadingsPosition position;
    const uint64_t before = stream.Position();
    stream.ReadU32(&start).ReadU32(&word).ReadU32(&status);
    for (uint16_t& w : words) {
        stream.ReadU16(&w);
    }
    stream.ReadU32(&offset);
    for (DateTimeValue& time : times) {
        time.Read(stream);
    }
    stream.ReadU32(&position.firstIndex).ReadU32(&position.loggedBits).ReadU32(&position.secondBits);
    if (stream.Position() != before + kStateBytes) {
        identity.Restore(); // the stream recorded why it ended early
        return false;
    }
    // The state comes from a file: it must be one this model could have written.
    bool sound = KnownGeneration(VersionMajor()) && VersionMinor() <= 15 && IdWord() <= 15 && status <= 0xFFFFFFu &&
                 words[1] <= 9999 && words[2] <= kTimeHostShifted && words[3] < 60;
    for (const DateTimeValue& time : times) {
        sound = sound && logger_state::IsEmptyOrValid(time);
    }
    if (!sound) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    dataAreaStart_ = start;
    memoryWord_ = word;
    statusValue_ = status;
    startOptions_ = words[0];
    recentCount_ = words[1];
    statusSeconds_ = words[3];
    // Held where its negation, which carries the computer's time back to the logger's, still fits.
    clockOffset_ = logger_state::HeldClockOffset(static_cast<int32_t>(offset));
    configurationTime_ = times[0];
    previousClockSet_ = times[1];
    lastClockSet_ = times[2];
    position_ = position;
    // Cleared on reading: the working word and the word a start command clears.
    workingWord_ = 0;
    timeSource_ = kTimeLogger;
    // The initialised-version words are the second part's.
    initialisedVersion_ = part_.VersionMajor();
    initialisedWords_[0] = part_.VersionMinor();
    initialisedWords_[1] = part_.IdWord();
    return true;
}

bool Type1Model::WriteTo(FileStream& stream) {
    if (!DeviceModel::WriteTo(stream) || !extraHeader_.Write(stream)) {
        return false;
    }
    const uint64_t before = stream.Position();
    stream.WriteU32(dataAreaStart_).WriteU32(memoryWord_).WriteU32(statusValue_);
    stream.WriteU16(startOptions_).WriteU16(recentCount_).WriteU16(timeSource_).WriteU16(statusSeconds_);
    stream.WriteU32(static_cast<uint32_t>(clockOffset_));
    configurationTime_.Write(stream);
    previousClockSet_.Write(stream);
    lastClockSet_.Write(stream);
    stream.WriteU32(position_.firstIndex).WriteU32(position_.loggedBits).WriteU32(position_.secondBits);
    return stream.Position() == before + kStateBytes;
}

bool Type1Model::FormatFirmwareVersion(void* record) {
    uint16_t word = initialisedVersion_;
    if (record != nullptr && !logger_versions::RecordInitialisedWord(connection_, record, word)) {
        return false;
    }
    if (CheckInitialised() && word != 0) {
        char context[16];
        std::snprintf(context, sizeof context, "%hu", word);
        ReportError(connection_, kErrorInitialisedVersion, 0, context);
        return false;
    }
    ReportError(connection_, kErrorNone);
    return true;
}

void Type1Model::SetInitialisedVersion(uint16_t word, bool check) {
    initialisedVersion_ = word;
    initialisedWords_[0] = 0;
    initialisedWords_[1] = 0;
    part_.SetVersion(word, 0);
    part_.SetIdWord(0);
    optionBits_ = check ? (optionBits_ | 1u) : (optionBits_ & ~1u);
}

bool Type1Model::TakeIdentity(ByteBuffer& reply) {
    const uint32_t offset = reply.PayloadOffset();
    if (reply.Data() == nullptr || reply.Length() < offset || reply.Length() - offset < kStatusReplyLength ||
        reply.Data()[offset] != kCommandStatus) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint8_t* status = reply.Data() + offset;
    const uint16_t generation = status[kStatusVersionByte] >> 4;
    const uint16_t revision = status[kStatusVersionByte] & 0x0F;
    if (!KnownGeneration(generation)) {
        // The logger answered, but it is none this library can use.
        char context[16];
        std::snprintf(context, sizeof context, "%hu.%hu", generation, revision);
        ReportError(connection_, kErrorInitialisedVersion, 0, context);
        return false;
    }
    SetVersion(generation, revision);
    SetIdWord(status[kStatusModelByte] >> 4);
    dataAreaStart_ = 0;
    SetInitialisedVersion(0, false);
    position_ = ReadingsPosition{};
    return FormatFirmwareVersion(nullptr);
}

bool Type1Model::CompleteIdentity(ByteBuffer& block) {
    alignas(8) char out[kItemOutCapacity] = {};
    if (FormatItem(out, block, kOperationIdentity, 0) == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint16_t word = 0;
    std::memcpy(&word, out, sizeof word);
    SetInitialisedVersion(word, true);
    return FormatFirmwareVersion(nullptr);
}

bool Type1Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    const uint32_t offset = block.PayloadOffset();
    const uint8_t* data = block.Data() != nullptr && block.Length() > offset ? block.Data() + offset : nullptr;
    const uint32_t length = data != nullptr ? block.Length() - offset : 0;
    if (block.areaKind == kAreaKeyed && data != nullptr) {
        if (data[0] == kCommandStatus && length == kStartLength && block.address == kCommandStatus) {
            // A start command went out: the logger logs from now on.
            if (time != nullptr) {
                std::memcpy(static_cast<SystemTime*>(&configurationTime_), time, sizeof(SystemTime));
            } else if (configurationTime_ == DateTimeValue{}) {
                configurationTime_.SetFromUtcClock();
            }
            timeSource_ = kTimeLogger;
            const uint16_t generation = data[kStatusVersionByte] >> 4;
            if (KnownGeneration(generation)) {
                SetVersion(generation, data[kStatusVersionByte] & 0x0F);
                SetIdWord(data[kStatusModelByte] >> 4);
            }
            return true;
        }
        if (data[0] == kCommandRecent && length >= 3 && data[2] == kCommandProbe) {
            previousClockSet_ = lastClockSet_;
            lastClockSet_.SetFromUtcClock();
            return true;
        }
        return true;
    }
    if (block.areaKind == kAreaConfiguration) {
        if (!KeepConfiguration(block)) {
            return true; // a piece of an area not yet seen whole: nothing to rebuild from
        }
        ByteBuffer& whole = configuration_;
        // The data area the logger holds (item 26 there gives a temperature channel's unit), when read.
        ByteBuffer dataArea;
        bool hasDataArea = false;
        if (readSide_ != nullptr && dataAreaStart_ != 0) {
            dataArea.areaKind = kAreaData;
            dataArea.address = dataAreaStart_;
            dataArea.regionLength = kDataAreaSize;
            hasDataArea = readSide_->ReadBlock(dataArea) && dataArea.Length() >= kDataAreaSize;
        }
        if (attachedState_ != nullptr && !BuildChannels(*attachedState_, whole, hasDataArea ? &dataArea : nullptr)) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        // The option byte (item 57), which the logging options are read from.
        alignas(8) char option[kItemOutCapacity] = {};
        if (FormatItem(option, whole, 57, 0) != 0) {
            startOptions_ = static_cast<uint8_t>(option[0]);
        }
        // Item 61, the memory configuration word, must name a memory size.
        alignas(8) char out[kItemOutCapacity] = {};
        if (FormatItem(out, whole, 61, 0) != 0) {
            uint32_t word = 0;
            std::memcpy(&word, out, sizeof word);
            if (word == 0 || MemorySizeOf(word) == 0) {
                Fail(kErrorMemoryCorrupt);
                return false;
            }
            if (!IsSmallGeneration()) {
                memoryWord_ = word;
                UpdateDataAreaStart();
            }
        } else if (!IsSmallGeneration() && HasItem(whole, 61, 0) != 0) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
    }
    return true;
}

bool Type1Model::KeepConfiguration(const ByteBuffer& block) {
    const uint32_t offset = block.PayloadOffset();
    const uint32_t size = ConfigAreaSize();
    if (block.Data() == nullptr || block.Length() < offset || size == 0) {
        return false;
    }
    const uint32_t payload = std::min(block.Length() - offset, block.regionLength);
    if (block.address == 0 && payload >= size) {
        // The whole area: kept as it came.
        if (!configuration_.Assign(block)) {
            configuration_.Release();
            return false;
        }
        return true;
    }
    // A piece written into an area held whole: the held copy takes it.
    const uint32_t heldOffset = configuration_.PayloadOffset();
    if (configuration_.Length() < heldOffset || configuration_.Length() - heldOffset < size ||
        uint64_t{block.address} + payload > size) {
        return false;
    }
    std::memcpy(configuration_.Data() + heldOffset + block.address, block.Data() + offset, payload);
    return true;
}

bool Type1Model::FixDataAreaBlock(ByteBuffer& block) {
    if (dataAreaStart_ == 0) {
        block.areaKind = 0; // the logger has no data area: nothing to exchange
        return true;
    }
    block.address = dataAreaStart_;
    // A memory read's echo carries the address bytes: they follow the address.
    uint8_t* data = block.Data();
    if (data != nullptr && block.Length() >= kMemoryPrefix && data[0] == kCommandRead) {
        PutAddress(block, dataAreaStart_);
    }
    return true;
}

bool Type1Model::PrepareReply(ByteBuffer& block) {
    if (block.areaKind == kAreaData) {
        return FixDataAreaBlock(block);
    }
    return true;
}

bool Type1Model::PrepareRequest(ByteBuffer& block) {
    const uint8_t* data = block.Data();
    if (block.areaKind == kAreaData) {
        if (data != nullptr && block.Length() != 0 && (data[0] == 0xE8 || data[0] == 0xE9 || data[0] == kCommandRead)) {
            return FixDataAreaBlock(block);
        }
        return true;
    }
    if (block.areaKind == kAreaKeyed && data != nullptr && block.Length() >= 5 && data[0] == kCommandClock) {
        // The logger's clock is set to the host's time as the logger should see it: UTC less the clock offset,
        // as ClockTime reads a shifted host clock, to the nearest second (a count of minutes and the seconds
        // byte; the seconds go out too, so the clock is not left up to a minute off).
        DateTimeValue now{};
        if (!now.SetFromUtcClock() || !now.AddSeconds(-clockOffset_) || !now.AddSeconds(-workingWord_) ||
            (now.milliseconds >= 500 && !now.AddSeconds(1))) {
            Fail(kErrorInvalidItem);
            return false;
        }
        const uint16_t year =
            attachedState_ != nullptr && attachedState_->Year() != 0 ? attachedState_->Year() : kBaseYear;
        const int64_t minutes = now.MinutesSince(year);
        if (minutes < 0 || minutes > 0xFFFFFF) {
            // A count the logger cannot hold would set its clock years off.
            Fail(kErrorInvalidItem);
            return false;
        }
        uint8_t* bytes = block.Data();
        bytes[1] = static_cast<uint8_t>(now.second);
        bytes[2] = static_cast<uint8_t>(minutes >> 16);
        bytes[3] = static_cast<uint8_t>(minutes >> 8);
        bytes[4] = static_cast<uint8_t>(minutes);
    }
    return true;
}

bool Type1Model::PrepareExpected(ByteBuffer& block) {
    return PrepareReply(block);
}

uint32_t Type1Model::FamilyQuery(uint32_t) {
    // A record pointer does not fit the argument: the device calls FillInfoDefaults itself.
    return 1;
}

bool Type1Model::GetModelName(char* buffer, uint32_t) {
    return logger_names::NoModelName(connection_, buffer);
}

void Type1Model::FillInfoDefaults(InformationRequest& request) {
    namespace status = type1records::status;
    namespace settings = type1records::settings;
    CallerRecord information(request.information);
    if (information.Present()) {
        uint16_t width = 0;
        QueryCapability(49, &width);
        information.U32(status::kType, 1);
        information.U16(status::kSubkind, 8);
        information.U16(status::kSampleWidth, width);
        information.MaskU16(status::kFlags, static_cast<uint16_t>(~status::kFlagsClearedByDefaults));
        information.U32(status::kTrailingWord, 0);
    }
    CallerRecord memory(request.memory);
    if (memory.Present()) {
        uint16_t value = 0;
        QueryCapability(24, &value);
        memory.U32(settings::kCapability24, value);
        value = 0;
        QueryCapability(29, &value);
        memory.U32(settings::kCapability29, value);
        uint16_t flags = 0;
        if (QueryCapability(7, nullptr)) {
            flags |= 0x0001;
        }
        if (QueryCapability(41, nullptr)) {
            flags |= 0x0002;
        }
        memory.U16(settings::kDefaultFlags, flags);
        value = 0;
        QueryCapability(5, &value);
        memory.U16(settings::kCapability5, value);
    }
}

// The model code: prefix, two-letter configuration code, sensor codes.
//
//   prefix       product line 13 (interface files "JEIFACE"): "JUF-", or "JUW-" when a channel of kind 8
//                reports option 7 (its option bit 0x80); every other line: "KLF-" / "KLW-" likewise.
//   "option 2" below is the channel's option mask 2 (the channel shares its sensor).
//   code         the first rule that holds:
//                  status flag bit 3 ........................ "FA"
//                  status flag bit 4 ........................ "FB"
//                  a second channel of kind 2 (humidity) .... "RH"
//                  a channel of kind 4 (counter) ............ "CT"
//                  capability 44 ............................ "HT"
//                  two channels, both with option 2 ......... "DE"
//                  two channels, neither with option 2 ...... "DT"
//                  one channel (the first): kind 8 with option 2 "TE", kind 8 "TI", kind 16 "TC",
//                  kind 1 "RC", kind 2 "RH", any other "XX"; two channels that differ in option 2 are
//                  named by the first one the same way
//   sensor codes "-" and the first channel's sensor code, then the second's when it differs, when either
//                channel has one.
bool Type1Model::GetModelName(char* buffer, uint32_t capacity, const Type1DeviceState& state, uint16_t statusFlags) {
    if (buffer == nullptr || capacity == 0) {
        Fail(kErrorBadArgument);
        return false;
    }
    // The channel options asked: 2 (the channel shares its sensor, as the channels are built) and bit 7.
    constexpr uint32_t kOption2 = 2u;
    constexpr uint32_t kOption7 = 1u << 7;
    const Channel* first = state.ChannelAt(0);
    const Channel* second = state.ChannelAt(1);
    const Channel* channels[2] = {first, second};
    bool wide = false;
    bool counter = false;
    for (const Channel* channel : channels) {
        if (channel != nullptr) {
            wide = wide || (channel->GetChannelType() == kChannelTemperature && channel->HasOption(kOption7));
            counter = counter || channel->GetChannelType() == kChannelCounter;
        }
    }
    const bool juniver = GetProductLine() == kJuniverLine;
    const char* prefix = juniver ? (wide ? "JUW-" : "JUF-") : (wide ? "KLW-" : "KLF-");

    const auto single = [](const Channel* channel) -> const char* {
        if (channel == nullptr) {
            return "XX";
        }
        switch (channel->GetChannelType()) {
        case kChannelTemperature:
            return channel->HasOption(kOption2) ? "TE" : "TI";
        case kChannelThermocouple:
            return "TC";
        case kChannelRawCount:
            return "RC";
        case kChannelHumidity:
            return "RH";
        default:
            return "XX";
        }
    };
    const char* code = nullptr;
    if ((statusFlags & 0x0008) != 0) {
        code = "FA";
    } else if ((statusFlags & 0x0010) != 0) {
        code = "FB";
    } else if (second != nullptr && second->GetChannelType() == kChannelHumidity) {
        code = "RH";
    } else if (counter) {
        code = "CT";
    } else if (QueryCapability(44, nullptr)) {
        code = "HT";
    } else if (first != nullptr && second != nullptr && first->HasOption(kOption2) == second->HasOption(kOption2)) {
        code = first->HasOption(kOption2) ? "DE" : "DT";
    } else {
        code = single(first != nullptr ? first : second);
    }

    char text[64];
    int length = std::snprintf(text, sizeof text, "%s%s", prefix, code);
    const uint16_t firstCode = first != nullptr ? first->SensorCode() : 0;
    const uint16_t secondCode = second != nullptr ? second->SensorCode() : 0;
    if (firstCode != 0 || secondCode != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "-%hu", firstCode);
        if (second != nullptr && secondCode != firstCode) {
            std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "%hu", secondCode);
        }
    }
    std::snprintf(buffer, capacity, "%s", text);
    return true;
}

uint32_t Type1Model::ReportedMemoryWord() const {
    if (IsSmallGeneration()) {
        return kSmallMemoryWord;
    }
    return KnownGeneration(Generation()) ? memoryWord_ : 0;
}

uint32_t Type1Model::MemorySizeOf(uint32_t word) const {
    const uint32_t high = (word >> 12) & 0x0F;
    const uint32_t middle = (word >> 8) & 0x0F;
    if (high == 0) {
        if (middle == 3 || middle == 5 || middle == 7) {
            return IsSmallGeneration() ? 2048 : 4096;
        }
        return middle == 11 || middle == 13 || middle == 15 ? 4096 : 0;
    }
    switch (high) {
    case 1:
        return 8192;
    case 3:
        return 16384;
    case 7:
        return 32768;
    case 9:
        return 40960;
    case 11:
        return 49152;
    default:
        return 0;
    }
}

uint32_t Type1Model::MemorySize() const {
    return MemorySizeOf(ReportedMemoryWord());
}

void Type1Model::UpdateDataAreaStart() {
    dataAreaStart_ = 0;
    if (!QueryCapability(48, nullptr)) {
        return;
    }
    const uint32_t size = MemorySize();
    const uint32_t word = ReportedMemoryWord();
    if (size == 0 || word == 0 || size < kDataAreaSize) {
        return;
    }
    const uint32_t start = size - kDataAreaSize;
    // The data area must lie behind the configuration area and the readings.
    if (uint64_t{start} < uint64_t{word} + ConfigAreaSize()) {
        return;
    }
    dataAreaStart_ = start;
}

void Type1Model::Init() {
    position_ = ReadingsPosition{};
    statusValue_ = 0;
    memoryWord_ = 0;
    dataAreaStart_ = 0;
    clockOffset_ = 0;
    workingWord_ = 0;
    startOptions_ = 0;
    recentCount_ = 0;
    timeSource_ = 0;
    statusSeconds_ = 0;
}

bool Type1Model::SupportsVersion(uint16_t major, uint16_t minor, uint16_t modelId) {
    return KnownGeneration(major) && minor <= 15 && modelId <= 15;
}

bool Type1Model::IsKnownGeneration() const {
    return KnownGeneration(Generation());
}

uint32_t Type1Model::ConfigAreaSize() const {
    if (IsSmallGeneration()) {
        return 48;
    }
    return KnownGeneration(Generation()) ? 96 : 0;
}

} // namespace kx
