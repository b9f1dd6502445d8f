#include "tests/tools/HexBytesTesting.h"
#include "tests/tools/Logger5SeriesTesting.h"
#include "tools/loggers/type5/Logger5Groups.h"
#include "tools/loggers/type5/Logger5Instrument.h"
#include "tools/loggers/type5/Logger5Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

// The simulated type-5/9 logger's memory and answers, through its own requests. The frames below are written
// out by hand (the lead byte, the body, the CRC-16/KERMIT of both high byte first), and the places from the
// logger's item table, never taken from the simulator's code.
namespace kx::tools::logger5 {
namespace {

using hextest::Hex;
using hextest::HexOf;
using seriestest::At;
using seriestest::Sample;

Logger5Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Logger5Scenario> scenario = ReadLogger5Scenario(text, error);
    EXPECT_TRUE(scenario) << error << "\n" << text;
    return scenario.value_or(Logger5Scenario{});
}

// The data of a read or log read: the reply's lead, echo and CRC checked.
Bytes Read(Logger5Instrument& logger, uint8_t command, uint32_t address, uint32_t count) {
    return seriestest::Read(logger, command, address, count, Crc16Kermit);
}

// The status request of type 5 is 15 11 EA 21; the reply its ten bytes: the echo, hardware major and minor,
// model id, status bits, supply voltage, two reserved bytes, the group count high byte first.
TEST(Logger5Instrument, AnswersTheStatusRequest) {
    EXPECT_EQ(HexOf(StatusRequest(kLead5)), "15 11 EA 21");
    Logger5Instrument logger(Scenario(Sample("loggers/type5/scenarios/logger5-three-groups.txt")), 0);
    const LoggerAnswer answer = logger.Respond(Hex("15 11 EA 21"), 0);
    ASSERT_EQ(answer.reply.size(), 13u);
    EXPECT_EQ(At(answer.reply, 0, 11), "15 11 03 00 01 01 3A 00 00 00 03");
    const uint16_t crc = Crc16Kermit(answer.reply.data(), 11);
    EXPECT_EQ(answer.reply[11] << 8 | answer.reply[12], crc);
    EXPECT_EQ(answer.log.words, "request=status");
    EXPECT_EQ(answer.log.fault, "none");

    // Type 9 frames with 51; a count given apart from the groups; the status request of the other lead byte
    // is not heard.
    Logger5Instrument nine(Scenario("type 9\nhardware 1.2\nmodel-id 4\nstatus-bits 0\nsupply 50\ngroup-count 300\n"),
                           0);
    const Bytes request = StatusRequest(kLead9);
    EXPECT_EQ(At(nine.Respond(request, 0).reply, 0, 11), "51 11 01 02 04 00 32 00 00 01 2C");
    EXPECT_EQ(nine.Scan(Hex("15 11 EA 21")).length, 0u);
    EXPECT_EQ(nine.Scan(request).length, 4u);
}

// Every setting at its place in the 202-byte configuration, least significant byte first, read over the
// wire; the serial's bytes 52 17 03 98 read "5217-398" by the rule "%.2X%.2X-%.1X%.2X".
TEST(Logger5Memory, EachSettingAtItsPlace) {
    Logger5Instrument logger(
        Scenario("hardware 3.0\nmodel-word 3\ndata-version 0.1\nserial 52 17 03 98\ntext1 \"Probe\"\n"
                 "text7 \"Walk-in\"\nuser-text 0 \"A\"\nuser-text 3 \"D\"\noptions 0x92\noptions2 0x10\nflags 0x14\n"
                 "interval 600\npassword \"7788\" on\nunit fahrenheit\nthresholds 20 26 31\nmemory-option 1\n"
                 "log-size 1024\nitem 16 0 bytes 32 00\nitem 35 0 2\nitem 27 0 4660\n"),
        0);
    const Bytes config = Read(logger, kRead, 0, 202);
    ASSERT_EQ(config.size(), 202u);
    const std::pair<size_t, const char*> places[] = {
        {0, "52 17 03 98"},              // item 40
        {7, "14 1F 00 1A"},              // items 0 (low), 25 (high), 22, 39 (middle)
        {14, "03 14 01"},                // item 34 the model word, 15 the flags, item 2 (at least 1)
        {18, "00"},                      // item 43: bit 0 clear for Fahrenheit
        {20, "34 12 10 92 02"},          // item 27, 22 second options, 23 options, item 35
        {30, "58 02 32 00 00 01"},       // item 8 (600), item 16, items 17 and 18 (the data version)
        {36, "01 00 37 37 38 38 00"},    // item 30, item 31 from 38
        {50, "57 61 6C 6B 2D 69 6E 00"}, // item 7
        {82, "50 72 6F 62 65 00"},       // item 1
        {98, "41 00"},                   // item 44 index 0
        {173, "44 00"},                  // item 44 index 3
        {198, "00 04 00 00"},            // item 29: the log's 1024 bytes
    };
    for (const auto& [address, bytes] : places) {
        EXPECT_EQ(At(config, address, Hex(bytes).size()), bytes) << "at " << address;
    }
    char serial[16];
    std::snprintf(serial, sizeof serial, "%.2X%.2X-%.1X%.2X", config[0], config[1], config[2], config[3]);
    EXPECT_EQ(std::string(serial), "5217-398");
    // The memory option in the second block (hardware 3.0: at 530).
    EXPECT_EQ(HexOf(Read(logger, kRead, 530, 1)), "01");
    EXPECT_EQ(logger.Memory().ItemValue(24, 0), 1u);
    EXPECT_EQ(logger.Memory().ItemValue(13, 0), 0u);
    EXPECT_EQ(logger.Memory().ItemValue(9, 0), 1u);
}

// What the hardware version decides: the log-read space, the memory option's place and the second block's
// length, by type.
TEST(Logger5Memory, RegionsByHardwareVersion) {
    struct Case {
        uint8_t type;
        HardwareVersion version;
        bool logReads;
        std::optional<uint32_t> option;
        uint32_t second; // 0: none
    };
    const Case cases[] = {
        {5, {2, 0}, false, std::nullopt, 0}, {5, {2, 1}, false, std::nullopt, 0}, {5, {1, 2}, true, 794, 1256},
        {5, {2, 2}, true, 530, 1256},        {5, {3, 0}, true, 530, 1520},        {9, {1, 0}, false, std::nullopt, 0},
        {9, {1, 1}, false, std::nullopt, 0}, {9, {1, 2}, true, 794, 1256},        {9, {2, 0}, true, 530, 1520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.version.major) + "." +
                     std::to_string(c.version.minor));
        EXPECT_EQ(HasLogReadSpace(c.type, c.version), c.logReads);
        const std::optional<ItemPlace> option = PlaceOf(c.type, c.version, 24, 0);
        EXPECT_EQ(option ? std::optional<uint32_t>(option->address) : std::nullopt, c.option);
        const std::optional<ItemPlace> second = PlaceOf(c.type, c.version, 42, 0);
        EXPECT_EQ(second ? second->length : 0, c.second);
        if (second) {
            EXPECT_EQ(second->address, 528u);
        }
        EXPECT_EQ(PlaceOf(c.type, c.version, 4, 0)->length, 528u);
    }
    EXPECT_FALSE(PlaceOf(5, {3, 0}, 44, 4));
    EXPECT_EQ(PlaceOf(5, {3, 0}, 44, 2)->address, 148u);
}

// The log: with the log-read space at 0 by 0xDD, else in the main space at 8736 by 0x22 (0xDD unanswered);
// the groups one after the other, zeros behind them.
TEST(Logger5Instrument, ReadsTheLogWhereTheHardwarePutsIt) {
    Logger5Instrument dd(Scenario(Sample("loggers/type5/scenarios/logger5-three-groups.txt")), 0);
    const std::vector<Bytes>& groups = dd.Groups();
    ASSERT_EQ(groups.size(), 3u);
    size_t total = 0;
    for (const Bytes& g : groups) {
        total += g.size();
    }
    const Bytes& log = dd.Memory().Log();
    EXPECT_EQ(log.size(), (total + 255) / 256 * 256);
    EXPECT_EQ(dd.Memory().ItemValue(29, 0), log.size());
    EXPECT_EQ(Read(dd, kLogRead, 0, 256), Bytes(log.begin(), log.begin() + 256));
    EXPECT_EQ(Read(dd, kLogRead, static_cast<uint32_t>(groups[0].size()), 16),
              Bytes(groups[1].begin(), groups[1].begin() + 16));
    const uint32_t last = static_cast<uint32_t>(log.size() - 10);
    EXPECT_EQ(Read(dd, kLogRead, last, 10), Bytes(log.end() - 10, log.end()));
    EXPECT_EQ(dd.Respond(MemoryRequest(kLead5, kLogRead, last, 11), 0).log.fault, "address past the log, unanswered");

    Logger5Instrument main(Scenario(Sample("loggers/type5/scenarios/logger5-v21-log8736.txt")), 0);
    ASSERT_EQ(main.Groups().size(), 2u);
    EXPECT_EQ(Read(main, kRead, 8736, 64), Bytes(main.Groups()[0].begin(), main.Groups()[0].begin() + 64));
    const LoggerAnswer refused = main.Respond(MemoryRequest(kLead5, kLogRead, 0, 16), 0);
    EXPECT_TRUE(refused.reply.empty());
    EXPECT_EQ(refused.log.fault, "no log-read space on this hardware, unanswered");
    const uint32_t end = 8736 + static_cast<uint32_t>(main.Memory().Log().size());
    EXPECT_EQ(Read(main, kRead, end - 256, 256).size(), 256u);
    EXPECT_TRUE(main.Respond(MemoryRequest(kLead5, kRead, end - 255, 256), 0).reply.empty());
}

// A write is stored and acknowledged with its five bytes echoed; reads see it.
TEST(Logger5Instrument, WritesAreStoredAndEchoed) {
    Logger5Instrument logger(Scenario("text1 \"Old\"\n"), 0);
    const LoggerAnswer answer = logger.Respond(MemoryRequest(kLead5, kWrite, 82, 3, Hex("4E 65 77")), 0);
    ASSERT_EQ(answer.reply.size(), 8u);
    EXPECT_EQ(At(answer.reply, 0, 6), "15 33 00 00 52 02");
    EXPECT_EQ(answer.log.words, "request=write address=82 count=3");
    EXPECT_EQ(HexOf(answer.log.parameters), "00 00 52 02");
    EXPECT_EQ(HexOf(Read(logger, kRead, 80, 6)), "00 00 4E 65 77 00");
    // 256 bytes in one write, the count byte FF.
    const Bytes many(256, 0xA5);
    EXPECT_EQ(At(logger.Respond(MemoryRequest(kLead5, kWrite, 1000, 256, many), 0).reply, 0, 6), "15 33 00 03 E8 FF");
    EXPECT_EQ(Read(logger, kRead, 1000, 256), many);
}

// Requests it does not take go unanswered and are logged with why.
TEST(Logger5Instrument, RequestsItDoesNotTake) {
    Logger5Instrument logger(Scenario("log-size 512\n"), 0);
    Bytes badCrc = StatusRequest(kLead5);
    badCrc.back() ^= 1;
    const std::pair<Bytes, const char*> cases[] = {
        {badCrc, "bad checksum, unanswered"},
        {Hex("15 44"), "unknown command, unanswered"},
        {MemoryRequest(kLead5, kRead, kMainSize - 8, 16), "address past the memory, unanswered"},
        {MemoryRequest(kLead5, kWrite, kMainSize - 1, 2, Hex("01 02")), "address past the memory, unanswered"},
        {MemoryRequest(kLead5, kLogRead, 500, 13), "address past the log, unanswered"},
    };
    for (const auto& [request, logged] : cases) {
        const LoggerAnswer answer = logger.Respond(request, 0);
        EXPECT_TRUE(answer.reply.empty()) << logged;
        EXPECT_EQ(answer.log.fault, logged);
    }
    // The scanner: bytes before a lead byte dropped, an unknown command handed out as two bytes, a request cut
    // short waits for the rest.
    EXPECT_EQ(logger.Scan(Hex("00 FF 15 11 EA 21")).skip, 2u);
    EXPECT_EQ(logger.Scan(Hex("15 44 00")).length, 2u);
    EXPECT_EQ(logger.Scan(Hex("15 22 00 00")).length, 0u);
    EXPECT_EQ(logger.Scan(MemoryRequest(kLead5, kWrite, 0, 3, Hex("01 02 03"))).length, 11u);
}

// Faults by command and occurrence: every shared kind, and the logger's own status reply cut to 5-8 bytes.
TEST(Logger5Instrument, Faults) {
    const Bytes status = StatusRequest(kLead5);
    const Bytes read = MemoryRequest(kLead5, kRead, 0, 16);
    const Bytes logRead = MemoryRequest(kLead5, kLogRead, 0, 16);
    const auto kind = [](FaultKind k, size_t count = 0) {
        return [k, count](const LoggerAnswer& a) {
            EXPECT_EQ(a.lineFault.kind, k);
            EXPECT_EQ(a.lineFault.count, count);
        };
    };
    const struct {
        const char* line;
        Bytes request;
        const char* logged;
        std::function<void(const LoggerAnswer&)> check;
    } cases[] = {
        {"fault 11 flip-bit 9", status, "flip-bit 9", kind(FaultKind::FlipBit, 9)},
        {"fault 11 bad-checksum", status, "bad-checksum", kind(FaultKind::BadChecksum)},
        {"fault 22 short 4", read, "short 4", kind(FaultKind::ShortReply, 4)},
        {"fault DD silence", logRead, "silence", kind(FaultKind::Silence)},
        {"fault 22 noise 00 FF", read, "noise 00 FF", kind(FaultKind::NoiseBefore)},
        {"fault DD extra 55", logRead, "extra 55", kind(FaultKind::ExtraAfter)},
        {"fault * hang-up", status, "hang-up", kind(FaultKind::HangUp)},
        {"fault 22 late 700", read, "late 700", [](const LoggerAnswer& a) { EXPECT_EQ(a.lineFault.delayMs, 700u); }},
        // Late beyond the wait of 200 ms, 2 ms a byte of the reply and 150.
        {"fault 11 late", status, "late", [](const LoggerAnswer& a) { EXPECT_EQ(a.delayMs, 200u + 2 * 13 + 150); }},
        {"fault DD hang-up-after 6", logRead, "hang-up-after 6",
         [](const LoggerAnswer& a) { EXPECT_EQ(a.hangUpAfter, 6u); }},
        {"short-status 6", status, "short-status 6",
         [](const LoggerAnswer& a) { EXPECT_EQ(At(a.reply, 0, 7), "15 11 03 00 00 01 3C"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Logger5Instrument logger(Scenario(std::string("log-size 256\n") + c.line + "\n"), 0);
        const LoggerAnswer answer = logger.Respond(c.request, 0);
        EXPECT_EQ(answer.log.fault, c.logged);
        c.check(answer);
    }
    // A cut status reply is framed whole: the lead, the bytes kept and their CRC; 5 to 8 bytes keep no group count.
    for (uint8_t length = 5; length <= 8; ++length) {
        Logger5Instrument logger(Scenario("group-count 3\nshort-status " + std::to_string(length) + "\n"), 0);
        const Bytes reply = logger.Respond(status, 0).reply;
        ASSERT_EQ(reply.size(), length + 3u);
        const uint16_t crc = Crc16Kermit(reply.data(), reply.size() - 2);
        EXPECT_EQ(reply[reply.size() - 2] << 8 | reply.back(), crc);
    }
    // Occurrences, counted per command; a cut and a shared fault on one reply; rules a test adds come after.
    Logger5Instrument logger(Scenario("log-size 256\nshort-status 2+ 5\nfault 11 3 late 50\nfault 22 2 silence\n"), 0);
    const std::pair<Bytes, const char*> sequence[] = {
        {status, "none"},
        {read, "none"},
        {status, "short-status 5"},
        {read, "silence"},
        {status, "short-status 5, late 50"},
        {logRead, "none"},
    };
    for (const auto& [request, logged] : sequence) {
        EXPECT_EQ(logger.Respond(request, 0).log.fault, logged);
    }
    logger.AddFault({0xDD, 1, true, {ReplyFaultKind::Line, Fault::BadChecksum()}});
    EXPECT_EQ(logger.Respond(logRead, 0).log.fault, "bad-checksum");
    // A raw reply stands in place of the built body, framed with the lead byte and its CRC.
    Logger5Instrument raw(Scenario("reply 11 11 03 00\n"), 0);
    EXPECT_EQ(HexOf(raw.Respond(status, 0).reply), HexOf(Frame(kLead5, Hex("11 03 00"))));
}

// Over a real pseudo-terminal: a hang-up cuts a log read's reply after its first bytes and releases the line.
TEST(Logger5Instrument, AHangUpCutsTheReplyOnThePty) {
    LoggerPeer peer(std::make_unique<Logger5Instrument>(
        Scenario(Sample("loggers/type5/scenarios/logger5-three-groups.txt") + "fault DD 2 hang-up-after 20\n"), 0));
    peer.Start();
    seriestest::PtyClient client;
    ASSERT_TRUE(client.Open(peer));
    EXPECT_EQ(client.Exchange(MemoryRequest(kLead5, kLogRead, 0, 256)).size(), 264u);
    EXPECT_EQ(client.Exchange(MemoryRequest(kLead5, kLogRead, 256, 256)).size(), 20u);
    ASSERT_TRUE(peer.WaitForLog(2, 5000));
    EXPECT_EQ(peer.Log()[1].fault, "hang-up-after 20");
    client.WaitForHangUp(peer);
    EXPECT_TRUE(peer.HungUp());
}

// The saved state starts a logger in the same place: the same memory in both spaces, the status reply, the
// rate and the faults.
TEST(Logger5Instrument, TheSavedStateStartsTheLoggerInTheSamePlace) {
    for (const char* name :
         {"loggers/type5/scenarios/logger5-three-groups.txt", "loggers/type5/scenarios/logger5-v21-log8736.txt",
          "loggers/type5/scenarios/logger9-two-groups.txt"}) {
        SCOPED_TRACE(name);
        Logger5Instrument logger(Scenario(Sample(name) + "start-rate 19200\nshort-status 3 7\nfault 22 4 silence\n"),
                                 0);
        logger.Respond(MemoryRequest(logger.Lead(), kWrite, 82, 2, Hex("41 42")), 0);
        std::string error;
        const std::string text = logger.SavedState(0);
        const std::optional<Logger5Scenario> saved = ReadLogger5Scenario(text, error);
        ASSERT_TRUE(saved) << error << "\n" << text.substr(0, 2000);
        Logger5Instrument again(*saved, 0);
        EXPECT_EQ(again.Memory().Main(), logger.Memory().Main());
        EXPECT_EQ(again.Memory().Log(), logger.Memory().Log());
        EXPECT_EQ(again.StatusBody(), logger.StatusBody());
        EXPECT_EQ(again.Rate(), 19200u);
        EXPECT_EQ(saved->statusCuts.size(), 1u);
        EXPECT_EQ(saved->faults.size(), 1u);
    }
}

// The scenario files: read, written back and read again to the same scenario, building the same memory.
TEST(Logger5Scenario, SampleFilesReadWriteAndBuild) {
    const struct {
        const char* name;
        uint8_t type;
        size_t groups;
        bool logReads;
    } files[] = {
        {"loggers/type5/scenarios/logger5-three-groups.txt", 5, 3, true},
        {"loggers/type5/scenarios/logger5-v21-log8736.txt", 5, 2, false},
        {"loggers/type5/scenarios/logger9-two-groups.txt", 9, 2, true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const Logger5Scenario scenario = Scenario(Sample(f.name));
        const std::string written = WriteLogger5Scenario(scenario);
        const Logger5Scenario again = Scenario(written);
        EXPECT_EQ(WriteLogger5Scenario(again), written);
        const Logger5Instrument first(scenario, 0);
        const Logger5Instrument second(again, 0);
        EXPECT_EQ(first.Memory().Main(), second.Memory().Main());
        EXPECT_EQ(first.Memory().Log(), second.Memory().Log());
        EXPECT_EQ(first.Memory().Type(), f.type);
        EXPECT_EQ(first.Groups().size(), f.groups);
        EXPECT_EQ(first.Memory().LogReadSpace(), f.logReads);
        for (const Bytes& group : first.Groups()) {
            EXPECT_EQ(group[0], 1);
            EXPECT_EQ(group[1] | group[2] << 8 | group[3] << 16, static_cast<int>(group.size()));
        }
    }
}

// A group's kind, length and CRC given over what is built; a raw group; a log too small for the groups cuts
// them.
TEST(Logger5Scenario, GroupOverridesRawGroupsAndACutLog) {
    const std::string embedded = "generation 1\ngenerate 5 1\n";
    const Logger5Scenario scenario = Scenario("log-size 150\ngroup kind 2 length 0 crc 0x1234\n" + embedded +
                                              "end-group\ngroup raw\n"
                                              "# a group of eight bytes\n01 08 00 00\nAA BB CC DD\nend-group\ngroup\n" +
                                              embedded + "end-group\n");
    const Logger5Instrument logger(scenario, 0);
    const std::vector<Bytes>& groups = logger.Groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(At(groups[0], 0, 4), "02 00 00 00");
    EXPECT_EQ(At(groups[0], groups[0].size() - 2, 2), "12 34");
    EXPECT_EQ(HexOf(groups[1]), "01 08 00 00 AA BB CC DD");
    // 4 + 12 + 48 + 5 + 2 bytes each: the third group runs past the 150 bytes of the log.
    ASSERT_EQ(groups[2].size(), 71u);
    const Bytes& log = logger.Memory().Log();
    ASSERT_EQ(log.size(), 150u);
    EXPECT_EQ(Bytes(log.begin() + 79, log.end()), Bytes(groups[2].begin(), groups[2].begin() + 71));
    EXPECT_EQ(logger.StatusBody()[9], 3);
}

// Bad scenarios fail naming the line, an embedded logger's by the line of the whole file.
TEST(Logger5Scenario, BadScenariosNameTheLine) {
    std::string many;
    for (int i = 0; i < 300; ++i) {
        many += " 00";
    }
    const std::pair<std::string, const char*> cases[] = {
        {"type 6\n", "line 1: the type is 5 or 9"},
        {"type 5\ngroup\ngeneration 2\n", "line 2: a group line without its end-group line"},
        {"end-group\n", "line 1: an end-group line without its group line"},
        {"type 5\ngroup\ngeneration 2\nrevision 99\nend-group\n", "line 4: in the group: "},
        {"type 9\ngroup\ngeneration 2\nend-group\n", "line 3: in the group: unknown key 'generation'"},
        {"group raw\n01 0\nend-group\n", "line 2: "},
        {"group raw\nend-group\n", "line 1: a raw group holds one byte or more"},
        {"group size 3\nend-group\n", "line 1: a group line takes raw, kind K, length L and crc C, not 'size'"},
        {"hardware 2.1\nmemory-option 1\n", "line 2: item 24 (the memory option) has no place on hardware 2.1"},
        {"hardware 2.0\n\nitem 42 0 bytes 01\n", "line 3: item 42 index 0 has no place on hardware 2.0"},
        {"area 2 00\n", "line 1: area 2 is no memory area"},
        {"fault 11 unreversed\n", "line 1: nothing on this logger's wire is bit-reversed"},
        {"fault 33 refuse\n", "line 1: "},
        // Area lines add up, named by the first.
        {"log-size 300\narea 1 00\narea 1" + many + "\n", "line 2: area 1 (the log) holds the log's 300 bytes"},
        {"short-status 0\n", "line 1: a status reply keeps 1 to 9 of its bytes"},
        {"short-status x 5\n", "line 1: bad occurrence"},
        {"user-text 4 \"x\"\n", "line 1: "},
        {"text1 \"seventeen bytes!!\"\n", "line 1: "},
        {"log-size 2000000\n", "line 1: "},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(ReadLogger5Scenario(text, error)) << text;
        EXPECT_TRUE(error.starts_with(message)) << text << " gave: " << error;
    }
}

} // namespace
} // namespace kx::tools::logger5
