// The brand-word image file as a caller meets it, with the library loaded by name: a file written (by the
// fixture writer in tools/loggers/type2/fixtures, from its own layout tables) from the state a simulated type-2 logger
// serves opens into a handle that answers as the handle that read that logger did and exports as
// comma-separated text whose readings Python's csv module reads back; saved as a compact file it reloads the
// same.
#include "kxapi32a.h"
#include "tests/library/devices/loggers/type2/Logger2ApiTesting.h"
#include "tests/library/files/ExportedReadings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger2api;
using kx::test::exported::EnabledColumns;
using kx::test::exported::ExpectExportedReadings;

struct ImageChannel {
    int code;
    int index;
    bool humidity;
    int low;
    int high;
    int third;
};

// One logger's state: what the simulator serves and what the file holds.
struct ImageState {
    int version = 252;
    bool older = false; // version 248 only
    // A temperature and humidity pair, and a temperature sensor of its own.
    std::vector<ImageChannel> channels = {
        {4, 0, false, -200, 80, 0}, {5, 0, true, 100, 950, 0}, {1, 0, false, -150, 40, 5}};
    int battery = 180;
    std::string title = "Deli counter";
    std::vector<std::string> texts = {"Counter", "Back room", "Shelf"};
    std::string serial = "2520-117";
    std::string password = "QUILTA";
    int minutes = 5;
    // The humidity sensor's calibration: its time and its points (key, humidity, count).
    int calibrationMinutes = 28000000;
    std::vector<std::vector<int>> points = {{110, 113, 1}, {750, 748, 2}};
    // The first reading; the file keeps the last one, (n - 1) intervals later.
    int startHour = 9;
    int startMinute = 20;
    std::vector<std::vector<int>> readings = {{120, 60, 90}, {121, 61, 91}, {121, 62, 92}, {122, 62, 93},
                                              {124, 63, 94}, {123, 64, 95}, {122, 63, 96}, {121, 62, 97},
                                              {120, 62, 98}, {119, 61, 99}};

    std::string Scenario() const {
        std::ostringstream s;
        s << "version 2.4\nfirmware 2.52\nclock 2024-03-05T10:07:09\nyear 2024\nserial \"" << serial
          << "\"\npassword \"" << password << "\"\ntitle \"" << title << "\"\nbattery " << battery << "\n";
        for (size_t k = 0; k < texts.size(); ++k) {
            s << "text " << k << " \"" << texts[k] << "\"\n";
        }
        for (size_t n = 0; n < channels.size(); ++n) {
            const ImageChannel& c = channels[n];
            s << "table-channel " << n << " " << c.code << " " << c.index << " " << c.high << " " << c.low << " "
              << c.third << "\n";
        }
        char start[64];
        std::snprintf(start, sizeof start, "2024-03-05T%02d:%02d:00", startHour, startMinute);
        s << "calibration 0 " << calibrationMinutes << "\n";
        for (const auto& p : points) {
            s << "point 0 " << p[0] << " " << p[1] << " " << p[2] << "\n";
        }
        s << "interval " << minutes << " 3\nstart " << start << "\nstart-at " << start << "\nsample-width 0\n";
        for (const auto& row : readings) {
            s << "reading";
            for (int v : row) {
                s << " " << v;
            }
            s << "\n";
        }
        return s.str();
    }

    std::string Json() const {
        const int last = startHour * 60 + startMinute + minutes * (static_cast<int>(readings.size()) - 1);
        char end[64];
        std::snprintf(end, sizeof end, "2024-03-05T%02d:%02d:00", last / 60, last % 60);
        std::ostringstream s;
        s << "{\"version\": " << version << ", \"layout\": \"" << (older ? "older" : "newer")
          << "\", \"logger_version\": [2, 4], \"channels\": [";
        for (size_t n = 0; n < channels.size(); ++n) {
            const ImageChannel& c = channels[n];
            s << (n != 0 ? ", " : "") << "{\"code\": " << c.code << ", \"index\": " << c.index
              << ", \"humidity\": " << (c.humidity ? "true" : "false") << ", \"low\": " << c.low
              << ", \"high\": " << c.high << ", \"third\": " << c.third << "}";
        }
        s << "], \"title\": \"" << title << "\", \"texts\": [";
        for (size_t k = 0; k < texts.size(); ++k) {
            s << (k != 0 ? ", " : "") << "\"" << texts[k] << "\"";
        }
        s << "], \"serial\": \"" << serial << "\", \"password\": \"" << password << "\", \"battery\": " << battery
          << ", \"logging\": true, \"interval\": [" << minutes
          << ", \"M\"], \"calibration\": {\"minutes\": " << calibrationMinutes << ", \"points\": [";
        for (size_t k = 0; k < points.size(); ++k) {
            s << (k != 0 ? ", " : "") << "[" << points[k][0] << ", " << points[k][1] << ", " << points[k][2] << "]";
        }
        s << "]}, \"end\": \"" << end << "\", \"readings\": [";
        for (size_t r = 0; r < readings.size(); ++r) {
            s << (r != 0 ? ", " : "") << "[";
            for (size_t v = 0; v < readings[r].size(); ++v) {
                s << (v != 0 ? ", " : "") << readings[r][v];
            }
            s << "]";
        }
        s << "]}";
        return s.str();
    }
};

class KelvraImageThroughTheLibrary : public Logger2ThroughTheLibrary {
protected:
    KelvraImageThroughTheLibrary() { port = 70; }

    // The file written by the fixture writer from the state.
    std::string WriteFixture(const ImageState& state, const std::string& name) {
        const std::string json = dir.File(name + ".json");
        const std::string path = dir.File(name + ".kxi");
        std::ofstream(json) << state.Json();
        const std::string command = "python3 '" KX_SOURCE_DIR "/tools/loggers/type2/fixtures/kelvra_image_file.py' '" +
                                    json + "' '" + path + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    struct Answers {
        InfoRecords info{3};
        std::vector<std::vector<Reading>> readings;
        char serial[64] = {};
    };

    // What the handle answers: the information read and each channel's timed readings.
    void Read(Answers& a, size_t channels) {
        ASSERT_EQ(getInfo(handle, a.info.information.data(), a.info.memory.data(), a.info.download.data(),
                          static_cast<uint16_t>(channels), a.info.pointers.data(), nullptr, a.info.display.data(), 0),
                  1)
            << std::hex << getLastError(handle) << " " << Context() << "\n"
            << (logger ? LogText() : "");
        for (uint32_t c = 0; c < channels; ++c) {
            std::vector<uint8_t> entries;
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, 64);
            ASSERT_EQ(getReadingsEx(handle, 2, &record, c, 0, 0xFFFFFFFFu, 0), 1)
                << "channel " << c << std::hex << " " << getLastError(handle) << " " << Context();
            a.readings.push_back(Entries(2, record, entries));
        }
    }

    // The offsets at which two records differ, with both bytes, as text; empty when equal.
    static std::string Differences(const Bytes& file, const Bytes& live, size_t from = 0, size_t to = SIZE_MAX) {
        std::ostringstream out;
        for (size_t i = from; i < std::min({file.size(), live.size(), to}); ++i) {
            if (file[i] != live[i]) {
                out << " @" << i << ": " << int(file[i]) << " not " << int(live[i]);
            }
        }
        if (file.size() != live.size()) {
            out << " sizes " << file.size() << " and " << live.size();
        }
        return out.str();
    }

    static void ExpectSame(const Answers& file, const Answers& live, size_t channels) {
        // The logger's clock runs on while it is read; the file keeps no clock of its own.
        EXPECT_EQ(Differences(file.info.information, live.info.information, 0, 28), "");
        EXPECT_EQ(Differences(file.info.information, live.info.information, 44), "");
        EXPECT_EQ(Differences(file.info.memory, live.info.memory), "");
        EXPECT_EQ(Differences(file.info.download, live.info.download), "");
        EXPECT_EQ(Differences(file.info.display, live.info.display), "");
        for (size_t n = 0; n < channels; ++n) {
            EXPECT_EQ(Differences(file.info.channels[n], live.info.channels[n]), "") << "channel " << n;
        }
        ASSERT_EQ(file.readings.size(), live.readings.size());
        for (size_t c = 0; c < file.readings.size(); ++c) {
            ASSERT_EQ(file.readings[c].size(), live.readings[c].size()) << "channel " << c;
            for (size_t i = 0; i < file.readings[c].size(); ++i) {
                EXPECT_EQ(file.readings[c][i].value, live.readings[c][i].value) << c << "/" << i;
                EXPECT_EQ(file.readings[c][i].status, live.readings[c][i].status) << c << "/" << i;
                EXPECT_EQ(file.readings[c][i].time, live.readings[c][i].time) << c << "/" << i;
            }
        }
    }
};

// Each version of the first generation, 248 in both its layouts: the loaded file answers the records and
// readings the handle that read the logger gave, and its comma-separated export holds those readings.
TEST_F(KelvraImageThroughTheLibrary, EachVersionAnswersAsTheLoggerItCameFrom) {
    ImageState base;
    ASSERT_NO_FATAL_FAILURE(Connect(base.Scenario()));
    Answers live;
    ASSERT_NO_FATAL_FAILURE(Read(live, base.channels.size()));
    Close();
    ASSERT_EQ(live.readings[0].size(), base.readings.size());

    struct Case {
        int version;
        bool older;
    };
    for (const Case c :
         {Case{248, false}, Case{248, true}, Case{249, false}, Case{250, false}, Case{251, false}, Case{252, false}}) {
        SCOPED_TRACE(std::to_string(c.version) + (c.older ? " older" : ""));
        ImageState state = base;
        state.version = c.version;
        state.older = c.older;
        const std::string path = WriteFixture(state, "v" + std::to_string(c.version) + (c.older ? "o" : ""));
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1)
            << std::hex << getLastError(handle) << " " << Context();
        Answers file;
        ASSERT_NO_FATAL_FAILURE(Read(file, state.channels.size()));
        ExpectSame(file, live, state.channels.size());
        ExpectExportedReadings(library, handle,
                               dir.File("v" + std::to_string(c.version) + (c.older ? "o" : "") + ".csv"),
                               EnabledColumns(file.info, file.readings));
        Close();
    }
}

// The loaded file saved as a compact data file reloads with the same answers.
TEST_F(KelvraImageThroughTheLibrary, LoadedFileSavesAsCompactAndReloadsTheSame) {
    const ImageState state;
    const std::string path = WriteFixture(state, "saved");
    handle = create();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle) << " " << Context();
    Answers image;
    ASSERT_NO_FATAL_FAILURE(Read(image, state.channels.size()));
    ASSERT_EQ(image.readings[0].size(), state.readings.size());

    const std::string compact = dir.File("saved.kxd");
    ASSERT_EQ(saveFile(handle, compact.c_str(), nullptr, 1, 0), 1)
        << std::hex << getLastError(handle) << " " << Context();
    Close();

    handle = create();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(loadFile(handle, compact.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle) << " " << Context();
    Answers reloaded;
    ASSERT_NO_FATAL_FAILURE(Read(reloaded, state.channels.size()));
    ExpectSame(reloaded, image, state.channels.size());
    // The logger's clock as the file shows it, to the minute: it moves on with the computer's clock since the
    // read.
    EXPECT_EQ(Differences(reloaded.info.information, image.info.information, 28, 40), "");
}

} // namespace
