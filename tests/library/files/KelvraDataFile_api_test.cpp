// The brand-word 1.00 data file of the type-1 loggers through the loaded library: a file written by the
// fixture writer (tools/fixtures/kelvra_data_file.py, from the format's layout) from the same logger state
// that kx-logger1 serves loads into a handle that answers as the downloaded logger did, record by record and
// reading by reading, without a port; its comma-separated export holds those readings as Python's csv module
// reads them; saved as a compact file it reloads the same;
// cut or forged files fail with their code and the path, never a crash.
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"
#include "tests/library/files/ExportedReadings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kx::test::logger1api;
using kx::test::exported::EnabledColumns;
using kx::test::exported::ExpectExportedReadings;

constexpr uint32_t kFileCorrupt = 0x20000009;
constexpr uint32_t kUnknownFormat = 0x2000000E;
constexpr uint32_t kNoDevice = 0x20000035;
constexpr uint32_t kNotSupported = 0x20000036;

// One logger state: what the simulator serves and what the fixture writer writes.
struct Channel {
    int sensor = 0; // -1: the humidity channel
    int low = 0;
    int high = 0;
    int third = 0;
};
struct LoggerState {
    const char* name;
    int generation;
    int revision;
    std::vector<Channel> channels;
    When start;
    int intervalMinutes;
    std::string description;
    std::string trip;
    uint32_t rows;
};

std::vector<std::vector<int>> Rows(const LoggerState& s) {
    std::vector<std::vector<int>> rows;
    for (uint32_t i = 0; i < s.rows; ++i) {
        std::vector<int> row;
        for (size_t c = 0; c < s.channels.size(); ++c) {
            row.push_back(static_cast<int>(60 + (i * (31 + 17 * c)) % 140));
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Date(const When& w) {
    char text[64]; // room for any u16 in each field
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", w.year, w.month, w.day, w.hour, w.minute,
                  w.second);
    return text;
}

std::string Scenario(const LoggerState& s) {
    std::ostringstream out;
    out << "generation " << s.generation << "\nrevision " << s.revision << "\nmodel-id 0\n";
    When clock = s.start;
    clock.year = static_cast<uint16_t>(clock.year + 1);
    out << "clock " << Date(clock) << "\nstart " << Date(s.start) << "\ninterval " << s.intervalMinutes << "\n";
    out << "description \"" << s.description << "\"\n";
    for (size_t c = 0; c < s.channels.size(); ++c) {
        if (s.channels[c].sensor < 0) {
            out << "channel " << c << " humidity\n";
        } else {
            out << "channel " << c << " sensor " << s.channels[c].sensor << "\n";
        }
        out << "limits " << c << " " << s.channels[c].low << " " << s.channels[c].high << "\n";
    }
    for (const auto& row : Rows(s)) {
        out << "reading";
        for (const int v : row) {
            out << " " << v;
        }
        out << "\n";
    }
    return out.str();
}

std::string Json(const LoggerState& s, const std::string& extra = "") {
    std::ostringstream out;
    out << "{\"version\": [" << s.generation << ", " << s.revision << "], \"channels\": [";
    for (size_t c = 0; c < s.channels.size(); ++c) {
        const Channel& ch = s.channels[c];
        out << (c != 0 ? ", " : "") << "{\"present\": 1, \"enabled\": 1, \"humidity\": " << (ch.sensor < 0 ? 1 : 0)
            << ", \"sensor\": " << (ch.sensor < 0 ? 0 : ch.sensor) << ", \"limits\": [" << ch.low << ", " << ch.high
            << ", " << ch.third << "]}";
    }
    out << "], \"start\": [" << s.start.year << ", " << s.start.month << ", " << s.start.day << ", " << s.start.hour
        << ", " << s.start.minute << ", " << s.start.second << "], \"interval\": [" << s.intervalMinutes
        << ", 1], \"description\": \"" << s.description << "\", \"trip\": \"" << s.trip
        << "\", \"serial\": [7305, 42], \"readings\": [";
    const auto rows = Rows(s);
    for (size_t r = 0; r < rows.size(); ++r) {
        out << (r != 0 ? ", " : "") << "[";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            out << (c != 0 ? ", " : "") << rows[r][c];
        }
        out << "]";
    }
    out << "]";
    if (std::any_of(s.channels.begin(), s.channels.end(), [](const Channel& c) { return c.sensor < 0; })) {
        // A point with all thirteen sub-values: 3 + 39 bytes and 24 of filler.
        out << ", \"humidity\": {\"header\": [1, 2, 3, 4, 5, 6], \"points\": [{\"value\": 250, \"subs\": [";
        for (int k = 0; k < 13; ++k) {
            out << (k != 0 ? ", " : "") << "[" << 100 + k << ", " << k << "]";
        }
        out << "]}, {\"value\": -50, \"subs\": []}]}";
    }
    out << extra << "}";
    return out.str();
}

using Bytes = std::vector<uint8_t>;

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const std::vector<LoggerState>& States() {
    static const std::vector<LoggerState> states = {
        {"generation 2, two sensors",
         2,
         1,
         {{1, -50, 150, 7}, {2, 100, 400, 9}},
         {
             2024,
             6,
             2,
             10,
             30,
             0,
         },
         5,
         "Cold room 2",
         "4711",
         40},
        {"generation 1, one sensor", 1, 0, {{1, -50, 80, 0}}, {2019, 3, 5, 10, 0, 0}, 15, "Chiller", "12", 24},
        {"generation 3, temperature and humidity",
         3,
         1,
         {{3, 0, 100, 0}, {-1, 20, 80, 0}},
         {2024, 3, 5, 10, 0, 0},
         5,
         "Store room",
         "65535",
         30},
    };
    return states;
}

class KelvraDataFileApi : public Logger1ThroughTheLibrary {
protected:
    decltype(&Kestralogix_GetCustomData) getCustomData = KX_RESOLVE(library, Kestralogix_GetCustomData);

    // The fixture writer's file of the state (with further JSON keys), at the path.
    void WriteFile(const LoggerState& s, const std::string& path, const std::string& extra = "") {
        const std::string json = dir.File("state.json");
        std::ofstream(json) << Json(s, extra);
        const std::string command =
            "python3 '" KX_SOURCE_DIR "/tools/fixtures/kelvra_data_file.py' '" + json + "' '" + path + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    struct Read {
        InfoRecords records;
        std::vector<std::vector<Reading>> readings;
        explicit Read(size_t channels) : records(channels) {}
    };

    // The information records and every channel's readings with their times.
    void ReadAll(Read& read, uint16_t channels, uint32_t rows) {
        InfoRecords& r = read.records;
        ASSERT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), channels, r.pointers.data(),
                          nullptr, r.display.data(), 0),
                  1)
            << std::hex << LastError() << " " << Context();
        std::vector<uint8_t> entries;
        for (uint16_t n = 0; n < channels; ++n) {
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, rows + 2);
            ASSERT_EQ(getReadingsEx(handle, 2, &record, n, 0, 0xFFFFFFFFu, 0), 1) << std::hex << LastError();
            read.readings.push_back(Entries(2, record, entries));
        }
    }

    void ExpectSame(const Read& loaded, const Read& live) {
        // The status record: what the logger's status reply says of its clock and supply is not in the file;
        // the identity, channels and texts are.
        EXPECT_EQ(Bytes(loaded.records.information.begin(), loaded.records.information.begin() + 24),
                  Bytes(live.records.information.begin(), live.records.information.begin() + 24));
        EXPECT_EQ(Bytes(loaded.records.information.begin() + 52, loaded.records.information.end()),
                  Bytes(live.records.information.begin() + 52, live.records.information.end()));
        EXPECT_EQ(loaded.records.memory, live.records.memory);
        EXPECT_EQ(loaded.records.download, live.records.download);
        EXPECT_EQ(loaded.records.display, live.records.display);
        ASSERT_EQ(loaded.readings.size(), live.readings.size());
        for (size_t n = 0; n < live.readings.size(); ++n) {
            EXPECT_EQ(loaded.records.channels[n], live.records.channels[n]) << "channel " << n;
            ASSERT_EQ(loaded.readings[n].size(), live.readings[n].size()) << "channel " << n;
            for (size_t i = 0; i < live.readings[n].size(); ++i) {
                EXPECT_EQ(loaded.readings[n][i].value, live.readings[n][i].value) << n << " reading " << i;
                EXPECT_EQ(loaded.readings[n][i].status, live.readings[n][i].status) << n << " reading " << i;
                EXPECT_EQ(loaded.readings[n][i].time, live.readings[n][i].time) << n << " reading " << i;
            }
        }
    }

    void LoadOnNewHandle(const std::string& path) {
        Close();
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << LastError() << " " << Context();
    }

    // The failure a load of the file gives: its code, and the path as its context.
    void ExpectRefused(const std::string& path, uint32_t code, const std::string& what) {
        DeviceHandle* h = create();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(loadFile(h, path.c_str(), nullptr, 0), 0) << what;
        EXPECT_EQ(getLastError(h), code) << what;
        char text[512] = {};
        ASSERT_NE(getLastErrorContext(h, text, sizeof text), nullptr) << what;
        EXPECT_EQ(std::string(text), path) << what;
        closeDevice(h);
    }
};

// The file answers as the logger it was written from: the same records, every reading of every channel with
// its time, which its comma-separated export holds too; its custom data holds the description and the trip
// number.
TEST_F(KelvraDataFileApi, ALoadedFileAnswersAsTheLoggerItWasWrittenFrom) {
    port = 181;
    int run = 0;
    for (const LoggerState& s : States()) {
        ++run;
        SCOPED_TRACE(s.name);
        const auto channels = static_cast<uint16_t>(s.channels.size());
        ASSERT_NO_FATAL_FAILURE(Connect(Scenario(s)));
        Read live(channels);
        ASSERT_NO_FATAL_FAILURE(ReadAll(live, channels, s.rows));
        for (const auto& r : live.readings) {
            EXPECT_EQ(r.size(), s.rows);
        }

        const std::string path = dir.File("logger.kvr");
        ASSERT_NO_FATAL_FAILURE(WriteFile(s, path));
        ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(path));
        Read loaded(channels);
        ASSERT_NO_FATAL_FAILURE(ReadAll(loaded, channels, s.rows));
        ExpectSame(loaded, live);
        ExpectExportedReadings(library, handle, dir.File("logger" + std::to_string(run) + ".csv"),
                               EnabledColumns(loaded.records, loaded.readings));

        uint8_t custom[518] = {};
        ASSERT_EQ(getCustomData(handle, custom, sizeof custom), static_cast<int32_t>(sizeof custom));
        EXPECT_EQ(LoadLE32(custom), 518u);
        EXPECT_EQ(LoadLE16(custom + 4), 2u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(custom + 6)), "Descr. " + s.description);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(custom + 262)),
                  "Trip No. " + std::to_string(std::stoul(s.trip)));
    }
}

// Saved as a compact data file, the loaded file reloads with the same records and readings.
TEST_F(KelvraDataFileApi, ALoadedFileSavesAsACompactFileAndReloads) {
    const LoggerState& s = States()[0];
    const auto channels = static_cast<uint16_t>(s.channels.size());
    const std::string path = dir.File("logger.kvr");
    ASSERT_NO_FATAL_FAILURE(WriteFile(s, path));
    ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(path));
    Read first(channels);
    ASSERT_NO_FATAL_FAILURE(ReadAll(first, channels, s.rows));

    const std::string compact = dir.File("saved.kxd");
    ASSERT_EQ(saveFile(handle, compact.c_str(), nullptr, 1, 0), 1) << std::hex << LastError() << " " << Context();
    ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(compact));
    Read again(channels);
    ASSERT_NO_FATAL_FAILURE(ReadAll(again, channels, s.rows));
    ExpectSame(again, first);
}

// Every prefix of a file fails (too short to be recognised: 0x2000000E; recognised but cut: 0x20000009 with
// the path), and so does each forged field; a firmware generation the family does not know is no type-1
// device.
TEST_F(KelvraDataFileApi, CutAndForgedFilesFailWithTheirCode) {
    const std::string whole = dir.File("whole.kvr");
    const std::string cut = dir.File("cut.kvr");
    for (const LoggerState& s : States()) {
        ASSERT_NO_FATAL_FAILURE(WriteFile(s, whole));
        const Bytes bytes = Contents(whole);
        for (size_t length = 0; length < bytes.size(); ++length) {
            Put(cut, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)));
            ASSERT_NO_FATAL_FAILURE(ExpectRefused(cut, length < 64 ? kUnknownFormat : kFileCorrupt,
                                                  std::string(s.name) + ", prefix " + std::to_string(length)));
        }
    }

    const LoggerState& humid = States()[2];
    ASSERT_NO_FATAL_FAILURE(WriteFile(humid, whole));
    const Bytes bytes = Contents(whole);

    struct Forged {
        const char* what;
        size_t at;
        Bytes put;
        uint32_t code;
    };
    const size_t table = 212 + 2 * humid.rows;
    const std::vector<Forged> forged = {
        {"description length 21", 60, {21}, kFileCorrupt},
        {"trip number length 21", 81, {21}, kFileCorrupt},
        {"trip number not digits", 82, {'1', 'x'}, kFileCorrupt},
        {"month 13", 25, {13, 0}, kFileCorrupt},
        {"30 February", 25, {2, 0, 30, 0}, kFileCorrupt},
        {"hour 24", 29, {24, 0}, kFileCorrupt},
        {"second 60", 33, {60, 0}, kFileCorrupt},
        {"interval count 0", 48, {0}, kFileCorrupt},
        {"last position inside the configuration area", 208, {10, 0}, kFileCorrupt},
        {"65535 readings per channel", 210, {0xFF, 0xFF}, kFileCorrupt},
        {"16 humidity points", table, {16}, kFileCorrupt},
        {"255 humidity points", table, {255}, kFileCorrupt},
        {"14 sub-values", table + 13, {14}, kFileCorrupt},
        {"a third channel (its readings no longer fill the file)", 13, {1}, kFileCorrupt},
        {"humidity as the first channel", 19, {1}, kNotSupported},
        {"sensor code 15", 145, {15}, kNotSupported},
        {"generation 5", 206, {5}, kNoDevice},
    };
    const std::string path = dir.File("forged.kvr");
    for (const Forged& f : forged) {
        Bytes changed = bytes;
        std::copy(f.put.begin(), f.put.end(), changed.begin() + static_cast<long>(f.at));
        Put(path, changed);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(path, f.code, f.what));
    }
    {
        // A trip number above 65535.
        ASSERT_NO_FATAL_FAILURE(WriteFile(States()[0], path));
        Bytes changed = Contents(path);
        const char* digits = "65536";
        changed[81] = 5;
        std::memcpy(changed.data() + 82, digits, 5);
        Put(path, changed);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(path, kFileCorrupt, "trip number 65536"));
    }
    {
        // A 100 MB tail behind a whole file.
        Put(path, bytes);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size()) + 100 * 1024 * 1024), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(path, kFileCorrupt, "100 MB tail"));
    }
}

} // namespace
