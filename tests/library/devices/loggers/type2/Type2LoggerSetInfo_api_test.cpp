// A configuration written to the type-2 logger through the loaded library: what reaches the logger is read
// from kx-logger2's own saved state (its memory, the tags written to it, its clock) and request log, and an
// information read gives it back.
#include "tests/library/devices/loggers/type2/Logger2ApiTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::logger2api;
using kx::tools::CalendarDate;

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kRefused = 0x20000039; // the reply is not the acknowledgement expected

// The slot of a channel record's scale entry for its data type (the lowest bit set), and the entry's limits.
constexpr uint32_t kScaleEntries = 66;
constexpr uint32_t kScaleEntrySize = 108;
constexpr uint32_t kHighAt = 28;
constexpr uint32_t kLowAt = 20;

void StoreDouble(uint8_t* at, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    kx::platform::StoreLE64(at, bits);
}

double LoadDouble(const uint8_t* at) {
    const uint64_t bits = kx::platform::LoadLE64(at);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t ScaleEntry(const Bytes& channel) {
    const uint16_t type = LoadLE16(channel.data() + 6);
    return kScaleEntries + kScaleEntrySize * (type == 0 ? 0 : static_cast<uint32_t>(__builtin_ctz(type)));
}

void StoreText(Bytes& record, uint32_t at, const std::string& text) {
    std::memset(record.data() + at, 0, text.size() + 1);
    std::memcpy(record.data() + at, text.data(), text.size());
}

void StoreDate(Bytes& record, uint32_t at, const CalendarDate& d) {
    const int fields[8] = {d.year, d.month, 0, d.day, d.hour, d.minute, d.second, 0};
    for (uint32_t i = 0; i < 8; ++i) {
        kx::platform::StoreLE16(record.data() + at + 2 * i, static_cast<uint16_t>(fields[i]));
    }
}

// A counted text of the logger's memory: a length byte and the text.
std::string Counted(const Bytes& area, size_t at) {
    if (at >= area.size() || at + 1 + area[at] > area.size()) {
        return "<past the area>";
    }
    return std::string(area.begin() + static_cast<ptrdiff_t>(at) + 1,
                       area.begin() + static_cast<ptrdiff_t>(at) + 1 + area[at]);
}

int64_t Seconds(const CalendarDate& d) {
    return kx::tools::CalendarSeconds(d);
}

std::string Shown(const CalendarDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return text;
}

int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The tag entries of the tag writes the logger heard from entry `from` of its log on, in order; and the
// addresses of its page writes.
struct Writes {
    std::vector<uint8_t> tags;
    std::vector<uint32_t> pages;
};

Writes WritesIn(const std::vector<Heard>& log, size_t from = 0) {
    Writes writes;
    for (size_t i = from; i < log.size(); ++i) {
        const Bytes& p = log[i].parameters;
        if (log[i].command == 0xD0) {
            for (size_t at = 0; at + 2 < p.size(); at += 3 + 2u * p[at + 1]) {
                writes.tags.push_back(p[at]);
            }
        } else if (log[i].command == 0xE3 && p.size() >= 2) {
            writes.pages.push_back(static_cast<uint32_t>(p[0]) << 8 | p[1]);
        }
    }
    return writes;
}

// The process's zone, set for one case and put back.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) {
            previous_ = was;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// A logger of each layout, its configuration as read, and what a caller changes in it.
struct Layout {
    const char* name;
    std::string scenario;
    uint16_t channelCount;
    bool tagChannels;    // channel tags 81 on (layout 3); else the channel table of page 0 (layout 2)
    bool oldChannelMask; // tag 20 and no tags 9 and 29 (loggers below version 2.5)
    uint16_t textCount;  // texts the logger keeps (no notes in layout 2)
    uint32_t titleAt;    // in the memory: area, offset
    uint8_t titleArea;
};

std::vector<Layout> Layouts() {
    return {
        // The temperature sensor paired with the humidity sensor after it (stored code 4).
        {"layout 2, firmware 2.52",
         Common("2.4", "2.52") + "table-channel 0 4 0 80 -200 0\ntable-channel 1 5 0 950 100 0\nsample-width 0\n"
                                 "generate 10 5\ncalibration 0 28000000\npoint 0 110 113 1\npoint 0 750 748 2\n",
         2, false, true, 3, 0x95, 4},
        {"layout 3, firmware 3.01", Common("3.1", "3.01") + TagChannels(4) + "sample-width 1 12\ngenerate 96 2301\n", 4,
         true, false, 5, 0x23, 3},
    };
}

class Logger2SetInfo : public Logger2ThroughTheLibrary {
protected:
    Logger2SetInfo() { port = 54; }

    // An information read into `records`, failing the test when it fails.
    void Read(InfoRecords& r, uint16_t channelCount) {
        ASSERT_EQ(getInfo(handle, r.information.data(), r.memory.data(), r.download.data(), channelCount,
                          r.pointers.data(), nullptr, r.display.data(), 0),
                  1)
            << std::hex << getLastError(handle) << " " << Context() << "\n"
            << LogText();
    }

    // Flag 1: written to the logger now, not only kept for a later transfer.
    int32_t Write(InfoRecords& r, uint16_t channelCount) {
        return setInfo(handle, r.information.data(), r.memory.data(), nullptr, channelCount, r.pointers.data(), nullptr,
                       r.display.data(), 1);
    }
};

// The configuration a caller sets: a 5-minute interval (10 in layout 2), a start of its own, new limits,
// names and units, the third channel off (layout 3), a title and texts. The logger holds every part of it as
// it ends, an information read gives it back, and the same configuration again sends only what is always sent.
TEST_F(Logger2SetInfo, AConfigurationReachesTheLoggerAndComesBack) {
    for (const Layout& l : Layouts()) {
        SCOPED_TRACE(l.name);
        ASSERT_NO_FATAL_FAILURE(Connect(l.scenario));
        InfoRecords r(l.channelCount);
        ASSERT_NO_FATAL_FAILURE(Read(r, l.channelCount));

        const uint32_t interval = l.tagChannels ? 300 : 600;
        const CalendarDate setClock{2025, 5, 6, 7, 8, 0}; // a year on from the logger's
        const CalendarDate start{2024, 5, 7, 8, 30, 0};
        kx::platform::StoreLE16(r.information.data() + 24, 3 << 4); // the clock from the status record
        StoreDate(r.information, 28, setClock);
        StoreText(r.information, 68, "Blast chiller");
        kx::platform::StoreLE32(r.memory.data() + 20, interval);
        r.memory[24] = 0x08; // an explicit start
        StoreDate(r.memory, 38, start);
        kx::platform::StoreLE32(r.memory.data() + 30, 100);
        const std::vector<std::string> names = {"Air in", "Top", "Low", "Door"};
        const std::vector<std::string> units = {"C", "C", "degC", "C"};
        const double highs[] = {8.0, 6.5, 6.0, 12.5};
        const double lows[] = {-2.5, 0.0, 1.0, -20.0};
        for (uint16_t n = 0; n < l.channelCount; ++n) {
            Bytes& channel = r.channels[n];
            const uint32_t entry = ScaleEntry(channel);
            // Layout 2's second channel measures humidity: limits within 0-100 %.
            const bool humidity = LoadLE16(channel.data() + 6) == 2;
            StoreDouble(channel.data() + entry + kHighAt, humidity ? 85.0 : highs[n]);
            StoreDouble(channel.data() + entry + kLowAt, humidity ? 20.0 : lows[n]);
            StoreText(channel, 1804, names[n]);
            StoreText(channel, 1852, units[n]);
            if (n == 2) {
                channel[8] = static_cast<uint8_t>(channel[8] & ~1u);
            }
        }
        const char* const texts[] = {"North wall", "Rack 4", "Bay", "Dock", "Yard"};
        const char* const notes[] = {"Seen weekly", "", "", "", "Spare"};
        for (uint16_t e = 0; e < 5; ++e) {
            StoreText(r.display, 24 + 132 * e, e < l.textCount ? texts[e] : "");
            StoreText(r.display, 684 + 132 * e, l.tagChannels ? notes[e] : "");
        }

        ASSERT_EQ(Write(r, l.channelCount), 1) << std::hex << getLastError(handle) << " " << Context() << "\n"
                                               << LogText();

        // Back through an information read.
        InfoRecords back(l.channelCount);
        ASSERT_NO_FATAL_FAILURE(Read(back, l.channelCount));
        EXPECT_EQ(LoadLE32(back.memory.data() + 20), interval);
        EXPECT_EQ(TimeAt(back.memory.data() + 38), (When{2024, 5, 7, 8, 30, 0}));
        EXPECT_EQ(Text(back.information.data() + 68), "Blast chiller");
        for (uint16_t n = 0; n < l.channelCount; ++n) {
            SCOPED_TRACE(n);
            const Bytes& channel = back.channels[n];
            const uint32_t entry = ScaleEntry(channel);
            const bool humidity = LoadLE16(channel.data() + 6) == 2;
            EXPECT_NEAR(LoadDouble(channel.data() + entry + kHighAt), humidity ? 85.0 : highs[n], 1e-9);
            EXPECT_NEAR(LoadDouble(channel.data() + entry + kLowAt), humidity ? 20.0 : lows[n], 1e-9);
            EXPECT_EQ(channel[8] & 1, n == 2 ? 0 : 1) << "enabled";
            if (l.tagChannels) {
                EXPECT_EQ(Text(channel.data() + 1804), names[n]);
                EXPECT_EQ(Text(channel.data() + 1852), units[n]);
            }
        }
        for (uint16_t e = 0; e < l.textCount; ++e) {
            EXPECT_EQ(Text(back.display.data() + 24 + 132 * e), texts[e]) << e;
            if (l.tagChannels) {
                EXPECT_EQ(Text(back.display.data() + 684 + 132 * e), notes[e]) << e;
            }
        }

        // The same configuration again: the channel kinds (below version 2.6) or the channel mask (from 2.5),
        // tag 2 and the clock go out, and no page.
        const size_t heard = Log().size();
        ASSERT_EQ(Write(r, l.channelCount), 1) << std::hex << getLastError(handle) << " " << Context();
        const Writes again = WritesIn(Log(), heard);
        EXPECT_EQ(again.tags, l.oldChannelMask ? (std::vector<uint8_t>{20, 2, 4}) : (std::vector<uint8_t>{9, 2, 4}))
            << LogText();
        EXPECT_TRUE(again.pages.empty()) << LogText();

        // What the logger holds, by its own account.
        const kx::tools::logger2::Logger2Scenario saved = SavedState();
        ASSERT_TRUE(saved.clock.has_value());
        // Set to the record's time as the last write went out, and running since.
        const int64_t ran = Seconds(*saved.clock) - Seconds(setClock);
        EXPECT_GE(ran, -1) << Shown(*saved.clock);
        EXPECT_LE(ran, 60) << Shown(*saved.clock);
        ASSERT_EQ(saved.tags.count(5), 1u);
        EXPECT_EQ(saved.tags.at(5), l.tagChannels ? (Bytes{0x05, 0x03}) : (Bytes{0x10, 0x03}));
        ASSERT_EQ(saved.tags.count(6), 1u);
        // 08:30:00 on the 7th, 2024 being the first year of its cycle, in May.
        EXPECT_EQ(saved.tags.at(6), (Bytes{0x00, 0x30, 0x08, 0x07, 0x05, 0x00}));
        if (l.oldChannelMask) {
            // Both channels on: the paired temperature sensor (bit 6) and the humidity sensor (bit 7).
            ASSERT_EQ(saved.tags.count(20), 1u);
            EXPECT_EQ(saved.tags.at(20)[1] & 0xC0, 0xC0);
            EXPECT_EQ(saved.tags.count(29), 0u) << "no year below version 2.5";
        } else {
            ASSERT_EQ(saved.tags.count(29), 1u);
            EXPECT_EQ(saved.tags.at(29), (Bytes{0x07, 0xE9}));
            ASSERT_EQ(saved.tags.count(9), 1u);
            EXPECT_EQ(saved.tags.at(9), (Bytes{0x00, 0x0B})) << "channel 2 off";
        }
        const Bytes& page0 = saved.rawAreas.at(3);
        const Bytes& page2 = saved.rawAreas.at(4);
        EXPECT_EQ(Counted(l.titleArea == 3 ? page0 : page2, l.titleAt), "Blast chiller");
        if (l.tagChannels) {
            for (uint16_t n = 0; n < l.channelCount; ++n) {
                SCOPED_TRACE(n);
                ASSERT_EQ(saved.tags.count(81 + n), 1u);
                const Bytes& tag = saved.tags.at(81 + n);
                ASSERT_GE(tag.size(), 27u + names[n].size() + 1 + units[n].size());
                // Limits scaled by the channel's decimals, high byte first; the name and unit counted after the
                // 26-byte fixed part.
                const double scale = std::pow(10.0, static_cast<int16_t>(LoadLE16(r.channels[n].data() + 16)));
                EXPECT_EQ(static_cast<int16_t>(kx::platform::LoadBE16(&tag[4])), std::lround(highs[n] * scale));
                EXPECT_EQ(static_cast<int16_t>(kx::platform::LoadBE16(&tag[6])), std::lround(lows[n] * scale));
                EXPECT_EQ(Counted(tag, 26), names[n]);
                EXPECT_EQ(Counted(tag, 27 + names[n].size()), units[n]);
            }
            for (uint16_t e = 0; e < 5; ++e) {
                EXPECT_EQ(Counted(page2, 0x100 + 25 * e), texts[e]) << e;
                EXPECT_EQ(Counted(page2, 0x180 + 25 * e), notes[e]) << e;
            }
        } else {
            // The channel table: kind code, sensor code, low and high limit and third value in tenths.
            EXPECT_EQ(static_cast<int16_t>(LoadLE16(&page0[0x0C + 2])), -25);
            EXPECT_EQ(static_cast<int16_t>(LoadLE16(&page0[0x0C + 4])), 80);
            EXPECT_EQ(page0[0x0C + 8], 5) << "the humidity channel";
            EXPECT_EQ(LoadLE16(&page0[0x0C + 8 + 2]), 200);
            EXPECT_EQ(LoadLE16(&page0[0x0C + 8 + 4]), 850);
            const size_t textAt[] = {0x80, 0xBF, 0xAA};
            for (uint16_t e = 0; e < 3; ++e) {
                EXPECT_EQ(Counted(page2, textAt[e]), texts[e]) << e;
            }
        }
    }
}

// The clock as the status record's start mode chooses it: kept as the logger runs it (no clock write),
// the computer's local time, UTC, or the record's own time.
TEST_F(Logger2SetInfo, TheClockModes) {
    ScopedZone zone("UTC-5"); // five hours ahead of UTC
    const CalendarDate kept{2024, 3, 5, 10, 7, 9};
    const CalendarDate record{2025, 1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        uint16_t mode;
        bool clockWritten;
    };
    const Case cases[] = {
        {"kept", 0, false},
        {"local", 1, true},
        {"UTC", 2, true},
        {"the record's", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Layouts()[1].scenario));
        InfoRecords r(4);
        ASSERT_NO_FATAL_FAILURE(Read(r, 4));
        kx::platform::StoreLE16(r.information.data() + 24, static_cast<uint16_t>(c.mode << 4));
        StoreDate(r.information, 28, record);
        const int64_t before = NowSeconds();
        ASSERT_EQ(setInfo(handle, r.information.data(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << getLastError(handle) << " " << Context() << "\n"
            << LogText();
        const Writes writes = WritesIn(Log());
        EXPECT_EQ(std::count(writes.tags.begin(), writes.tags.end(), 4), c.clockWritten ? 1 : 0) << LogText();
        // The clock as an information read gives it back (to the minute).
        InfoRecords back(4);
        ASSERT_NO_FATAL_FAILURE(Read(back, 4));
        const When read = TimeAt(back.information.data() + 28);
        const int64_t readClock = Seconds(CalendarDate{read.year, read.month, read.day, read.hour, read.minute, 0});

        const kx::tools::logger2::Logger2Scenario saved = SavedState();
        const int64_t after = NowSeconds();
        ASSERT_TRUE(saved.clock.has_value());
        const int64_t clock = Seconds(*saved.clock);
        int64_t low = 0;
        int64_t high = 0;
        switch (c.mode) {
        case 0: // running on from the scenario's time since the logger started
            low = Seconds(kept);
            high = Seconds(kept) + (after - before) + 60;
            break;
        case 1:
            low = before + 5 * 3600 - 1;
            high = after + 5 * 3600 + 1;
            break;
        case 2:
            low = before - 1;
            high = after + 1;
            break;
        default:
            low = Seconds(record) - 1;
            high = Seconds(record) + (after - before) + 1;
            break;
        }
        EXPECT_GE(clock, low) << Shown(*saved.clock);
        EXPECT_LE(clock, high) << Shown(*saved.clock);
        EXPECT_GE(readClock, low - 60) << read;
        EXPECT_LE(readClock, high) << read;
        if (c.mode != 0) {
            // The year goes with the clock.
            const uint16_t year = saved.clock->year;
            ASSERT_EQ(saved.tags.count(29), 1u) << LogText();
            EXPECT_EQ(saved.tags.at(29), (Bytes{static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year)}));
        }
    }
}

// An interval the logger's code cannot hold (150 s: 2.5 minutes, or more than 99 seconds) is refused before
// anything goes out: the caller's argument code, the interval and the nearest the logger keeps in the text.
TEST_F(Logger2SetInfo, AnIntervalTheLoggerCannotKeepIsRefusedAndNothingIsWritten) {
    for (const Layout& l : Layouts()) {
        SCOPED_TRACE(l.name);
        ASSERT_NO_FATAL_FAILURE(Connect(l.scenario));
        InfoRecords r(l.channelCount);
        ASSERT_NO_FATAL_FAILURE(Read(r, l.channelCount));
        kx::platform::StoreLE32(r.memory.data() + 20, 150);
        StoreText(r.information, 68, "Not to be written");
        EXPECT_EQ(Write(r, l.channelCount), 0);
        EXPECT_EQ(getLastError(handle), kBadArgument) << std::hex << getLastError(handle);
        const std::string context = Context();
        EXPECT_NE(context.find("150 s"), std::string::npos) << context;
        EXPECT_NE(context.find("cannot keep"), std::string::npos) << context;
        const Writes writes = WritesIn(Log());
        EXPECT_TRUE(writes.tags.empty()) << LogText();
        EXPECT_TRUE(writes.pages.empty()) << LogText();
        const kx::tools::logger2::Logger2Scenario saved = SavedState();
        EXPECT_TRUE(saved.tags.empty());
    }
}

// The logger refuses a tag write or a page write: the call fails with the code of a reply that is not the
// acknowledgement expected and says what was refused; nothing is sent after the refused write, and the logger
// holds what it held. A refused page write is tried again from its unlock, as a failed one is.
TEST_F(Logger2SetInfo, ARefusedWriteFailsTheCall) {
    struct Case {
        const char* fault;
        const char* context;
        uint8_t command;
    };
    const Case cases[] = {
        {"fault D0 refuse 2\n", "the logger refused the write of tag 21 (status 2)", 0xD0},
        {"fault E3 refuse\n", "the logger refused the write at 0x7560 (status 1)", 0xE3},
    };
    for (const Layout& l : Layouts()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(l.name) + ", " + c.fault);
            ASSERT_NO_FATAL_FAILURE(Connect(l.scenario + c.fault));
            InfoRecords r(l.channelCount);
            ASSERT_NO_FATAL_FAILURE(Read(r, l.channelCount));
            kx::platform::StoreLE32(r.memory.data() + 20, 600);
            StoreText(r.information, 68, "Refused title");
            EXPECT_EQ(Write(r, l.channelCount), 0) << LogText();
            EXPECT_EQ(getLastError(handle), kRefused) << std::hex << getLastError(handle);
            EXPECT_EQ(Context(), c.context);
            const std::vector<Heard> log = Log();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().command, c.command) << LogText();
            EXPECT_NE(log.back().fault.find("refuse"), std::string::npos) << LogText();

            const kx::tools::logger2::Logger2Scenario saved = SavedState();
            if (c.command == 0xD0) {
                EXPECT_TRUE(saved.tags.empty()) << "the first tag write was refused";
            } else {
                EXPECT_EQ(Counted(saved.rawAreas.at(l.titleArea), l.titleAt), "Walk-in cold room");
            }
        }
    }
}

// ---- Damaged model state in data files ----

// Where a data file of one log cycle holds the device's model state: the cycle's block starts at 254 with
// its length and device type, then the device's saved header (184 bytes) and the model's state, 128 bytes
// for a type-2 logger: the version words and the identification's (six u16), the option word, the two
// page marks, three u32 and seven stored dates.
constexpr size_t kCycleStart = 254;
constexpr size_t kDeviceHeader = kCycleStart + 8;
constexpr size_t kModelState = kDeviceHeader + 184;
constexpr size_t kModelStateSize = 128;
constexpr size_t kHeaderModelWords = kDeviceHeader + 6; // the device header repeats the six words

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The library's parameters put back as they were when the object goes.
struct RestoredLibParams {
    decltype(&SetLibParams) set;
    KxLibParams params;
    ~RestoredLibParams() { EXPECT_EQ(set(0, &params), 1); }
};

class Logger2DamagedFile : public Logger2ThroughTheLibrary {
protected:
    Logger2DamagedFile() { port = 55; }

    decltype(&GetLibParams) getLibParams = KX_RESOLVE(library, GetLibParams);
    decltype(&SetLibParams) setLibParams = KX_RESOLVE(library, SetLibParams);
};

// A data file saved from the logger, its model state then cut short, flipped or overwritten: loading it
// fails with a code and a message, or (where the damage leaves a state the model could have written) loads
// a device that answers; never a crash, and a failed load leaves no device on the handle to answer.
TEST_F(Logger2DamagedFile, DamagedModelStateIsRefusedWithACode) {
    const std::vector<Layout> layouts = Layouts();
    const char* const seeds[] = {"type2-layout2-252", "type2-layout3-301"};
    for (size_t n = 0; n < layouts.size(); ++n) {
        const Layout& l = layouts[n];
        SCOPED_TRACE(l.name);
        ASSERT_NO_FATAL_FAILURE(Connect(l.scenario));
        InfoRecords live(l.channelCount);
        ASSERT_NO_FATAL_FAILURE((void)getInfo(handle, live.information.data(), live.memory.data(), live.download.data(),
                                              l.channelCount, live.pointers.data(), nullptr, live.display.data(), 0));
        const std::string saved = dir.File(std::string(seeds[n]) + ".kxd");
        ASSERT_EQ(saveFile(handle, saved.c_str(), nullptr, 1, 0), 1)
            << std::hex << getLastError(handle) << " " << Context();
        Close();
        // The saved files seed the data-file reader's fuzz target when KX_FUZZ_SEED_DIR names a folder.
        if (const char* folder = std::getenv("KX_FUZZ_SEED_DIR"); folder != nullptr && folder[0] != '\0') {
            PutFile(std::string(folder) + "/" + seeds[n], FileBytes(saved));
        }
        const Bytes file = FileBytes(saved);
        ASSERT_GT(file.size(), kModelState + kModelStateSize);
        ASSERT_EQ(Bytes(file.begin() + kModelState, file.begin() + kModelState + 12),
                  Bytes(file.begin() + kHeaderModelWords, file.begin() + kHeaderModelWords + 12))
            << "the model state is where the test looks for it";

        struct Damage {
            std::string name;
            Bytes bytes;
            bool mustFail;
        };
        std::vector<Damage> damages;
        for (const size_t keep : {size_t{0}, size_t{1}, size_t{11}, size_t{12}, size_t{13}, size_t{29}, size_t{127}}) {
            damages.push_back({"cut after " + std::to_string(keep),
                               Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(kModelState + keep)), true});
        }
        for (size_t at = 0; at < kModelStateSize; ++at) {
            Bytes flipped = file;
            flipped[kModelState + at] ^= 0xFF;
            damages.push_back({"byte " + std::to_string(at) + " flipped", flipped, false});
        }
        const auto overwritten = [&](const char* name, size_t from, size_t count, uint8_t value) {
            Bytes bytes = file;
            std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(kModelState + from), count, value);
            damages.push_back({name, bytes, true});
        };
        overwritten("all 0xFF", 0, kModelStateSize, 0xFF);
        // All zero is a state the model could have written (versions 0.0, firmware 0.00): it may load.
        overwritten("all zero", 0, kModelStateSize, 0x00);
        damages.back().mustFail = false;
        overwritten("the identification's version 0xFFFF", 6, 4, 0xFF);
        overwritten("the page marks 0x5A5A", 14, 4, 0x5A);
        overwritten("the clock dates 0xFF", 30, 98, 0xFF);

        // The intact file, as a handle holds it before a damaged one is loaded over it.
        InfoRecords intact(l.channelCount);
        {
            handle = create();
            ASSERT_EQ(loadFile(handle, saved.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle);
            ASSERT_EQ(getInfo(handle, intact.information.data(), intact.memory.data(), intact.download.data(),
                              l.channelCount, intact.pointers.data(), nullptr, intact.display.data(), 0),
                      1);
            closeDevice(std::exchange(handle, nullptr));
        }

        // With the consistency words of the file's log cycles checked (the default), and without: then the
        // damage reaches the model's own checks and everything after them.
        for (const bool checked : {true, false}) {
            SCOPED_TRACE(checked ? "cycle checksums checked" : "cycle checksums not checked");
            KxLibParams params{};
            ASSERT_EQ(getLibParams(0, &params), 1);
            const KxLibParams before = params;
            const RestoredLibParams restore{setLibParams, before};
            params.flags = checked ? (before.flags | 1u) : (before.flags & ~1u);
            ASSERT_EQ(setLibParams(0, &params), 1);
            for (const Damage& d : damages) {
                SCOPED_TRACE(d.name);
                const std::string path = dir.File("damaged.kxd");
                PutFile(path, d.bytes);
                // A fresh handle, and one that holds the intact file already.
                for (const bool holding : {false, true}) {
                    handle = create();
                    ASSERT_NE(handle, nullptr);
                    if (holding) {
                        ASSERT_EQ(loadFile(handle, saved.c_str(), nullptr, 0), 1);
                    }
                    const int32_t loaded = loadFile(handle, path.c_str(), nullptr, 0);
                    const uint32_t code = getLastError(handle);
                    const std::string context = Context();
                    InfoRecords r(l.channelCount);
                    const int32_t answered = getInfo(handle, r.information.data(), r.memory.data(), r.download.data(),
                                                     l.channelCount, r.pointers.data(), nullptr, r.display.data(), 0);
                    if (loaded == 0) {
                        EXPECT_TRUE(code == 0x20000009u || code == 0x2000003Au) << std::hex << code;
                        EXPECT_NE(context.find("damaged.kxd"), std::string::npos)
                            << "the message names the file: " << context;
                        if (answered != 0) {
                            // Only the device loaded before may answer, as it did.
                            EXPECT_TRUE(holding) << "a device half loaded answers";
                            EXPECT_EQ(r.memory, intact.memory);
                            EXPECT_EQ(r.download, intact.download);
                            EXPECT_EQ(r.channels, intact.channels);
                        }
                    } else {
                        EXPECT_FALSE(d.mustFail);
                        EXPECT_FALSE(checked) << "the cycle's checksum holds the damage";
                        EXPECT_EQ(answered, 1) << std::hex << getLastError(handle) << " " << Context();
                    }
                    closeDevice(std::exchange(handle, nullptr));
                }
            }
        }
    }
}

} // namespace
