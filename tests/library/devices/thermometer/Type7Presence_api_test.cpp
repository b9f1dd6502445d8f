// Faults on the identity requests that the library sends around identification: the version query right
// after the instrument was found, and the presence check before every device call. Each goes through the
// library loaded by name against the simulated thermometer on a pseudo-terminal.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using kx::tools::Fault;
using kx::tools::ThermometerFaultKind;
using kx::tools::ThermometerLogEntry;

constexpr uint16_t kPort = 43; // used by no other test of this program

size_t CountOf(const std::vector<ThermometerLogEntry>& log, uint8_t command) {
    size_t count = 0;
    for (const ThermometerLogEntry& entry : log) {
        count += entry.command == command ? 1 : 0;
    }
    return count;
}

class ThermometerPresence : public kx::test::ThermometerApiFixture {
protected:
    ThermometerPresence() : ThermometerApiFixture(kPort) {}

    decltype(&Kestralogix_GetVersionInfo) getVersionInfo = KX_RESOLVE(library, Kestralogix_GetVersionInfo);
};

// The identity requests of a first device call: the probe that finds the instrument, the version query
// right after it, the presence check before the call, and the call's own.
constexpr uint32_t kProbe = 1;
constexpr uint32_t kVersionQuery = 2;
constexpr uint32_t kPresenceCheck = 3;
constexpr size_t kIdentitiesOfAFirstCall = 4;
constexpr uint32_t kBadChecksum = 0x20000011;
constexpr uint16_t kRetries = 3; // the thermometer's stored retry count

// Bad checksums on the identity replies from the `first` one on, `count` of them.
kx::tools::ThermometerScenario WithBadReplies(uint32_t first, uint32_t count) {
    kx::tools::ThermometerScenario scenario;
    for (uint32_t n = first; n < first + count; ++n) {
        kx::tools::ThermometerFaultRule rule;
        rule.command = 0xA0;
        rule.from = n;
        rule.onward = false;
        rule.fault = {ThermometerFaultKind::Line, Fault::BadChecksum()};
        scenario.faults.push_back(rule);
    }
    return scenario;
}

// One spoilt identity reply after the instrument was found is asked for again: the call goes through.
TEST_F(ThermometerPresence, ASpoiltIdentityReplyIsAskedForAgain) {
    struct Case {
        const char* name;
        uint32_t spoilt;
    };
    const Case cases[] = {{"the version query after the probe", kVersionQuery}, {"the presence check", kPresenceCheck}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(WithBadReplies(c.spoilt, 1)));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle) << "\n" << LogText();
        EXPECT_EQ(kx::platform::LoadLE32(version + 4), 7u);
        EXPECT_EQ(CountOf(peer->Log(), 0xA0), kIdentitiesOfAFirstCall + 1) << LogText();
    }
}

// Identity replies that stay spoilt use up the retries, then fail the call with the line's own code, with
// no callback set: never as cancelled. A failed version query leaves no half-identified device behind, and
// the next call, with the line good again, goes through.
TEST_F(ThermometerPresence, IdentityRepliesThatStaySpoiltFailWithTheLinesCode) {
    struct Case {
        const char* name;
        uint32_t spoilt;
        size_t identitiesOfTheNextCall;
    };
    const Case cases[] = {
        {"the version query after the probe", kVersionQuery, kIdentitiesOfAFirstCall},
        {"the presence check", kPresenceCheck, 2}, // the device was kept: the check, then the call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(WithBadReplies(c.spoilt, 1 + kRetries)));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), 0);
        EXPECT_EQ(getLastError(handle), kBadChecksum);
        const size_t sent = CountOf(peer->Log(), 0xA0);
        EXPECT_EQ(sent, c.spoilt + kRetries) << LogText();

        EXPECT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle) << "\n" << LogText();
        EXPECT_EQ(kx::platform::LoadLE32(version + 4), 7u);
        EXPECT_EQ(CountOf(peer->Log(), 0xA0), sent + c.identitiesOfTheNextCall) << LogText();
    }
}

// A spoilt reply to the probe itself is not asked for again: identification moves on instead.
TEST_F(ThermometerPresence, ASpoiltReplyToTheProbeIsNotAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithBadReplies(kProbe, 1)));
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
    EXPECT_EQ(getVersionInfo(handle, version), 0);
    EXPECT_EQ(getLastError(handle), kBadChecksum);
    EXPECT_EQ(CountOf(peer->Log(), 0xA0), 1u) << LogText();
}

} // namespace
