// A type-4 logger's line going wrong, through the loaded library: each fault kx-logger4 can put into its reply
// to the identification request (0xA0) and to a memory read (0xE9), once and every time, with the code the
// call ends with and the requests the logger heard; a caller cancelling a paced download from its callback;
// a line that hangs up, after which the port is free for a new handle.
#include "tests/library/devices/loggers/type4/Logger4ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger4api;

constexpr uint32_t kCancelled = 0x20000024;

std::string Logger(const std::string& more = "") {
    return "version 2.1\ncapacity 4000\nclock 2024-06-03T09:41:27\nyear-offset 30\ninterval 10\n"
           "start 2024-06-02T00:00:00\nserial 12 01 23 45\nsensor 0 2\ngenerate 1000 11\n" +
           more;
}

class Logger4Faults : public Logger4ThroughTheLibrary {
protected:
    Logger4Faults() { port = 85; }
};

// One fault: the command whose replies carry it, the call that meets it, the code the call ends with when
// the fault comes every time (0: the library reads through it) and how many requests of the command the
// logger then hears.
struct FaultCase {
    const char* command;
    const char* kind;
    uint32_t code;
    size_t tries;
};
// Identification asks once (the product identification retry count is 1): a faulty answer is no logger of
// this type. A memory read is made six times in all (the comm profile's attempts); a reply that came whole
// but with a wrong sum is taken by the line and asked for again while the profile's count lasts: seven times.
const FaultCase kFaults[] = {
    {"A0", "flip-bit 9", 0x20000039, 1},   // the reply's command byte garbled
    {"A0", "flip-bit 20", 0x20000011, 1},  // a byte of its minute count: the sum no longer holds
    {"A0", "bad-checksum", 0x20000011, 1}, // a wrong sum
    {"A0", "short 3", 0x2000003A, 1},      // a reply cut short
    {"A0", "silence", 0x20000021, 1},      // no reply
    {"A0", "late", 0x20000021, 1},         // a reply after the wait
    {"A0", "hang-up-after 5", 0x2000003A, 1},
    {"A0", "noise 00 17", 0, 0},           // bytes before the reply's lead byte: passed over
    {"A0", "extra 01", 0, 0},              // a byte after the reply
    {"A0", "unreversed", 0, 0},            // the identification reply travels plain anyway
    {"E9", "flip-bit 9", 0x20000039, 6},   // the echoed command byte garbled
    {"E9", "flip-bit 20", 0x20000039, 6},  // the echoed length
    {"E9", "flip-bit 60", 0x20000011, 7},  // a data byte: the sum no longer holds
    {"E9", "bad-checksum", 0x20000011, 7}, // a wrong sum
    {"E9", "short 3", 0x2000003A, 6},
    {"E9", "silence", 0x20000021, 6},
    {"E9", "unreversed", 0x20000039, 6}, // a read's reply in its plain bit order
    {"E9", "late", 0, 0},                // its wait for 96 bytes at 1200 baud is longer than the logger's late
    {"E9", "noise 00 17", 0, 0},
    {"E9", "extra 01", 0, 0},
};

// Every fault once and every time, on the identification (Kestralogix_GetVersionInfo) and on the memory reads
// that follow it (Kestralogix_GetAboutInfo): the code the call ends with, and the requests heard.
TEST_F(Logger4Faults, EachFaultOnTheIdentificationAndOnAMemoryRead) {
    // A clean run, for the number of requests a successful call makes.
    ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
    uint8_t about[152] = {152};
    ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError();
    const size_t cleanA0 = CountOf(0xA0);
    const size_t cleanE9 = CountOf(0xE9);
    ASSERT_GT(cleanE9, 0u);
    const std::string serial = Text(about + 8);
    ASSERT_FALSE(serial.empty());

    for (const FaultCase& f : kFaults) {
        const std::string command = f.command;
        const uint8_t code = command == "A0" ? 0xA0 : 0xE9;
        // Identification asks once: a fault once is a fault every time.
        for (const char* occurrence : {"1", "*"}) {
            if (code == 0xA0 && std::string(occurrence) == "1") {
                continue;
            }
            SCOPED_TRACE(command + " " + occurrence + " " + f.kind);
            ASSERT_NO_FATAL_FAILURE(Connect(Logger("fault " + command + " " + occurrence + " " + f.kind + "\n")));
            uint8_t record[152] = {152};
            const int32_t answer = code == 0xA0 ? getVersionInfo(handle, record) : getAboutInfo(handle, record, 0);
            const uint32_t error = LastError();
            const size_t heard = HeardOf(code, std::string(f.kind).starts_with("late"));
            const bool once = std::string(occurrence) == "1";
            const bool fails = f.code != 0 && !once;
            EXPECT_EQ(answer, fails ? 0 : 1) << LogText();
            EXPECT_EQ(error, fails ? f.code : 0u) << std::hex << error << "\n" << LogText();
            if (fails) {
                EXPECT_EQ(heard, f.tries) << LogText();
            } else if (code == 0xE9) {
                EXPECT_EQ(heard, cleanE9 + (f.code != 0 ? 1 : 0)) << LogText();
            } else {
                EXPECT_EQ(heard, cleanA0) << LogText();
            }
            if (answer == 1 && code == 0xE9) {
                EXPECT_EQ(Text(record + 8), serial) << "the serial number read through the fault";
            }
        }
    }
}

// A caller's callback that asks to stop in the middle of a paced download: the call ends with the cancel
// code, nothing more is asked of the logger, and the handle reads again.
TEST_F(Logger4Faults, CancelFromTheCallbackInAPacedDownload) {
    withCallback = true;
    ASSERT_NO_FATAL_FAILURE(Connect(Logger(), {4}, true));
    calls.cancelAfter = 8;
    std::vector<uint8_t> entries;
    KxReadingsRecord record = ReadingsRecord(0, 1, entries, 1100);
    EXPECT_EQ(getReadingsEx(handle, 0, &record, 0, 0, 0xFFFFFFFFu, 0), 0) << LogText();
    EXPECT_EQ(LastError(), kCancelled) << std::hex << LastError();
    EXPECT_TRUE(calls.cancelled);
    ExpectNothingMoreAsked(500);
    size_t readings = 0;
    for (const Heard& entry : Log()) {
        readings += entry.command == 0xE9 && entry.Word("address").value_or(0) >= 96 ? 1 : 0;
    }
    EXPECT_LT(readings, 1000u / 252u + 1) << "the download stopped before its end\n" << LogText();
    // The handle reads again.
    calls.cancelAfter = 0;
    uint8_t about[152] = {152};
    EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError();
    EXPECT_FALSE(Text(about + 8).empty());
}

// The line hangs up (the logger ends) during a reply: the call fails, the library holds the pseudo-terminal no
// longer, and a new handle on the same port number talks to the next logger there.
TEST_F(Logger4Faults, AHangUpFreesThePort) {
    for (const char* rule : {"fault A0 hang-up\n", "fault E9 hang-up-after 5\n", "fault E9 2 hang-up\n"}) {
        SCOPED_TRACE(rule);
        uint8_t about[152] = {152};
        ASSERT_NO_FATAL_FAILURE(
            ExpectHangUpLetsThePortGo(Logger(rule), [&] { return getAboutInfo(handle, about, 0); }));
        // The old handle stays; a new one opens the port.
        ASSERT_NO_FATAL_FAILURE(ExpectANewHandleTalks(Logger(), ""));
    }
}

} // namespace
