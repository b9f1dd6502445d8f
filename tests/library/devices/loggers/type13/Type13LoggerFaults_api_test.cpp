// A type-13/14 logger's line going wrong, through the loaded library: each fault kx-logger13 can put into its
// reply to the identity read (region 3, 160), to a configuration read (address 0) and to a write (the status
// byte, address 27), once and every time, with the code the call ends with and the requests the logger heard; a
// caller cancelling a paced download from its callback; a line that hangs up, after which the port is free for a
// new handle.
#include "tests/library/devices/loggers/type13/Logger13ApiTesting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger13api;
namespace sim = kx::tools::logger13;

constexpr uint32_t kChecksum = 0x20000011;
constexpr uint32_t kNoReply = 0x20000021;
constexpr uint32_t kCancelled = 0x20000024;
constexpr uint32_t kReplySize = 0x2000003A;

// A type-13 logger, Celsius, logging enabled and stopped, with 300 readings every minute.
std::string Logger(const std::string& more = "") {
    return "type 13\nstatus 0x8C\nserial 05 10 02 95\ndescription \"Cold room 1\"\ninterval 1\n"
           "start 2024-03-06T08:00:00\nclock 2024-03-06T10:07:30\ngenerate 300 11\n" +
           more;
}
const std::string kSerial = "VEDB033005";

// Where a fault is put, and the call that meets it: the identity read in the identification of
// Kestralogix_GetAboutInfo; the first configuration read of Kestralogix_GetInfo; the first write of
// Kestralogix_SetInfo (after a clean Kestralogix_GetInfo), the status byte that stops the logger.
enum class Target { Identity, Configuration, Write };

struct Place {
    Target target;
    const char* selector; // the fault-on rule's selector
    const char* heard;    // the words of the request in the log
};
const Place kIdentity{Target::Identity, "read @3:160", "request=read region=3 address=160 "};
const Place kConfiguration{Target::Configuration, "read @0", "request=read region=4 address=0 "};
const Place kStatusWrite{Target::Write, "write @27", "request=write region=4 address=27 "};

// One fault: where, the code the call ends with when the fault comes every time (0: the library reads through
// it; kEither: see below) and how many requests of the place the logger then hears.
constexpr uint32_t kEither = 1;
struct FaultCase {
    const Place* place;
    const char* kind;
    uint32_t code;
    size_t tries;
};
// The identity is asked once (a faulty answer is no logger of this type). A configuration read and a write are
// made six times in all; a read reply that came whole with a wrong sum is taken by the line and asked for again
// while the comm profile's count lasts: seven times. The reply's header byte (0x80 | 0x10 + length + 3) is the
// only mark of where a reply starts: one with other bits, or another length, is passed over like noise, and no
// reply comes. A write's acknowledgement is the one byte 0x13: any other is no acknowledgement.
const FaultCase kFaults[] = {
    {&kIdentity, "flip-bit 0", kNoReply, 1}, // the header's length
    {&kIdentity, "flip-bit 7", kNoReply, 1}, // the header's data bit
    {&kIdentity, "header-bits 40", kNoReply, 1},
    {&kIdentity, "header-bits 20", kNoReply, 1},
    {&kIdentity, "flip-bit 20", kChecksum, 1}, // the running status: the sum no longer holds
    {&kIdentity, "flip-bit 76", kChecksum, 1}, // the sum itself
    {&kIdentity, "bad-checksum", kChecksum, 1},
    {&kIdentity, "short 5", kReplySize, 1},
    {&kIdentity, "silence", kNoReply, 1},
    {&kIdentity, "late", kNoReply, 1},
    {&kIdentity, "hang-up-after 5", kReplySize, 1},
    {&kIdentity, "noise 00 17", 0, 0}, // bytes before the reply: passed over
    {&kIdentity, "extra 01", 0, 0},    // a byte after the reply
    {&kConfiguration, "flip-bit 0", kNoReply, 6},
    {&kConfiguration, "flip-bit 7", kNoReply, 6},
    {&kConfiguration, "header-bits 40", kNoReply, 6},
    {&kConfiguration, "flip-bit 20", kChecksum, 7}, // a data byte
    {&kConfiguration, "bad-checksum", kChecksum, 7},
    {&kConfiguration, "short 5", kReplySize, 6},
    {&kConfiguration, "silence", kNoReply, 6},
    {&kConfiguration, "late", kEither, 0},
    {&kConfiguration, "noise 00 17", 0, 0},
    {&kConfiguration, "extra 01", 0, 0},
    {&kStatusWrite, "refuse", kNoReply, 6},       // acknowledged with 01, nothing stored
    {&kStatusWrite, "ack 00", kNoReply, 6},       // stored, acknowledged with another byte
    {&kStatusWrite, "ack 93", kNoReply, 6},       // the acknowledgement with its top bit set
    {&kStatusWrite, "bad-checksum", kNoReply, 6}, // the acknowledgement spoilt
    {&kStatusWrite, "silence", kNoReply, 6},
    {&kStatusWrite, "late", kEither, 0},
    {&kStatusWrite, "noise 00", 0, 0},
    {&kStatusWrite, "extra 01", 0, 0},
};

class Logger13Faults : public Logger13ThroughTheLibrary {
protected:
    Logger13Faults() { port = 106; }

    // The requests of a place the logger heard. An entry is logged as its reply goes out, a late reply's after its
    // delay: with `late`, once the logger has had time to send it.
    size_t HeardAt(const Place& place, bool late) {
        if (late) {
            usleep(1500 * 1000);
        }
        size_t count = 0;
        for (const Heard& entry : Log()) {
            count += entry.line.find(place.heard) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // The call that meets the place's fault; for a write, a clean information read first (its records are
    // written back). The serial number read, when the call reads one.
    int32_t Meet(const Place& place, std::string& serial) {
        if (place.target == Target::Identity) {
            uint8_t about[152] = {152};
            const int32_t answer = getAboutInfo(handle, about, 0);
            serial = Text(about + 8);
            return answer;
        }
        InfoRecords r(1);
        const auto read = [&] {
            return getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.pointers.data(),
                           r.timing.data(), r.display.data(), 0);
        };
        const int32_t answer = read();
        serial = Text(r.information.data() + 52);
        if (place.target == Target::Configuration || answer == 0) {
            return answer;
        }
        writesBefore = Log().size();
        return setInfo(handle, r.information.data(), r.memory.data(), r.download.data(), 1, r.pointers.data(),
                       r.timing.data(), r.display.data(), 1);
    }

    void EachFaultOn(const Place& place, bool once);

    size_t writesBefore = 0;
};

// Every fault of one place, once or every time: the code the call ends with, and the requests heard. A fault
// once costs one request more and the call reads (or writes) through it. A write that is never acknowledged
// ends the configuration there: nothing more goes out, and the logger never takes up what was stored.
void Logger13Faults::EachFaultOn(const Place& place, bool once) {
    // A clean run, for the requests a successful call makes.
    ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
    std::string serial;
    ASSERT_EQ(Meet(place, serial), 1) << std::hex << LastError();
    const size_t cleanCount = HeardAt(place, false);
    ASSERT_GE(cleanCount, 1u);
    if (place.target != Target::Write) {
        ASSERT_EQ(serial, kSerial);
    }

    for (const FaultCase& f : kFaults) {
        if (f.place != &place) {
            continue;
        }
        {
            const char* occurrence = once ? "1" : "*";
            SCOPED_TRACE(std::string(place.selector) + " " + occurrence + " " + f.kind);
            ASSERT_NO_FATAL_FAILURE(
                Connect(Logger(std::string("fault-on ") + place.selector + " " + occurrence + " " + f.kind + "\n")));
            writesBefore = 0;
            const int32_t answer = Meet(place, serial);
            const uint32_t error = LastError();
            const size_t heard = HeardAt(place, std::string(f.kind).starts_with("late"));
            if (answer == 1 && place.target != Target::Write) {
                EXPECT_EQ(serial, kSerial) << "the serial number read through the fault";
            }
            if (f.code == kEither && !once) {
                // Every reply after the wait: a retry may take the reply to the request before it (the same
                // bytes), and a later request meet a stale reply. The call reads right or fails as the line did.
                if (answer == 0) {
                    EXPECT_TRUE(error == kNoReply || error == kReplySize || error == kChecksum)
                        << std::hex << error << "\n"
                        << LogText();
                } else if (place.target != Target::Write) {
                    EXPECT_EQ(serial, kSerial);
                }
                continue;
            }
            // The identity is asked once: a fault once is a fault every time.
            const bool fails = f.code != 0 && (!once || place.target == Target::Identity);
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
            if (place.target == Target::Write && fails) {
                // Nothing after the unacknowledged status byte: the logger still runs on its old configuration.
                const std::vector<Heard> log = Log();
                ASSERT_GT(log.size(), writesBefore);
                EXPECT_NE(log.back().line.find(place.heard), std::string::npos) << LogText();
                const auto saved = SavedState();
                ASSERT_TRUE(saved);
                const sim::Logger13Memory memory(saved->memory);
                EXPECT_EQ(memory.Region3()[161], 0x8C) << "the running status";
                EXPECT_EQ(memory.ItemValue(24), 300u) << "the readings are kept";
            }
        }
    }
}

TEST_F(Logger13Faults, EachFaultOnceOnTheIdentityRead) {
    EachFaultOn(kIdentity, true);
}
TEST_F(Logger13Faults, EachFaultEveryTimeOnTheIdentityRead) {
    EachFaultOn(kIdentity, false);
}
TEST_F(Logger13Faults, EachFaultOnceOnAConfigurationRead) {
    EachFaultOn(kConfiguration, true);
}
TEST_F(Logger13Faults, EachFaultEveryTimeOnAConfigurationRead) {
    EachFaultOn(kConfiguration, false);
}
TEST_F(Logger13Faults, EachFaultOnceOnAWrite) {
    EachFaultOn(kStatusWrite, true);
}
TEST_F(Logger13Faults, EachFaultEveryTimeOnAWrite) {
    EachFaultOn(kStatusWrite, false);
}

// A caller's callback that asks to stop in the middle of a paced download (300 readings, 38 reads): the call
// ends with the cancel code, no readings read more than the one under way is asked for, nothing at all once the
// call has returned, and the handle reads again.
TEST_F(Logger13Faults, CancelFromTheCallbackInAPacedDownload) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger(), {13}, true));
    // The handle again, with a callback that stops the download in its readings: the download is announced with
    // more than the 80 bytes of the clock, identity and configuration reads, and its own ten blocks of clock,
    // identity and configuration come first, then the readings.
    DownloadStop download;
    download.announced = 80;
    download.stopAt = 20; // ten blocks of readings in
    ASSERT_NO_FATAL_FAILURE(ReopenWith(StopInTheDownload, &download, {13}));

    std::vector<uint8_t> entries;
    KxReadingsRecord record = ReadingsRecord(0, 1, entries, 1600);
    EXPECT_EQ(getReadingsEx(handle, 0, &record, 0, 0, 0xFFFFFFFFu, 0), 0) << LogText();
    EXPECT_EQ(LastError(), kCancelled) << std::hex << LastError();
    ASSERT_TRUE(download.stopped) << LogText();
    ExpectNothingMoreAsked(500);
    size_t pieces = 0;
    for (const Heard& entry : Log()) {
        pieces += entry.command == 0x86 && entry.Word("region") == 1u ? 1 : 0;
    }
    EXPECT_GE(pieces, 9u) << "stopped in the readings\n" << LogText();
    EXPECT_LE(pieces, 11u) << "at most the read under way after the stop\n" << LogText();

    // The handle reads again.
    uint8_t about[152] = {152};
    EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << std::hex << LastError();
    EXPECT_EQ(Text(about + 8), kSerial);
}

// The line hangs up (the logger ends) during a reply or instead of one, in the identification, an information
// read and a write: the call fails, the library holds the pseudo-terminal no longer, and a new handle on the same
// port number talks to the next logger there.
TEST_F(Logger13Faults, AHangUpFreesThePort) {
    struct Case {
        const char* rule;
        Target target;
    };
    const Case cases[] = {
        {"fault-on read @3:160 hang-up\n", Target::Identity},
        {"fault-on read @0 hang-up-after 5\n", Target::Configuration},
        {"fault-on read @3:144 hang-up\n", Target::Configuration},
        {"fault-on write @27 hang-up\n", Target::Write},
        {"fault-on write @3:164 3 hang-up-after 0\n", Target::Write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        std::string serial;
        const Place& place = c.target == Target::Identity ? kIdentity
                             : c.target == Target::Write  ? kStatusWrite
                                                          : kConfiguration;
        ASSERT_NO_FATAL_FAILURE(ExpectHangUpLetsThePortGo(Logger(c.rule), [&] { return Meet(place, serial); }));
        ASSERT_NO_FATAL_FAILURE(ExpectANewHandleTalks(Logger(), kSerial));
    }
}

} // namespace
