// A type-10 logger read through the loaded library, saved to a data file and loaded on a new handle that has no
// line: the loaded file answers as the logger did, from what was read off the line alone: the same records
// and the same readings with their times, every channel. A logger of hardware version 2 is asked its battery
// count (tag 80) with its clock and logging start; a data file that holds none (the logger left it out of its
// answer) still loads, the tag skipped, since no line is there to ask.
#include "tests/library/devices/loggers/type10/Logger10ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kx::test::logger10api;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kDataFile = 1;

struct Case {
    const char* name;
    uint32_t channels;
    const char* tags; // the tags the information read asks the logger
    std::string scenario;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"2.1 three channels, humidity on channel 2", 3, "tags=32,33,80",
         "version 2.1\nmodel-id 4\nserial 05 1A 2B 3C\ntext \"Cold room\"\nclock 2024-03-06T08:00:00\n"
         "memory-size 1\ncapacity 1500\ninterval 2 minutes\nstart 2024-03-05T18:40:00\nzone 2\n"
         "battery 50000 1234 40000\nchannel 0 3\nchannel 1 3\nchannel 2 240\nname 0 \"Air\"\nname 1 \"Wall\"\n"
         "name 2 \"RH\"\nlimits 0 61 201\ncustom-probe 15 01 24\n"
         "probe-segment 200 0 100 200 300 400 500 600 700 800 900 1000\n"
         "probe-segment 400 10 110 210 310 410 510 610 710 810 910 1010\ngenerate 300 45 0x80FF\n"},
        {"1.1 two channels, Fahrenheit", 2, "tags=32,33 ",
         "version 1.1\nserial 00 00 12 34\nclock 2024-06-03T09:41:27\nmemory-size 0\ncapacity 500\n"
         "interval 30 seconds\nlatest 2024-06-03T09:40:30\nscale fahrenheit\nchannel 0 3\nchannel 1 3\n"
         "password \"secret\"\ngenerate 180 7 0xFF\n"},
        {"2.0 one channel wrapped at 250", 1, "tags=32,33,80",
         "version 2.0\nclock 2024-06-03T09:41:27\nmemory-size 0\ncapacity 400\ninterval 15 minutes\n"
         "latest 2024-06-03T09:30:00\nbattery 40000 900\nchannel 0 3\nwrap 250\ngenerate 450 3 0x80FF\n"},
    };
    return cases;
}

class Type10SaveLoad : public Logger10ThroughTheLibrary {
protected:
    Type10SaveLoad() { port = 97; }

    int32_t ReadInfo(InfoRecords& r, uint32_t channels) {
        return getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), channels, r.pointers.data(),
                       r.timing.data(), r.display.data(), 0);
    }

    // Every reading of every channel with its status and time.
    std::vector<std::vector<Reading>> AllReadings(uint32_t channels) {
        std::vector<std::vector<Reading>> all;
        for (uint32_t channel = 0; channel < channels; ++channel) {
            std::vector<uint8_t> entries;
            KxReadingsRecord record = ReadingsRecord(2, 1, entries, 1600);
            EXPECT_EQ(getReadingsEx(handle, 2, &record, channel, 0, kAll, 0), 1) << Why();
            all.push_back(Entries(2, record, entries));
        }
        return all;
    }

    std::string Why() {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", LastError());
        return std::string("error ") + code + " '" + Context() + "'";
    }
};

TEST_F(Type10SaveLoad, ALoadedFileAnswersAsTheLogger) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        InfoRecords live(c.channels);
        ASSERT_EQ(ReadInfo(live, c.channels), 1) << Why() << "\n" << LogText();
        uint8_t liveAbout[KX_ABOUT_RECORD_SIZE] = {};
        kx::platform::StoreLE32(liveAbout, KX_ABOUT_RECORD_SIZE);
        ASSERT_EQ(getAboutInfo(handle, liveAbout, 0), 1) << Why();
        const std::vector<std::vector<Reading>> liveReadings = AllReadings(c.channels);
        for (const std::vector<Reading>& readings : liveReadings) {
            EXPECT_EQ(readings.size(), LoadLE32(live.download.data() + 12));
            EXPECT_FALSE(readings.empty());
        }

        // A logger of hardware version 2 is asked its battery count with its clock and start, an older one not.
        EXPECT_NE(LogText().find(c.tags), std::string::npos) << LogText();

        const std::string path = dir.File("saved.kxd");
        ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, kDataFile, 0), 1) << Why();
        Close();

        // A new handle on no line at all: whatever it answers comes from the file.
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << Why();
        InfoRecords loaded(c.channels);
        ASSERT_EQ(ReadInfo(loaded, c.channels), 1) << Why();
        // The logger's present time (bytes 28 to 43) runs on in the file as it would have in the logger.
        EXPECT_EQ(Bytes(loaded.information.begin(), loaded.information.begin() + 28),
                  Bytes(live.information.begin(), live.information.begin() + 28));
        EXPECT_EQ(Bytes(loaded.information.begin() + 44, loaded.information.end()),
                  Bytes(live.information.begin() + 44, live.information.end()));
        EXPECT_EQ(loaded.memory, live.memory);
        EXPECT_EQ(loaded.download, live.download);
        EXPECT_EQ(loaded.timing, live.timing);
        EXPECT_EQ(loaded.display, live.display);
        for (uint32_t channel = 0; channel < c.channels; ++channel) {
            EXPECT_EQ(loaded.channels[channel], live.channels[channel]) << "channel " << channel;
        }
        uint8_t loadedAbout[KX_ABOUT_RECORD_SIZE] = {};
        kx::platform::StoreLE32(loadedAbout, KX_ABOUT_RECORD_SIZE);
        ASSERT_EQ(getAboutInfo(handle, loadedAbout, 0), 1) << Why();
        EXPECT_EQ(Text(loadedAbout + 8), Text(liveAbout + 8));
        EXPECT_EQ(Text(loadedAbout + 24), Text(liveAbout + 24));

        const std::vector<std::vector<Reading>> loadedReadings = AllReadings(c.channels);
        for (uint32_t channel = 0; channel < c.channels; ++channel) {
            SCOPED_TRACE(testing::Message() << "channel " << channel);
            ASSERT_EQ(loadedReadings[channel].size(), liveReadings[channel].size());
            for (size_t i = 0; i < loadedReadings[channel].size(); ++i) {
                const Reading& was = liveReadings[channel][i];
                const Reading& is = loadedReadings[channel][i];
                EXPECT_EQ(is.value, was.value) << "reading " << i;
                EXPECT_EQ(is.status, was.status) << "reading " << i;
                EXPECT_EQ(is.time, was.time) << "reading " << i;
            }
        }
        closeDevice(handle);
        handle = nullptr;
    }
}

} // namespace
