#pragma once

// What the tests of the type-5 and type-9 loggers through the loaded library share: the loggers' fixture on
// kx-logger5, identifying by type 5, with the information read's records of this family's sizes (the option
// record and the 1178-byte record of types 5 and 9) and the state the logger saved read by the simulator's own
// scenario reader. Each test file takes its own port from 110 to 119.
#include "tests/library/devices/loggers/LoggerApiTesting.h"
#include "tools/loggers/type5/Logger5Memory.h"
#include "tools/loggers/type5/Logger5Scenario.h"

#include <cstdio>
#include <optional>
#include <string>

namespace kx::test::logger5api {

using namespace kx::test::loggerapi;

constexpr uint32_t kChecksum = 0x20000011;
constexpr uint32_t kInvalidItem = 0x20000019;
constexpr uint32_t kNoReply = 0x20000021;
constexpr uint32_t kCancelled = 0x20000024;
constexpr uint32_t kGroupKind = 0x20000030;
constexpr uint32_t kDataVersionRefused = 0x20000033;
constexpr uint32_t kModelRefused = 0x20000035;
constexpr uint32_t kNotSupported = 0x20000036;
constexpr uint32_t kReplySize = 0x2000003A;
constexpr uint32_t kGroupCorrupt = 0x2000003E;
constexpr uint32_t kGroupMissing = 0x2000003F;

// The password key these loggers answer HasPassword with when a password is set.
constexpr int32_t kPasswordKey = 0x1107;

// Where the records of an information read hold what these loggers give (offsets from the record's start).
namespace at {
// the information (status) record, 264 bytes
constexpr size_t kFamily = 4;
constexpr size_t kStatusFlags = 24; // bit 0: supply level at least 25; bit 13: item 27 given (for SetInfo)
constexpr size_t kLevel = 26;
constexpr size_t kSerial = 52;
constexpr size_t kText = 68;
constexpr size_t kModelName = 196;
constexpr size_t kItem27 = 260;
// the option (timing) record
constexpr size_t kOptionUnit = 10;
// the family's record (display), 1178 bytes
constexpr size_t kModeBits = 8;
constexpr size_t kFlags = 10;
constexpr size_t kFlagsMask = 12;
constexpr size_t kCount = 14;
constexpr size_t kInterval = 18;
constexpr size_t kPlainLimits = 22;  // u16 smallest, u16 largest
constexpr size_t kScaledLimits = 26; // u16 smallest, u16 largest
constexpr size_t kOptions = 30;
constexpr size_t kOptionsMask = 32;
constexpr size_t kSecond = 34;
constexpr size_t kSecondMask = 36;
constexpr size_t kSelection = 38;
constexpr size_t kSelectionMask = 42;
constexpr size_t kUnit = 50;
constexpr size_t kVoltage = 76;
constexpr size_t kText1 = 88;
constexpr size_t kUserTextCount = 120;
constexpr size_t kUserText = 126; // + 132 k
constexpr size_t kUserTextStride = 132;
} // namespace at

// The records of one information read, with the option (timing) record and the family's record.
using Logger5InfoRecords = FamilyInfoRecords<106, 1178>;

class Logger5ThroughTheLibrary : public LoggerThroughTheLibrary {
protected:
    explicit Logger5ThroughTheLibrary(uint16_t portNumber)
        : LoggerThroughTheLibrary(KX_LOGGER5_PROGRAM, {5}, "logger5-api", portNumber) {}

    using InfoRecords = Logger5InfoRecords;

    // Ends the logger (the handle stays) and gives the state it saved as it ended.
    std::optional<kx::tools::logger5::Logger5Scenario> SavedState() {
        return SavedStateReadBy(kx::tools::logger5::ReadLogger5Scenario);
    }

    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
};

} // namespace kx::test::logger5api
