/*
 * Plays a scripted thermometer scenario through a simulated instrument and hands its replies to a
 * model, expecting each decoded value to match the script. `SimulatedLine` frames a request, lets
 * the instrument answer it and wraps the answer in the `ByteBuffer` the model reads, while its
 * `Seed` records the same bytes. The test goes from identity through link status, settings, name
 * limits, clock and area table to the memory reads. That order matters: the password read takes
 * its length from the area table reply. The recorded bytes reach a file only at the end, and only
 * on request.
 */
#include "devices/thermometer/Type7Model.h"

#include "core/base/ByteBuffer.h"
#include "core/base/SystemTime.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"
#include "tools/thermometer/ThermometerFrame.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The model against the simulated thermometer's own replies. The two sides build the reply layouts each by
// its own code, so what the reply observer, the version check and the item reads take from the replies
// must be what the scenario put in. The replies also make a seed of the fuzz target of the observers and
// item reads: with KX_WRITE_FUZZ_SEEDS set to a folder, the test writes it there as "simulator-replies".
namespace kx {
namespace {

using testing::Bytes;
using testing::ScopedConnection;

constexpr uint8_t kDatabaseArea = 1;
constexpr uint8_t kReadingsArea = 2;
constexpr uint8_t kPasswordArea = 3;

// Neighbouring fields mostly get different values, so a mixed-up offset or byte order shows as a
// wrong number. Examples are the name limits 21 to 24 and the access words 0x0003 and 0x0102.
tools::ThermometerScenario Scenario() {
    tools::ThermometerScenario s;
    s.firmwareMajor = 1;
    s.firmwareMinor = 20;
    // Low byte first: the four bytes make 0x12345678, which item 27 shows as "1234-5678".
    s.serial = {0x78, 0x56, 0x34, 0x12};
    s.variantA = 2;
    s.variantB = 2;
    s.capacity = 8000;
    s.battery = 60;
    s.speedMask = 0x48;
    s.transferSize = 64;
    s.clock = tools::ThermometerDate{2024, 2, 29, 23, 59, 58};
    s.fahrenheit = true;
    s.text = Bytes{'W', 'a', 'l', 'k', '-', 'i', 'n'};
    s.nameLimits = {21, 22, 23, 24};
    s.manualOrder = true;
    s.entries = {{Bytes{'F', 'i', 's', 'h'}, {{Bytes{'C', 'o', 'd'}, 410, 320, 0, 5, {}}}}};
    s.users = {{Bytes{'A', 'n', 'n'}, "1234", Bytes{'o', 'p', 'e', 'n'}, 0x0003},
               {Bytes{'B', 'e', 'n'}, "99", Bytes{'s', 'e', 'c', 'r', 'e', 't'}, 0x0102}};
    const int64_t start = tools::ThermometerSeconds(tools::ThermometerDate{2024, 2, 28, 8, 0, 0});
    // Three readings with values 380, 381 and 382, spaced 600 apart. Their count must come back as
    // 3 from the identity reply.
    for (int i = 0; i < 3; ++i) {
        s.readings.push_back({1, 1, 1, static_cast<int16_t>(380 + i), start + 600 * i, 0});
    }
    return s;
}

// The fuzz target's input: a 12-byte header (wall clock, clock offset, access word, link rate, flags), then
// per block an operation (shape << 4 | action), a u16 length and the block's bytes.
class Seed {
public:
    // The header is laid down first at its full 12 bytes, so `Add` can simply append and a header
    // byte can still be changed afterwards.
    Seed() : bytes_(12, 0) { bytes_[9] = 0x80; }
    // Shape and action must each fit in four bits: shape 1 with action 8 gives 0x18. The length
    // goes low byte first, so a 41-byte block is announced as 0x29, 0x00. A block may hold at most
    // 65535 bytes, or the length no longer matches what follows.
    void Add(uint8_t shape, uint8_t action, const Bytes& block) {
        bytes_.push_back(static_cast<uint8_t>(shape << 4 | action));
        bytes_.push_back(static_cast<uint8_t>(block.size()));
        bytes_.push_back(static_cast<uint8_t>(block.size() >> 8));
        bytes_.insert(bytes_.end(), block.begin(), block.end());
    }
    void BuildListsAtTheEnd() { bytes_[10] = 1; }
    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
};

// The simulated instrument behind a model: each request framed by the simulator's own code, each reply
// handed to the model as the device hands it over (code, L, payload).
class SimulatedLine {
public:
    explicit SimulatedLine(const tools::ThermometerScenario& scenario)
        : scenario_(scenario), instrument_(scenario, 0) {}

    // The identity request 0xA0 goes out with link word 0, every other request with the scenario's
    // link word. The returned body can be empty, and the callers allow for that.
    Bytes Exchange(uint8_t code, const Bytes& payload = {}) {
        const uint16_t linkWord = code == 0xA0 ? 0 : scenario_.linkWord;
        const Bytes frame = tools::BuildThermometerFrame(linkWord, code, payload);
        const tools::ThermometerAnswer answer = instrument_.Handle(frame, 0);
        return answer.body;
    }

    // A command reply block, keyed under its code.
    ByteBuffer Reply(uint8_t code, const Bytes& payload = {}) {
        const Bytes body = Exchange(code, payload);
        // One body is recorded twice, so the fuzz target runs two different actions on the same
        // reply.
        seed_.Add(0, 0, body);
        seed_.Add(0, 5, body);
        // The key is the first byte of the answer, not the request code passed in. An empty answer
        // gets key 0.
        return Block(body, kType7ReplyKind, body.empty() ? 0 : body[0], 3, 0);
    }

    // A memory read's reply block of the area's image kind, at its address.
    ByteBuffer Read(uint8_t area, uint32_t address, uint16_t count) {
        // Area in byte 0, address in bytes 2 to 5, count in bytes 6 and 7, both low byte first.
        // Reading 13 bytes of area 1 from address 0 gives 01 00 00 00 00 00 0D 00.
        Bytes parameters = {area, 0, 0, 0, 0, 0, 0, 0};
        platform::StoreLE32(parameters.data() + 2, address);
        platform::StoreLE16(parameters.data() + 6, count);
        const Bytes body = Exchange(0xD4, parameters);
        seed_.Add(area, 5, body);
        seed_.Add(area, 3, body);
        // Any area other than 1 and 2 is treated as the password area.
        const uint32_t kind = area == kDatabaseArea   ? kType7DatabaseKind
                              : area == kReadingsArea ? kType7ReadingsKind
                                                      : kType7PasswordKind;
        // Eleven bytes precede the data, the 3 and the 8 packed into the prefix word on the next
        // line (0x0803). A shorter body counts as no data, which keeps the unsigned subtraction
        // from wrapping.
        const uint32_t data = body.size() >= 11 ? static_cast<uint32_t>(body.size() - 11) : 0;
        return Block(body, kind, address, static_cast<uint16_t>(3 | 8 << 8), data);
    }

    const tools::ThermometerInstrument& Instrument() const { return instrument_; }
    Seed& SeedInput() { return seed_; }

private:
    static ByteBuffer Block(const Bytes& body, uint32_t kind, uint32_t address, uint16_t prefixes, uint32_t data) {
        ByteBuffer block;
        block.areaKind = kind;
        block.address = address;
        block.prefixLengths = prefixes;
        // For a command reply the region is all that follows the first 3 bytes, and `data` counts
        // only when the body is shorter than that. Memory reads pass their length in ready-made.
        block.regionLength =
            kind == kType7ReplyKind && body.size() >= 3 ? static_cast<uint32_t>(body.size() - 3) : data;
        if (!body.empty()) {
            block.Append(body.data(), static_cast<uint32_t>(body.size()));
        }
        return block;
    }

    tools::ThermometerScenario scenario_;
    tools::ThermometerInstrument instrument_;
    Seed seed_;
};

// `T` must have the item's exact width, since its bytes are copied straight from the output. The
// copy avoids reading a char buffer through a pointer to another type. A failed format is reported
// but does not stop the test; the buffer starts zeroed.
template <typename T> T ItemValue(Type7Model& model, ByteBuffer& block, uint32_t item, uint32_t selector = 0) {
    char out[kType7ItemTextCapacity] = {};
    EXPECT_EQ(model.FormatItem(out, block, item, selector), 1u) << "item " << item;
    T value{};
    std::memcpy(&value, out, sizeof value);
    return value;
}

std::string Text(Type7Model& model, ByteBuffer& block, uint32_t item, uint32_t selector = 0) {
    char out[kType7ItemTextCapacity] = {};
    EXPECT_EQ(model.FormatItem(out, block, item, selector), 1u) << "item " << item;
    return out;
}

TEST(Type7ModelAndTheSimulator, TakeWhatTheSimulatedInstrumentTells) {
    const tools::ThermometerScenario scenario = Scenario();
    SimulatedLine line(scenario);
    ScopedConnection record;
    Type7Model model(record.get());
    // Midnight on 1 March, two seconds after the scenario's clock of 29 February 23:59:58. The
    // differing months tell the model's clock reference (3) from the instrument's own clock (2).
    const SystemTime exchanged{2024, 3, 1, 1, 0, 0, 0, 0};

    // Identity.
    ByteBuffer identity = line.Reply(0xA0);
    line.SeedInput().Add(0, 7, testing::DataOf(identity));
    ASSERT_TRUE(model.TakeIdentity(identity));
    EXPECT_TRUE(model.OnReply(identity, &exchanged));
    EXPECT_EQ(model.VersionMajor(), 1);
    EXPECT_EQ(model.VersionMinor(), 20);
    EXPECT_TRUE(model.IsGeneration2());
    EXPECT_EQ(model.GetModelId(), 7);
    char name[kType7ModelNameCapacity] = {};
    ASSERT_TRUE(model.GetModelName(name, 1));
    EXPECT_STREQ(name, "ROQ-01");
    EXPECT_EQ(model.MemoryCapacity(), 8000u);
    EXPECT_EQ(model.ReadingCount(), 3u);
    EXPECT_EQ(Text(model, identity, 27), "1234-5678");
    EXPECT_EQ(ItemValue<uint16_t>(model, identity, 0), 60);
    EXPECT_EQ(ItemValue<uint32_t>(model, identity, 16), 8000u);
    EXPECT_EQ(ItemValue<uint32_t>(model, identity, 19), 3u);

    // Link status.
    ByteBuffer status = line.Reply(0xB8);
    model.OnReply(status, &exchanged);
    EXPECT_EQ(model.SpeedLevel(), 0x48u);
    // The scenario gives only the mask 0x48; the rate is the model's reading of it.
    EXPECT_EQ(model.LinkSpeed(), 57600u);
    EXPECT_EQ(model.TransferSize(), 64u);

    // Settings.
    ByteBuffer settings = line.Reply(0xA2);
    model.OnReply(settings, &exchanged);
    EXPECT_EQ(ItemValue<uint16_t>(model, settings, 30), 2) << "Fahrenheit";
    EXPECT_EQ(Text(model, settings, 7), "Walk-in");
    EXPECT_DOUBLE_EQ(ItemValue<double>(model, settings, 8), 300.0);
    EXPECT_DOUBLE_EQ(ItemValue<double>(model, settings, 9), 20.0);
    EXPECT_DOUBLE_EQ(ItemValue<double>(model, settings, 10), 153.0);

    // Name limits.
    ByteBuffer limits = line.Reply(0xB0);
    model.OnReply(limits, &exchanged);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(model.NameLimit(i), scenario.nameLimits[i]) << "limit " << i;
        EXPECT_EQ(ItemValue<uint16_t>(model, limits, 12 + i), scenario.nameLimits[i]) << "item " << 12 + i;
    }

    // Clock.
    ByteBuffer clock = line.Reply(0xB4);
    model.OnReply(clock, &exchanged);
    const SystemTime read = ItemValue<SystemTime>(model, clock, 23);
    EXPECT_EQ(read.year, 2024);
    EXPECT_EQ(read.month, 2);
    EXPECT_EQ(read.day, 29);
    EXPECT_EQ(read.hour, 23);
    EXPECT_EQ(read.minute, 59);
    EXPECT_EQ(read.second, 58);
    EXPECT_EQ(model.ClockReference().year, 2024);
    EXPECT_EQ(model.ClockReference().month, 3);

    // Area table.
    ByteBuffer table = line.Reply(0xC2);
    model.OnReply(table, &exchanged);
    for (uint8_t area = 1; area <= 3; ++area) {
        // Compared with the instrument's own sizes instead of literals, as they depend on the
        // scenario's content.
        EXPECT_EQ(model.AreaSize(area), line.Instrument().AreaSize(area)) << "area " << int{area};
    }

    // Database header.
    ByteBuffer header = line.Read(kDatabaseArea, 0, 13);
    line.SeedInput().Add(1, 8, testing::DataOf(header));
    // Set to a nonzero code beforehand, so the zero below proves that `CompleteIdentity` cleared
    // it.
    record->errorCode = 0x2000FFFF;
    EXPECT_TRUE(model.CompleteIdentity(header));
    EXPECT_EQ(record->errorCode, 0u) << "a database the instrument set up itself";
    const Bytes& database = line.Instrument().Area(kDatabaseArea);
    EXPECT_EQ(ItemValue<uint16_t>(model, header, 3), database[2]);
    // The two 32-bit fields start at the odd offsets 3 and 7, hence the bytewise loads. Both lie
    // within the 13 bytes read.
    EXPECT_EQ(ItemValue<uint32_t>(model, header, 20), platform::LoadLE32(database.data() + 3));
    EXPECT_EQ(ItemValue<uint32_t>(model, header, 28), platform::LoadLE32(database.data() + 7));
    uint32_t flags = 0;
    ASSERT_TRUE(model.ReadDatabaseFlags(flags, header));
    EXPECT_EQ(flags, 2u) << "manual ordering, entries first";

    // Passwords.
    const uint32_t passwordBytes = model.AreaSize(kPasswordArea);
    // Two users at 18 bytes each make the 36 that item 26 reports; with 8 and 2 bytes around them
    // the area has 46. The test stops on a mismatch because the next read uses this size as its
    // count.
    ASSERT_EQ(passwordBytes, 8u + 18 * 2 + 2);
    ByteBuffer passwords = line.Read(kPasswordArea, 0, static_cast<uint16_t>(passwordBytes));
    EXPECT_EQ(ItemValue<uint16_t>(model, passwords, 25), 0);
    EXPECT_EQ(ItemValue<uint16_t>(model, passwords, 24), 0);
    EXPECT_EQ(ItemValue<uint32_t>(model, passwords, 26), 36u);
    // The selector picks the user: 0 is the first in the scenario, 1 the second.
    EXPECT_EQ(ItemValue<uint16_t>(model, passwords, 32, 0), 0x0003);
    EXPECT_EQ(ItemValue<uint16_t>(model, passwords, 32, 1), 0x0102);
    EXPECT_EQ(Text(model, passwords, 33, 0), "open");
    EXPECT_EQ(Text(model, passwords, 33, 1), "secret");

    // The readings, for the seed.
    ByteBuffer readings = line.Read(kReadingsArea, 0, 30);
    EXPECT_EQ(readings.Length(), 11u + 30);

    line.SeedInput().BuildListsAtTheEnd();
    // An unset or empty variable skips the writing. The folder must already exist, because opening
    // the stream does not create it; an existing seed file is replaced.
    if (const char* folder = std::getenv("KX_WRITE_FUZZ_SEEDS"); folder != nullptr && folder[0] != '\0') {
        std::ofstream out(std::string(folder) + "/simulator-replies", std::ios::binary | std::ios::trunc);
        const Bytes& seed = line.SeedInput().Data();
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        EXPECT_TRUE(out.good());
    }
}

} // namespace
} // namespace kx
