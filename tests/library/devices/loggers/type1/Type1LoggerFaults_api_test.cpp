// A type-1 logger's line going wrong, through the loaded library: each fault kx-logger1 can put into its reply
// to the status request and to a memory read, once (the library tries again and succeeds) and every time
// (the call fails with the fault's code after its tries); a caller cancelling a paced download from its
// callback; a line that hangs up, after which the port is free again.
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger1api;

constexpr uint32_t kCancelled = 0x20000024;

std::string Logger(const std::string& more = "") {
    return "generation 3\nrevision 1\nmodel-id 0\nclock 2024-06-03T09:41:27\nserial \"0512-34F\"\n"
           "memory-word 0x1000\nchannel 0 sensor 1\nchannel 1 sensor 2\ninterval 10\nstart 2024-06-02T00:00:00\n"
           "generate 400 11\n" +
           more;
}

// A fault and the code a call ends with when it comes every time (0: the library reads through it).
struct FaultCase {
    const char* kind;
    uint32_t code;
};
const FaultCase kFaults[] = {
    {"flip-bit 9", 0x20000039},   // the reply's command byte garbled
    {"bad-checksum", 0x20000011}, // the reply's sum
    {"short 3", 0x2000003A},      // a reply cut short
    {"silence", 0x20000021},      // no reply
    {"late", 0},                  // a reply after the wait: the next try takes it
    {"noise 00 17", 0},           // bytes before the reply's lead byte: passed over
};

// A memory read (the configuration area) faulted once is tried again and the call succeeds; faulted every
// time, the call fails with the fault's code after trying again.
TEST_F(Logger1ThroughTheLibrary, EachFaultOnAMemoryRead) {
    port = 66;
    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.kind);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(std::string("fault F1 1 ") + f.kind + "\n")));
        uint8_t about[152] = {152};
        EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError() << "\n" << LogText();
        EXPECT_EQ(Text(about + 8), "0512-34F");
        const std::vector<Heard> once = Log();
        ASSERT_GE(once.size(), 3u);
        size_t faulted = 0;
        for (const Heard& entry : once) {
            faulted += entry.fault != "none" ? 1 : 0;
        }
        EXPECT_EQ(faulted, 1u) << LogText();

        ASSERT_NO_FATAL_FAILURE(Connect(Logger(std::string("fault F1 * ") + f.kind + "\n")));
        EXPECT_EQ(getAboutInfo(handle, about, 0), f.code == 0 ? 1 : 0) << LogText();
        EXPECT_EQ(LastError(), f.code) << std::hex << LastError();
        if (f.code != 0) {
            EXPECT_GE(CountOf(0xF1), 3u) << "tried again\n" << LogText();
        }
    }
}

// The status request is the identification's question: a faulty answer means no logger of this type is
// found there, with the fault's code, on the first answer; a late answer or noise before it is read through.
TEST_F(Logger1ThroughTheLibrary, EachFaultOnTheStatusRequest) {
    port = 66;
    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.kind);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(std::string("fault A0 * ") + f.kind + "\n")));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), f.code == 0 ? 1 : 0) << LogText();
        EXPECT_EQ(LastError(), f.code) << std::hex << LastError();
        if (f.code != 0) {
            EXPECT_EQ(CountOf(0xA0), 1u) << LogText();
        }
    }
}

// A caller's callback that asks to stop in the middle of a paced download: the call ends with 0x20000024
// and the line is left quiet.
TEST_F(Logger1ThroughTheLibrary, CancelFromTheCallbackInAPacedDownload) {
    port = 66;
    withCallback = true;
    ASSERT_NO_FATAL_FAILURE(Connect(Logger(), {1}, true));
    calls.cancelAfter = 8;
    std::vector<uint8_t> entries;
    KxReadingsRecord record = ReadingsRecord(0, 1, entries, 500);
    EXPECT_EQ(getReadingsEx(handle, 0, &record, 0, 0, 0xFFFFFFFFu, 0), 0) << LogText();
    EXPECT_EQ(LastError(), kCancelled) << std::hex << LastError();
    EXPECT_TRUE(calls.cancelled);
    ExpectNothingMoreAsked(300);
    // The handle still works.
    withCallback = false;
    calls.cancelAfter = 0;
    uint8_t about[152] = {152};
    EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError();
}

// The line hangs up in the middle of a reply: the call fails, and the port is not held open.
TEST_F(Logger1ThroughTheLibrary, AHangUpFreesThePort) {
    port = 66;
    for (const char* rule : {"fault A0 hang-up\n", "fault F1 hang-up-after 5\n"}) {
        SCOPED_TRACE(rule);
        uint8_t about[152] = {152};
        ASSERT_NO_FATAL_FAILURE(
            ExpectHangUpLetsThePortGo(Logger(rule), [&] { return getAboutInfo(handle, about, 0); }));
    }
}

} // namespace
