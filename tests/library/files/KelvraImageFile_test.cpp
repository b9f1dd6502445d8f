// The brand-word image file in process: its header test, its checks and scrambler, its day and second
// conversions against Python's own, and what its load answers for files the fixture writer
// (tools/loggers/type2/fixtures/kelvra_image_file.py) makes sound, forged or cut short.
#include "files/KelvraImageFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "files/DataFile.h"
#include "files/KelvraImageHeader.h"
#include "link/DeviceBase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// An unopenable file gives an empty string rather than an error, since the iterator over an
// unopened stream is already at its end.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed when the statement ends; callers can hand
// the path to another reader or to Python at once. Truncation lets loops reuse one path for
// contents of different length without an old tail left behind.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Output of a Python program given on its standard input, run with the arguments.
std::string Python(const std::string& program, const std::string& scratch) {
    // The program goes to a script file and its output to a second file, both named from scratch,
    // so two calls with the same scratch path overwrite each other.
    Put(scratch + ".py", program);
    // Standard error is redirected after standard output and so lands in the same file; a Python
    // traceback is then what the failed check below prints.
    const std::string command = "python3 '" + scratch + ".py' > '" + scratch + ".out' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(scratch + ".out");
    return ReadAll(scratch + ".out");
}

// A sound version-2 state: two channels of a pair and four readings, ending 10:05:00 on 5 March 2024.
std::string State(int version, const std::string& extra = "") {
    // The extra text must start with a comma. It comes last inside the object, so a name it
    // repeats, such as "readings" or "channels", follows the default; a reader that keeps the last
    // of repeated names, as Python's json module does, takes the value from extra. Untouched, the
    // four readings run from 09:50 to 10:05.
    return "{\"version\": " + std::to_string(version) +
           ", \"logger_version\": [2, 4], \"channels\": [{\"code\": 4, \"low\": -200, \"high\": 80},"
           " {\"code\": 5, \"humidity\": true, \"low\": 100, \"high\": 950}], \"title\": \"Deli\","
           " \"texts\": [\"A\", \"B\", \"C\"], \"serial\": \"2520-117\", \"password\": \"QUILTA\", \"battery\": 180,"
           " \"calibration\": {\"minutes\": 28000000, \"points\": [[110, 113, 1], [750, 748, 2]]},"
           " \"interval\": [5, \"M\"], \"end\": \"2024-03-05T10:05:00\","
           " \"readings\": [[120, 60], [121, 61], [122, 62], [123, 63]]" +
           extra + "}";
}

// Gives each test its own connection and folder. Tests make a file with Write or WriteAll, then
// either call Load, which reduces the result to plain values, or open the file themselves. The
// files and devices they make are locals that hold on to the connection, so they must be gone
// before TearDown destroys it.
class KelvraImageFileTest : public testing::Test {
protected:
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    // The fixture writer's file of the JSON state.
    std::string Write(const std::string& json, const std::string& name) { return WriteAll({{json, name}})[0]; }

    // The files of several JSON states (each with its name), in one run of the fixture writer.
    std::vector<std::string> WriteAll(const std::vector<std::pair<std::string, std::string>>& states) {
        // KX_SOURCE_DIR has to be a string literal, because it is joined to its neighbours at
        // compile time. The paths come back in the order of the states, so a caller may pair them
        // by index; names within one call must differ, since each one names both the JSON and the
        // image file.
        std::string command = "python3 '" KX_SOURCE_DIR "/tools/loggers/type2/fixtures/kelvra_image_file.py'";
        std::vector<std::string> paths;
        for (const auto& [json, name] : states) {
            const std::string state = folder.File(name + ".json");
            paths.push_back(folder.File(name + ".kxi"));
            Put(state, json);
            command += " '" + state + "' '" + paths.back() + "'";
        }
        command += " 2>&1";
        // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one
        // returns the paths. After a failed run the test goes on with paths that may not exist.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return paths;
    }

    // What is left of a load once file and device are gone. A failed open leaves result at 0, the
    // same as a failed load, so code is what tells the two apart. The device flag is kept beside
    // result so that tests can check that a failure hands out no device.
    struct Outcome {
        int32_t result = 0;
        uint32_t code = 0;
        std::string context;
        bool device = false;
    };

    // Opens the path as a brand-word image file and loads it; the code and context of the first failure.
    Outcome Load(const std::string& path) {
        Outcome out;
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection, kKindKelvraImageFile, path.c_str(), FileStream::kOpenRead, nullptr);
        // The open already tests the header, so a bad one ends here, with the code the factory
        // left in the connection.
        if (!file) {
            out.code = connection->errorCode;
            out.context = connection->errorContext;
            return out;
        }
        // Starts null so that a load which leaves the pointer alone shows up as no device.
        DeviceBase* device = nullptr;
        out.result = file->LoadIntoDevice(&device, 0);
        // Takes ownership at once, so the device is deleted on return whatever the result was.
        // Being declared after the file, it is also destroyed before it.
        std::unique_ptr<DeviceBase> owned(device);
        out.device = device != nullptr;
        out.code = connection->errorCode;
        out.context = connection->errorContext;
        return out;
    }

    test::TempDir folder{"kelvra-image"};
    ConnectionRecord* connection = nullptr;
};

// ---- The header ----

TEST_F(KelvraImageFileTest, HeaderNeedsTheWordThreeDigitsAndThePoint) {
    // For a refused header the version is unused and the error context must be the path.
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t code; // of the open: 0 opens
        uint32_t version;
    };
    // Filler that belongs to no sound record: opening must succeed on the header alone, leaving
    // the rest to the load. The word, the blank and the number take 11 bytes, so the last two
    // cases, with one and two filler bytes, stand on either side of the 13-byte minimum.
    const std::string tail(40, 'z');
    const Case cases[] = {
        {"2.52", "kelvra 2.52" + tail, 0, 252},
        {"capital letters", "KELVRA 3.05" + tail, 0, 305},
        {"mixed case", "KeLvRa 2.48" + tail, 0, 248},
        {"a comma for the point", "kelvra 2,52" + tail, kErrorUnknownFileFormat, 0},
        {"a letter for a digit", "kelvra 2.3B" + tail, kErrorUnknownFileFormat, 0},
        {"a blank for a digit", "kelvra 2. 5" + tail, kErrorUnknownFileFormat, 0},
        {"another word", "kelvre 2.52" + tail, kErrorUnknownFileFormat, 0},
        {"12 bytes", "kelvra 2.52z", kErrorUnknownFileFormat, 0},
        {"13 bytes", "kelvra 2.52zz", 0, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("header");
        Put(path, c.bytes);
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection, kKindKelvraImageFile, path.c_str(), FileStream::kOpenRead, nullptr);
        if (c.code != 0) {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(connection->errorCode, c.code);
            EXPECT_EQ(std::string(connection->errorContext), path);
            continue;
        }
        ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
        // The cast relies on the factory making a KelvraImageFile for this kind. The version is
        // the number without its point: 2.52 becomes 252.
        EXPECT_EQ(static_cast<KelvraImageFile*>(file.get())->Version(), c.version);
        EXPECT_EQ(file->GetKind(), kKindKelvraImageFile);
    }
    // The capital word passes the header test but is no magic recognition knows.
    const std::string capital = folder.File("capital");
    // With 71 bytes the file is well past the header's 13, so its length does not explain the
    // refusal.
    Put(capital, "KELVRA 3.05" + std::string(60, '\0'));
    EXPECT_EQ(OpenDataFile(connection, capital.c_str(), FileStream::kOpenRead), nullptr);
    EXPECT_EQ(connection->errorCode, kErrorUnknownFileFormat);
}

TEST_F(KelvraImageFileTest, VersionsOutsideBothGenerationsAreNotReadable) {
    // These all pass the header test, so the refusal must come from the load. 2.47 and 2.53 lie
    // just outside 248 to 252, and 2.99 and 3.06 just outside 300 to 305.
    for (const char* version : {"2.47", "2.53", "2.99", "3.06", "1.00", "9.99"}) {
        SCOPED_TRACE(version);
        const std::string path = folder.File("version");
        Put(path, std::string("kelvra ") + version + std::string(400, '\0'));
        const Outcome out = Load(path);
        EXPECT_EQ(out.result, 0);
        EXPECT_FALSE(out.device);
        EXPECT_EQ(out.code, kErrorFileVersion);
        EXPECT_EQ(out.context, path);
    }
}

// ---- Checks, scrambler, days and seconds ----

TEST(KelvraImageTables, Crc32IsTheReflectedCrcFromZeroWithoutInversion) {
    // The customary input for checking a CRC: the published CRC-32 check value for these nine
    // digits is 0xCBF43926.
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // zlib.crc32(b"123456789", 0xFFFFFFFF) ^ 0xFFFFFFFF
    EXPECT_EQ(KelvraImageFile::Crc32(0, bytes, text.size()), 0x2DFD2D88u);
    // The function applies no inversion of its own, so the usual CRC-32 appears when the caller
    // starts from all ones and inverts the result. The first argument is simply the running value,
    // which is why runs can be chained and why a run of no bytes returns it unchanged.
    EXPECT_EQ(KelvraImageFile::Crc32(0xFFFFFFFFu, bytes, text.size()) ^ 0xFFFFFFFFu, 0xCBF43926u);
    // Chained in two runs as in one.
    EXPECT_EQ(KelvraImageFile::Crc32(KelvraImageFile::Crc32(0, bytes, 4), bytes + 4, 5),
              KelvraImageFile::Crc32(0, bytes, 9));
    EXPECT_EQ(KelvraImageFile::Crc32(7, bytes, 0), 7u);
}

// Positions count from 1. An odd position i adds p - i and an even one subtracts i + q; after each
// byte p falls by i and q grows by i, all modulo 256. The four bytes below come out as 0x0F, 0xDD,
// 0x09 and 0x06.
TEST(KelvraImageTables, UnscrambleTakesPositionAndKeyModulo256) {
    // Key p = 0x10, q = 0x20. Byte 1: + (p - 1); byte 2 (p now 0x0F, q 0x21): - 2 - 0x21; byte 3 (p 0x0D,
    // q 0x23): + 0x0D - 3; byte 4 (p 0x0A, q 0x26): - 4 - 0x26.
    uint8_t bytes[4] = {0x00, 0x00, 0xFF, 0x30};
    KelvraImageFile::Unscramble(bytes, sizeof bytes, KelvraImageFile::Key{0x10, 0x20});
    EXPECT_EQ(bytes[0], 0x0F);
    EXPECT_EQ(bytes[1], static_cast<uint8_t>(0x00 - 2 - 0x21));
    EXPECT_EQ(bytes[2], static_cast<uint8_t>(0xFF + 0x0D - 3));
    EXPECT_EQ(bytes[3], static_cast<uint8_t>(0x30 - 4 - 0x26));
    // Positions past 255 wrap with the byte.
    std::vector<uint8_t> zeros(600, 0);
    // Zero input leaves just what the scrambler adds, and 600 bytes take the position through its
    // wrap twice.
    KelvraImageFile::Unscramble(zeros.data(), zeros.size(), KelvraImageFile::Key{0, 0});
    uint8_t p = 0;
    uint8_t q = 0;
    for (size_t at = 0; at < zeros.size(); ++at) {
        // The 256th byte has i = 0 and so takes the even branch. By then q is the sum of 1 to 255
        // modulo 256, which is 128, and the byte becomes 0x80.
        const auto i = static_cast<uint8_t>(at + 1);
        const uint8_t expected = (i & 1) != 0 ? static_cast<uint8_t>(p - i) : static_cast<uint8_t>(0 - i - q);
        ASSERT_EQ(zeros[at], expected) << at;
        // The key moves on after the byte has used it; updating it first would shift every later
        // value.
        p = static_cast<uint8_t>(p - i);
        q = static_cast<uint8_t>(q + i);
    }
}

TEST_F(KelvraImageFileTest, DayNumbersAgreeWithPythonsCalendar) {
    // Day 0 is 1 January 1600. The picks sit around month ends and leap days: 59 is 29 February
    // 1600, while 36584 is already 1 March 1700, a year without a leap day; 146097 is 1 January
    // 2000 and 146156 its 29 February.
    const std::vector<uint32_t> days = {0,      30,     31,     58,      59,      60,      61,     365,    366,
                                        36524,  36525,  36584,  36585,   146096,  146097,  146156, 146157, 150000,
                                        157499, 160000, 219145, 1000000, 2000000, 3000000, 3068036};
    std::ostringstream program;
    // Python prints one line per day in the order of the list, so the loop below can read the
    // answers in step with it.
    program << "import datetime\nfor n in [";
    for (uint32_t d : days) {
        program << d << ",";
    }
    program << "]:\n    d = datetime.date(1600, 1, 1) + datetime.timedelta(days=n)\n"
               "    print(d.year, d.month, d.day)\n";
    std::istringstream lines(Python(program.str(), folder.File("days")));
    for (uint32_t d : days) {
        // Zeros are no valid date, so if Python failed and printed an error instead, the
        // comparisons fail too.
        int year = 0;
        int month = 0;
        int day = 0;
        lines >> year >> month >> day;
        KelvraImageFile::Date date;
        ASSERT_TRUE(KelvraImageFile::DayNumberToDate(d, date)) << d;
        EXPECT_EQ(date.year, year) << d;
        EXPECT_EQ(date.month, month) << d;
        EXPECT_EQ(date.day, day) << d;
    }
    // 3068036 is 31 December 9999; the day after, and the no-date value, give no date.
    KelvraImageFile::Date date;
    EXPECT_FALSE(KelvraImageFile::DayNumberToDate(3068037, date));
    EXPECT_FALSE(KelvraImageFile::DayNumberToDate(0xFFFFFFFEu, date));
    EXPECT_FALSE(KelvraImageFile::DayNumberToDate(0xFFFFFFFFu, date));
}

TEST(KelvraImageTables, SecondsOfTheDay) {
    struct Case {
        uint32_t seconds;
        bool ok;
        KelvraImageFile::Time time;
    };
    // 3725 is 1 x 3600 + 2 x 60 + 5. 86400 would be 24:00 and is refused, as is 0xFFFFFFFE, but
    // 0xFFFFFFFF is accepted and reads as midnight.
    const Case cases[] = {
        {0, true, {0, 0, 0}}, {3725, true, {1, 2, 5}},  {86399, true, {23, 59, 59}},
        {86400, false, {}},   {0xFFFFFFFEu, false, {}}, {0xFFFFFFFFu, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts at 9:09:09 so that the midnight cases prove the fields were written and not
        // merely left at zero.
        KelvraImageFile::Time time{9, 9, 9};
        EXPECT_EQ(KelvraImageFile::SecondsToTime(c.seconds, time), c.ok) << c.seconds;
        if (c.ok) {
            EXPECT_EQ(time.hour, c.time.hour) << c.seconds;
            EXPECT_EQ(time.minute, c.time.minute) << c.seconds;
            EXPECT_EQ(time.second, c.time.second) << c.seconds;
        }
    }
}

// ---- The first generation's header fields ----

TEST(KelvraImageTables, IntervalByUnitLetterAndMultiplier) {
    struct Case {
        uint8_t unit;
        uint8_t multiplier;
        uint32_t seconds;
    };
    // The unit may be a letter in either case or a small number: 2 for minutes, 3 for hours, 4 for
    // days; J and T count as days as well. Any other unit here counts as seconds, and a multiplier
    // of 0 works as 1, so {'m', 0} is 60 and {0, 0} is 1.
    const Case cases[] = {{'M', 5, 300}, {'m', 0, 60},    {2, 1, 60},       {'H', 2, 7200},  {'h', 1, 3600},
                          {3, 1, 3600},  {'D', 1, 86400}, {'J', 2, 172800}, {'T', 1, 86400}, {'t', 1, 86400},
                          {4, 1, 86400}, {'S', 30, 30},   {0, 0, 1},        {'x', 7, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(KelvraIntervalSeconds(c.unit, c.multiplier), c.seconds) << c.unit << " x" << int(c.multiplier);
    }
}

// The first reading lies (n - 1) intervals before the end. Three readings 300 seconds apart go
// back 600 seconds, from 00:02 on 1 March to 23:52 on 29 February.
TEST(KelvraImageTables, FirstReadingBorrowsThroughTheDate) {
    DateTimeValue end{};
    end.year = 2024;
    end.month = 3;
    end.day = 1;
    end.hour = 0;
    end.minute = 2;
    struct Case {
        uint32_t readings;
        uint32_t interval;
        uint16_t year, month, day, hour, minute;
    };
    // The last case steps back 65534 days, or 5,662,137,600 seconds. That is more than 32 bits
    // hold, so the product has to be formed in a wider type.
    const Case cases[] = {
        {0, 300, 2024, 3, 1, 0, 2}, // no readings: the start is the end, not one interval after it
        {1, 300, 2024, 3, 1, 0, 2},    {3, 300, 2024, 2, 29, 23, 52},
        {2, 86400, 2024, 2, 29, 0, 2}, {65535, 86400, 1844, 9, 27, 0, 2},
    };
    for (const Case& c : cases) {
        DateTimeValue first{};
        ASSERT_TRUE(KelvraFirstReading(end, c.readings, c.interval, first)) << c.readings;
        // Comparing whole vectors shows all five fields in one failure message.
        EXPECT_EQ((std::vector<int>{first.year, first.month, first.day, first.hour, first.minute}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute}))
            << c.readings << " x " << c.interval;
    }
}

// Both layouts carry the version number 248, so they have to be told apart by the record's
// contents: presence bytes at the start, and the length bytes of four texts.
TEST(KelvraImageTables, OlderAndNewerLayoutsOf248) {
    uint8_t record[KelvraImageHeader::kRecordSize] = {};
    for (uint32_t k = 0; k < 4; ++k) {
        // The length bytes are 21 apart, at offsets 40, 61, 82 and 103. The newer layout has 20 in
        // each of them.
        record[40 + 21 * k] = 20;
    }
    record[0] = 1;
    record[1] = 1;
    EXPECT_TRUE(IsNewerKelvraLayout(record));
    record[2] = 2; // a sensor entry's byte where a presence byte would be
    EXPECT_FALSE(IsNewerKelvraLayout(record));
    // Put back to a valid presence byte, so that the next refusal can come from the text length
    // alone.
    record[2] = 0;
    record[40 + 21 * 3] = 5; // a text of its own length
    EXPECT_FALSE(IsNewerKelvraLayout(record));
}

// ---- Loads ----

TEST_F(KelvraImageFileTest, EachFirstGenerationVersionLoads) {
    struct Case {
        int version;
        const char* layout;
    };
    for (const Case c : {Case{248, "newer"}, Case{248, "older"}, Case{249, "newer"}, Case{250, "newer"},
                         Case{251, "newer"}, Case{252, "newer"}}) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.layout);
        // Both 248 layouts use the same file name, so each file has to be loaded before the next
        // round writes its own.
        const std::string path = Write(State(c.version, std::string(", \"layout\": \"") + c.layout + "\""),
                                       "sound" + std::to_string(c.version));
        const Outcome out = Load(path);
        EXPECT_EQ(out.result, 1) << std::hex << out.code << " " << out.context;
        EXPECT_TRUE(out.device);
        EXPECT_EQ(out.code, kErrorNone);
    }
}

// The first reading lies (n - 1) intervals before the last, across midnight and the month's end too; with no
// reading or one it is the last reading's time.
TEST_F(KelvraImageFileTest, FirstReadingOfTheLoadedDevice) {
    // The month, day, hour and minute are those expected for the first reading; the year is 2024
    // in each case.
    struct Case {
        const char* readings;
        uint32_t count;
        uint16_t month, day, hour, minute;
    };
    const Case cases[] = {
        {"[]", 0, 3, 1, 0, 5},
        {"[[120, 60]]", 1, 3, 1, 0, 5},
        {"[[120, 60], [121, 61], [122, 62]]", 3, 2, 29, 23, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The extra text repeats "end" and "readings" to replace the defaults of State.
        const std::string path =
            Write(State(250, std::string(", \"end\": \"2024-03-01T00:05:00\", \"readings\": ") + c.readings), "first");
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection, kKindKelvraImageFile, path.c_str(), FileStream::kOpenRead, nullptr);
        ASSERT_NE(file, nullptr);
        DeviceBase* loaded = nullptr;
        ASSERT_EQ(file->LoadIntoDevice(&loaded, 0), 1) << std::hex << connection->errorCode;
        std::unique_ptr<DeviceBase> device(loaded);
        // The caller states the record's size, 56, in its first byte before asking. The request
        // holds a bare pointer into this vector, which must therefore keep its storage until
        // GetInfo returns.
        Bytes download(56, 0);
        download[0] = 56;
        InformationRequest request;
        request.download = download.data();
        ASSERT_EQ(device->GetInfo(&request, 0), 1) << std::hex << connection->errorCode;
        // The log record: the reading count at 12, the interval at 16, the first reading from 20.
        const auto u16 = [&](size_t at) { return static_cast<uint16_t>(download[at] | download[at + 1] << 8); };
        EXPECT_EQ(u16(12), c.count);
        EXPECT_EQ(u16(16), 300);
        // Offset 24, between the month and the day, is not compared.
        EXPECT_EQ((std::vector<int>{u16(20), u16(22), u16(26), u16(28), u16(30)}),
                  (std::vector<int>{2024, c.month, c.day, c.hour, c.minute}));
    }
}

// A second-generation file of sound records: its checks pass and its load says it cannot be read.
TEST_F(KelvraImageFileTest, SecondGenerationAnswersNotSupportedAfterItsChecks) {
    // The code shows the order of work: if the load refused the generation before checking the
    // records, the forged file would answer kErrorNotSupported as well. One connection serves all
    // the loads, so each new code must also replace the one before.
    for (int version = 300; version <= 305; ++version) {
        SCOPED_TRACE(version);
        const std::string sound = Write("{\"version\": " + std::to_string(version) + ", \"key\": [17, 99]}", "v3");
        Outcome out = Load(sound);
        EXPECT_EQ(out.result, 0);
        EXPECT_FALSE(out.device);
        EXPECT_EQ(out.code, kErrorNotSupported);
        EXPECT_EQ(out.context, sound);

        const std::string forged =
            Write("{\"version\": " + std::to_string(version) + ", \"key\": [17, 99], \"corrupt_outer\": true}", "v3x");
        out = Load(forged);
        EXPECT_EQ(out.code, kErrorFileCorrupt);
        EXPECT_EQ(out.context, forged);

        const std::string bytes = ReadAll(sound);
        const std::string cut = folder.File("v3cut");
        // One byte less is enough for kErrorFileCorrupt, so the length too is judged before the
        // generation is refused.
        Put(cut, bytes.substr(0, bytes.size() - 1));
        out = Load(cut);
        EXPECT_EQ(out.code, kErrorFileCorrupt) << "a byte short of the smallest file";
    }
}

// A record scrambled with a test key reads back through the key: body and inner check.
TEST_F(KelvraImageFileTest, ReadRecordUnscramblesWithTheKey) {
    std::string body = "[";
    for (int i = 0; i < 714; ++i) {
        // 37 is odd, so i * 37 + 11 modulo 256 runs through all 256 byte values before it repeats:
        // 11, 48, 85 and so on. Over 714 bytes, a misplaced or wrongly unscrambled byte stands
        // out.
        body += (i != 0 ? "," : "") + std::to_string((i * 37 + 11) % 256);
    }
    body += "]";
    const std::string path = Write("{\"version\": 300, \"key\": [201, 7], \"body\": " + body + "}", "keyed");
    KelvraImageFile file(connection);
    ASSERT_TRUE(file.Open(path.c_str(), FileStream::kOpenRead));
    std::vector<uint8_t> record(714);
    // The records begin right after the header, and ReadRecord reads from the current position, so
    // the caller has to seek first.
    ASSERT_TRUE(file.Seek(KelvraImageFile::kHeaderSize));
    ASSERT_EQ(file.ReadRecord(record.data(), 714, 0, KelvraImageFile::Key{201, 7}), 1);
    for (int i = 0; i < 714; ++i) {
        ASSERT_EQ(record[i], (i * 37 + 11) % 256) << i;
    }
    // Another key passes the outer check, but not the inner one: the caller's fallback.
    ASSERT_TRUE(file.Seek(KelvraImageFile::kHeaderSize));
    // -5 is neither 0 nor the 1 of success, so getting it back shows that the caller's own value
    // is returned. The second seek is needed because the first read moved the position past the
    // record.
    EXPECT_EQ(file.ReadRecord(record.data(), 714, -5, KelvraImageFile::Key{200, 7}), -5);
}

// Forged fields: each gives 0x20000009 with the path, and no device.
TEST_F(KelvraImageFileTest, ForgedFieldsAreCorrupt) {
    struct Case {
        const char* name;
        int version;
        std::string extra;
    };
    // Each case changes a sound state, mostly in one respect. The state holds four readings, and
    // counts of 3 and 5 both fail: the count has to agree exactly with the readings present, not
    // merely fit within them.
    const Case cases[] = {
        {"count past the readings", 250, ", \"count\": 65535"},
        {"no channel", 250, ", \"channels\": [], \"row_bytes\": 1, \"readings\": [[1], [2]]"},
        {"a first channel past the codes", 250, ", \"channels\": [{\"code\": 7}, {\"code\": 1}]"},
        {"65535 readings of four channels", 250,
         ", \"channels\": [{\"code\": 1}, {\"code\": 1}, {\"code\": 2}, {\"code\": 3}], \"count\": 65535"},
        {"count one short", 250, ", \"count\": 3"},
        {"count one more", 250, ", \"count\": 5"},
        {"two bytes per reading for two channels", 250, ", \"row_bytes\": 4"},
        {"no bytes per reading", 250, ", \"row_bytes\": 0"},
        {"a logger version of another line", 250, ", \"logger_version\": [3, 1]"},
        {"an interval no logger keeps", 250, ", \"interval\": [250, \"M\"]"},
        {"a humidity channel without its table", 250, ", \"calibration\": {\"minutes\": 0, \"points\": []}"},
        {"a humidity code without the humidity kind", 250,
         ", \"channels\": [{\"code\": 5, \"humidity\": false}, {\"code\": 1}]"},
        {"no last reading", 250, ", \"end_words\": [0, 0]"},
        {"a last reading at 24:00", 250, ", \"end_words\": [22629, 49152]"},
        {"cut inside the readings", 250, ", \"truncate\": 206"},
        {"version 252 without its password field", 252, ", \"truncate\": 220"},
        {"a text longer than its field", 249, ", \"text_lengths\": [20, 21, 20, 20]"},
        {"a text longer than its field, older layout", 248, ", \"layout\": \"older\", \"text_lengths\": [3, 0, 0, 25]"},
    };
    std::vector<std::pair<std::string, std::string>> states;
    for (const Case& c : cases) {
        // The number is taken before the element is added, giving forged0, forged1 and so on, so
        // the files of one run keep separate names.
        states.emplace_back(State(c.version, c.extra), "forged" + std::to_string(states.size()));
    }
    // One run of the writer makes all the files, instead of starting Python for each case;
    // paths[n] then belongs to cases[n].
    const std::vector<std::string> paths = WriteAll(states);
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const std::string& path = paths[n];
        SCOPED_TRACE(c.name);
        const Outcome out = Load(path);
        EXPECT_EQ(out.result, 0);
        EXPECT_FALSE(out.device);
        EXPECT_EQ(out.code, kErrorFileCorrupt) << std::hex << out.code;
        EXPECT_EQ(out.context, path);
    }
}

// Every prefix of sound files of both generations fails with its code and the path, never more.
TEST_F(KelvraImageFileTest, EveryPrefixFailsWithItsCode) {
    for (const std::string& json :
         {State(252), State(248, ", \"layout\": \"older\""), std::string("{\"version\": 304, \"key\": [1, 2]}")}) {
        const std::string bytes = ReadAll(Write(json, "whole"));
        const std::string path = folder.File("prefix");
        // Stops one byte short of the whole file, which would load or, for version 304, answer
        // kErrorNotSupported.
        for (size_t n = 0; n < bytes.size(); ++n) {
            Put(path, bytes.substr(0, n));
            const Outcome out = Load(path);
            ASSERT_EQ(out.result, 0) << n;
            ASSERT_FALSE(out.device) << n;
            // Up to 12 bytes the header test itself fails at the open; from 13 on the header is
            // complete and the load finds the rest cut short. ASSERT ends the test at the first
            // wrong length instead of reporting one failure per byte.
            ASSERT_EQ(out.code, n <= 12 ? kErrorUnknownFileFormat : kErrorFileCorrupt) << n;
            ASSERT_EQ(out.context, path) << n;
        }
    }
}

// Large forged counts and tails never make the reader ask for memory: a sparse 100 MB tail behind a sound
// file, under any allocation limit the sanitizer sets, is a corrupt file.
TEST_F(KelvraImageFileTest, HugeTailIsCorruptNotAnAllocation) {
    const std::string path = Write(State(250), "tail");
    const std::string bytes = ReadAll(path);
    // Despite its name, truncate here lengthens the file; the added 100 MB read as zeros and,
    // where the file system supports sparse files, take no disk space. The sound part is
    // unchanged, so the extra length alone must make the load fail.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() + 100 * 1024 * 1024)), 0);
    const Outcome out = Load(path);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.code, kErrorFileCorrupt);
    EXPECT_EQ(out.context, path);
}

} // namespace
} // namespace kx
