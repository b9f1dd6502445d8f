// A type-5 or type-9 logger's line going wrong, through the loaded library: each fault kx-logger5 can put into
// its reply to the status request and to a configuration read of an information read, and to a log read of a
// data group, once and every time, with the code the call ends with and the requests the logger heard; a caller
// cancelling a paced group read from its callback; a line that hangs up, after which the port is free for a new
// handle.
#include "tests/library/devices/loggers/type5series/Logger5ApiTesting.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger5api;

constexpr uint8_t kStatus = 0x11;
constexpr uint8_t kRead = 0x22;
constexpr uint8_t kLogRead = 0xDD;

// A type-5 logger of hardware 3.0 with one data group of 24 readings, and a second one whose ring has wrapped
// (1936 bytes: the log is read in nine chunks of 256 bytes).
std::string Logger(const std::string& more = "") {
    return "type 5\nhardware 3.0\nserial 52 17 03 98\ntext7 \"Walk-in\"\n" + more +
           "group\ngeneration 1\nrevision 0\nmodel-id 2\nserial \"0512-34F\"\ninterval 15\nyear-offset 30\n"
           "clock 2024-03-06T08:00:00\nstart 2024-03-05T10:00:00\nchannel 0 sensor 1\ngenerate 24 7\nend-group\n"
           "group\ngeneration 2\nrevision 4\nmodel-id 0\nmemory-word 0x0700\nserial \"0702-B11\"\n"
           "option-byte 0x03\ninterval 1\nyear-offset 30\nclock 2024-03-06T08:00:00\nstart 2024-03-05T00:00:00\n"
           "channel 0 sensor 2\nchannel 1 sensor 2\nwrap 600\ngenerate 1000 3\nend-group\n";
}
const std::string kSerial = "5217-398";

// Descriptors of this process open on a path.
size_t OpenOn(const std::string& path) {
    size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    while (dirent* entry = readdir(dir)) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        count += length > 0 && path == std::string(target, static_cast<size_t>(length)) ? 1 : 0;
    }
    closedir(dir);
    return count;
}

// Where a fault is put, and the call that meets it: the second status request and the second configuration read,
// those of the version query an information read makes after the identification (the read's check that the
// logger is still there, and its own status request and configuration read, are answered by what that query read
// in the same call);
// the first log chunk of the first data group (which lies in it). The codes and tries the call ends with when the fault
// comes every time, in the order of kKinds (the kinds that garble or drop the reply), counted from the faulty request
// on. A reply whose CRC fails is asked for again four times; on the configuration read the whole check is then made
// again, four times in all. A reply that does not come, comes cut, or whose echo is garbled is asked for three times.
struct Place {
    const char* name;
    uint8_t command;
    const char* selector;
    uint32_t occurrence; // the first request of the place that the fault is put in
    bool group;          // met by Kestralogix_GetDataGroup, else by Kestralogix_GetInfo
    uint32_t codes[5];
    size_t tries[5];
};
constexpr uint32_t kEcho = 0x20000039;
const Place kStatusPlace{
    "status", kStatus, "11", 2, false, {kNoReply, kChecksum, kChecksum, kReplySize, kNoReply}, {3, 4, 4, 3, 3}};
const Place kConfigurationPlace{
    "configuration", kRead, "22", 2, false, {kNoReply, kEcho, kChecksum, kReplySize, kNoReply}, {3, 3, 16, 3, 3}};
const Place kLogPlace{"log",          kLogRead, "DD", 1, true, {kNoReply, kEcho, kChecksum, kReplySize, kNoReply},
                      {3, 3, 4, 3, 3}};

// The faults: five that garble or drop the reply (the lead byte flipped: no reply starts; bit 20, in the status
// reply the hardware version, in a read's reply its echoed address; the CRC spoilt; the reply cut to 4 bytes; no
// reply), then two the library reads through (bytes before and after the reply).
const char* const kKinds[] = {"flip-bit 0", "flip-bit 20", "bad-checksum", "short 4",
                              "silence",    "noise 00 17", "extra 01"};

class Logger5Faults : public Logger5ThroughTheLibrary {
protected:
    Logger5Faults() : Logger5ThroughTheLibrary(115) {}

    // The call that meets the place's fault, and the serial number it read: the logger's, or the first group's.
    int32_t Meet(const Place& place, std::string& serial) {
        if (place.group) {
            DeviceHandle* group = nullptr;
            const int32_t made = getDataGroup(handle, &group, 0, 1, 0);
            if (group != nullptr) {
                uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
                EXPECT_EQ(getAboutInfo(group, about, 0), 1);
                serial = Text(about + 8);
                closeDevice(group);
            }
            return made;
        }
        InfoRecords r(0);
        const int32_t read = ReadInfo(r);
        serial = Text(r.information.data() + at::kSerial);
        return read;
    }

    size_t HeardAt(const Place& place) {
        size_t count = 0;
        for (const Heard& entry : Log()) {
            count += entry.command == place.command ? 1 : 0;
        }
        return count;
    }

    void EachFaultOn(const Place& place, bool once);
};

// Every fault of one place, once or every time: the code the call ends with, and the requests heard. A fault once
// costs one request more and the call reads through it.
void Logger5Faults::EachFaultOn(const Place& place, bool once) {
    // A clean run, for the requests a successful call makes.
    ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
    std::string serial;
    ASSERT_EQ(Meet(place, serial), 1) << Why();
    const size_t clean = HeardAt(place);
    const std::string expectedSerial = place.group ? "0512-34F" : kSerial;
    ASSERT_EQ(serial, expectedSerial);

    for (size_t k = 0; k < std::size(kKinds); ++k) {
        const std::string rule = std::string("fault ") + place.selector + " " + std::to_string(place.occurrence) +
                                 (once ? " " : "+ ") + kKinds[k] + "\n";
        SCOPED_TRACE(rule);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(rule)));
        serial.clear();
        const int32_t answer = Meet(place, serial);
        const uint32_t error = LastError();
        const size_t heard = HeardAt(place);
        const bool garbles = k < std::size(place.codes);
        if (once || !garbles) {
            EXPECT_EQ(answer, 1) << Why();
            EXPECT_EQ(error, 0u) << Why();
            EXPECT_EQ(serial, expectedSerial) << "read through the fault";
            EXPECT_EQ(heard, clean + (garbles ? 1 : 0)) << LogText();
            continue;
        }
        EXPECT_EQ(answer, 0) << LogText();
        EXPECT_EQ(error, place.codes[k]) << Why();
        EXPECT_EQ(heard, place.occurrence - 1 + place.tries[k]) << LogText();
    }
}

TEST_F(Logger5Faults, EachFaultOnceOnTheStatusRequest) {
    EachFaultOn(kStatusPlace, true);
}
TEST_F(Logger5Faults, EachFaultEveryTimeOnTheStatusRequest) {
    EachFaultOn(kStatusPlace, false);
}
TEST_F(Logger5Faults, EachFaultOnceOnAConfigurationRead) {
    EachFaultOn(kConfigurationPlace, true);
}
TEST_F(Logger5Faults, EachFaultEveryTimeOnAConfigurationRead) {
    EachFaultOn(kConfigurationPlace, false);
}
TEST_F(Logger5Faults, EachFaultOnceOnALogRead) {
    EachFaultOn(kLogPlace, true);
}
TEST_F(Logger5Faults, EachFaultEveryTimeOnALogRead) {
    EachFaultOn(kLogPlace, false);
}

// The progress calls of a group read, and a stop asked for in the middle of its log: at the `stopAt`-th step done
// (code 3) after the first log chunk has been asked for.
struct GroupRead {
    DeviceHandle** handle = nullptr;
    size_t blocks = 0;
    size_t stopAt = 0;
    bool stopped = false;
    std::string logPath;
};

int32_t StopInTheLog(uint32_t code, uintptr_t, uintptr_t userData) {
    auto* read = reinterpret_cast<GroupRead*>(userData);
    if (read->stopped || code != 3) {
        return 0;
    }
    // Steps done count from the first log read on.
    if (kx::tools::LoggerProcess::FileText(read->logPath).find(" DD ") == std::string::npos) {
        return 0;
    }
    if (++read->blocks == read->stopAt) {
        read->stopped = true;
        return 1;
    }
    return 0;
}

// A caller's callback that asks to stop in the middle of a paced group read (the second group, nine log chunks):
// the call ends with the cancel code and no handle, no chunk more than the one under way is asked for, nothing at
// all once the call has returned, and the handle reads again, the group included.
TEST_F(Logger5Faults, CancelFromTheCallbackInAPacedLogRead) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger(), {5}, true));
    closeDevice(handle);
    GroupRead read;
    read.stopAt = 4;
    read.logPath = logPath;
    handle = create();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(initSerial(handle, port, StopInTheLog, reinterpret_cast<uintptr_t>(&read)), 1);
    uint32_t order[] = {5};
    ASSERT_EQ(setIdentifyOrder(handle, order, 1), 1);

    DeviceHandle* group = nullptr;
    EXPECT_EQ(getDataGroup(handle, &group, 1, 1, 0), 0) << LogText();
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(LastError(), kCancelled) << Why();
    ASSERT_TRUE(read.stopped) << LogText();
    const size_t heard = Log().size();
    usleep(500 * 1000);
    EXPECT_EQ(Log().size(), heard) << "nothing more asked\n" << LogText();
    const size_t chunks = CountOf(kLogRead);
    EXPECT_GE(chunks, 3u) << "stopped in the log\n" << LogText();
    EXPECT_LE(chunks, 5u) << "at most the read under way after the stop\n" << LogText();

    // The handle reads again.
    read.stopAt = 0;
    uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
    EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
    EXPECT_EQ(Text(about + 8), kSerial);
}

// The line hangs up (the logger ends) during a reply or instead of one, in the identification's status request,
// an information read's configuration read and a group's log read: the call fails, the library holds the
// pseudo-terminal no longer, and a new handle on the same port number talks to the next logger there.
TEST_F(Logger5Faults, AHangUpFreesThePort) {
    struct Case {
        const char* rule;
        const Place* place;
    };
    const Case cases[] = {
        {"fault 11 1 hang-up\n", &kStatusPlace},
        {"fault 22 2 hang-up-after 5\n", &kConfigurationPlace},
        {"fault DD 1 hang-up\n", &kLogPlace},
        {"fault DD 1 hang-up-after 60\n", &kLogPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.rule)));
        const std::string device = logger->DevicePath();
        std::string serial;
        EXPECT_EQ(Meet(*c.place, serial), 0) << LogText();
        EXPECT_NE(LastError(), 0u);
        EXPECT_EQ(OpenOn(device), 0u) << device << " still open after the hang-up";
        DeviceHandle* old = handle;
        handle = nullptr;
        ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(Text(about + 8), kSerial);
        closeDevice(old);
    }
}

// A reply that comes late, and a status reply cut short (framed whole with its CRC, so only its length tells):
// a reply within the line's wait is read as if on time; one after the wait is asked for again and read through
// once; a status reply of 5 to 8 bytes (the status bits and supply without the group count) is not taken for a
// status reply: once, the call reads through it; every time, the call fails with its code and names no groups.
TEST_F(Logger5Faults, LateRepliesAndCutStatusReplies) {
    struct Case {
        const char* rule;
        const Place* place;
        int32_t answer;
        uint32_t code;
        size_t heard; // requests of the place's command beyond a clean call's (once), or in all (every time)
    };
    const Case cases[] = {
        {"fault 11 2 late 50\n", &kStatusPlace, 1, 0, 0}, {"fault 11 2 late\n", &kStatusPlace, 1, 0, 1},
        {"fault DD 1 late\n", &kLogPlace, 1, 0, 1},       {"short-status 2 6\n", &kStatusPlace, 1, 0, 1},
        {"short-status 2 8\n", &kStatusPlace, 1, 0, 1},   {"short-status 2+ 5\n", &kStatusPlace, 0, kReplySize, 1 + 3},
    };
    ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
    std::string serial;
    ASSERT_EQ(Meet(kStatusPlace, serial), 1) << Why();
    const size_t cleanStatus = HeardAt(kStatusPlace);
    ASSERT_NO_FATAL_FAILURE(Connect(Logger()));
    ASSERT_EQ(Meet(kLogPlace, serial), 1) << Why();
    const size_t cleanLog = HeardAt(kLogPlace);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_NO_FATAL_FAILURE(Connect(Logger(c.rule)));
        serial.clear();
        const int32_t answer = Meet(*c.place, serial);
        EXPECT_EQ(answer, c.answer) << Why() << LogText();
        EXPECT_EQ(LastError(), c.code) << Why();
        const size_t clean = c.place == &kLogPlace ? cleanLog : cleanStatus;
        if (c.answer == 1) {
            EXPECT_EQ(serial, c.place->group ? "0512-34F" : kSerial);
            EXPECT_EQ(HeardAt(*c.place), clean + c.heard) << LogText();
        } else {
            EXPECT_EQ(HeardAt(*c.place), c.heard) << LogText();
        }
    }
}

} // namespace
