// A type-10 logger's line going wrong, through the loaded library: each fault kx-logger10 can put into its reply
// to the identification request (0xA0), to a configuration read (0xE8) and to the tag read (0xD0), once and every
// time, with the code the call ends with and the requests the logger heard; a tag left out of the tag list, cut
// short, or a list that says it is longer than it is; a caller cancelling a paced download from its callback; a
// line that hangs up, after which the port is free for a new handle.
#include "tests/library/devices/loggers/type10/Logger10ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger10api;

constexpr uint32_t kCancelled = 0x20000024;

// A 2.1 logger with two channels and 1500 readings each.
std::string Logger(const std::string& more = "") {
    return "version 2.1\nmodel-id 4\nserial 05 1A 2B 3C\ntext \"Cold room\"\nclock 2024-03-06T08:00:00\n"
           "memory-size 5\ncapacity 6000\ninterval 1 minutes\nstart 2024-03-05T08:00:00\nchannel 0 3\n"
           "channel 1 3\ngenerate 1500 11\n" +
           more;
}

class Logger10Faults : public Logger10ThroughTheLibrary {
protected:
    Logger10Faults() { port = 94; }

    void EachFaultOn(const std::string& command);
};

// One fault: the command whose replies carry it, the code the call ends with when the fault comes every time
// (0: the library reads through it) and how many requests of the command the logger then hears.
struct FaultCase {
    const char* command;
    const char* kind;
    uint32_t code;
    size_t tries;
};
// The identification is asked once (a faulty answer is no logger of this type). A configuration read and the tag
// read are made four times in all; a reply that came whole but with a wrong sum is taken by the line and asked
// for again while the comm profile's count lasts: five times. The first read of the configuration is the
// identification's 256-byte read of the first chip; the tag read comes last.
constexpr uint32_t kEither = 1; // a late reply every time: see below
const FaultCase kFaults[] = {
    {"A0", "flip-bit 17", 0x20000039, 1}, // the reply's command byte garbled
    {"A0", "flip-bit 44", 0x20000011, 1}, // its hardware version: the sum no longer holds
    {"A0", "bad-checksum", 0x20000011, 1},
    {"A0", "short 5", 0x2000003A, 1}, // a reply cut short
    {"A0", "silence", 0x20000021, 1},
    {"A0", "late", 0x20000021, 1},
    {"A0", "hang-up-after 5", 0x2000003A, 1},
    {"A0", "noise 00 17", 0, 0},           // bytes before the reply's lead byte: passed over
    {"A0", "extra 01", 0, 0},              // a byte after the reply
    {"E8", "flip-bit 17", 0x20000039, 4},  // the reply's command byte
    {"E8", "flip-bit 60", 0x20000039, 4},  // the echoed select byte
    {"E8", "flip-bit 200", 0x20000011, 5}, // a data byte: the sum no longer holds
    {"E8", "bad-checksum", 0x20000011, 5},
    {"E8", "short 50", 0x2000003A, 4},
    {"E8", "silence", 0x20000021, 4},
    {"E8", "late", kEither, 0},
    {"E8", "noise 00 17", 0, 0},
    {"E8", "extra 01", 0, 0},
    {"D0", "flip-bit 17", 0x20000039, 4},
    {"D0", "flip-bit 60", 0x20000011, 5}, // the clock's quarter seconds
    {"D0", "bad-checksum", 0x20000011, 5},
    {"D0", "short 8", 0x2000003A, 4},
    {"D0", "silence", 0x20000021, 4},
    {"D0", "late", kEither, 0},
    {"D0", "noise 00 17", 0, 0},
    {"D0", "extra 01", 0, 0},
};

uint8_t CommandOf(const std::string& command) {
    return static_cast<uint8_t>(std::stoul(command, nullptr, 16));
}

// Every fault of one command's replies once and every time, in Kestralogix_GetAboutInfo (the identification, the
// configuration reads and the tag read): the code the call ends with, and the requests heard. A fault once costs
// one request more and the call reads through it.
void Logger10Faults::EachFaultOn(const std::string& command) {
    // A clean run, for the requests a successful call makes.
    ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
    uint8_t about[152] = {152};
    ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError();
    const uint8_t code = CommandOf(command);
    const size_t cleanCount = CountOf(code);
    ASSERT_EQ(Text(about + 8), "051A-2B3C");

    for (const FaultCase& f : kFaults) {
        if (f.command != command) {
            continue;
        }
        for (const char* occurrence : {"1", "*"}) {
            SCOPED_TRACE(command + " " + occurrence + " " + f.kind);
            ASSERT_NO_FATAL_FAILURE(Connect(Logger("fault " + command + " " + occurrence + " " + f.kind + "\n")));
            uint8_t record[152] = {152};
            const int32_t answer = getAboutInfo(handle, record, 0);
            const uint32_t error = LastError();
            const size_t heard = HeardOf(code, std::string(f.kind).starts_with("late"));
            const bool once = std::string(occurrence) == "1";
            if (answer == 1) {
                EXPECT_EQ(Text(record + 8), "051A-2B3C") << "the serial number read through the fault";
            }
            if (f.code == kEither && !once) {
                // Every reply after the wait: a retry may take the reply to the request before it (the same
                // bytes), and a later request meet a stale reply. The call reads right or fails as the line did.
                if (answer == 0) {
                    EXPECT_TRUE(error == 0x20000021 || error == 0x20000039) << std::hex << error << "\n" << LogText();
                }
                continue;
            }
            // The identification is asked once: a fault once is a fault every time.
            const bool fails = f.code != 0 && (!once || code == 0xA0);
            EXPECT_EQ(answer, fails ? 0 : 1) << LogText();
            EXPECT_EQ(error, fails ? f.code : 0u) << std::hex << error << "\n" << LogText();
            if (fails) {
                EXPECT_EQ(heard, f.tries) << LogText();
            } else if (f.code == kEither) {
                // The late reply may still meet the retry's wait and spoil its reply: asked once or twice more.
                EXPECT_GE(heard, cleanCount + 1) << LogText();
                EXPECT_LE(heard, cleanCount + 2) << LogText();
            } else {
                EXPECT_EQ(heard, cleanCount + (f.code != 0 ? 1 : 0)) << LogText();
            }
        }
    }
}

TEST_F(Logger10Faults, EachFaultOnTheIdentification) {
    EachFaultOn("A0");
}
TEST_F(Logger10Faults, EachFaultOnAConfigurationRead) {
    EachFaultOn("E8");
}
TEST_F(Logger10Faults, EachFaultOnTheTagRead) {
    EachFaultOn("D0");
}

// The tag list of the 0xD1 reply damaged: a tag left out, a tag's value cut short (its length byte saying so), a
// total that says more than the tags hold. The reply is not the size the tags asked for: asked again, and when
// every reply is so, the call ends with the code of a reply of the wrong size (or content) and no record filled
// from it; once, the call reads through it.
TEST_F(Logger10Faults, ADamagedTagList) {
    struct Case {
        const char* rule;
        uint32_t code;
        size_t tries;
    };
    const Case cases[] = {
        {"omit 32", 0x2000003A, 4},    {"omit 33", 0x2000003A, 4},  {"omit 80", 0x2000003A, 4},
        {"cut 32 3", 0x2000003A, 4},   {"cut 33 2", 0x2000003A, 4}, {"cut 80 1", 0x2000003A, 4},
        {"overlong 4", 0x20000039, 4}, {"1 omit 32", 0, 2},         {"1 cut 33 2", 0, 2},
        {"1 overlong 4", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(std::string("tag-fault ") + c.rule + "\n")));
        InfoRecords r(3);
        const int32_t answer = getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 3,
                                       r.pointers.data(), r.timing.data(), r.display.data(), 0);
        EXPECT_EQ(answer, c.code == 0 ? 1 : 0) << LogText();
        EXPECT_EQ(LastError(), c.code) << std::hex << LastError() << "\n" << LogText();
        EXPECT_EQ(CountOf(0xD0), c.tries) << LogText();
        if (answer == 1) {
            // The logger's clock and start came through: the clock runs from 2024-03-06 08:00:00.
            const When clock = TimeAt(r.information.data() + 28);
            EXPECT_EQ(clock.year, 2024);
            EXPECT_EQ(clock.month, 3);
            EXPECT_EQ(clock.day, 6);
            EXPECT_EQ(clock.hour, 8);
        }
    }
}

// A caller's callback that asks to stop in the middle of a paced download (two channels, 31 reading pieces):
// the call ends with the cancel code, no reading piece more than the one under way is asked for, nothing at all
// once the call has returned, and the handle reads again.
TEST_F(Logger10Faults, CancelFromTheCallbackInAPacedDownload) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger(), {10}, true));
    // The handle again, with a callback that stops the download in its reading pieces: the download is
    // announced with more than a configuration's worth of bytes.
    DownloadStop download;
    download.announced = 1024;
    download.stopAt = 10; // the identification, four configuration pieces, the tag read, then four reading pieces
    ASSERT_NO_FATAL_FAILURE(ReopenWith(StopInTheDownload, &download, {10}));

    std::vector<uint8_t> entries;
    KxReadingsRecord record = ReadingsRecord(0, 1, entries, 1600);
    EXPECT_EQ(getReadingsEx(handle, 0, &record, 0, 0, 0xFFFFFFFFu, 0), 0) << LogText();
    EXPECT_EQ(LastError(), kCancelled) << std::hex << LastError();
    ASSERT_TRUE(download.stopped) << LogText();
    ExpectNothingMoreAsked(500);
    size_t pieces = 0;
    for (const Heard& entry : Log()) {
        pieces += entry.command == 0xE8 && entry.Word("address").value_or(0) >= 768 ? 1 : 0;
    }
    EXPECT_GE(pieces, 1u) << "stopped in the readings\n" << LogText();
    EXPECT_LE(pieces, 5u) << "at most the piece under way after the stop\n" << LogText();

    // The handle reads again.
    uint8_t about[152] = {152};
    EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError();
    EXPECT_EQ(Text(about + 8), "051A-2B3C");
}

// The line hangs up (the logger ends) during a reply: the call fails, the library holds the pseudo-terminal no
// longer, and a new handle on the same port number talks to the next logger there.
TEST_F(Logger10Faults, AHangUpFreesThePort) {
    for (const char* rule :
         {"fault A0 hang-up\n", "fault E8 hang-up-after 5\n", "fault E8 3 hang-up\n", "fault D0 hang-up\n"}) {
        SCOPED_TRACE(rule);
        uint8_t about[152] = {152};
        ASSERT_NO_FATAL_FAILURE(
            ExpectHangUpLetsThePortGo(Logger(rule), [&] { return getAboutInfo(handle, about, 0); }));
        ASSERT_NO_FATAL_FAILURE(ExpectANewHandleTalks(Logger(), "051A-2B3C"));
    }
}

} // namespace
