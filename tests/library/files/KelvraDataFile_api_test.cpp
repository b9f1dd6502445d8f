// The brand-word 1.00 data file through the loaded library. A table of files written by the fixture writer
// (tools/loggers/type1/fixtures/kelvra_data_file.py, from the format's layout) - one to four channels, humidity in each
// place, every interval unit, both mode values and three limits, the serial parts 7305 and 42, a humidity table of 13
// points of 13 sub-values, no readings and the most the file holds - each loaded with Kestralogix_LoadFile and
// read back through GetInfo, GetAboutInfo, GetVersionInfo, GetReadingsEx and GetCustomData against what the
// writer was given: temperatures as kx-logger1 gives the same bytes of the same sensor, humidities through the
// file's own table at the temperature of the channel before. Each is exported comma-separated and read back by
// Python's csv module, and saved as a compact file that reloads the same. A file of what a logger holds reads as
// that logger's download. Cut and forged files fail with their code and the path, never a crash.
#include "tests/library/devices/loggers/type1/Logger1ApiTesting.h"
#include "tests/library/files/ExportedReadings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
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
constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;
constexpr uint16_t kNoValue = 0x8000;
constexpr uint16_t kAtOrAboveSecondHigh = 0x0001;
constexpr uint16_t kAboveHigh = 0x0002;
constexpr uint16_t kAtOrBelowSecondLow = 0x0004;
constexpr uint16_t kBelowLow = 0x0008;
// Mode 1 judges a temperature channel within 125 degrees Celsius.
constexpr double kModeOneTop = 125.0;
constexpr uint32_t kChannelRecords = 5; // one more than a file has channels

using Bytes = std::vector<uint8_t>;

// ---- What the writer is given ----

struct FileChannel {
    bool present = true;
    bool enabled = true;
    bool humidity = false;
    int mode = 0;
    int setting = 9; // a temperature channel's sensor code
    int limits[3] = {0, 0, 0};
};

struct FileState {
    const char* name;
    int generation;
    int revision;
    std::vector<FileChannel> channels; // by place
    When start;
    int intervalCount;
    int intervalUnit;
    uint32_t rows;
    std::string description;
    std::string trip;
    uint32_t serialFirst = 0;
    int serialSecond = 0;
    uint32_t startValue = 0;
    int below30 = 100;
    int lastPosition = -1; // -1: where the readings end
};

FileChannel Temperature(int setting, bool enabled, int mode, int low, int high, int third) {
    FileChannel c;
    c.setting = setting;
    c.enabled = enabled;
    c.mode = mode;
    c.limits[0] = low;
    c.limits[1] = high;
    c.limits[2] = third;
    return c;
}

FileChannel Humidity(bool enabled, int low, int high, int third) {
    FileChannel c = Temperature(0, enabled, 0, low, high, third);
    c.humidity = true;
    return c;
}

const std::vector<FileState>& Files() {
    static const std::vector<FileState> files = {
        {"one temperature channel, minutes, serial 7305 42, mode 1",
         1,
         0,
         {Temperature(9, true, 1, -10, 30, 2)},
         {2019, 3, 5, 10, 0, 0},
         15,
         1,
         24,
         "Chiller",
         "12",
         7305,
         42,
         3600,
         12},
        {"temperature and humidity, the second enabled only",
         3,
         1,
         {Temperature(1, false, 0, -5, 25, 1), Humidity(true, 20, 80, 5)},
         {2024, 3, 5, 10, 0, 0},
         5,
         1,
         30,
         "Store room",
         "65535",
         12,
         7},
        {"three channels of which two of one sensor in both modes, humidity third, hours",
         2,
         1,
         {Temperature(12, true, 1, 0, 20, 3), Temperature(12, true, 0, -20, 10, 4), Humidity(true, 30, 70, 2)},
         {2024, 6, 2, 10, 30, 0},
         2,
         2,
         20,
         "Cold room 2",
         "4711",
         1,
         2},
        {"four channels, humidity fourth, one disabled, days",
         4,
         0,
         {Temperature(9, true, 0, -40, 60, 1), Temperature(1, false, 0, -30, 30, 1), Temperature(3, true, 1, 0, 15, 2),
          Humidity(true, 10, 90, 3)},
         {2021, 12, 31, 23, 59, 59},
         1,
         3,
         12,
         "Truck 4",
         "0042",
         9999,
         99},
        {"humidity first, seconds",
         9,
         0,
         {Humidity(true, 0, 100, 1), Temperature(9, true, 0, -5, 45, 1)},
         {1995, 7, 14, 8, 15, 30},
         30,
         0,
         16,
         "",
         "",
         0,
         0},
        {"unit 9 counts as seconds",
         2,
         3,
         {Temperature(1, true, 0, 5, 8, 1)},
         {2030, 1, 1, 0, 0, 0},
         45,
         9,
         10,
         "Dock",
         "7"},
        {"no readings",
         3,
         2,
         {Temperature(9, true, 1, 2, 6, 1), Humidity(false, 40, 60, 1)},
         {2024, 2, 29, 12, 0, 0},
         10,
         1,
         0,
         "Empty",
         "3"},
        {"the most readings a file holds",
         2,
         1,
         {Temperature(9, true, 0, -10, 30, 1), Humidity(true, 20, 80, 1), Temperature(1, true, 0, 0, 10, 1),
          Temperature(3, true, 0, 5, 15, 1)},
         {2024, 1, 1, 0, 0, 0},
         1,
         0,
         65535,
         "Long run",
         "1",
         1,
         1,
         0,
         100,
         65535},
    };
    return files;
}

// The present channels, numbered from 0.
std::vector<FileChannel> Present(const FileState& s) {
    std::vector<FileChannel> present;
    for (const FileChannel& c : s.channels) {
        if (c.present) {
            present.push_back(c);
        }
    }
    return present;
}

// The enable flags of the channels, an enabled humidity channel enabling the channel before it.
std::vector<bool> Enabled(const FileState& s) {
    const std::vector<FileChannel> channels = Present(s);
    std::vector<bool> enabled;
    for (size_t n = 0; n < channels.size(); ++n) {
        enabled.push_back(channels[n].enabled);
        if (channels[n].enabled && channels[n].humidity && n > 0) {
            enabled[n - 1] = true;
        }
    }
    return enabled;
}

uint32_t Mask(const FileState& s) {
    uint32_t mask = 0;
    const std::vector<bool> enabled = Enabled(s);
    for (size_t n = 0; n < enabled.size(); ++n) {
        mask |= enabled[n] ? 1u << n : 0u;
    }
    return mask;
}

uint32_t IntervalSeconds(const FileState& s) {
    const uint32_t units[4] = {1, 60, 3600, 86400};
    return static_cast<uint32_t>(s.intervalCount) * (s.intervalUnit < 4 ? units[s.intervalUnit] : 1);
}

uint32_t AreaSize(const FileState& s) {
    return s.generation == 1 || s.generation == 9 ? 48 : 96;
}

uint32_t LastPosition(const FileState& s) {
    if (s.lastPosition >= 0) {
        return static_cast<uint32_t>(s.lastPosition);
    }
    return (AreaSize(s) + s.rows * static_cast<uint32_t>(Present(s).size()) - 1) & 0xFFFF;
}

uint32_t Positions(const FileState& s) {
    return LastPosition(s) + 1 - AreaSize(s);
}

std::string SerialText(const FileState& s) {
    char text[32];
    if (s.serialFirst <= 9999 && s.serialSecond >= 0 && s.serialSecond <= 99) {
        std::snprintf(text, sizeof text, "%04u-%02d", s.serialFirst, s.serialSecond);
    } else {
        std::snprintf(text, sizeof text, "%u-%d", s.serialFirst, s.serialSecond);
    }
    return text;
}

uint32_t TripNumber(const FileState& s) {
    return s.trip.empty() ? 0 : static_cast<uint32_t>(std::stoul(s.trip));
}

// The byte of reading i of channel n: a humidity byte lies within the table's counts (0 to 240).
int Raw(const FileState& s, uint32_t i, size_t n) {
    if (Present(s)[n].humidity) {
        return static_cast<int>((i * 37 + 11 * n) % 241);
    }
    return static_cast<int>((i * 53 + 29 * n + 7) % 256);
}

// The humidity table: 13 points at -50 to 70 degrees Celsius, each of 13 sub-values at the counts 0 to 240, the
// value 0.3 x count + 0.1 x the point's temperature: so that a reading at count r and temperature t is
// 0.3 r + 0.1 t, interpolated or extrapolated alike.
double TableHumidity(int count, double celsius) {
    return 0.3 * count + 0.1 * celsius;
}

std::string HumidityTableJson() {
    std::ostringstream out;
    out << "\"humidity\": {\"header\": [101, 202, 303, 404, 505, 606], \"points\": [";
    for (int j = 0; j < 13; ++j) {
        const int celsius = -50 + 10 * j;
        out << (j != 0 ? ", " : "") << "{\"value\": " << celsius * 10 << ", \"subs\": [";
        for (int k = 0; k < 13; ++k) {
            const int count = 20 * k;
            out << (k != 0 ? ", " : "") << "[" << 3 * count + celsius << ", " << count << "]";
        }
        out << "]}";
    }
    out << "]}";
    return out.str();
}

std::string Json(const FileState& s, const std::string& extra = "") {
    std::ostringstream out;
    out << "{\"version\": [" << s.generation << ", " << s.revision << "], \"channels\": [";
    for (size_t c = 0; c < s.channels.size(); ++c) {
        const FileChannel& ch = s.channels[c];
        out << (c != 0 ? ", " : "") << "{\"present\": " << ch.present << ", \"enabled\": " << ch.enabled
            << ", \"humidity\": " << ch.humidity << ", \"mode\": " << ch.mode << ", \"setting\": " << ch.setting
            << ", \"limits\": [" << ch.limits[0] << ", " << ch.limits[1] << ", " << ch.limits[2] << "]}";
    }
    out << "], \"start\": [" << s.start.year << ", " << s.start.month << ", " << s.start.day << ", " << s.start.hour
        << ", " << s.start.minute << ", " << s.start.second << "], \"interval\": [" << s.intervalCount << ", "
        << s.intervalUnit << "], \"start_value\": " << s.startValue << ", \"below30\": " << s.below30
        << ", \"description\": \"" << s.description << "\", \"trip\": \"" << s.trip << "\", \"serial\": ["
        << s.serialFirst << ", " << s.serialSecond << "], \"last_position\": " << LastPosition(s)
        << ", \"readings\": [";
    const size_t channels = Present(s).size();
    for (uint32_t i = 0; i < s.rows; ++i) {
        out << (i != 0 ? ", " : "") << "[";
        for (size_t n = 0; n < channels; ++n) {
            out << (n != 0 ? ", " : "") << Raw(s, i, n);
        }
        out << "]";
    }
    out << "]";
    const std::vector<FileChannel> present = Present(s);
    if (std::any_of(present.begin(), present.end(), [](const FileChannel& c) { return c.humidity; })) {
        out << ", " << HumidityTableJson();
    }
    out << extra << "}";
    return out.str();
}

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The time some seconds after another.
When Plus(const When& w, int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds t{std::chrono::seconds{Seconds(w) + seconds}};
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> time{t - day};
    return {static_cast<uint16_t>(static_cast<int>(date.year())), static_cast<uint16_t>(unsigned{date.month()}),
            static_cast<uint16_t>(unsigned{date.day()}),          static_cast<uint16_t>(time.hours().count()),
            static_cast<uint16_t>(time.minutes().count()),        static_cast<uint16_t>(time.seconds().count())};
}

std::string Date(const When& w) {
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", w.year, w.month, w.day, w.hour, w.minute,
                  w.second);
    return text;
}

double F64(const Bytes& record, size_t at) {
    double value = 0;
    std::memcpy(&value, record.data() + at, sizeof value);
    return value;
}

// Places in a channel record: the entry of a channel type, and its scale and limits.
constexpr size_t kEntries = 66;
constexpr size_t kEntrySize = 108;
size_t Entry(bool humidity) {
    return kEntries + kEntrySize * (humidity ? 1 : 3);
}

class KelvraDataFileApi : public Logger1ThroughTheLibrary {
protected:
    decltype(&Kestralogix_GetCustomData) getCustomData = KX_RESOLVE(library, Kestralogix_GetCustomData);
    decltype(&Kestralogix_SaveFileEx) saveFileEx = KX_RESOLVE(library, Kestralogix_SaveFileEx);

    // The fixture writer's file of the state (with further JSON keys), at the path.
    void WriteFile(const FileState& s, const std::string& path, const std::string& extra = "") {
        WriteJson(Json(s, extra), path);
    }
    void WriteJson(const std::string& json, const std::string& path) {
        const std::string state = dir.File("state.json");
        std::ofstream(state) << json;
        const std::string command = "python3 '" KX_SOURCE_DIR "/tools/loggers/type1/fixtures/kelvra_data_file.py' '" +
                                    state + "' '" + path + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void LoadOnNewHandle(const std::string& path) {
        Close();
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << LastError() << " " << Context();
    }

    // What one handle answers: the information records (every channel record asking for the scale), the about
    // and version records, the custom data and every channel's readings with their times.
    struct Answers {
        InfoRecords records{kChannelRecords};
        Bytes about = Bytes(KX_ABOUT_RECORD_SIZE);
        Bytes version = Bytes(KX_VERSION_RECORD_SIZE);
        Bytes custom = Bytes(518);
        uint32_t customLength = 0;
        std::vector<std::vector<Reading>> readings;
    };

    void ReadAll(Answers& a, size_t channels, uint32_t rows, uint16_t scale = kCelsius, bool withReadings = true) {
        InfoRecords& r = a.records;
        for (Bytes& channel : r.channels) {
            for (size_t k = 0; k < 16; ++k) {
                kx::platform::StoreLE16(channel.data() + kEntries + k * kEntrySize + 2, scale);
            }
        }
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        kx::platform::StoreLE32(a.about.data(), KX_ABOUT_RECORD_SIZE);
        ASSERT_EQ(getAboutInfo(handle, a.about.data(), 0), 1) << Why();
        kx::platform::StoreLE32(a.version.data(), KX_VERSION_RECORD_SIZE);
        ASSERT_EQ(getVersionInfo(handle, a.version.data()), 1) << Why();
        a.customLength = getCustomData(handle, a.custom.data(), static_cast<uint32_t>(a.custom.size()));
        std::vector<uint8_t> entries;
        for (uint32_t n = 0; withReadings && n < channels; ++n) {
            KxReadingsRecord record = ReadingsRecord(2, scale, entries, rows + 2);
            ASSERT_EQ(getReadingsEx(handle, 2, &record, n, 0, 0xFFFFFFFFu, 0), 1) << Why();
            a.readings.push_back(Entries(2, record, entries));
        }
    }

    // The value of each byte of a temperature sensor, as kx-logger1 gives it for that sensor code.
    std::map<int, std::vector<double>> SensorValues(const std::vector<int>& codes) {
        std::map<int, std::vector<double>> values;
        for (size_t at = 0; at < codes.size(); at += 2) {
            const int first = codes[at];
            const int second = at + 1 < codes.size() ? codes[at + 1] : codes[at];
            std::ostringstream scenario;
            scenario << "generation 2\nrevision 1\nmodel-id 0\nclock 2025-01-01T00:00:00\nstart 2024-01-01T00:00:00\n"
                     << "interval 1\ndescription \"\"\nchannel 0 sensor " << first << "\nchannel 1 sensor " << second
                     << "\n";
            for (int raw = 0; raw < 256; ++raw) {
                scenario << "reading " << raw << " " << raw << "\n";
            }
            Connect(scenario.str());
            if (HasFatalFailure()) {
                return {};
            }
            std::vector<uint8_t> entries;
            for (uint32_t n = 0; n < 2; ++n) {
                KxReadingsRecord record = ReadingsRecord(1, kCelsius, entries, 258);
                EXPECT_EQ(getReadingsEx(handle, 1, &record, n, 0, 0xFFFFFFFFu, 0), 1) << Why();
                std::vector<double>& table = values[n == 0 ? first : second];
                table.clear();
                for (const Reading& reading : Entries(1, record, entries)) {
                    table.push_back(reading.value);
                }
                EXPECT_EQ(table.size(), 256u) << "sensor " << (n == 0 ? first : second);
            }
        }
        Close();
        return values;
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

// Every field of the records against what the writer was given, in the scale asked for; in Celsius also each
// temperature channel's second pair of limits, its sensor's range, within 125 degrees in mode 1.
void ExpectRecords(const FileState& s, const InfoRecords& r, uint16_t scale,
                   const std::map<int, std::vector<double>>& sensors) {
    using kx::platform::LoadLE16;
    using kx::platform::LoadLE32;
    const std::vector<FileChannel> channels = Present(s);
    const auto count = static_cast<uint32_t>(channels.size());
    const std::vector<bool> enabled = Enabled(s);
    // The information record.
    EXPECT_EQ(LoadLE16(r.information.data() + 8), 8u);
    EXPECT_EQ(LoadLE16(r.information.data() + 10), count);
    EXPECT_EQ(LoadLE32(r.information.data() + 12), Mask(s));
    EXPECT_EQ(LoadLE32(r.information.data() + 20), Positions(s));
    EXPECT_EQ(LoadLE16(r.information.data() + 24) & 1u, s.below30 < 30 ? 1u : 0u);
    EXPECT_EQ(TimeAt(r.information.data() + 28), s.start);
    EXPECT_EQ(LoadLE32(r.information.data() + 44), s.startValue);
    EXPECT_EQ(Text(r.information.data() + 52), SerialText(s));
    EXPECT_EQ(Text(r.information.data() + 68), s.description);
    EXPECT_EQ(LoadLE32(r.information.data() + 160), TripNumber(s));
    // The settings record.
    EXPECT_EQ(LoadLE32(r.memory.data() + 4), Positions(s));
    EXPECT_EQ(LoadLE32(r.memory.data() + 20), IntervalSeconds(s));
    EXPECT_EQ(LoadLE32(r.memory.data() + 30), s.rows);
    EXPECT_EQ(LoadLE32(r.memory.data() + 34), Positions(s) / count);
    EXPECT_EQ(TimeAt(r.memory.data() + 38), s.start);
    // The readings header.
    EXPECT_EQ(LoadLE16(r.download.data() + 6), count);
    EXPECT_EQ(LoadLE32(r.download.data() + 8), Mask(s));
    EXPECT_EQ(LoadLE32(r.download.data() + 12), s.rows);
    EXPECT_EQ(LoadLE32(r.download.data() + 16), IntervalSeconds(s));
    EXPECT_EQ(TimeAt(r.download.data() + 20), s.start);
    // The family's information record.
    EXPECT_EQ(LoadLE32(r.display.data()), 36u);
    EXPECT_EQ(LoadLE32(r.display.data() + 4), 1u);
    // The channel records: type, flag and the three limits in the scale asked for; none past the channels.
    for (uint32_t n = 0; n < kChannelRecords; ++n) {
        SCOPED_TRACE("channel record " + std::to_string(n));
        const Bytes& record = r.channels[n];
        if (n >= count) {
            EXPECT_EQ(LoadLE16(record.data() + 6), 0u);
            continue;
        }
        const FileChannel& c = channels[n];
        EXPECT_EQ(LoadLE16(record.data() + 4), c.humidity ? 2u : 8u);
        EXPECT_EQ(LoadLE16(record.data() + 6), c.humidity ? 2u : 8u);
        EXPECT_EQ(LoadLE16(record.data() + 8) & 1u, enabled[n] ? 1u : 0u);
        EXPECT_EQ(static_cast<int16_t>(LoadLE16(record.data() + 16)), 1);
        const size_t entry = Entry(c.humidity);
        const bool fahrenheit = !c.humidity && scale == kFahrenheit;
        EXPECT_EQ(LoadLE16(record.data() + entry + 2), c.humidity ? 4u : scale);
        // The library's scale conversions work to single precision.
        EXPECT_NEAR(F64(record, entry + 20), fahrenheit ? c.limits[0] * 1.8 + 32 : c.limits[0], 1e-5);
        EXPECT_NEAR(F64(record, entry + 28), fahrenheit ? c.limits[1] * 1.8 + 32 : c.limits[1], 1e-5);
        EXPECT_NEAR(F64(record, entry + 36), fahrenheit ? c.limits[2] * 1.8 : c.limits[2], 1e-5);
        if (!c.humidity && scale == kCelsius) {
            const std::vector<double>& values = sensors.at(c.setting);
            EXPECT_NEAR(F64(record, entry + 76), values.front(), 1e-9);
            EXPECT_NEAR(F64(record, entry + 84), c.mode == 1 ? std::min(values.back(), kModeOneTop) : values.back(),
                        1e-9);
        }
    }
}

// Every reading of every channel in Celsius: its time; a temperature as the logger gives the byte, a humidity
// through the file's table at the temperature of the channel before (none without one); the flags of the
// limits (for a temperature both pairs, the second its channel record's).
void ExpectReadings(const FileState& s, const InfoRecords& records, const std::vector<std::vector<Reading>>& readings,
                    const std::map<int, std::vector<double>>& sensors) {
    const std::vector<FileChannel> channels = Present(s);
    ASSERT_EQ(readings.size(), channels.size());
    for (size_t n = 0; n < channels.size(); ++n) {
        SCOPED_TRACE("channel " + std::to_string(n));
        const FileChannel& c = channels[n];
        ASSERT_EQ(readings[n].size(), s.rows);
        for (uint32_t i = 0; i < s.rows; ++i) {
            const Reading& reading = readings[n][i];
            const int raw = Raw(s, i, n);
            ASSERT_EQ(reading.time, Plus(s.start, int64_t{i} * IntervalSeconds(s))) << "reading " << i;
            double expected = 0;
            if (!c.humidity) {
                expected = sensors.at(c.setting).at(static_cast<size_t>(raw));
                ASSERT_DOUBLE_EQ(reading.value, expected) << "reading " << i << " byte " << raw;
            } else if (n == 0 || channels[n - 1].humidity) {
                ASSERT_EQ(reading.status, kNoValue) << "reading " << i;
                ASSERT_EQ(reading.value, 0.0) << "reading " << i;
                continue;
            } else {
                expected = std::clamp(TableHumidity(raw, readings[n - 1][i].value), 0.0, 100.0);
                ASSERT_NEAR(reading.value, expected, 0.1 + 1e-9) << "reading " << i << " byte " << raw;
                expected = reading.value;
            }
            uint16_t limits = (expected > c.limits[1] ? kAboveHigh : 0) | (expected < c.limits[0] ? kBelowLow : 0);
            uint16_t judged = kNoValue | kAboveHigh | kBelowLow;
            if (!c.humidity) {
                // The second pair, and the ends of the sensor's table (its first and last byte).
                const Bytes& record = records.channels[n];
                const size_t entry = Entry(false);
                limits |= expected >= F64(record, entry + 84) || raw == 255 ? kAtOrAboveSecondHigh : 0;
                limits |= expected <= F64(record, entry + 76) || raw == 0 ? kAtOrBelowSecondLow : 0;
                judged |= kAtOrAboveSecondHigh | kAtOrBelowSecondLow;
            }
            ASSERT_EQ(reading.status & judged, limits) << "reading " << i << " value " << expected;
        }
    }
}

// Each file read back through the loaded library as the writer was given it.
TEST_F(KelvraDataFileApi, EveryFieldOfAFileReadsBackAsWritten) {
    port = 181;
    const std::map<int, std::vector<double>> sensors = SensorValues({9, 1, 3, 12});
    ASSERT_FALSE(HasFatalFailure());
    int run = 0;
    for (const FileState& s : Files()) {
        SCOPED_TRACE(s.name);
        ++run;
        const size_t channels = Present(s).size();
        const std::string path = dir.File("file" + std::to_string(run) + ".kvr");
        ASSERT_NO_FATAL_FAILURE(WriteFile(s, path));
        ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(path));
        for (const uint16_t scale : {kFahrenheit, kCelsius}) {
            Answers a;
            ASSERT_NO_FATAL_FAILURE(ReadAll(a, channels, s.rows, scale, scale == kCelsius));
            ExpectRecords(s, a.records, scale, sensors);
            if (scale != kCelsius) {
                continue;
            }
            EXPECT_EQ(Text(a.about.data() + 8), SerialText(s));
            EXPECT_EQ(Text(a.about.data() + 24), s.description);
            EXPECT_EQ(LoadLE32(a.version.data() + 4), 1u);
            EXPECT_EQ(LoadLE16(a.version.data() + 8), s.generation);
            EXPECT_EQ(LoadLE16(a.version.data() + 10), s.revision);
            EXPECT_EQ(a.customLength, 518u);
            EXPECT_EQ(LoadLE32(a.custom.data()), 518u);
            EXPECT_EQ(LoadLE16(a.custom.data() + 4), 2u);
            EXPECT_EQ(Text(a.custom.data() + 6), "Descr. " + s.description);
            EXPECT_EQ(Text(a.custom.data() + 262), "Trip No. " + std::to_string(TripNumber(s)));
            ASSERT_NO_FATAL_FAILURE(ExpectReadings(s, a.records, a.readings, sensors));

            // Exported comma-separated, the enabled channels' readings as Python's csv module reads them.
            const std::string csv = dir.File("file" + std::to_string(run) + ".csv");
            if (s.rows != 0) {
                ExpectExportedReadings(library, handle, csv, EnabledColumns(a.records, a.readings));
            } else {
                const std::vector<uint8_t> record = kx::test::exported::PatternedSaveRecord();
                ASSERT_EQ(saveFileEx(handle, csv.c_str(), nullptr, record.data()), 1) << Why();
                const kx::test::exported::Rows rows = kx::test::exported::ReadWithPython(csv);
                const size_t heading = kx::test::exported::HeadingRow(rows);
                EXPECT_TRUE(heading + 1 >= rows.size() || rows[heading + 1].empty() || rows[heading + 1][0] != "1")
                    << kx::test::exported::FileText(csv);
            }
        }
    }
}

// Saved as a compact data file, each loaded file reloads with the same records, readings, version and custom
// data.
TEST_F(KelvraDataFileApi, ALoadedFileSavesAsACompactFileAndReloads) {
    int run = 0;
    for (const FileState& s : Files()) {
        SCOPED_TRACE(s.name);
        ++run;
        const size_t channels = Present(s).size();
        const std::string path = dir.File("file" + std::to_string(run) + ".kvr");
        ASSERT_NO_FATAL_FAILURE(WriteFile(s, path));
        ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(path));
        Answers first;
        ASSERT_NO_FATAL_FAILURE(ReadAll(first, channels, s.rows));

        const std::string compact = dir.File("saved" + std::to_string(run) + ".kxd");
        ASSERT_EQ(saveFile(handle, compact.c_str(), nullptr, 1, 0), 1) << Why();
        ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(compact));
        Answers again;
        ASSERT_NO_FATAL_FAILURE(ReadAll(again, channels, s.rows));
        EXPECT_EQ(again.records.information, first.records.information);
        EXPECT_EQ(again.records.memory, first.records.memory);
        EXPECT_EQ(again.records.download, first.records.download);
        EXPECT_EQ(again.records.display, first.records.display);
        EXPECT_EQ(again.records.channels, first.records.channels);
        EXPECT_EQ(again.about, first.about);
        EXPECT_EQ(again.version, first.version);
        EXPECT_EQ(again.custom, first.custom);
        ASSERT_EQ(again.readings.size(), first.readings.size());
        for (size_t n = 0; n < first.readings.size(); ++n) {
            ASSERT_EQ(again.readings[n].size(), first.readings[n].size());
            for (size_t i = 0; i < first.readings[n].size(); ++i) {
                ASSERT_EQ(again.readings[n][i].value, first.readings[n][i].value) << n << " reading " << i;
                ASSERT_EQ(again.readings[n][i].status, first.readings[n][i].status) << n << " reading " << i;
                ASSERT_EQ(again.readings[n][i].time, first.readings[n][i].time) << n << " reading " << i;
            }
        }
    }
}

// A file of what a logger holds (its channels, sensors, limits, start, interval and readings; the first channel
// of a logger without a second sensor judged within 125 degrees Celsius, as the file's mode 1 asks) reads as the
// logger's download: every reading with its value, flags and time, and each channel's limits and decimals.
TEST_F(KelvraDataFileApi, AFileOfWhatALoggerHoldsReadsAsItsDownload) {
    port = 182;
    struct Logger {
        const char* name;
        int generation;
        int revision;
        std::vector<FileChannel> channels;
        When start;
        int intervalMinutes;
        uint32_t rows;
    };
    const Logger loggers[] = {
        {"generation 2, two sensors",
         2,
         1,
         {Temperature(1, true, 1, -50, 150, 0), Temperature(2, true, 0, 100, 400, 0)},
         {2024, 6, 2, 10, 30, 0},
         5,
         40},
        {"generation 1, one sensor", 1, 0, {Temperature(1, true, 1, -50, 80, 0)}, {2019, 3, 5, 10, 0, 0}, 15, 24},
    };
    for (const Logger& l : loggers) {
        SCOPED_TRACE(l.name);
        const FileState s{l.name, l.generation, l.revision, l.channels, l.start, l.intervalMinutes, 1, l.rows, "", ""};
        std::ostringstream scenario;
        When clock = l.start;
        clock.year = static_cast<uint16_t>(clock.year + 1);
        scenario << "generation " << l.generation << "\nrevision " << l.revision << "\nmodel-id 0\nclock "
                 << Date(clock) << "\nstart " << Date(l.start) << "\ninterval " << l.intervalMinutes
                 << "\ndescription \"\"\n";
        for (size_t c = 0; c < l.channels.size(); ++c) {
            scenario << "channel " << c << " sensor " << l.channels[c].setting << "\nlimits " << c << " "
                     << l.channels[c].limits[0] << " " << l.channels[c].limits[1] << "\n";
        }
        for (uint32_t i = 0; i < l.rows; ++i) {
            scenario << "reading";
            for (size_t c = 0; c < l.channels.size(); ++c) {
                scenario << " " << Raw(s, i, c);
            }
            scenario << "\n";
        }
        ASSERT_NO_FATAL_FAILURE(Connect(scenario.str()));
        Answers live;
        ASSERT_NO_FATAL_FAILURE(ReadAll(live, l.channels.size(), l.rows, kFahrenheit));

        const std::string path = dir.File("logger.kvr");
        ASSERT_NO_FATAL_FAILURE(WriteFile(s, path));
        ASSERT_NO_FATAL_FAILURE(LoadOnNewHandle(path));
        Answers loaded;
        ASSERT_NO_FATAL_FAILURE(ReadAll(loaded, l.channels.size(), l.rows, kFahrenheit));
        for (size_t n = 0; n < l.channels.size(); ++n) {
            SCOPED_TRACE("channel " + std::to_string(n));
            const Bytes& file = loaded.records.channels[n];
            const Bytes& logger = live.records.channels[n];
            EXPECT_EQ(LoadLE16(file.data() + 16), LoadLE16(logger.data() + 16));
            EXPECT_EQ(LoadLE16(file.data() + Entry(false) + 2), LoadLE16(logger.data() + Entry(false) + 2));
            EXPECT_DOUBLE_EQ(F64(file, Entry(false) + 20), F64(logger, Entry(false) + 20));
            EXPECT_DOUBLE_EQ(F64(file, Entry(false) + 28), F64(logger, Entry(false) + 28));
            ASSERT_EQ(loaded.readings[n].size(), live.readings[n].size());
            for (size_t i = 0; i < live.readings[n].size(); ++i) {
                EXPECT_EQ(loaded.readings[n][i].value, live.readings[n][i].value) << "reading " << i;
                EXPECT_EQ(loaded.readings[n][i].status, live.readings[n][i].status) << "reading " << i;
                EXPECT_EQ(loaded.readings[n][i].time, live.readings[n][i].time) << "reading " << i;
            }
        }
    }
}

// Every prefix of a file fails (too short to be recognised: 0x2000000E; recognised but cut: 0x20000009 with
// the path), and so does each forged field.
TEST_F(KelvraDataFileApi, CutAndForgedFilesFailWithTheirCode) {
    const std::string whole = dir.File("whole.kvr");
    const std::string cut = dir.File("cut.kvr");
    for (const size_t at : {size_t{0}, size_t{1}, size_t{3}}) {
        const FileState& s = Files()[at];
        ASSERT_NO_FATAL_FAILURE(WriteFile(s, whole));
        const Bytes bytes = Contents(whole);
        for (size_t length = 0; length < bytes.size(); ++length) {
            Put(cut, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)));
            ASSERT_NO_FATAL_FAILURE(ExpectRefused(cut, length < 64 ? kUnknownFormat : kFileCorrupt,
                                                  std::string(s.name) + ", prefix " + std::to_string(length)));
        }
    }

    // The file of a temperature channel and a humidity channel, its readings and its table of 13 points.
    const FileState& humid = Files()[1];
    ASSERT_NO_FATAL_FAILURE(WriteFile(humid, whole));
    const Bytes bytes = Contents(whole);
    struct Forged {
        const char* what;
        size_t at;
        Bytes put;
        uint32_t code;
    };
    const size_t table = 212 + 2 * humid.rows;
    const size_t lastPoint = table + 13 + 12 * 66;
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
        {"14 sub-values in the first point", table + 13, {14}, kFileCorrupt},
        {"14 sub-values in the last point", lastPoint, {14}, kFileCorrupt},
        {"255 sub-values", table + 13, {255}, kFileCorrupt},
        {"a third channel (its readings no longer fill the file)", 13, {1}, kFileCorrupt},
        {"a temperature channel of a sensor code without a table (4)", 145, {4}, kNotSupported},
        {"a temperature channel of sensor code 15", 145, {15}, kNotSupported},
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
        ASSERT_NO_FATAL_FAILURE(WriteFile(Files()[0], path));
        Bytes changed = Contents(path);
        const char* digits = "65536";
        changed[81] = 5;
        std::memcpy(changed.data() + 82, digits, 5);
        Put(path, changed);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(path, kFileCorrupt, "trip number 65536"));
    }
    {
        // A humidity channel forged into a file that has no humidity table.
        ASSERT_NO_FATAL_FAILURE(WriteFile(Files()[0], path));
        Bytes changed = Contents(path);
        changed[19] = 1;
        Put(path, changed);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(path, kFileCorrupt, "humidity without its table"));
    }
    {
        // A 100 MB tail behind a whole file.
        Put(path, bytes);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size()) + 100 * 1024 * 1024), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(path, kFileCorrupt, "100 MB tail"));
    }
}

} // namespace
