// What a type-3 logger may hold or answer that is not sound, taken by a real type-3 device and model through
// what a download does (fuzz/Type3ImageInput.h: identity, read plan, decode into guarded records, the readings
// out of the read side into an array as long as the count): memory images the simulated logger's own code
// builds (tools/loggers/type3/Logger3Memory.h), then damaged byte by byte. Each gets its code, or a sound result and a
// code, never a crash, a read past a block or a write past a caller's record or array.
//
// The same inputs are the seeds of the fuzz target (fuzz/Type3Image_fuzz.cpp, fuzz/corpus/Type3Image): with
// KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the files there are still what the
// simulator builds.
#include "core/base/ErrorCodes.h"
#include "fuzz/Type3ImageInput.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/library/devices/loggers/type3/Type3ModelTesting.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kx::type3test {
namespace {

namespace input = type3input;

// 2025-09-21 18:40:00 UTC: the sample scenarios' clock.
constexpr uint64_t kNowMs = 1758480000000ull;

tools::CalendarDate Date(int year, int month, int day, int hour, int minute) {
    return tools::CalendarDate{year, month, day, hour, minute, 0};
}

// A logger of the layout with `readings` readings, not wrapped; or wrapped with the ring full, its write
// position at 700.
sim::Logger3Settings Logger(uint8_t minor, size_t readings, bool wrapped = false) {
    sim::Logger3Settings s;
    s.minor = minor;
    s.serial = sim::SerialBytes(Bytes{'M', '1', '2', 'A', 'B', '3', '4', '5', '6'});
    s.password = Bytes{'4', '7', '1'};
    s.interval = 5;
    s.sensor = 10;
    s.first = Date(2025, 9, 1, 8, 0);
    for (size_t i = 0; i < readings; ++i) {
        s.readings.push_back(static_cast<uint8_t>(60 + i % 100));
    }
    if (wrapped) {
        s.statusByte = 0x08;
        s.wrapPosition = 700;
    }
    return s;
}

// The logger's memory and status reply as the simulator builds them.
struct Built {
    Bytes memory;
    Bytes status;
    uint8_t minor = 0;
    uint8_t major = 1;
    uint8_t modelId = 0;
};

Built Build(const sim::Logger3Settings& settings) {
    const SimulatedImage simulated(settings, Date(2025, 9, 21, 18, 40));
    return Built{simulated.memory.Image(), simulated.status, simulated.memory.Minor(), simulated.memory.Major(),
                 simulated.memory.ModelId()};
}

Built FromScenario(const std::string& name) {
    std::ifstream in(std::filesystem::path(KX_SOURCE_DIR) / "tools/loggers/type3/scenarios" / name);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const auto scenario = tools::logger3::ReadLogger3Scenario(text.str(), error);
    EXPECT_TRUE(scenario.has_value()) << name << ": " << error;
    if (!scenario) {
        return {};
    }
    const tools::logger3::Logger3Instrument logger(*scenario, kNowMs);
    const sim::Logger3Memory& memory = logger.Memory();
    return Built{memory.Image(), logger.StatusPayload(kNowMs), memory.Minor(), memory.Major(), memory.ModelId()};
}

// A change of the built bytes: `bytes` at `at` of the memory, or of the status reply.
struct Damage {
    bool status = false;
    uint32_t at = 0;
    Bytes bytes;
};

Damage Memory(uint32_t at, Bytes bytes) {
    return Damage{false, at, std::move(bytes)};
}

struct BadCase {
    const char* name;
    sim::Logger3Settings settings;
    std::vector<Damage> damage;
    size_t statusLength; // the status reply's bytes handed on (13: all)
    // What the download makes of it.
    bool decoded;
    uint32_t planCode;
    uint32_t decodeCode;
    uint32_t decodeExtended;
    uint32_t count; // readings held and written
};

// Item places: 12 the readings stored or the write position (16 bits at 23 on layouts 1 and above, at 7 on
// layout 0), 11's low nibble the sensor code (byte 32; 16 on layout 0), 29 the password (bytes 42 and 43 on
// layouts 1 and above).
std::vector<BadCase> Cases() {
    const uint32_t excess = kErrorFamilyConsistency;
    const uint32_t ring = kErrorMemoryCorrupt;
    // clang-format off
    return {
        // name                                    logger                 damage                         status
        //                                         decoded plan    decode                 extended       count
        {"sound, 300 readings",                    Logger(3, 300),        {},                             13,
                                                   true,   0,      0,                     0,             300},
        {"sound, a full ring that wrapped",        Logger(3, 1995, true), {},                             13,
                                                   true,   0,      0,                     0,             1995},
        {"sound on layout 0",                      Logger(0, 40),         {},                             13,
                                                   true,   0,      0,                     0,             40},
        // A count past the ring: what the memory holds is read, the excess said.
        {"count 2100 on layout 3",                 Logger(3, 300),        {Memory(23, {0x08, 0x34})},     13,
                                                   true,   excess, excess,                2100 - 1996,   1996},
        {"count 0xFFFF on layout 1",               Logger(1, 10),         {Memory(23, {0xFF, 0xFF})},     13,
                                                   true,   excess, excess,                0xFFFF - 1988, 1988},
        {"count 2001 on layout 0",                 Logger(0, 10),         {Memory(7, {0x07, 0xD1})},      13,
                                                   true,   excess, excess,                1,             2000},
        // A ring whose write position lies at or past its end.
        {"wrapped, write position at the capacity", Logger(3, 1995, true), {Memory(23, {0x07, 0xCC})},    13,
                                                   false,  ring,   ring,                  1996,          0},
        {"wrapped, write position 0xFFFF on layout 1", Logger(1, 1987, true), {Memory(23, {0xFF, 0xFF})}, 13,
                                                   false,  ring,   ring,                  0xFFFF,        0},
        // Password digits above 9: said, the default password taken, the rest decoded.
        {"password nibble A",                      Logger(3, 20),         {Memory(42, {0x1A, 0x2F})},     13,
                                                   true,   0,      kErrorPasswordCorrupt, 0,             20},
        {"password nibble B first",                Logger(3, 20),         {Memory(42, {0xB1, 0x23})},     13,
                                                   true,   0,      kErrorPasswordCorrupt, 0,             20},
        // Sensor codes no sensor object takes: nothing decoded.
        {"sensor code 4",                          Logger(3, 20),         {Memory(32, {0x04})},           13,
                                                   false,  0,      kErrorSensors,         4,             0},
        {"sensor code 7",                          Logger(3, 20),         {Memory(32, {0x07})},           13,
                                                   false,  0,      kErrorSensors,         7,             0},
        {"sensor code 15 on layout 0",             Logger(0, 20),         {Memory(16, {0x0F})},           13,
                                                   false,  0,      kErrorSensors,         15,            0},
        // Status replies one byte short, or not led by the status command.
        {"status reply of 12 bytes",               Logger(3, 20),         {},                             12,
                                                   false,  0,      kErrorObjectMissing,   0,             0},
        {"status reply of 1 byte",                 Logger(3, 20),         {},                             1,
                                                   false,  0,      kErrorObjectMissing,   0,             0},
        {"status reply led by 0xA5",               Logger(3, 20),         {Damage{true, 0, {0xA5}}},      13,
                                                   false,  0,      kErrorObjectMissing,   0,             0},
    };
    // clang-format on
}

Bytes CaseInput(const BadCase& c, uint8_t kind) {
    Built built = Build(c.settings);
    for (const Damage& d : c.damage) {
        Bytes& target = d.status ? built.status : built.memory;
        std::copy(d.bytes.begin(), d.bytes.end(), target.begin() + d.at);
    }
    Bytes status = built.status;
    status.resize(c.statusLength);
    return input::Input(built.minor, built.major, built.modelId, kind, status, built.memory);
}

class Type3BadImage : public ::testing::TestWithParam<BadCase> {};

TEST_P(Type3BadImage, GivesItsCodeAndKeepsToItsRecords) {
    const BadCase& c = GetParam();
    for (uint8_t kind = 0; kind <= 2; ++kind) {
        SCOPED_TRACE("record kind " + std::to_string(kind));
        const Bytes bytes = CaseInput(c, kind);
        const input::Outcome out = input::Run(bytes.data(), bytes.size());
        EXPECT_TRUE(out.guardsIntact);
        EXPECT_EQ(out.planCode, c.planCode) << std::hex << out.planCode;
        EXPECT_EQ(out.decoded, c.decoded);
        EXPECT_EQ(out.decodeCode, c.decodeCode) << std::hex << out.decodeCode;
        if (c.decodeExtended != 0) {
            EXPECT_EQ(out.decodeExtended, c.decodeExtended);
        }
        if (c.decoded) {
            EXPECT_EQ(out.count, c.count);
            EXPECT_TRUE(out.readingsRead) << std::hex << out.readingsCode;
            EXPECT_EQ(out.readingsWritten, c.count);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Type3BadImage, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             }
                             return name;
                         });

// The readings a sound wrapped image gives are the simulator's own, oldest first; the damaged count's cut run
// still starts at the oldest.
TEST(Type3BadInput, TheWrappedRingIsReadOldestFirstAsTheSimulatorHoldsIt) {
    const sim::Logger3Settings settings = Logger(3, 1995, true);
    const SimulatedImage simulated(settings, Date(2025, 9, 21, 18, 40));
    const Bytes expected = simulated.memory.Readings();
    ASSERT_EQ(expected.size(), 1995u);
    ModelOn model(3);
    ByteBuffer header = MemoryBlock(0, simulated.memory.Header());
    model.model.OnReply(header, nullptr);
    BlockListSet lists;
    ASSERT_TRUE(model.model.PlanReadings(lists));
    for (uint32_t i = 0; i < expected.size(); ++i) {
        uint32_t raw = 0;
        ASSERT_TRUE(model.model.ReadingAt(simulated.memory.Image().data(), sim::kMemorySize, i, &raw, nullptr));
        ASSERT_EQ(raw, expected[i]) << i;
    }
}

// ===== Fuzz seeds =====

void Seed(const std::string& name, const Bytes& input, bool write) {
    test::fuzzseeds::Seed("Type3Image", name, input, write);
}

TEST(Type3BadInput, TheFuzzSeedsAreWhatTheSimulatorBuilds) {
    const bool write = test::fuzzseeds::Writing();
    uint8_t kind = 0;
    for (const char* scenario : {"logger3-v0.txt", "logger3-v1.txt", "logger3-v3-wrapped.txt"}) {
        const Built built = FromScenario(scenario);
        const std::string name = std::filesystem::path(scenario).stem().string();
        Seed(name, input::Input(built.minor, built.major, built.modelId, kind, built.status, built.memory), write);
        kind = static_cast<uint8_t>((kind + 1) % 3);
    }
    const std::vector<BadCase> cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        Seed(test::fuzzseeds::CaseSeedName(cases[i].name), CaseInput(cases[i], static_cast<uint8_t>(i % 3)), write);
    }
}

// The sample scenarios through the same run: decoded whole, every reading written, except the layout-1 sample,
// whose sensor code 5 no sensor table takes: refused with its code rather than read with another sensor's table.
TEST(Type3BadInput, TheSampleScenariosDecodeWholeOrSayWhyNot) {
    struct Sample {
        const char* scenario;
        uint32_t code;
    };
    for (const Sample& sample :
         {Sample{"logger3-v0.txt", 0}, Sample{"logger3-v1.txt", kErrorSensors}, Sample{"logger3-v3-wrapped.txt", 0}}) {
        SCOPED_TRACE(sample.scenario);
        const Built built = FromScenario(sample.scenario);
        const Bytes bytes = input::Input(built.minor, built.major, built.modelId, 1, built.status, built.memory);
        const input::Outcome out = input::Run(bytes.data(), bytes.size());
        EXPECT_EQ(out.decoded, sample.code == 0);
        EXPECT_EQ(out.decodeCode, sample.code) << std::hex << out.decodeCode;
        EXPECT_TRUE(out.guardsIntact);
        EXPECT_EQ(out.readingsWritten, out.count);
    }
}

} // namespace
} // namespace kx::type3test
