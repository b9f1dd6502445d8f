#include "tests/tools/HexBytesTesting.h"
#include "tests/tools/Logger5SeriesTesting.h"
#include "tools/loggers/type11/Collector11Groups.h"
#include "tools/loggers/type11/Collector11Instrument.h"
#include "tools/loggers/type11/Collector11Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The simulated type-11 collector's memory and answers, through its own requests. The frames below are written
// out by hand (the lead byte AB, the body, the CRC-16/KERMIT of both high byte first), and the places from the
// collector's item table, never taken from the simulator's code.
namespace kx::tools::collector11 {
namespace {

using hextest::Hex;
using hextest::HexOf;
using logger5::kLogRead;
using logger5::kRead;
using logger5::kWrite;
using logger5::MemoryRequest;
using logger5::StatusRequest;
using seriestest::At;
using seriestest::Sample;

Collector11Scenario Scenario(const std::string& text) {
    std::string error;
    const std::optional<Collector11Scenario> scenario = ReadCollector11Scenario(text, error);
    EXPECT_TRUE(scenario) << error << "\n" << text;
    return scenario.value_or(Collector11Scenario{});
}

Bytes Framed(const Bytes& body) {
    Bytes frame{kLead11};
    frame.insert(frame.end(), body.begin(), body.end());
    const uint16_t crc = Type6Crc(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc));
    return frame;
}

// The data of a read or data read: the reply's lead (AB), echo and type-6 CRC checked.
Bytes Read(Collector11Instrument& collector, uint8_t command, uint32_t address, uint32_t count) {
    EXPECT_EQ(collector.Lead(), kLead11);
    return seriestest::Read(collector, command, address, count, Type6Crc);
}

// The status request is AB 11 4A 5F; the reply the echo, the hardware version, model id, status bits, supply,
// two reserved bytes and the group count high byte first (payload bytes 7 and 8 after the echo).
TEST(Collector11Instrument, AnswersTheStatusRequestWithItsGroupCount) {
    EXPECT_EQ(HexOf(StatusRequest(kLead11)), "AB 11 4A 5F");
    Collector11Instrument collector(Scenario(Sample("loggers/type11/scenarios/collector11-three-groups.txt")), 0);
    const LoggerAnswer answer = collector.Respond(Hex("AB 11 4A 5F"), 0);
    EXPECT_EQ(HexOf(answer.reply), HexOf(Framed(Hex("11 02 00 00 01 3C 00 00 00 03"))));
    EXPECT_EQ(answer.log.words, "request=status");
    EXPECT_EQ(answer.log.fault, "none");

    Collector11Instrument counted(Scenario("hardware 1.2\nmodel-id 4\nstatus-bits 0\nsupply 50\ngroup-count 300\n"), 0);
    EXPECT_EQ(HexOf(counted.Respond(StatusRequest(kLead11), 0).reply),
              HexOf(Framed(Hex("11 01 02 04 00 32 00 00 01 2C"))));
    // The type-5 series' other lead bytes are not heard.
    EXPECT_EQ(counted.Scan(StatusRequest(0x15)).length, 0u);
    EXPECT_EQ(counted.Scan(StatusRequest(0x51)).length, 0u);
    EXPECT_EQ(counted.Scan(StatusRequest(kLead11)).length, 4u);
}

// The settings a collector scenario names at their places in the configuration, least significant byte first:
// the serial at 0, the model word at 14, the initialised version at 34 and 35, password on at 36, the password
// at 38, the data area's size at 198; the memory option in the block of item 42.
TEST(Collector11Memory, EachSettingAtItsPlace) {
    Collector11Instrument collector(
        Scenario("hardware 2.0\nmodel-word 2\ndata-version 0.1\nserial 52 17 03 98\npassword \"4711\" on\n"
                 "memory-option 3\ndata-size 1024\nitem 7 0 bytes 57 61 6C 6B\n"),
        0);
    const Bytes config = Read(collector, kRead, 0, 202);
    ASSERT_EQ(config.size(), 202u);
    const std::pair<size_t, const char*> places[] = {
        {0, "52 17 03 98"},           // item 40
        {14, "02"},                   // item 34
        {34, "00 01"},                // items 17, 18
        {36, "01 00 34 37 31 31 00"}, // item 30, item 31 from 38
        {50, "57 61 6C 6B 00"},       // item 7
        {198, "00 04 00 00"},         // item 29
    };
    for (const auto& [address, bytes] : places) {
        EXPECT_EQ(At(config, address, Hex(bytes).size()), bytes) << "at " << address;
    }
    EXPECT_EQ(HexOf(Read(collector, kRead, 530, 1)), "03");
    EXPECT_EQ(collector.Memory().ItemValue(24, 0), 3u);
    EXPECT_EQ(collector.Memory().ItemValue(34, 0), 2u);
}

// What the hardware version decides: the data-read space, the memory option's place, the block of item 42.
TEST(Collector11Memory, RegionsByHardwareVersion) {
    const struct {
        const char* hardware;
        bool dataReads;
        uint32_t option; // 0: none
        size_t main;     // the main space's bytes read by 0x22 up to the data area
    } cases[] = {
        {"1.0", false, 0, 8736},  {"1.1", false, 0, 8736},  {"1.2", true, 794, 8736},
        {"2.0", true, 530, 8736}, {"3.1", true, 530, 8736},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware);
        Collector11Instrument collector(Scenario(std::string("hardware ") + c.hardware + "\ndata-size 256\n" +
                                                 (c.option ? "memory-option 9\n" : "") +
                                                 "group raw\n01 06 00 00 AA BB\nend-group\n"),
                                        0);
        EXPECT_EQ(collector.Memory().DataReadSpace(), c.dataReads);
        EXPECT_EQ(
            HasDataReadSpace({static_cast<uint8_t>(c.hardware[0] - '0'), static_cast<uint8_t>(c.hardware[2] - '0')}),
            c.dataReads);
        if (c.option) {
            EXPECT_EQ(HexOf(Read(collector, kRead, c.option, 1)), "09");
        }
        if (c.dataReads) {
            EXPECT_EQ(HexOf(Read(collector, kLogRead, 0, 6)), "01 06 00 00 AA BB");
            EXPECT_EQ(Read(collector, kRead, 8736 - 16, 16).size(), 16u);
            EXPECT_EQ(collector.Respond(MemoryRequest(kLead11, kRead, 8736, 1), 0).log.fault,
                      "address past the memory, unanswered");
        } else {
            EXPECT_EQ(HexOf(Read(collector, kRead, 8736, 6)), "01 06 00 00 AA BB");
            EXPECT_EQ(collector.Respond(MemoryRequest(kLead11, kLogRead, 0, 6), 0).log.fault,
                      "no data-read space on this hardware, unanswered");
        }
    }
}

// The data area: the groups one after the other from its start, zeros behind them; its size in item 29.
TEST(Collector11Instrument, ReadsTheDataArea) {
    Collector11Instrument collector(Scenario(Sample("loggers/type11/scenarios/collector11-three-groups.txt")), 0);
    const std::vector<Bytes>& groups = collector.Groups();
    ASSERT_EQ(groups.size(), 3u);
    Bytes expected;
    for (const Bytes& g : groups) {
        EXPECT_EQ(g[0], 1);
        EXPECT_EQ(g[1] | g[2] << 8 | g[3] << 16, static_cast<int>(g.size()));
        const uint16_t crc = Type6Crc(g.data(), g.size() - 2);
        EXPECT_EQ(g[g.size() - 2] << 8 | g.back(), crc);
        expected.insert(expected.end(), g.begin(), g.end());
    }
    const Bytes& data = collector.Memory().DataArea();
    EXPECT_EQ(data.size(), (expected.size() + 255) / 256 * 256);
    EXPECT_EQ(collector.Memory().ItemValue(29, 0), data.size());
    Bytes read;
    for (uint32_t at = 0; at < data.size(); at += 256) {
        const Bytes more = Read(collector, kLogRead, at, 256);
        read.insert(read.end(), more.begin(), more.end());
    }
    ASSERT_EQ(read.size(), data.size());
    EXPECT_EQ(Bytes(read.begin(), read.begin() + static_cast<ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(Bytes(read.begin() + static_cast<ptrdiff_t>(expected.size()), read.end()),
              Bytes(data.size() - expected.size(), 0));
    // The group sizes of the sample: layout 3 (52-byte header) with 120 readings, layout 0 (48) with 40, a
    // wrapped layout 1 (52) kept to its limit 500 less one.
    EXPECT_EQ(groups[0].size(), 16u + 52 + 120 + 2);
    EXPECT_EQ(groups[1].size(), 16u + 48 + 40 + 2);
    EXPECT_EQ(groups[2].size(), 16u + 52 + 499 + 2);
    EXPECT_EQ(
        collector.Respond(MemoryRequest(kLead11, kLogRead, static_cast<uint32_t>(data.size()) - 1, 2), 0).log.fault,
        "address past the data area, unanswered");

    // Hardware 1.1: the data area at 8736 by 0x22; groups stored without their CRC.
    Collector11Instrument main(Scenario(Sample("loggers/type11/scenarios/collector11-v11-main.txt") + "checksum off\n"),
                               0);
    ASSERT_EQ(main.Groups().size(), 2u);
    EXPECT_EQ(main.Groups()[1].size(), 16u + 52 + 6);
    EXPECT_EQ(Read(main, kRead, 8736, 64), Bytes(main.Groups()[0].begin(), main.Groups()[0].begin() + 64));
}

// Groups that lie about themselves: kind 2, a bad CRC, a length of 5, a length of 0.
TEST(Collector11Scenario, DamagedGroups) {
    const Collector11Instrument collector(Scenario(Sample("loggers/type11/scenarios/collector11-damaged.txt")), 0);
    const std::vector<Bytes>& g = collector.Groups();
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0][0], 1);
    EXPECT_EQ(g[1][0], 2);
    EXPECT_EQ(At(g[2], g[2].size() - 2, 2), "12 34");
    EXPECT_NE(Type6Crc(g[2].data(), g[2].size() - 2), 0x1234);
    EXPECT_EQ(HexOf(g[3]), "01 05 00 00 AA");
    EXPECT_EQ(At(g[4], 0, 4), "01 00 00 00");
    EXPECT_EQ(collector.StatusBody()[9], 5);
    // A length and kind over a built group; a data area too small for the groups cuts them.
    const Collector11Instrument cut(
        Scenario("data-size 100\ngroup length 0 kind 7\nfirmware 1.3\nreading 1 2 3\nend-group\n"
                 "group\nfirmware 1.3\nreading 4 5\nend-group\n"),
        0);
    ASSERT_EQ(cut.Groups().size(), 2u);
    EXPECT_EQ(At(cut.Groups()[0], 0, 4), "07 00 00 00");
    const Bytes& data = cut.Memory().DataArea();
    ASSERT_EQ(data.size(), 100u);
    EXPECT_EQ(Bytes(data.begin() + 73, data.end()), Bytes(cut.Groups()[1].begin(), cut.Groups()[1].begin() + 27));
}

// A write is stored and acknowledged with its five bytes echoed; reads see it.
TEST(Collector11Instrument, WritesAreStoredAndEchoed) {
    Collector11Instrument collector(Scenario("password \"1\" off\n"), 0);
    const LoggerAnswer answer = collector.Respond(MemoryRequest(kLead11, kWrite, 38, 4, Hex("39 38 37 36")), 0);
    EXPECT_EQ(HexOf(answer.reply), HexOf(Framed(Hex("33 00 00 26 03"))));
    EXPECT_EQ(answer.log.words, "request=write address=38 count=4");
    EXPECT_EQ(HexOf(answer.log.parameters), "00 00 26 03");
    EXPECT_EQ(HexOf(Read(collector, kRead, 36, 7)), "00 00 39 38 37 36 00");
}

// Requests it does not take go unanswered and are logged with why.
TEST(Collector11Instrument, RequestsItDoesNotTake) {
    Collector11Instrument collector(Scenario("data-size 512\n"), 0);
    Bytes badCrc = StatusRequest(kLead11);
    badCrc.back() ^= 1;
    const std::pair<Bytes, const char*> cases[] = {
        {badCrc, "bad checksum, unanswered"},
        {Hex("AB 44"), "unknown command, unanswered"},
        {MemoryRequest(kLead11, kRead, 8736 - 8, 16), "address past the memory, unanswered"},
        {MemoryRequest(kLead11, kWrite, 8735, 2, Hex("01 02")), "address past the memory, unanswered"},
        {MemoryRequest(kLead11, kLogRead, 500, 13), "address past the data area, unanswered"},
        {StatusRequest(0x15), "unknown command, unanswered"},
    };
    for (const auto& [request, logged] : cases) {
        const LoggerAnswer answer = collector.Respond(request, 0);
        EXPECT_TRUE(answer.reply.empty()) << logged;
        EXPECT_EQ(answer.log.fault, logged);
    }
    EXPECT_EQ(collector.Scan(Hex("00 FF AB 11 4A 5F")).skip, 2u);
    EXPECT_EQ(collector.Scan(Hex("AB 44 00")).length, 2u);
    EXPECT_EQ(collector.Scan(Hex("AB 22 00 00")).length, 0u);
    EXPECT_EQ(collector.Scan(MemoryRequest(kLead11, kWrite, 0, 3, Hex("01 02 03"))).length, 11u);
}

// Faults by command and occurrence, the status reply cut, a raw reply.
TEST(Collector11Instrument, Faults) {
    const Bytes status = StatusRequest(kLead11);
    const Bytes read = MemoryRequest(kLead11, kRead, 0, 16);
    const Bytes dataRead = MemoryRequest(kLead11, kLogRead, 0, 16);
    const struct {
        const char* line;
        Bytes request;
        const char* logged;
        std::function<void(const LoggerAnswer&)> check;
    } cases[] = {
        {"fault 11 flip-bit 9", status, "flip-bit 9",
         [](const LoggerAnswer& a) { EXPECT_EQ(a.lineFault.kind, FaultKind::FlipBit); }},
        {"fault DD bad-checksum", dataRead, "bad-checksum",
         [](const LoggerAnswer& a) { EXPECT_EQ(a.lineFault.kind, FaultKind::BadChecksum); }},
        {"fault 22 silence", read, "silence",
         [](const LoggerAnswer& a) { EXPECT_EQ(a.lineFault.kind, FaultKind::Silence); }},
        {"fault 11 late", status, "late", [](const LoggerAnswer& a) { EXPECT_EQ(a.delayMs, 200u + 2 * 13 + 150); }},
        {"fault DD hang-up-after 6", dataRead, "hang-up-after 6",
         [](const LoggerAnswer& a) { EXPECT_EQ(a.hangUpAfter, 6u); }},
        // Seven bytes: the echo to the reserved byte 6, without the group count.
        {"short-status 7", status, "short-status 7",
         [](const LoggerAnswer& a) { EXPECT_EQ(HexOf(a.reply), HexOf(Framed(Hex("11 02 00 00 01 3C 00")))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Collector11Instrument collector(Scenario(std::string("data-size 256\n") + c.line + "\n"), 0);
        const LoggerAnswer answer = collector.Respond(c.request, 0);
        EXPECT_EQ(answer.log.fault, c.logged);
        c.check(answer);
    }
    Collector11Instrument collector(Scenario("data-size 256\nshort-status 2+ 9\nfault 11 3 late 50\n"), 0);
    const char* sequence[] = {"none", "short-status 9", "short-status 9, late 50", "short-status 9"};
    for (const char* logged : sequence) {
        EXPECT_EQ(collector.Respond(status, 0).log.fault, logged);
    }
    Collector11Instrument raw(Scenario("reply 11 11 02 00\n"), 0);
    EXPECT_EQ(HexOf(raw.Respond(status, 0).reply), HexOf(Framed(Hex("11 02 00"))));
}

// Over a real pseudo-terminal: the status request and a data read answered, a hang-up after part of a reply.
TEST(Collector11Instrument, AnswersOnThePtyAndHangsUp) {
    LoggerPeer peer(std::make_unique<Collector11Instrument>(
        Scenario(Sample("loggers/type11/scenarios/collector11-three-groups.txt") + "fault DD 2 hang-up-after 20\n"),
        0));
    peer.Start();
    seriestest::PtyClient client;
    ASSERT_TRUE(client.Open(peer));
    EXPECT_EQ(HexOf(client.Exchange(StatusRequest(kLead11))), HexOf(Framed(Hex("11 02 00 00 01 3C 00 00 00 03"))));
    EXPECT_EQ(client.Exchange(MemoryRequest(kLead11, kLogRead, 0, 256)).size(), 264u);
    EXPECT_EQ(client.Exchange(MemoryRequest(kLead11, kLogRead, 256, 256)).size(), 20u);
    ASSERT_TRUE(peer.WaitForLog(3, 5000));
    EXPECT_EQ(peer.Log()[2].fault, "hang-up-after 20");
    client.WaitForHangUp(peer);
    EXPECT_TRUE(peer.HungUp());
}

// The saved state starts a collector in the same place; the sample files read, write back and build the same.
TEST(Collector11Scenario, SavedStateAndSampleFilesRoundTrip) {
    for (const char* name :
         {"loggers/type11/scenarios/collector11-three-groups.txt", "loggers/type11/scenarios/collector11-v11-main.txt",
          "loggers/type11/scenarios/collector11-damaged.txt"}) {
        SCOPED_TRACE(name);
        const Collector11Scenario scenario = Scenario(Sample(name));
        const std::string written = WriteCollector11Scenario(scenario);
        const Collector11Scenario again = Scenario(written);
        EXPECT_EQ(WriteCollector11Scenario(again), written);
        EXPECT_EQ(Collector11Instrument(again, 0).Memory().DataArea(),
                  Collector11Instrument(scenario, 0).Memory().DataArea());

        Collector11Instrument collector(Scenario(Sample(name) + "start-rate 19200\nshort-status 3 7\n"
                                                                "fault 22 4 silence\n"),
                                        0);
        collector.Respond(MemoryRequest(kLead11, kWrite, 82, 2, Hex("41 42")), 0);
        std::string error;
        const std::string text = collector.SavedState(0);
        const std::optional<Collector11Scenario> saved = ReadCollector11Scenario(text, error);
        ASSERT_TRUE(saved) << error << "\n" << text.substr(0, 2000);
        Collector11Instrument restarted(*saved, 0);
        EXPECT_EQ(restarted.Memory().Main(), collector.Memory().Main());
        EXPECT_EQ(restarted.Memory().DataArea(), collector.Memory().DataArea());
        EXPECT_EQ(restarted.StatusBody(), collector.StatusBody());
        EXPECT_EQ(restarted.Rate(), 19200u);
        EXPECT_EQ(saved->statusCuts.size(), 1u);
        EXPECT_EQ(saved->faults.size(), 1u);
    }
}

// Bad scenarios fail naming the line, a stored logger's by the line of the whole file.
TEST(Collector11Scenario, BadScenariosNameTheLine) {
    std::string many;
    for (int i = 0; i < 300; ++i) {
        many += " 00";
    }
    const std::pair<std::string, const char*> cases[] = {
        {"group\nfirmware 1.3\n", "line 1: a group line without its end-group line"},
        {"end-group\n", "line 1: an end-group line without its group line"},
        {"hardware 2.0\ngroup\nfirmware 1.3\nno-such-key 1\nend-group\n", "line 4: in the group: "},
        {"group raw\n01 0\nend-group\n", "line 2: "},
        {"group raw\nend-group\n", "line 1: a raw group holds one byte or more"},
        {"group size 3\nend-group\n", "line 1: a group line takes raw, kind K, length L and crc C, not 'size'"},
        {"hardware 1.1\nmemory-option 1\n", "line 2: item 24 (the memory option) has no place on hardware 1.1"},
        {"hardware 1.0\n\nitem 42 0 bytes 01\n", "line 3: item 42 index 0 has no place on hardware 1.0"},
        {"area 2 00\n", "line 1: area 2 is no memory area"},
        {"fault 11 unreversed\n", "line 1: nothing on this collector's wire is bit-reversed"},
        {"fault 33 refuse\n", "line 1: "},
        {"data-size 300\narea 1 00\narea 1" + many + "\n", "line 2: area 1 (the data area) holds the data area's 300"},
        {"data-size 2000000\n", "line 1: "},
        {"password \"thirteen byte\" on\n", "line 1: "},
        {"checksum maybe\n", "line 1: "},
        {"checksum on\nchecksum off\n", "line 2: "},
        {"short-status 0\n", "line 1: a status reply keeps 1 to 9 of its bytes"},
        {"type 5\n", "line 1: unknown key 'type'"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(ReadCollector11Scenario(text, error)) << text;
        EXPECT_TRUE(error.starts_with(message)) << text << " gave: " << error;
    }
}

} // namespace
} // namespace kx::tools::collector11
