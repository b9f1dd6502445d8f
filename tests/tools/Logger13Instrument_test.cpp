#include "tests/tools/HexBytesTesting.h"
#include "tools/loggers/type13/Logger13Instrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The simulated type-13/14 logger's memory and answers, through its own requests: the bytes below are written
// out by hand from the logger's item table and wire rules (read replies: the header 0x80 | (0x10 + LEN + 3),
// the data, their sum), never taken from the simulator's code.
namespace kx::tools::logger13 {
namespace {

using hextest::Hex;
using hextest::HexOf;

// Seconds of each test's clock as a monotonic count of milliseconds.
constexpr uint64_t kMinute = 60000;

Logger13Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger13Scenario> scenario = ReadLogger13Scenario(text, error);
    EXPECT_TRUE(scenario) << error << "\n" << text;
    return scenario.value_or(Logger13Scenario{});
}

// The data of a read, its reply's header and sum checked.
Bytes Read(Logger13Instrument& logger, bool region3, uint16_t address, uint8_t length, uint64_t nowMs = 0) {
    const Bytes reply = logger.Respond(ReadRequest(region3, address, length), nowMs).reply;
    if (reply.size() != length + 2u) {
        ADD_FAILURE() << "no whole reply to the read at " << address << ": " << HexOf(reply);
        return {};
    }
    EXPECT_EQ(reply[0], 0x80 | (0x10 + length + 3));
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < reply.size(); ++i) {
        sum += reply[i];
    }
    EXPECT_EQ(reply.back(), sum % 256);
    return Bytes(reply.begin() + 1, reply.end() - 1);
}

std::string ReadHex(Logger13Instrument& logger, bool region3, uint16_t address, uint8_t length, uint64_t nowMs = 0) {
    return HexOf(Read(logger, region3, address, length, nowMs));
}

// A write, acknowledged with 13.
void Write(Logger13Instrument& logger, bool region3, uint16_t address, const std::string& data, uint64_t nowMs = 0) {
    EXPECT_EQ(HexOf(logger.Respond(WriteRequest(region3, address, Hex(data)), nowMs).reply), "13")
        << "the write at " << address;
}

// The 64 configuration bytes in eight reads of 8.
Bytes Config(Logger13Instrument& logger, uint64_t nowMs = 0) {
    Bytes config;
    for (uint16_t at = 0; at < 64; at += 8) {
        const Bytes piece = Read(logger, false, at, 8, nowMs);
        config.insert(config.end(), piece.begin(), piece.end());
    }
    return config;
}

std::string At(const Bytes& bytes, size_t address, size_t length) {
    return HexOf(Bytes(bytes.begin() + static_cast<ptrdiff_t>(address),
                       bytes.begin() + static_cast<ptrdiff_t>(address + length)));
}

// The serial text by the logger's rule from b0..b3: "VE" (b3 bit 7) or "SE", two letters from b3's low seven
// bits (/ 10 + 'B', % 10 + 'A'), then (b2 << 4 | b1 >> 4) and ((b1 << 8) & 0xFFF | b0), three digits each.
std::string SerialText(const Bytes& b) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%c%c%.3d%.3d", (b[3] & 0x80) ? "VE" : "SE", (b[3] & 0x7F) / 10 + 66,
                  (b[3] & 0x7F) % 10 + 65, (b[2] << 4) | (b[1] >> 4), ((b[1] << 8) & 0xFFF) | b[0]);
    return text;
}

// Every setting at its place in the configuration, the table and the readings, read over the wire, and the
// identity block.
TEST(Logger13Memory, EachSettingAtItsPlace) {
    Logger13Instrument logger(
        Scenario("type 14 1\nfirmware 1.2\nlayout 1\nstatus 0x0C\nscale fahrenheit\ncontrol-bits 0x05\n"
                 "serial 05 10 02 95\ndescription \"Walk-in 2\"\npassword \"123\"\npassword-switches 1 0\n"
                 "use-limit on 9\nuse-count 300\ninterval 15\nstart 2024-03-05T10:07:09\nstart-delay 30\n"
                 "limit 1000\nzone -10 daylight\nthresholds 120 40\nspan 2.5\nsensor-flags 0x31\n"
                 "sensor-items 1 2 3 4 5 6\ntable 01 02 03\nreading 10 20 30\n"),
        0);
    const Bytes config = Config(logger);
    ASSERT_EQ(config.size(), 64u);
    const std::pair<size_t, const char*> places[] = {
        // Item 14, NUL-padded.
        {0, "57 61 6C 6B 2D 69 6E 20 32 00 00 00 00 00 00 00"},
        // 16 the interval, 17 the second threshold, 18 the first, 19 the variant, 20-22 the start in minutes
        // since 2000 (12715807 = C2071F), 23-24 the limit (1000), 25-26 item 24 (3 readings), 27 the status
        // (Fahrenheit: bit 7 clear), 28-29 the end (183), 30-31 the mark (180).
        {16, "0F 28 78 01 1F 07 C2 E8 03 03 00 0C B7 00 B4 00"},
        // 32 the sensor flags; 33 items 5 and 6, 34 items 3 and 4, 35 items 1 and 2 (low nibble first).
        {32, "31 65 43 21"},
        {36, "00 00 00 00 00 00 00 00 00 00 00 00"},
        // 48 the delay, 49 item 37 (layout 1, switch 0 in bit 5), 50 the use limit (bit 7) and 9 uses, 51 the
        // zone recorded, daylight, -10 half hours (0x36), 52-55 the serial, 56-57 the password, 58 the span in
        // tenths, 62-63 item 13.
        {48, "1E 21 89 F6 05 10 02 95 12 3F 19 00 00 00 2C 01"},
    };
    for (const auto& [address, bytes] : places) {
        EXPECT_EQ(At(config, address, Hex(bytes).size()), bytes) << "at " << address;
    }
    EXPECT_EQ(SerialText(Bytes(config.begin() + 52, config.begin() + 56)), "VEDB033005");
    // Item 36 as the logger's rule reads it: the low five bits, less 32 with bit 5.
    EXPECT_EQ((config[51] & 0x1F) - ((config[51] & 0x20) ? 32 : 0), -10);
    EXPECT_EQ(ReadHex(logger, false, 64, 4), "01 02 03 00");
    EXPECT_EQ(ReadHex(logger, false, 180, 4), "0A 14 1E 00");
    // The identity block: byte 1 the running status, 2 the control bits, 6 the firmware.
    EXPECT_EQ(ReadHex(logger, true, 160, 8), "00 0C 05 00 00 00 12 00");
}

// The Part's worked values for the password (packed BCD, unused nibbles F), the zone byte and item 30.
TEST(Logger13Memory, PasswordZoneAndSpanBytes) {
    struct Case {
        const char* line;
        uint16_t address;
        const char* bytes;
    };
    const Case cases[] = {
        {"password \"123\"", 56, "12 3F"},
        {"password \"\"", 56, "FF FF"},
        {"password \"1234\"", 56, "12 34"},
        {"password \"0\"", 56, "0F FF"},
        {"zone -10", 51, "B6"},
        {"zone 31", 51, "9F"},
        {"zone -32 daylight", 51, "E0"},
        {"zone 0", 51, "80"},
        {"span -2.0", 58, "01"},
        {"span 30.0", 58, "FF"},
        {"span 0", 58, "00"},
        {"span 2.3", 58, "17"},
        {"span 25.5", 58, "FF"},
        {"use-limit off 127", 50, "7F"},
        {"item 36 -10", 51, "16"},
        {"item 12 bytes 10", 28, "10 00"},
        {"item 29 1440", 20, "A0 05 00"},
    };
    for (const Case& c : cases) {
        Logger13Instrument logger(Scenario(std::string(c.line) + "\n"), 0);
        EXPECT_EQ(ReadHex(logger, false, c.address, static_cast<uint8_t>(Hex(c.bytes).size())), c.bytes) << c.line;
    }
}

// A read that crosses its 8-byte page goes on at the page's start, in both spaces; a write that crosses its
// 16-byte page likewise.
TEST(Logger13Instrument, ReadsAndWritesWrapInsideTheirPages) {
    Logger13Instrument logger(Scenario("description \"ABCDEFGHIJKLMNOP\"\nfirmware 1.3\ncontrol-bits 0x22\n"
                                       "status 0x8C\nmark 2040\nreading 1 2 3 4 5 6 7 8\n"),
                              0);
    EXPECT_EQ(ReadHex(logger, false, 4, 8), "45 46 47 48 41 42 43 44");
    EXPECT_EQ(ReadHex(logger, false, 2044, 8), "05 06 07 08 01 02 03 04");
    EXPECT_EQ(ReadHex(logger, false, 181, 3), "00 00 00");
    EXPECT_EQ(ReadHex(logger, true, 164, 8), "00 00 13 00 00 8C 22 00");
    // Eight bytes at 12: 12-15, then 0-3.
    Write(logger, false, 12, "31 32 33 34 35 36 37 38");
    EXPECT_EQ(ReadHex(logger, false, 0, 8), "35 36 37 38 45 46 47 48");
    EXPECT_EQ(ReadHex(logger, false, 8, 8), "49 4A 4B 4C 31 32 33 34");
    const LoggerAnswer answer = logger.Respond(WriteRequest(false, 12, Hex("31 32 33 34 35 36 37 38")), 0);
    EXPECT_EQ(answer.log.words, "request=write region=4 address=12 length=8");
    EXPECT_EQ(logger.Respond(ReadRequest(false, 1000, 8), 0).log.words, "request=read region=1 address=1000 length=8");
    EXPECT_EQ(logger.Respond(ReadRequest(true, 160, 8), 0).log.words, "request=read region=3 address=160 length=8");
}

// The clock block: the seconds, 0, the minutes since 2000 (24 bits, least significant first), three zeros;
// it runs on with real time, and five bytes written at 144 set it.
TEST(Logger13Instrument, TheClockRunsAndIsSet) {
    Logger13Instrument logger(Scenario("clock 2024-03-05T10:07:09\n"), 0);
    EXPECT_EQ(ReadHex(logger, true, 144, 8), "09 00 1F 07 C2 00 00 00");
    EXPECT_EQ(ReadHex(logger, true, 144, 8, kMinute + 1000), "0A 00 20 07 C2 00 00 00");
    // 10:00:00, then 5 seconds on.
    Write(logger, true, 144, "00 00 18 07 C2", 2 * kMinute);
    EXPECT_EQ(ReadHex(logger, true, 144, 8, 2 * kMinute + 5000), "05 00 18 07 C2 00 00 00");
    EXPECT_EQ(logger.Clock(2 * kMinute).minute, 0);
    EXPECT_EQ(logger.Clock(2 * kMinute).hour, 10);
    // A clock before 2000 reads 0.
    Logger13Instrument old(Scenario("clock 1999-12-31T23:00:00\n"), 0);
    EXPECT_EQ(ReadHex(old, true, 144, 8), "00 00 00 00 00 00 00 00");
}

// Requests the logger does not take are logged and not answered.
TEST(Logger13Instrument, RequestsItDoesNotTake) {
    Logger13Instrument logger(Scenario("status 0x84\n"), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"86 00 00 08 A3 32", "bad sum, unanswered"},
        {"86 00 00 08 A2 31", "no lead byte, unanswered"},
        {"86 00 00 00 A3 29", "bad read length, unanswered"},
        {"86 00 00 09 A3 32", "bad read length, unanswered"},
        {"86 00 08 08 A3 39", "address past the memory, unanswered"},
        {"86 A0 81 08 A3 52", "address past region 3, unanswered"},
        {"07 1B 00 02 8F A3 56", "length byte 2 against 1 data bytes, unanswered"},
    };
    for (const auto& [request, fault] : cases) {
        const LoggerAnswer answer = logger.Respond(Hex(request), 0);
        EXPECT_TRUE(answer.reply.empty()) << request;
        EXPECT_EQ(answer.log.fault, fault) << request;
    }
    EXPECT_EQ(logger.Status(), 0x84); // the write with the wrong length byte stored nothing
}

// Unwrapped, the readings lie from the mark; wrapped (end 1000), the oldest kept at the end and the newest just
// before it, item 24 the count logged: read as the library reads it, 1000-2047 then 180-999, they come oldest
// first.
TEST(Logger13Memory, ReadingsUnwrappedAndWrapped) {
    Logger13Instrument plain(Scenario("mark 200\nreading 1 2 3\n"), 0);
    EXPECT_EQ(ReadHex(plain, false, 200, 4), "01 02 03 00");
    // The limit's high byte (1868 = 074C), item 24 (25-26) 3, the status without bit 6, the end (28-29) 203, the mark
    // (30-31) 200.
    EXPECT_EQ(ReadHex(plain, false, 24, 8), "07 03 00 8C CB 00 C8 00");

    std::vector<uint8_t> walk;
    uint32_t seed = 7;
    for (int i = 0; i < 2500; ++i) {
        seed = seed * 1103515245u + 12345u;
        walk.push_back(static_cast<uint8_t>(seed >> 16));
    }
    Logger13Instrument wrapped(Scenario("wrap 1000\ngenerate 2500 7\n"), 0);
    // Item 24 2500 (09C4), the status with bit 6, the end 1000 (03E8), the mark 180.
    EXPECT_EQ(ReadHex(wrapped, false, 24, 8), "07 C4 09 CC E8 03 B4 00");
    Bytes readings;
    for (uint16_t at = 1000; at < 2048; at += 8) {
        const Bytes piece = Read(wrapped, false, at, 8);
        readings.insert(readings.end(), piece.begin(), piece.end());
    }
    for (uint16_t at = 180; at < 1000; at = static_cast<uint16_t>((at / 8 + 1) * 8)) {
        const Bytes piece = Read(wrapped, false, at, static_cast<uint8_t>(8 - at % 8));
        readings.insert(readings.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(readings.size(), 1868u);
    EXPECT_TRUE(std::equal(readings.begin(), readings.end(), walk.begin() + (2500 - 1868)));
    EXPECT_EQ(wrapped.RunningStatus() & 0x40, 0x40);
}

// Writing the control register makes the logger take up its configuration: the running status becomes the
// status byte, the control bits the byte written without bits 4 and 7; with bits 3 and 5 set and bit 1 clear a
// run starts (after item 28 minutes) and logs one reading per interval at the end address; with bit 3 clear a
// run is held while bit 1 is set, and stops when it is clear.
TEST(Logger13Instrument, TheControlRegisterStartsAndStopsARun) {
    Logger13Instrument logger(
        Scenario("clock 2024-03-05T10:00:00\nstatus 0x84\ninterval 2\ncurrent 99\ncontrol-bits 0x01\n"
                 "reading 5 6 7\n"),
        0);
    Write(logger, false, 27, "AC");
    EXPECT_EQ(logger.Status(), 0xAC);
    EXPECT_EQ(logger.RunningStatus(), 0x84); // nothing taken up before the control register is written
    Write(logger, true, 164, "6F");
    // Running (bit 1), the arm used up (bit 5 cleared), in both bytes.
    EXPECT_EQ(logger.Status(), 0x8E);
    EXPECT_EQ(logger.RunningStatus(), 0x8E);
    EXPECT_EQ(logger.ControlBits(), 0x6F);
    EXPECT_EQ(ReadHex(logger, true, 160, 8), "00 8E 6F 00 6F 00 10 00");
    // Item 29 10:00 (12715800 = C20718), item 28 0, item 24 0, items 12 and 15 at 180.
    EXPECT_EQ(ReadHex(logger, false, 16, 8), "02 00 00 00 18 07 C2 4C");
    // The first reading is taken at the start, then one every interval.
    EXPECT_EQ(ReadHex(logger, false, 24, 8), "07 01 00 8E B5 00 B4 00");
    EXPECT_EQ(ReadHex(logger, false, 48, 1), "00");
    EXPECT_EQ(ReadHex(logger, false, 24, 8, 2 * kMinute - 1000), "07 01 00 8E B5 00 B4 00");
    EXPECT_EQ(ReadHex(logger, false, 24, 8, 2 * kMinute), "07 02 00 8E B6 00 B4 00");
    EXPECT_EQ(ReadHex(logger, false, 176, 8, 2 * kMinute), "00 00 00 00 63 63 07 00");
    EXPECT_EQ(ReadHex(logger, false, 24, 8, 10 * kMinute), "07 06 00 8E BA 00 B4 00");
    // A control write while running changes the control bits only.
    Write(logger, true, 164, "FF", 11 * kMinute);
    EXPECT_EQ(logger.ControlBits(), 0x6F);
    EXPECT_TRUE(logger.RunSince());
    // Logging disabled with the running bit set (a configuration's first status write), then taken up: the run
    // is held, taking no reading; logging enabled again, it goes on and takes the readings that fell due.
    Write(logger, false, 27, "86", 11 * kMinute);
    Write(logger, true, 164, "00", 11 * kMinute);
    EXPECT_EQ(logger.RunningStatus(), 0x86);
    EXPECT_TRUE(logger.RunSince());
    EXPECT_EQ(ReadHex(logger, false, 24, 4, 15 * kMinute), "07 06 00 86");
    Write(logger, false, 27, "8E", 15 * kMinute);
    Write(logger, true, 164, "00", 15 * kMinute);
    EXPECT_EQ(ReadHex(logger, false, 24, 4, 15 * kMinute), "07 08 00 8E");
    // Logging disabled and not running: the run stops.
    Write(logger, false, 27, "84", 15 * kMinute + 30000);
    Write(logger, true, 164, "00", 15 * kMinute + 30000);
    EXPECT_EQ(logger.Status(), 0x84);
    EXPECT_EQ(logger.RunningStatus(), 0x84);
    EXPECT_FALSE(logger.RunSince());
    EXPECT_EQ(ReadHex(logger, false, 24, 4, 60 * kMinute), "07 08 00 84");
}

// A delayed start, a readings limit that stops the run, a stopped run that a later take-up leaves alone, a run
// that wraps the memory, and a run the scenario says is in progress.
TEST(Logger13Instrument, RunsByDelayLimitAndWrap) {
    Logger13Instrument delayed(Scenario("clock 2024-03-05T10:00:00\nstatus 0x84\ninterval 1\nlimit 3\nstart-delay 5\n"),
                               0);
    Write(delayed, false, 27, "AC");
    Write(delayed, true, 164, "00");
    ASSERT_TRUE(delayed.ArmedStart());
    EXPECT_EQ(delayed.ArmedStart()->minute, 5);
    EXPECT_EQ(ReadHex(delayed, false, 48, 1, 4 * kMinute), "05"); // the delay holds until the start
    EXPECT_EQ(delayed.Status(), 0xAC);
    EXPECT_EQ(ReadHex(delayed, false, 48, 1, 5 * kMinute), "00");
    EXPECT_EQ(ReadHex(delayed, false, 16, 8, 5 * kMinute), "01 00 00 00 1D 07 C2 03");
    EXPECT_EQ(delayed.Status(), 0x8E);
    // Three readings by 10:08, then stopped: bit 1 cleared.
    EXPECT_EQ(ReadHex(delayed, false, 24, 8, 8 * kMinute), "00 03 00 8C B7 00 B4 00");
    EXPECT_FALSE(delayed.RunSince());
    // The library's information read writes 6F to the control register: the stopped run stays stopped.
    Write(delayed, true, 164, "6F", 9 * kMinute);
    EXPECT_EQ(ReadHex(delayed, false, 24, 8, 30 * kMinute), "00 03 00 8C B7 00 B4 00");

    // 1866 readings logged, 61 of them since 09:00 (09:00 to 10:00; the end at 2046); at 10:01:30 the next
    // goes to 2046, then 2047, then round to 180 (bit 6 set), item 24 counting on past 1868.
    Logger13Instrument wrapping(Scenario("clock 2024-03-05T10:00:30\nstatus 0x8E\ninterval 1\ncurrent 77\n"
                                         "generate 1866 3\nrun-since 2024-03-05T09:00:00 61\n"),
                                0);
    EXPECT_EQ(ReadHex(wrapping, false, 24, 8), "07 4A 07 8E FE 07 B4 00");
    EXPECT_EQ(ReadHex(wrapping, false, 24, 8, 3 * kMinute), "07 4D 07 CE B5 00 B4 00");
    EXPECT_EQ(ReadHex(wrapping, false, 2040, 8, 3 * kMinute).substr(18), "4D 4D");
    EXPECT_EQ(ReadHex(wrapping, false, 180, 1, 3 * kMinute), "4D");
    EXPECT_EQ(wrapping.RunningStatus(), 0xCE);

    // A scenario's run logs by itself from its start (item 29) with item 24 readings taken: the fourth reading
    // at 09:20 + 3 x 20 minutes; with logging off it stays as it is.
    const std::string running = "clock 2024-03-05T10:00:30\nstatus 0x8E\nstart 2024-03-05T09:20:00\n"
                                "interval 20\nreading 1 2 3\n";
    Logger13Instrument on(Scenario(running + "logging on\n"), 0);
    EXPECT_EQ(ReadHex(on, false, 180, 4, 19 * kMinute + 29000), "01 02 03 00");
    EXPECT_EQ(ReadHex(on, false, 180, 4, 19 * kMinute + 30000), "01 02 03 58");
    Logger13Instrument off(Scenario(running + "logging off\n"), 0);
    EXPECT_EQ(ReadHex(off, false, 180, 4, 120 * kMinute), "01 02 03 00");
}

// Every fault kind, picked by first byte, read or write, address and occurrence.
TEST(Logger13Instrument, Faults) {
    struct Case {
        const char* line;
        Bytes request;
        const char* logged;
        std::function<void(const LoggerAnswer&, Logger13Instrument&)> check;
    };
    const Bytes read = ReadRequest(false, 0, 8);
    const Bytes identity = ReadRequest(true, 160, 8);
    const Bytes status = WriteRequest(false, 27, Hex("8E"));
    const Bytes control = WriteRequest(true, 164, Hex("00"));
    const auto kind = [](FaultKind k, size_t count = 0) {
        return [k, count](const LoggerAnswer& a, Logger13Instrument&) {
            EXPECT_EQ(a.lineFault.kind, k);
            EXPECT_EQ(a.lineFault.count, count);
        };
    };
    const auto stored = [](uint8_t value, const char* reply) {
        return [value, reply](const LoggerAnswer& a, Logger13Instrument& logger) {
            EXPECT_EQ(logger.Status(), value);
            EXPECT_EQ(HexOf(a.reply), reply);
        };
    };
    const Case cases[] = {
        {"fault 86 flip-bit 3", read, "flip-bit 3", kind(FaultKind::FlipBit, 3)},
        {"fault 86 bad-checksum", read, "bad-checksum", kind(FaultKind::BadChecksum)},
        {"fault 86 short 3", read, "short 3", kind(FaultKind::ShortReply, 3)},
        {"fault-on read silence", read, "silence", kind(FaultKind::Silence)},
        {"fault 86 noise 00 FF", read, "noise 00 FF", kind(FaultKind::NoiseBefore)},
        {"fault 86 extra 55", read, "extra 55", kind(FaultKind::ExtraAfter)},
        {"fault * hang-up", status, "hang-up", kind(FaultKind::HangUp)},
        {"fault 86 late 700", read, "late 700",
         [](const LoggerAnswer& a, Logger13Instrument&) { EXPECT_EQ(a.lineFault.delayMs, 700u); }},
        // Late beyond the wait: a read's 100 ms, a write's 200, the control register's 1000, plus 2 ms a byte of
        // the reply and 150.
        {"fault 86 late", read, "late",
         [](const LoggerAnswer& a, Logger13Instrument&) { EXPECT_EQ(a.delayMs, 100u + 2 * 10 + 150); }},
        {"fault-on write late", status, "late",
         [](const LoggerAnswer& a, Logger13Instrument&) { EXPECT_EQ(a.delayMs, 200u + 2 + 150); }},
        {"fault-on write @3:164 late", control, "late",
         [](const LoggerAnswer& a, Logger13Instrument&) { EXPECT_EQ(a.delayMs, 1000u + 2 + 150); }},
        {"fault-on read @3:160 hang-up-after 3", identity, "hang-up-after 3",
         [](const LoggerAnswer& a, Logger13Instrument&) { EXPECT_EQ(a.hangUpAfter, 3u); }},
        // Refused: nothing stored, the refusal byte in place of 13; another acknowledgement: stored.
        {"fault 07 refuse", status, "refuse 1", stored(0x84, "01")},
        {"fault-on write @27 refuse 5", status, "refuse 5", stored(0x84, "05")},
        {"fault-on write ack 0x12", status, "ack 0x12", stored(0x8E, "12")},
        // Other header bits: the sum over the header as sent.
        {"fault-on read @3:162 header-bits 0x60", identity, "header-bits 0x60",
         [](const LoggerAnswer& a, Logger13Instrument&) {
             EXPECT_EQ(HexOf(a.reply), "FB 00 84 00 00 00 00 10 00 8F");
         }},
    };
    for (const Case& c : cases) {
        Logger13Instrument logger(Scenario(std::string("status 0x84\n") + c.line + "\n"), 0);
        const LoggerAnswer answer = logger.Respond(c.request, 0);
        EXPECT_EQ(answer.log.fault, c.logged) << c.line;
        SCOPED_TRACE(c.line);
        c.check(answer, logger);
    }

    // Occurrences: a rule by address counts the requests it picks, one by first byte that byte's requests.
    Logger13Instrument logger(Scenario("fault-on read @3:160 2 silence\nfault 86 4+ short 2\n"
                                       "fault-on write 2 refuse\n"),
                              0);
    const std::pair<Bytes, const char*> sequence[] = {
        {identity, "none"},
        {identity, "silence"},
        {read, "none"},
        {read, "short 2"},
        {identity, "short 2"},
        {status, "none"},
        {WriteRequest(false, 40, Hex("01 02")), "refuse 1"},
        {status, "none"},
    };
    for (const auto& [request, logged] : sequence) {
        EXPECT_EQ(logger.Respond(request, 0).log.fault, logged);
    }
    // Rules added from a test come after the scenario's.
    logger.AddFault({0x86, 1, true, {ReplyFaultKind::Line, Fault::Silence()}});
    EXPECT_EQ(logger.Respond(read, 0).log.fault, "short 2");
    RequestFault refuseControl;
    refuseControl.sort = RequestSort::Write;
    refuseControl.at = RequestPlace{true, 164};
    refuseControl.fault.kind = ReplyFaultKind::Refuse;
    logger.AddRequestFault(refuseControl);
    EXPECT_EQ(logger.Respond(control, 0).log.fault, "refuse 1");
    // A raw reply stands in place of the built one.
    Logger13Instrument raw(Scenario("reply 86 9B 01\n"), 0);
    EXPECT_EQ(HexOf(raw.Respond(read, 0).reply), "9B 01");
}

// The saved state starts a logger in the same place: the same memory in both spaces, the status, the clock,
// the run and the faults, logging on as it would have.
TEST(Logger13Instrument, TheSavedStateStartsTheLoggerInTheSamePlace) {
    Logger13Instrument logger(
        Scenario("type 14 2\nclock 2024-03-05T10:00:00\nstatus 0x84\ninterval 1\ncurrent 66\nstart-delay 2\n"
                 "generate 100 5\nfault-on write @3:164 3 silence\nfault 86 5+ short 1\nstart-rate 4800\n"),
        0);
    Write(logger, false, 27, "AC");
    Write(logger, true, 164, "00");
    Write(logger, false, 0, "41 42");
    const uint64_t now = 10 * kMinute;
    logger.Accrue(now);
    std::string error;
    const std::string text = logger.SavedState(now);
    const std::optional<Logger13Scenario> saved = ReadLogger13Scenario(text, error);
    ASSERT_TRUE(saved) << error << "\n" << text;
    Logger13Instrument again(*saved, now);
    EXPECT_EQ(again.Memory().Main(), logger.Memory().Main());
    EXPECT_EQ(again.Region3At(now), logger.Region3At(now));
    EXPECT_EQ(again.Status(), 0x8E);
    EXPECT_EQ(again.Rate(), 4800u);
    EXPECT_EQ(saved->type, 14);
    EXPECT_EQ(saved->requestFaults.size(), 2u);
    EXPECT_EQ(HexOf(again.Respond(WriteRequest(true, 164, Hex("00")), now).reply), "13");
    logger.Accrue(3 * 60 * kMinute);
    again.Accrue(3 * 60 * kMinute);
    EXPECT_EQ(again.Memory().Main(), logger.Memory().Main());
    EXPECT_EQ(again.RunCount(), logger.RunCount());
    // A run still armed is armed again.
    Logger13Instrument armed(Scenario("clock 2024-03-05T10:00:00\nstatus 0x84\nstart-delay 30\n"), 0);
    Write(armed, false, 27, "AC");
    Write(armed, true, 164, "00");
    const std::optional<Logger13Scenario> armedState = ReadLogger13Scenario(armed.SavedState(kMinute), error);
    ASSERT_TRUE(armedState) << error;
    EXPECT_EQ(Logger13Instrument(*armedState, kMinute).ArmedStart()->minute, 30);
}

// A scenario the logger cannot be built from names its line and what is wrong.
TEST(Logger13Scenario, BadLinesAreNamed) {
    std::string longTable = "table";
    for (int i = 0; i < 100; ++i) {
        longTable += " 00";
    }
    std::string longArea = "area 3";
    for (int i = 0; i < 257; ++i) {
        longArea += " 00";
    }
    const std::pair<std::string, const char*> cases[] = {
        {"type 15\n", "line 1: type 15 is above 14"},
        {"type 12\n", "line 1: the type is 13 or 14"},
        {"type 14 0\n", "line 1: a type-14 logger has a variant of 1 to 15"},
        {"firmware 16.0\n", "line 1: bad firmware version '16.0'"},
        {"password \"12a\"\n", "line 1: a password holds decimal digits only"},
        {"password \"12345\"\n", "line 1: password is longer than 4 bytes"},
        {"serial 01 02 03\n", "line 1: a serial number is four hex bytes"},
        {"use-limit on 128\n", "line 1: uses left 128 is above 127"},
        {"limit 1869\n", "line 1: readings limit 1869 is above 1868"},
        {"mark 100\n", "line 1: the mark lies outside the readings memory (180-2047)"},
        {"mark 2000\ngenerate 49 1\n", "line 2: more readings than the memory holds from the mark (48)"},
        {"reading 1 2\nwrap 1000\n", "line 2: a wrapped memory holds 1868 readings or more"},
        {"wrap 2048\ngenerate 1868 1\n", "line 1: a wrapped memory's end lies in the readings memory"},
        {"start 1999-12-31T23:59:00\n", "line 1: a start is counted in 24 bits of minutes since 2000"},
        {"zone 32\n", "line 1: time zone in half hours 32 is out of range"},
        {"span 2.55\n", "line 1: span is a number with at most one decimal place"},
        {"item 41 0\n", "line 1: item id 41 is above 40"},
        {"status 1\nitem 14 bytes 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n",
         "line 2: item 14 takes at most 16 bytes"},
        {longTable + "\n" + longTable + "\n", "line 2: the conversion table is longer than 116 bytes"},
        {"area 2 00\n", "line 1: area 2 is no memory area"},
        {"status 1\n" + longArea + "\n", "line 2: area 3 is longer than region 3 (256 bytes)"},
        {"fault 86 refuse\n", "line 1: only a command with a one-byte reply can be refused"},
        {"fault-on read refuse\n", "line 1: only a write (its one-byte acknowledgement) can be refused"},
        {"status 1\nfault * unreversed\n", "line 2: nothing on this logger's wire is bit-reversed"},
        {"fault-on 90 silence\n", "line 1: a request's first byte is 86 (a read) or 07 to 0E"},
        {"fault-on write @2048 silence\n", "line 1: bad address '@2048'"},
        {"fault-on write @3:256 silence\n", "line 1: bad address '@3:256'"},
        {"fault-on read ack 0x12\n", "line 1: only a write is acknowledged"},
        {"fault-on write header-bits 0x60\n", "line 1: only a read reply has a header"},
        {"fault-on write ack 0x13\n", "line 1: an ack fault sends another byte than 13"},
        {"fault-on write 0 silence\n", "line 1: bad occurrence"},
        {"fault-on write twist\n", "line 1: unknown fault 'twist'"},
        {"logging maybe\n", "line 1: logging is on or off, not 'maybe'"},
        {"status 1\nstatus 2\n", "line 2: a second 'status' line"},
        {"tag 1 00\n", "line 1: unknown key 'tag'"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        const std::optional<Logger13Scenario> scenario = ReadLogger13Scenario(text, error);
        EXPECT_FALSE(scenario) << text;
        EXPECT_EQ(error.substr(0, std::string(message).size()), message) << text;
    }
}

} // namespace
} // namespace kx::tools::logger13
