// A type-3 logger's line going wrong, through the loaded library: each fault kx-logger3 can put into its reply to
// the status request and to the bit-reversed header read of an information read, once (the call reads through
// it) and every time (the call ends with the line's code); a line that hangs up in the middle of the header
// writes of a layout-0 logger's first set-up, after which a second write completes and the serial number was
// never lost; a caller that stops a download from its callback.
#include "tests/library/devices/loggers/type3/Logger3ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger3api;

constexpr uint32_t kChecksum = 0x20000011;
constexpr uint32_t kEcho = 0x20000039;
constexpr uint32_t kReplySize = 0x2000003A;

const std::string kLogger = "firmware 1.1\nserial \"M21A05678\"\ndescription \"Cold room\"\nsensor 2\ninterval 1\n"
                            "year-offset 30\nfirst 2024-01-15T12:00:00\nclock 2024-01-15T13:00:00\ngenerate 60 3\n";

// A fault and the code an information read ends with when it comes every time, on the status request and on the
// header read (0: the library reads through it). A lead byte garbled every time is a reply that never starts,
// as silence is: it is put in once only, which keeps the slow every-time runs (six tries, each waiting longer)
// to the faults that differ.
struct Kind {
    const char* rule;
    uint32_t status;
    uint32_t read;
    bool everyTime;
};
const Kind kKinds[] = {
    {"flip-bit 0", kNoReply, kNoReply, false}, // the lead byte: no reply starts
    {"flip-bit 20", kChecksum, kEcho, true},   // the status reply's minute count; the read's echoed address
    {"bad-checksum", kChecksum, kChecksum, true},
    {"short 4", kReplySize, kReplySize, true},
    {"silence", kNoReply, kNoReply, true},
    // Only the header read's reply is bit-reversed on the wire: its echo, put back in order, is not the
    // request's.
    {"unreversed", 0, kEcho, true},
    {"noise 00 17", 0, 0, true}, // bytes before the reply
    {"extra 01", 0, 0, true},    // bytes after it
};

class Type3Faults : public Logger3ThroughTheLibrary {
protected:
    Type3Faults() : Logger3ThroughTheLibrary(124) {}

    int32_t Meet(std::string& serial) {
        InfoRecords r(1);
        const int32_t read = ReadInfo(r);
        serial = Text(r.information.data() + at::kSerial);
        return read;
    }
    void EachFaultOn(bool status);
};

// Each fault on the information read's own status request or header read (the last of each a clean read
// makes), once and every time: read through once, at the cost of one request more; every time, the code of
// the line's failure and no write.
void Type3Faults::EachFaultOn(bool status) {
    ASSERT_NO_FATAL_FAILURE(Connect(kLogger));
    std::string serial;
    ASSERT_EQ(Meet(serial), 1) << Why();
    ASSERT_EQ(serial, "M21A05678");
    const uint8_t command = status ? kStatus : kRead;
    const size_t clean = CountOf(command);

    for (const Kind& kind : kKinds) {
        const uint32_t code = status ? kind.status : kind.read;
        for (const bool once : {true, false}) {
            if (!once && (code == 0 || !kind.everyTime)) {
                continue; // read through every time as well as once, or put in once only
            }
            const std::string rule = std::string("fault ") + (status ? "A0 " : "E9 ") + std::to_string(clean) +
                                     (once ? " " : "+ ") + kind.rule + "\n";
            SCOPED_TRACE(rule);
            ASSERT_NO_FATAL_FAILURE(Connect(kLogger + rule));
            serial.clear();
            const int32_t answer = Meet(serial);
            const uint32_t error = LastError();
            const size_t heard = CountOf(command);
            if (once || code == 0) {
                EXPECT_EQ(answer, 1) << Why();
                EXPECT_EQ(error, 0u) << Why();
                EXPECT_EQ(serial, "M21A05678") << "read through the fault";
                EXPECT_EQ(heard, clean + (code != 0 ? 1 : 0)) << LogText();
            } else {
                EXPECT_EQ(answer, 0) << LogText();
                EXPECT_EQ(error, code) << Why();
                EXPECT_GT(heard, clean) << "asked again: " << LogText();
            }
            EXPECT_EQ(CountOf(kWrite) + CountOf(kClock), 0u) << LogText();
        }
    }
}

TEST_F(Type3Faults, EachFaultOnTheStatusRequest) {
    EachFaultOn(true);
}
TEST_F(Type3Faults, EachFaultOnTheHeaderRead) {
    EachFaultOn(false);
}

// A layout-0 logger's first write moves its serial number from bytes 0-3 to 44-47 (first), sets the layout code
// (item 39, next) and puts the description's last four bytes at 0-3 (last). The line hangs up at one of the
// header writes: the call fails, and the memory the logger kept (its saved state, read by the simulator's own
// reader) still has its serial number, in the old place or the new one. A second write to that logger, on a new
// handle, completes the move. The serial number's new place is the old description's last four bytes: once it
// is written, a hang-up before bytes 0-3 are leaves the description's first twelve bytes only.
TEST_F(Type3Faults, AHangUpInTheHeaderWritesLosesNoSerialNumber) {
    const std::string logger =
        "firmware 1.0\nserial \"V07C31234\"\ndescription \"Dairy chiller 4\"\nsensor 2\ninterval 10\nlimit 100\n"
        "item 26 2000\nitem 27 1500\nitem 35 18\nyear-offset 30\nfirst 2024-01-15T12:00:00\n"
        "clock 2024-01-15T13:00:00\ngenerate 20 3\n";
    // The writes of a clean first set-up.
    ASSERT_NO_FATAL_FAILURE(Connect(logger));
    InfoRecords r(1);
    ASSERT_EQ(ReadInfo(r), 1) << Why();
    ASSERT_EQ(WriteInfo(r), 1) << Why();
    const size_t writes = CountOf(kWrite);
    ASSERT_GE(writes, 3u) << LogText();

    for (const size_t at : {size_t{1}, size_t{2}, writes}) {
        const std::string rule = "fault E7 " + std::to_string(at) + " hang-up\n";
        SCOPED_TRACE(rule);
        ASSERT_NO_FATAL_FAILURE(Connect(logger + rule));
        InfoRecords first(1);
        ASSERT_EQ(ReadInfo(first), 1) << Why();
        EXPECT_EQ(WriteInfo(first), 0) << LogText();
        EXPECT_NE(LastError(), 0u);
        EXPECT_EQ(CountOf(kWrite), at) << LogText();
        const std::optional<sim::Logger3Memory> kept = SavedMemory();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->SerialNumber(), "V07C31234") << "after " << at - 1 << " writes";

        // The logger as it was left (its fault rules left out), on the line again: a second write completes.
        std::string left;
        std::istringstream lines(kx::tools::LoggerProcess::FileText(savePath));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("fault ", 0) != 0) {
                left += line + "\n";
            }
        }
        closeDevice(handle);
        handle = nullptr;
        ASSERT_NO_FATAL_FAILURE(Connect(left));
        InfoRecords second(1);
        ASSERT_EQ(ReadInfo(second), 1) << Why();
        EXPECT_EQ(Text(second.information.data() + at::kSerial), "V07C31234");
        ASSERT_EQ(WriteInfo(second), 1) << Why();
        const std::optional<sim::Logger3Memory> done = SavedMemory();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->Initialised(), 1u);
        EXPECT_EQ(done->SerialNumber(), "V07C31234");
        EXPECT_EQ(done->Description().substr(0, 12), "Dairy chille");
        if (at == writes) {
            EXPECT_EQ(done->Description(), "Dairy chiller 4");
        }
    }
}

// A caller stops a download of the whole ring (nine header-sized reads) from its callback once the readings
// reads have begun: the call ends with the cancel code, no read is asked for after the one under way, nothing
// once the call has returned, and the handle reads again.
TEST_F(Type3Faults, CancelFromTheCallback) {
    const std::string logger = "firmware 2.3\nserial \"M05FF0042\"\nsensor 1\ninterval 15\nyear-offset 34\n"
                               "first 2025-09-01T00:00:00\nclock 2025-09-21T18:40:00\ngenerate 1995 2026\nwrap 700\n";
    withCallback = true;
    ASSERT_NO_FATAL_FAILURE(Connect(logger));
    InfoRecords r(1);
    ASSERT_EQ(ReadInfo(r), 1) << Why();
    const size_t before = CountOf(kRead);
    // Stop at the fourth progress call of the download.
    calls = Calls{};
    calls.cancelAfter = 4;
    std::vector<uint8_t> entries;
    KxReadingsRecord record = ReadingsRecord(0, 1, entries, 2000);
    EXPECT_EQ(getReadingsEx(handle, 0, &record, 0, 0, 0xFFFFFFFFu, 0), 0) << LogText();
    EXPECT_EQ(LastError(), kCancelled) << Why();
    ASSERT_TRUE(calls.cancelled);
    ExpectNothingMoreAsked(500);
    EXPECT_LT(CountOf(kRead) - before, 12u) << "not the whole ring\n" << LogText();

    calls = Calls{};
    KxReadingsRecord again = ReadingsRecord(0, 1, entries, 2000);
    EXPECT_EQ(getReadingsEx(handle, 0, &again, 0, 1990, 1994, 0), 1) << Why();
    EXPECT_EQ(again.count, 5u);
}

} // namespace
