// The thermometer as a caller meets it: the library loaded by name, a serial connection whose port number
// the settings map to a pseudo-terminal, and the simulated thermometer at its far end. What the instrument
// was asked is read from the simulator's request log.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tests/support/LoadedLibrary.h"
#include "tools/thermometer/ThermometerFrame.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::tools::ThermometerLogEntry;

constexpr uint16_t kPort = 37; // used by no other test of this program
constexpr uint16_t kInstrumentLinkWord = 0x4B2D;

constexpr uint32_t kCancelled = 0x20000024;
constexpr uint32_t kHardwareVersion = 0x2000002F;
constexpr uint32_t kInitialisedVersion = 0x20000033;
constexpr uint32_t kDeviceTypeNotSupported = 0x20000035;
constexpr uint32_t kHardwareVersionUnsupported = 0x20000044;

kx::tools::ThermometerScenario Instrument() {
    kx::tools::ThermometerScenario scenario;
    scenario.linkWord = kInstrumentLinkWord;
    return scenario;
}

std::string Describe(const std::vector<ThermometerLogEntry>& log, uint64_t startMs) {
    std::string text;
    for (const ThermometerLogEntry& entry : log) {
        text += kx::tools::FormatThermometerLogEntry(entry, startMs) + "\n";
    }
    return text;
}

// The rate a speed code or mask stands for: its highest bit, 1200 baud for bit 0; 9600 without a bit.
uint32_t RateOfCode(uint8_t code) {
    const uint32_t rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (int bit = 7; bit >= 0; --bit) {
        if ((code & (1u << bit)) != 0) {
            return rates[bit];
        }
    }
    return 9600;
}

size_t CountOf(const std::vector<ThermometerLogEntry>& log, uint8_t command) {
    size_t count = 0;
    for (const ThermometerLogEntry& entry : log) {
        count += entry.command == command ? 1 : 0;
    }
    return count;
}

struct Heard {
    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    uint32_t cancelOnCode = 0; // answers 1 (stop) to the first call with this code and a value other than 0
                               // after `cancelAfter` calls
    size_t cancelAfter = 0;
    bool cancelled = false;
};

int32_t Listen(uint32_t code, uintptr_t value, uintptr_t userData) {
    auto* heard = reinterpret_cast<Heard*>(userData);
    heard->calls.emplace_back(code, value);
    if (!heard->cancelled && heard->cancelOnCode != 0 && code == heard->cancelOnCode && value != 0 &&
        heard->calls.size() > heard->cancelAfter) {
        heard->cancelled = true;
        return 1;
    }
    return 0;
}

class ThermometerThroughTheLibrary : public kx::test::ThermometerApiFixture {
protected:
    ThermometerThroughTheLibrary() : ThermometerApiFixture(kPort) {}

    // A simulator with this scenario on the port, and a handle whose serial connection uses the port.
    void Connect(const kx::tools::ThermometerScenario& scenario, std::vector<uint32_t> order = {7},
                 kx::tools::ThermometerPeerOptions options = {}, bool withCallback = true) {
        Close();
        peer = std::make_unique<kx::tools::ThermometerPeer>(scenario, options);
        peer->Start();
        ASSERT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort),
                                                                           peer->DevicePath()));
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(initSerial(handle, kPort, withCallback ? Listen : nullptr, reinterpret_cast<uintptr_t>(&heard)), 1);
        if (!order.empty()) {
            ASSERT_EQ(setIdentifyOrder(handle, order.data(), static_cast<uint32_t>(order.size())), 1);
        }
    }

    std::string Context() {
        char text[256] = {};
        return getLastErrorContext(handle, text, sizeof text) == nullptr ? std::string() : std::string(text);
    }

    std::vector<ThermometerLogEntry> Log() const { return peer->Log(); }
    std::string LogText() const { return Describe(peer->Log(), peer->StartMs()); }

    Heard heard;
    decltype(&Kestralogix_GetVersionInfo) getVersionInfo = KX_RESOLVE(library, Kestralogix_GetVersionInfo);
    decltype(&Kestralogix_GetLastErrorEx) getLastErrorEx = KX_RESOLVE(library, Kestralogix_GetLastErrorEx);
    decltype(&Kestralogix_GetLastErrorContext) getLastErrorContext =
        KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
};

// The presence check before every device call reaches the instrument: each version call puts two identity
// requests in the log (the check, then the call), each answered at the first try. Only the identity
// request carries link word 0; every other request carries the instrument's word.
TEST_F(ThermometerThroughTheLibrary, EveryVersionCallAsksTheInstrument) {
    ASSERT_NO_FATAL_FAILURE(Connect(Instrument()));
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
    ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
    const size_t identities = CountOf(Log(), 0xA0);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
        EXPECT_EQ(CountOf(Log(), 0xA0), identities + 2u * call) << LogText();
    }
    EXPECT_EQ(kx::platform::LoadLE32(version + 4), 7u);
    for (const ThermometerLogEntry& entry : Log()) {
        SCOPED_TRACE(entry.command);
        EXPECT_EQ(entry.fault, "none");
        EXPECT_EQ(entry.linkWord, entry.command == 0xA0 ? 0 : kInstrumentLinkWord);
    }
}

// The thermometer is found with the identify order [7] and without one; its first request is the identity
// request with link word 0.
TEST_F(ThermometerThroughTheLibrary, IdentificationWithAndWithoutAnOrder) {
    const std::vector<uint32_t> orders[] = {{7}, {}};
    for (const std::vector<uint32_t>& order : orders) {
        SCOPED_TRACE(order.empty() ? "no order" : "order [7]");
        ASSERT_NO_FATAL_FAILURE(Connect(Instrument(), order));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
        EXPECT_EQ(kx::platform::LoadLE32(version + 4), 7u);
        EXPECT_EQ(kx::platform::LoadLE16(version + 8), 1u);
        EXPECT_EQ(kx::platform::LoadLE16(version + 10), 20u);
        const std::vector<ThermometerLogEntry> log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().command, 0xA0);
        EXPECT_EQ(log.front().linkWord, 0);
    }
}

// Which firmware, variants, protocol words and database versions the library takes.
TEST_F(ThermometerThroughTheLibrary, FirmwareAndVariants) {
    struct Case {
        const char* name;
        uint8_t major;
        uint8_t minor;
        uint8_t variantA = 0;
        uint8_t variantB = 0;
        uint8_t protocol = 0;
        uint8_t initialised = 0;
        int32_t result;
        uint32_t code;
        const char* context;
    };
    const Case cases[] = {
        {.name = "1.00", .major = 1, .minor = 0, .result = 1, .code = 0, .context = ""},
        {.name = "1.01", .major = 1, .minor = 1, .result = 1, .code = 0, .context = ""},
        {.name = "1.20", .major = 1, .minor = 20, .result = 1, .code = 0, .context = ""},
        {.name = "1.19", .major = 1, .minor = 19, .result = 0, .code = kHardwareVersion, .context = "1.19"},
        {.name = "2.0", .major = 2, .minor = 0, .result = 0, .code = kHardwareVersion, .context = "2.0"},
        {.name = "variant (1, 1)",
         .major = 1,
         .minor = 20,
         .variantA = 1,
         .variantB = 1,
         .result = 1,
         .code = 0,
         .context = ""},
        {.name = "variant (1, 0)",
         .major = 1,
         .minor = 20,
         .variantA = 1,
         .variantB = 0,
         .result = 0,
         .code = kDeviceTypeNotSupported,
         .context = ""},
        {.name = "a protocol word",
         .major = 1,
         .minor = 20,
         .protocol = 3,
         .result = 0,
         .code = kHardwareVersionUnsupported,
         .context = "3"},
        {.name = "a database initialised as 1.0",
         .major = 1,
         .minor = 20,
         .initialised = 0x10,
         .result = 1,
         .code = kInitialisedVersion,
         .context = "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::tools::ThermometerScenario scenario = Instrument();
        scenario.firmwareMajor = c.major;
        scenario.firmwareMinor = c.minor;
        scenario.variantA = c.variantA;
        scenario.variantB = c.variantB;
        scenario.protocol = c.protocol;
        scenario.initialised = c.initialised;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), c.result);
        EXPECT_EQ(getLastError(handle), c.code);
        EXPECT_EQ(Context(), c.context);
        if (c.result == 1) {
            EXPECT_EQ(kx::platform::LoadLE32(version + 4), 7u);
            EXPECT_EQ(kx::platform::LoadLE16(version + 8), c.major);
            EXPECT_EQ(kx::platform::LoadLE16(version + 10), c.minor);
        }
    }
}

// An instrument that offers nothing above 9600 baud is never asked to switch; one that offers 57600 is
// switched once and talked to at 57600 from then on. The port and the instrument agree on every request.
TEST_F(ThermometerThroughTheLibrary, SpeedFollowsTheInstrumentsOffer) {
    struct Case {
        const char* name;
        uint8_t mask;
        size_t switches;
        uint32_t rateAfter;
    };
    const Case cases[] = {{"9600 and below", 0x0F, 0, 9600}, {"57600 offered", 0x48, 1, 57600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::tools::ThermometerScenario scenario = Instrument();
        scenario.speedMask = c.mask;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
        const std::vector<ThermometerLogEntry> log = Log();
        EXPECT_EQ(CountOf(log, 0xBA), c.switches) << LogText();
        bool switched = false;
        for (const ThermometerLogEntry& entry : log) {
            SCOPED_TRACE(entry.command);
            EXPECT_EQ(entry.fault, "none");
            EXPECT_EQ(entry.portRate, entry.rate);
            EXPECT_EQ(entry.rate, switched ? c.rateAfter : 9600u);
            switched = switched || entry.command == 0xBA;
        }
    }
}

// An instrument that offers rates above 9600 baud: every exchange runs at the rate of the last speed
// request it took (9600 before the first), the highest rate offered once switched up, and the port is at
// that rate too, so nothing crosses garbled. The calls run version queries and an information read, whose
// lists begin with the identity request at 9600 and switch up again after it.
TEST_F(ThermometerThroughTheLibrary, EveryExchangeRunsAtTheRateLastAgreed) {
    struct Case {
        const char* name;
        uint8_t mask;
        uint32_t top;
    };
    const Case cases[] = {
        {"19200 offered", 0x18, 19200}, {"57600 offered", 0x48, 57600}, {"every rate offered", 0xFF, 115200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::tools::ThermometerScenario scenario = Instrument();
        scenario.speedMask = c.mask;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
        // The records of the information read are not the point here, only the exchanges it makes.
        uint32_t size = 0;
        uint32_t count = 0;
        getExtendedInfo(handle, 7, 2, 1, nullptr, 0, &size, &count, 0);
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);

        uint32_t agreed = 9600;
        size_t atTop = 0;
        for (const ThermometerLogEntry& entry : Log()) {
            SCOPED_TRACE(kx::tools::FormatThermometerLogEntry(entry, peer->StartMs()));
            EXPECT_EQ(entry.fault, "none");
            EXPECT_EQ(entry.portRate, entry.rate);
            EXPECT_EQ(entry.rate, agreed);
            if (entry.command == 0xBA) {
                ASSERT_FALSE(entry.parameters.empty());
                const uint32_t asked = RateOfCode(entry.parameters[0]);
                EXPECT_TRUE(asked == c.top || asked == 9600) << asked;
                agreed = asked;
            } else if (entry.command != 0xA0 && entry.command != 0xB8) {
                EXPECT_EQ(entry.rate, c.top) << "a command behind its speed prefix";
                ++atTop;
            }
        }
        EXPECT_GE(atTop, 3u) << LogText();
    }
}

// Every request but the identity request carries the word of the instrument's latest identity answer, put
// on as the request goes out: with an instrument that hands out a new word at every identity answer the
// requests follow it, and a memory read sent again after a spoilt reply goes out the same both times, with
// the word then in force and a CRC that checks. (Only an identity answer changes the word, and the identity
// request itself always carries 0, so the tries of one request never straddle a change of word.)
TEST_F(ThermometerThroughTheLibrary, EveryRequestCarriesTheWordOfTheLatestIdentityAnswer) {
    struct Case {
        const char* name;
        uint16_t step;
    };
    const Case cases[] = {{"one word throughout", 0}, {"a new word at every identity answer", 0x0101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::tools::ThermometerScenario scenario = Instrument();
        scenario.linkWordStep = c.step;
        kx::tools::ThermometerFaultRule rule;
        rule.command = 0xD4;
        rule.onward = false;
        rule.fault = {kx::tools::ThermometerFaultKind::Line, kx::tools::Fault::BadChecksum()};
        scenario.faults.push_back(rule);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        for (int call = 0; call < 2; ++call) {
            ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
        }

        // The instrument moves its word on with each identity request it takes.
        std::vector<uint16_t> readWords;
        uint16_t word = 0;
        size_t identities = 0;
        for (const ThermometerLogEntry& entry : Log()) {
            SCOPED_TRACE(kx::tools::FormatThermometerLogEntry(entry, peer->StartMs()));
            if (entry.command == 0xA0) {
                EXPECT_EQ(entry.linkWord, 0);
                word = static_cast<uint16_t>(kInstrumentLinkWord + identities * c.step);
                ++identities;
            } else {
                EXPECT_EQ(entry.linkWord, word);
            }
            if (entry.command == 0xD4) {
                readWords.push_back(entry.linkWord);
            }
        }
        EXPECT_GE(identities, 3u) << LogText();

        // The read went twice; both frames are the same bytes, whole, and sum right.
        const Bytes received = peer->ReceivedBytes();
        std::vector<Bytes> reads;
        for (size_t at = 0; at < received.size();) {
            const kx::tools::ThermometerScan scan =
                kx::tools::ScanThermometerFrames(std::span<const uint8_t>(received.data() + at, received.size() - at));
            ASSERT_EQ(scan.skip, 0u) << "stray bytes at " << at;
            ASSERT_GT(scan.length, 0u);
            EXPECT_TRUE(scan.checksumGood);
            if (received[at + 3] == 0xD4) {
                reads.emplace_back(received.begin() + at, received.begin() + at + scan.length);
            }
            at += scan.length;
        }
        ASSERT_EQ(reads.size(), 2u) << LogText();
        EXPECT_EQ(reads[0], reads[1]);
        ASSERT_EQ(readWords.size(), 2u);
        EXPECT_EQ(kx::platform::LoadLE16(reads[1].data() + 1), readWords[1]);
        EXPECT_EQ(readWords[0], readWords[1]);
    }
}

// A fault on the identity request while the library looks for the instrument: the line's code, with no
// second try (identification moves on instead of retrying); bytes around a good reply do no harm.
TEST_F(ThermometerThroughTheLibrary, FaultsOnTheIdentityRequest) {
    using kx::tools::Fault;
    using kx::tools::ThermometerFaultKind;
    struct Case {
        const char* name;
        kx::tools::ThermometerFault fault;
        int32_t result;
        uint32_t code;
    };
    const Case cases[] = {
        {"silence", {ThermometerFaultKind::Line, Fault::Silence()}, 0, 0x20000021},
        {"bad checksum", {ThermometerFaultKind::Line, Fault::BadChecksum()}, 0, 0x20000011},
        {"a flipped bit", {ThermometerFaultKind::Line, Fault::FlipBit(30)}, 0, 0x20000039},
        {"a short reply", {ThermometerFaultKind::Line, Fault::ShortReply(5)}, 0, 0x2000003A},
        {"hang-up", {ThermometerFaultKind::Line, Fault::HangUp()}, 0, 0x20000021},
        {"hang-up after 10 bytes", {ThermometerFaultKind::HangUpAfter, {}, 1, 10}, 0, 0x2000003A},
        {"a reply later than its wait", {ThermometerFaultKind::LateBeyondWait, {}}, 0, 0x20000021},
        {"noise before", {ThermometerFaultKind::Line, Fault::NoiseBefore({0x00, 0xFF})}, 1, 0},
        {"bytes after", {ThermometerFaultKind::Line, Fault::ExtraAfter({0x00, 0xFF})}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::tools::ThermometerScenario scenario = Instrument();
        kx::tools::ThermometerFaultRule rule;
        rule.command = 0xA0;
        rule.fault = c.fault;
        scenario.faults.push_back(rule);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), c.result);
        EXPECT_EQ(getLastError(handle), c.code);
        if (c.result == 0) {
            // The instrument logs a request as its reply goes out: a late one after the call has failed.
            peer->WaitForLog(1, 2000);
            EXPECT_EQ(CountOf(Log(), 0xA0), 1u) << LogText();
        }
    }
}

// A fault on the first memory read is met by sending the read again, with a fresh front and checksum:
// the call succeeds on the second try, and every frame that reached the instrument was whole and good.
TEST_F(ThermometerThroughTheLibrary, AFaultOnAMemoryReadIsRetried) {
    using kx::tools::Fault;
    using kx::tools::ThermometerFaultKind;
    struct Case {
        const char* name;
        kx::tools::ThermometerFault fault;
    };
    const Case cases[] = {
        {"silence", {ThermometerFaultKind::Line, Fault::Silence()}},
        {"bad checksum", {ThermometerFaultKind::Line, Fault::BadChecksum()}},
        {"a flipped bit", {ThermometerFaultKind::Line, Fault::FlipBit(30)}},
        {"a short reply", {ThermometerFaultKind::Line, Fault::ShortReply(5)}},
        // The late answer comes while the second try waits; the two requests are the same, so it answers
        // that try, and the instrument's answer to the second request comes behind it and is dropped.
        {"a reply later than its wait", {ThermometerFaultKind::LateBeyondWait, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::tools::ThermometerScenario scenario = Instrument();
        kx::tools::ThermometerFaultRule rule;
        rule.command = 0xD4;
        rule.onward = false;
        rule.fault = c.fault;
        scenario.faults.push_back(rule);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        ASSERT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
        const std::vector<ThermometerLogEntry> log = Log();
        ASSERT_EQ(CountOf(log, 0xD4), 2u) << LogText();
        EXPECT_EQ(log[3].command, 0xD4);
        EXPECT_EQ(log[4].command, 0xD4) << "the read is sent again at once";
        EXPECT_EQ(log[3].parameters, log[4].parameters);

        const Bytes received = peer->ReceivedBytes();
        size_t reads = 0;
        for (size_t at = 0; at < received.size();) {
            const kx::tools::ThermometerScan scan =
                kx::tools::ScanThermometerFrames(std::span<const uint8_t>(received.data() + at, received.size() - at));
            ASSERT_EQ(scan.skip, 0u) << "stray bytes at " << at;
            ASSERT_GT(scan.length, 0u);
            EXPECT_TRUE(scan.checksumGood);
            reads += received[at + 3] == 0xD4 ? 1 : 0;
            at += scan.length;
        }
        EXPECT_EQ(reads, 2u);
    }
}

// A fault on every memory read: the read is sent three times in all, the thermometer's stored retry count,
// then the call fails with the fault's code. A caller with a callback is asked whether to start again; stopping there
// cancels the call.
TEST_F(ThermometerThroughTheLibrary, FaultsOnEveryMemoryReadUseUpTheRetries) {
    using kx::tools::Fault;
    using kx::tools::ThermometerFaultKind;
    struct Case {
        const char* name;
        kx::tools::ThermometerFault fault;
        bool withCallback;
        uint32_t code;
        size_t attempts = 3; // as the instrument's log shows them
        const char* context = "";
    };
    const Case cases[] = {
        {"silence", {ThermometerFaultKind::Line, Fault::Silence()}, false, 0x20000021},
        {"a flipped bit", {ThermometerFaultKind::Line, Fault::FlipBit(30)}, false, 0x20000039},
        {"a short reply", {ThermometerFaultKind::Line, Fault::ShortReply(5)}, false, 0x2000003A},
        {"silence, the caller stops at the prompt", {ThermometerFaultKind::Line, Fault::Silence()}, true, kCancelled},
        // The first 10 bytes of the reply come, then the line is gone: the tries after it find no line to
        // write to, and the instrument heard the read once.
        {.name = "hang-up after 10 bytes",
         .fault = {ThermometerFaultKind::HangUpAfter, {}, 1, 10},
         .withCallback = false,
         .code = 0x20000001,
         .attempts = 1,
         .context = "hung up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kx::tools::ThermometerScenario scenario = Instrument();
        kx::tools::ThermometerFaultRule rule;
        rule.command = 0xD4;
        rule.fault = c.fault;
        scenario.faults.push_back(rule);
        heard = Heard{};
        heard.cancelOnCode = KX_PROGRESS_RETRY;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario, {7}, {}, c.withCallback));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), 0);
        EXPECT_EQ(getLastError(handle), c.code);
        EXPECT_NE(Context().find(c.context), std::string::npos) << Context();
        EXPECT_EQ(CountOf(Log(), 0xD4), c.attempts) << LogText();
        EXPECT_EQ(heard.cancelled, c.withCallback);
    }
}

// A hang-up leaves the port free: a second connection on the same port number, while the first handle is
// still open, finds the instrument now at the far end.
TEST_F(ThermometerThroughTheLibrary, AHangUpReleasesThePortForTheNextConnection) {
    kx::tools::ThermometerScenario scenario = Instrument();
    kx::tools::ThermometerFaultRule rule;
    rule.command = 0xA0;
    rule.fault = {kx::tools::ThermometerFaultKind::Line, kx::tools::Fault::HangUp()};
    scenario.faults.push_back(rule);
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
    EXPECT_EQ(getVersionInfo(handle, version), 0);
    DeviceHandle* first = std::exchange(handle, nullptr);
    std::unique_ptr<kx::tools::ThermometerPeer> gone = std::move(peer);

    ASSERT_NO_FATAL_FAILURE(Connect(Instrument()));
    EXPECT_EQ(getVersionInfo(handle, version), 1) << std::hex << getLastError(handle);
    EXPECT_EQ(kx::platform::LoadLE32(version + 4), 7u);
    closeDevice(first);
}

// A caller who stops from the callback while a paced reply is coming in stops the call: it fails as
// cancelled, and nothing after the identity request goes out.
TEST_F(ThermometerThroughTheLibrary, CancelFromTheCallbackDuringAPacedRead) {
    ASSERT_NO_FATAL_FAILURE(Connect(Instrument(), {7}, {.pace = true}));
    heard.cancelOnCode = 4; // the first report of reply bytes come in
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
    EXPECT_EQ(getVersionInfo(handle, version), 0);
    EXPECT_TRUE(heard.cancelled);
    EXPECT_EQ(getLastError(handle), kCancelled);
    EXPECT_FALSE(peer->WaitForLog(2, 300)) << LogText();
    const std::vector<ThermometerLogEntry> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().command, 0xA0);
}

} // namespace
