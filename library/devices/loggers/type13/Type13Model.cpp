// The type-13/14 model: identity, capabilities, the version check, the saved state, the logger's time and the
// model name.
#include "devices/loggers/type13/Type13Model.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/LoggerModelName.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/type13/Type13State.h"
#include "platform/ByteOrder.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

namespace {

// Places in a version-info record: the family code, the version, and the layout version (the second part's
// major version).
constexpr uint32_t kRecordFamilyOffset = 4;
constexpr uint32_t kRecordMajorOffset = 8;
constexpr uint32_t kRecordLayoutOffset = 13;

// Bytes of the state behind the base part in a data file: time mode (u16), clock offset (u32), variant,
// control bits and the identity-checked byte, the reference time (stored form).
constexpr uint64_t kStateBytes = 2 + 4 + 3 + DateTimeValue::kStoredSize;

// Product lines with model-name prefixes of their own.
constexpr uint32_t kLineJuk = 13;
constexpr uint32_t kLinePk = 12;

} // namespace

Type13Model::Type13Model(ConnectionRecord* connection) : DeviceModel(connection) {}

Type13Model::~Type13Model() = default;

bool Type13Model::Init14() {
    timeMode_ = 0;
    referenceTime_ = DateTimeValue{};
    clockOffset_ = 0;
    variant_ = 0;
    controlBits_ = 0;
    identityChecked_ = 0;
    statusByte_ = 0;
    return true;
}

bool Type13Model::GetVersionText(char* buffer, uint32_t capacity) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%hu.%hu", VersionMajor(), VersionMinor());
    if (buffer == nullptr || n < 0 || static_cast<uint32_t>(n) + 1 > capacity) {
        return false;
    }
    std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
    return true;
}

uint32_t Type13Model::GetTypeCode() {
    return 0x10000u | GetFamilyCode();
}

bool Type13Model::QueryCapability(uint32_t id, void* out) {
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
        put16(36);
        return true;
    case 6:
    case 16:
    case 17:
    case 40:
    case 41:
        return true;
    case 7:
    case 15:
    case 31:
    case 36:
    case 39:
        Fail(kErrorNotSupported);
        return false;
    case 8:
        put16(8);
        return true;
    case 20:
    case 21:
        put32(kReadingsStart);
        return true;
    case 22:
    case 23:
        put16(15);
        return true;
    case 24:
        put32(15300);
        return true;
    case 25:
        put32(8096);
        return true;
    case 26:
        put16(4);
        return true;
    case 29:
        put32(60);
        return true;
    case 30:
        put16(0);
        return true;
    case 34:
        put16(3);
        return true;
    case 35: {
        if (out == nullptr) {
            return true;
        }
        uint16_t held = 0;
        std::memcpy(&held, out, sizeof held);
        if (held != 0) {
            Fail(kErrorNotSupported);
            return false;
        }
        put16(3);
        return true;
    }
    case 37:
        if (out == nullptr) {
            Fail(kErrorNotSupported);
            return false;
        }
        std::memcpy(out, static_cast<const SystemTime*>(&referenceTime_), sizeof(SystemTime));
        return true;
    case 38:
        put16(1);
        return true;
    default:
        return DeviceModel::QueryCapability(id, out);
    }
}

bool Type13Model::SetCapability(uint32_t, const void*) {
    Fail(kErrorNotSupported);
    return false;
}

uint32_t Type13Model::GetFamilyCode() {
    return variant_ != 0 ? 14 : 13;
}

bool Type13Model::FormatFirmwareVersion(void* record) {
    uint16_t major = VersionMajor();
    uint16_t layout = LayoutVersion();
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        if (platform::LoadLE32(bytes) < kVersionInfoMinimumSize) {
            Fail(kErrorBadArgument);
            return false;
        }
        // A record of the other family (13 for a type-14 logger, or back) names firmware this model does not
        // run: refused with a code, the family it named as the context.
        const uint32_t family = platform::LoadLE32(bytes + kRecordFamilyOffset);
        if (family != GetFamilyCode()) {
            char context[16];
            std::snprintf(context, sizeof context, "%u", family);
            ReportError(connection_, kErrorInitialisedVersion, 0, context);
            return false;
        }
        major = platform::LoadLE16(bytes + kRecordMajorOffset);
        layout = platform::LoadLE16(bytes + kRecordLayoutOffset);
    }
    if (identityChecked_ != 0 && (major != 1 || layout > 1)) {
        char context[16];
        std::snprintf(context, sizeof context, "%hu", layout);
        ReportError(connection_, kErrorInitialisedVersion, 0, context);
        return false;
    }
    ReportError(connection_, kErrorNone);
    return true;
}

uint32_t Type13Model::FamilyQuery(uint32_t) {
    return kFamilyConstant;
}

// ---- The logger's clock ----

bool Type13Model::GetLoggerTime(DateTimeValue* time) {
    if (time == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (const uint32_t code = logger_state::InstrumentTime(timeMode_, clockOffset_, *time); code != 0) {
        Fail(code);
        return false;
    }
    return true;
}

// ---- The model name ----

// A prefix by product line ("JUK-RA-" on line 13, "PK-RA-" on line 12; otherwise "VE-LO-" or "VE-RA-" for
// variant 1 by whether the logger limits its uses, else "SE-UG-"), the channel's short name, "-2-L" (2 KiB of
// memory, a display): "SE-UG-T-2-L".
bool Type13Model::GetModelName(char* buffer, uint32_t capacity, const Type13State* state) {
    const Channel* channel = state != nullptr && state->channelCount != 0 ? state->GetChannel() : nullptr;
    if (channel == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (buffer == nullptr || capacity == 0) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint32_t line = GetProductLine();
    std::string name;
    if (line == kLineJuk) {
        name = "JUK-RA-";
    } else if (line == kLinePk) {
        name = "PK-RA-";
    } else if (variant_ == 1) {
        name = (state->flagWord & kType13UsesLimited) != 0 ? "VE-LO-" : "VE-RA-";
    } else {
        name = "SE-UG-";
    }
    char text[64] = {};
    channel->GetShortName(text, sizeof text);
    name += text;
    char size[24];
    std::snprintf(size, sizeof size, "-%lu-L", 2ul);
    name += size;
    return logger_names::PutModelName(connection_, name, buffer, capacity);
}

bool Type13Model::GetModelName(char* buffer, uint32_t) {
    return logger_names::NoModelName(connection_, buffer);
}

// ---- State in a data file ----

bool Type13Model::ReadFrom(FileStream& stream) {
    const logger_state::IdentitySnapshot identity{this, &part_};
    if (!DeviceModel::ReadFrom(stream)) {
        identity.Restore();
        return false;
    }
    uint16_t mode = 0;
    uint32_t offset = 0;
    uint8_t bytes[3] = {};
    DateTimeValue reference{};
    const uint64_t before = stream.Position();
    stream.ReadU16(&mode).ReadU32(&offset);
    if (stream.Position() == before + 6) {
        stream.Read(bytes, sizeof bytes);
    }
    if (stream.Position() == before + 9) {
        reference.Read(stream);
    }
    if (stream.Position() != before + kStateBytes) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    // The state comes from a file: it must be one this model could have written. The version is the two
    // nibbles of the identity block, the layout version a nibble of item 37, the ids and the layout's minor
    // always 0, the variant a nibble of item 11.
    const bool sound = VersionMajor() <= 15 && VersionMinor() <= 15 && IdWord() == 0 && part_.VersionMajor() <= 15 &&
                       part_.VersionMinor() == 0 && part_.IdWord() == 0 && mode <= kTimeGiven && bytes[0] <= 0x0F &&
                       bytes[2] <= 1 && logger_state::IsEmptyOrValid(reference);
    if (!sound) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    timeMode_ = mode;
    clockOffset_ = static_cast<int32_t>(offset);
    variant_ = bytes[0];
    controlBits_ = bytes[1];
    identityChecked_ = bytes[2];
    referenceTime_ = reference;
    return true;
}

bool Type13Model::WriteTo(FileStream& stream) {
    if (!DeviceModel::WriteTo(stream)) {
        return false;
    }
    const uint64_t before = stream.Position();
    stream.WriteU16(timeMode_).WriteU32(static_cast<uint32_t>(clockOffset_));
    const uint8_t bytes[3] = {variant_, controlBits_, identityChecked_};
    stream.Write(bytes, sizeof bytes);
    referenceTime_.Write(stream);
    return stream.Position() == before + kStateBytes;
}

} // namespace kx
