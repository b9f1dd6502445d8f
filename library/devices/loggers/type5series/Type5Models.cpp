#include "devices/loggers/type5series/Type5Models.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/ApplicationContext.h"
#include "platform/ByteOrder.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

namespace {

// Product lines that name the loggers after themselves.
constexpr uint32_t kLineJu = 13;
constexpr uint32_t kLineP = 12;

// Where a version-information record keeps the data version (the second part's words).
constexpr uint32_t kRecordDataMajorOffset = 13;
constexpr uint32_t kRecordDataMinorOffset = 15;

// Item 24, the memory option byte, inside the second configuration block.
constexpr uint32_t kOptionByteOld = 794;
constexpr uint32_t kOptionByteNew = 530;
// Item 4: the configuration block and the bytes up to the second block.
constexpr uint32_t kItem4Length = 528;

template <typename T> bool Answer(void* out, T value) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
    return true;
}

} // namespace

// ---- What both products share ----

bool Type5ProductModel::Init(uint32_t wantedGroup) {
    if (!Type5SeriesModel::Init(wantedGroup)) {
        return false;
    }
    flags_ = static_cast<uint8_t>(flags_ & ~(kFlagHeaderPending | kFlagCollecting));
    headerTaken_ = 0;
    identityCollected_ = 0;
    uint32_t start = 0;
    const bool answered = QueryCapability(42, &start);
    headerAddress_ = start;
    return answered;
}

// The hardware version decides what the newer loggers have: v > T or m > 1 (a second configuration block of
// its own, the log from address 0), v > T or m != 0 (the longer logging settings), with T the type's major
// threshold.
bool Type5ProductModel::QueryCapability(uint32_t id, void* out) {
    const uint16_t major = VersionMajor();
    const uint16_t minor = VersionMinor();
    const bool newer = major > MajorThreshold() || minor > 1;
    switch (id) {
    case 42:
        return Answer<uint32_t>(out, newer ? 0u : kLogStartOld);
    case 44:
    case 50:
        return newer;
    case 45:
    case 46:
        return major > MajorThreshold() || minor != 0;
    case 54:
        return Answer<uint32_t>(out, 1);
    default:
        return Type5SeriesModel::QueryCapability(id, out);
    }
}

bool Type5ProductModel::GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) {
    const uint16_t major = VersionMajor();
    const uint16_t minor = VersionMinor();
    switch (itemId) {
    case 4:
        return SetItemDescriptor(descriptor, kAreaConfig, 0, kItem4Length, 255, 255, false);
    case 24:
        if (major <= MajorThreshold() && minor < 2) {
            descriptor = InfoItem{};
            return false;
        }
        return SetItemDescriptor(descriptor, kAreaSecondConfig, major < 2 ? kOptionByteOld : kOptionByteNew, 1, 255,
                                 255, false);
    case 42:
        if (major > MajorThreshold()) {
            return SetItemDescriptor(descriptor, kAreaSecondConfig, kSecondConfigAddress, kLongSecondConfig, 255, 255,
                                     false);
        }
        if (minor > 1) {
            return SetItemDescriptor(descriptor, kAreaSecondConfig, kSecondConfigAddress, kShortSecondConfig, 255, 255,
                                     false);
        }
        // The oldest hardware has no second block: a place nothing lies in.
        return SetItemDescriptor(descriptor, kAreaSecondConfig, 0xFFFFFFFFu, 0, 255, 255, false);
    default:
        return Type5SeriesModel::GetItem(descriptor, itemId, selector);
    }
}

bool Type5ProductModel::FormatFirmwareVersion(void* record) {
    uint16_t dataMajor = DataMajor();
    uint16_t dataMinor = DataMinor();
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        if (platform::LoadLE32(bytes) < kVersionInfoMinimumSize) {
            Fail(kErrorBadArgument);
            return false;
        }
        dataMajor = platform::LoadLE16(bytes + kRecordDataMajorOffset);
        dataMinor = platform::LoadLE16(bytes + kRecordDataMinorOffset);
    }
    // A model word of 0 is only the word before the configuration was read: once read, the logger named a
    // product of its own.
    if (modelWord_ > LargestModelWord() || (modelWord_ == 0 && (flags_ & kFlagIdentityTaken) != 0)) {
        Fail(kErrorDeviceTypeNotSupported);
        return false;
    }
    if (dataMajor != 0 || dataMinor > 1) {
        char context[32];
        std::snprintf(context, sizeof context, "%hu.%hu", dataMajor, dataMinor);
        ReportError(connection_, kErrorInitialisedVersion, 0, context);
        return false;
    }
    ReportError(connection_, kErrorNone);
    return true;
}

uint32_t Type5ProductModel::MapChannelCode(uint32_t code) {
    const uint32_t low = code & 0xFFFFu;
    uint32_t mapped = 0xFFFFu;
    if (low <= 3) {
        mapped = low;
    } else if (low == 4) {
        mapped = 6;
    } else if (low == 5) {
        mapped = 8;
    } else if (low <= 11) {
        mapped = low + 3;
    }
    return (code & 0xFFFF0000u) | mapped;
}

namespace {

// The product code, then "-DAD" for the memory variant (an option byte other than 0 and 2).
bool PutProductName(ConnectionRecord* connection, char* buffer, uint32_t flag, std::string name, uint8_t option) {
    if (buffer == nullptr || flag == 0) {
        ReportError(connection, kErrorObjectMissing);
        return false;
    }
    if (option != 0 && option != 2) {
        name += "-DAD";
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

} // namespace

// ---- Type 5 ----

bool Type5Model::QueryCapability(uint32_t id, void* out) {
    switch (id) {
    case 32:
        return true;
    case 46: {
        // The 2.1 hardware has it only on a model with an id of its own.
        const uint16_t major = VersionMajor();
        const uint16_t minor = VersionMinor();
        return major > 2 || minor >= 2 || (minor == 1 && IdWord() != 0);
    }
    case 54:
        return Answer<uint32_t>(out, 12);
    default:
        return Type5ProductModel::QueryCapability(id, out);
    }
}

bool Type5Model::GetModelName(char* buffer, uint32_t flag) {
    const uint32_t line = GetProductLine();
    std::string name;
    if (line == kLineJu) {
        name = "JUF-WO";
    } else if (line == kLineP) {
        name = "PF-WO";
    } else {
        switch (modelWord_) {
        case 2:
            name = "VN-WO";
            break;
        case 3:
            name = "AB-WO";
            break;
        case 4:
            name = "GAWO";
            break;
        default:
            name = "KF-WO";
            break;
        }
    }
    return PutProductName(connection_, buffer, flag, name, memoryOption_);
}

// ---- Type 9 ----

bool Type9Model::GetModelName(char* buffer, uint32_t flag) {
    const uint32_t line = GetProductLine();
    std::string name;
    if (line == kLineJu) {
        name = "JUY-WO";
    } else if (line == kLineP) {
        name = "PY-WO";
    } else {
        name = modelWord_ == 1 || modelWord_ == 2 ? "HA-WO" : "?\?-WO";
    }
    return PutProductName(connection_, buffer, flag, name, memoryOption_);
}

} // namespace kx
