#pragma once

// What the tests of the data loggers through the loaded library share: a fixture that starts a simulated
// logger (kx-loggerN) in a process of its own on a scenario file, maps the test's port number to its
// pseudo-terminal in the settings store and opens a handle there that identifies by the family's type; the
// logger's request log and the text of the state it saved (each family's header reads it with the simulator's
// own reader). The records and readings helpers read what the library wrote; each family's header gives the
// sizes of its own timing and display records. For the tests of a line going wrong: a handle opened again with
// a caller's callback, a stop in the middle of a download, nothing more asked of the logger after a call, and a
// hang-up that lets the pseudo-terminal go.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/TempDir.h"
#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LoggerProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::test::loggerapi {

using kx::platform::LoadLE16;
using kx::platform::LoadLE32;
using Bytes = std::vector<uint8_t>;

// One line of the logger's request log: its command, its words (address=, length=, request=) and what was
// done to the reply.
struct Heard {
    uint8_t command = 0;
    std::string line;
    std::string fault;
    Bytes parameters; // the request's payload after the command byte
    // A number word of the line ("address", "length"); none when the line has no such word.
    std::optional<uint32_t> Word(const std::string& name) const {
        const size_t at = line.find(" " + name + "=");
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return static_cast<uint32_t>(std::stoul(line.substr(at + name.size() + 2), nullptr, 0));
    }
};

struct Calls {
    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    uint32_t cancelOnCode = 0; // answers 1 (stop) to the first call with this code and a value other than 0
    size_t cancelAfter = 0;    // or (when not 0) to the call after this many calls
    bool cancelled = false;
};

inline int32_t Listen(uint32_t code, uintptr_t value, uintptr_t userData) {
    auto* calls = reinterpret_cast<Calls*>(userData);
    calls->calls.emplace_back(code, value);
    if (!calls->cancelled && calls->cancelAfter != 0 && calls->calls.size() > calls->cancelAfter) {
        calls->cancelled = true;
        return 1;
    }
    if (!calls->cancelled && calls->cancelOnCode != 0 && code == calls->cancelOnCode && value != 0) {
        calls->cancelled = true;
        return 1;
    }
    return 0;
}

// One readings call: the front door, the record kind, the scale asked and the one expected back (for a
// temperature channel), and the range (first and last index) or the recent count.
enum class Door { Range, Recent, PlainRange, PlainRecent };
struct Call {
    const char* name;
    Door door;
    uint32_t kind;
    uint16_t scale;
    uint16_t scaleOut;
    uint32_t first;
    uint32_t last; // or the recent count
};

inline std::string Text(const uint8_t* at) {
    return std::string(reinterpret_cast<const char*>(at));
}

// Descriptors of this process open on a path.
inline size_t OpenOn(const std::string& path) {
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

// The progress calls of a download, and a stop asked for in the middle of its readings: after the call that
// announces the download's bytes (code 5 with a value over `announced`, more than the reads before the
// readings take), at the `stopAt`-th block done (code 3) from there.
struct DownloadStop {
    uintptr_t announced = 0;
    size_t stopAt = 0;
    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    bool downloading = false;
    size_t blocks = 0;
    bool stopped = false;
};

inline int32_t StopInTheDownload(uint32_t code, uintptr_t value, uintptr_t userData) {
    auto* d = reinterpret_cast<DownloadStop*>(userData);
    d->calls.emplace_back(code, value);
    if (code == 5 && value > d->announced) {
        d->downloading = true;
    }
    if (d->downloading && code == 3 && ++d->blocks == d->stopAt && !d->stopped) {
        d->stopped = true;
        return 1;
    }
    return 0;
}

class LoggerThroughTheLibrary : public testing::Test {
protected:
    // The simulator program, the identify order a plain Connect uses, the temporary folder's name and the
    // port number (each test file its own).
    LoggerThroughTheLibrary(std::string program, std::vector<uint32_t> order, const std::string& dirName,
                            uint16_t portNumber)
        : dir(dirName), port(portNumber), program_(std::move(program)), defaultOrder_(std::move(order)) {}

    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        const KxApiParams params{8, 1, 1};
        ASSERT_EQ(setApiParams(&params), 1);
    }

    void TearDown() override { Close(); }

    // The logger on this scenario, mapped to the test's port, and a handle on the port that identifies by the
    // order given (none when empty; the family's own type when not given).
    void Connect(const std::string& scenario) { Connect(scenario, defaultOrder_); }
    void Connect(const std::string& scenario, std::vector<uint32_t> order, bool pace = false) {
        Close();
        const std::string path = dir.File("logger.scenario");
        std::ofstream(path) << scenario;
        logPath = dir.File("requests" + std::to_string(++runs) + ".log");
        kx::tools::LoggerRunOptions options;
        options.pace = pace;
        options.logPath = logPath;
        savePath = dir.File("state" + std::to_string(runs) + ".scenario");
        options.savePath = savePath;
        logger =
            std::make_unique<kx::tools::LoggerProcess>(program_, kx::tools::LoggerProcess::Arguments(path, options));
        const std::string device = logger->DevicePath();
        ASSERT_FALSE(device.empty()) << logger->Errors();
        ASSERT_NO_FATAL_FAILURE(Open(device, order));
    }

    void Open(const std::string& device, const std::vector<uint32_t>& order) {
        ASSERT_TRUE(
            kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(port), device));
        calls = Calls{};
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(initSerial(handle, port, withCallback ? Listen : nullptr, reinterpret_cast<uintptr_t>(&calls)), 1);
        if (!order.empty()) {
            ASSERT_EQ(setIdentifyOrder(handle, order.data(), static_cast<uint32_t>(order.size())), 1);
        }
    }

    // Closes the handle and ends the logger; a family with more at the far end of the line ends that too.
    virtual void Close() {
        if (handle != nullptr) {
            closeDevice(handle);
            handle = nullptr;
        }
        logger.reset();
    }

    // The request log so far, one entry a request.
    std::vector<Heard> Log() const {
        std::vector<Heard> heard;
        std::istringstream lines(kx::tools::LoggerProcess::FileText(logPath));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string ms;
            std::string command;
            words >> ms >> command;
            Heard entry;
            entry.line = line;
            entry.command = static_cast<uint8_t>(std::stoul(command, nullptr, 16));
            const size_t fault = line.find(" fault=");
            entry.fault = fault == std::string::npos ? std::string() : line.substr(fault + 7);
            const size_t parameters = line.find(" parameters=");
            if (parameters != std::string::npos) {
                const size_t from = parameters + 12;
                const size_t to = line.find(' ', from);
                const std::string hex = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
                for (size_t at = 0; hex != "-" && at + 1 < hex.size(); at += 2) {
                    entry.parameters.push_back(static_cast<uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
                }
            }
            heard.push_back(entry);
        }
        return heard;
    }

    std::string LogText() const { return kx::tools::LoggerProcess::FileText(logPath); }

    // The call through its front door into the record given, on the channel; the call's result.
    int32_t CallThroughDoor(const Call& call, KxReadingsRecord& record, uint32_t channel) {
        switch (call.door) {
        case Door::Range:
            return getReadingsEx(handle, call.kind, &record, channel, call.first, call.last, 0);
        case Door::Recent:
            return getRecentEx(handle, call.kind, &record, channel, call.last, 0);
        case Door::PlainRange:
            return getReadings(handle, &record, channel, call.first, call.last, 0);
        case Door::PlainRecent:
            return getRecent(handle, &record, channel, call.last, 0);
        }
        return 0;
    }

    size_t CountOf(uint8_t command) const {
        size_t count = 0;
        for (const Heard& entry : Log()) {
            count += entry.command == command ? 1 : 0;
        }
        return count;
    }

    // The requests of a command the logger heard. An entry is logged as its reply goes out, a late reply's
    // after its delay: with `late`, once the logger has had time to send it.
    size_t HeardOf(uint8_t command, bool late) {
        if (late) {
            usleep(1500 * 1000);
        }
        return CountOf(command);
    }

    // Nothing more is asked of the logger in the `ms` milliseconds after a call returned.
    void ExpectNothingMoreAsked(unsigned ms) {
        const size_t heard = Log().size();
        usleep(ms * 1000);
        EXPECT_EQ(Log().size(), heard) << "nothing more asked\n" << LogText();
    }

    // The handle again, on the same port, its progress calls going to `callback` with `userData`, identifying
    // by the order given.
    void ReopenWith(KxProgressCallback callback, void* userData, std::vector<uint32_t> order) {
        closeDevice(handle);
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(initSerial(handle, port, callback, reinterpret_cast<uintptr_t>(userData)), 1);
        ASSERT_EQ(setIdentifyOrder(handle, order.data(), static_cast<uint32_t>(order.size())), 1);
    }

    // On a logger whose line hangs up by the scenario's rule, `meet` (the call that meets it) fails, and the
    // library holds the pseudo-terminal no longer.
    template <class Meet> void ExpectHangUpLetsThePortGo(const std::string& scenario, Meet meet) {
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        const std::string device = logger->DevicePath();
        EXPECT_EQ(meet(), 0) << LogText();
        EXPECT_NE(LastError(), 0u);
        EXPECT_EQ(OpenOn(device), 0u) << device << " still open after the hang-up";
    }

    // The old handle kept, a new one on the same port number talks to the logger of the scenario there: it
    // reads the serial number given (empty: any but an empty one).
    void ExpectANewHandleTalks(const std::string& scenario, const std::string& serial) {
        DeviceHandle* old = handle;
        handle = nullptr;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        EXPECT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        if (serial.empty()) {
            EXPECT_FALSE(Text(about + 8).empty());
        } else {
            EXPECT_EQ(Text(about + 8), serial);
        }
        closeDevice(old);
    }

    // Ends the logger (the handle stays) and gives the text of the state it saved as it ended.
    std::string SavedStateText() {
        if (!logger) {
            ADD_FAILURE() << "no logger";
            return {};
        }
        EXPECT_EQ(logger->Stop(), 0) << logger->Errors();
        return kx::tools::LoggerProcess::FileText(savePath);
    }

    // Ends the logger (the handle stays) and gives the state it saved as it ended, as the family's own scenario
    // reader reads it; none, and a failure, when there is no logger or the reader refuses the text.
    template <typename Scenario>
    std::optional<Scenario> SavedStateReadBy(std::optional<Scenario> (*read)(std::string_view, std::string&)) {
        if (!logger) {
            ADD_FAILURE() << "no logger";
            return std::nullopt;
        }
        std::string error;
        std::optional<Scenario> saved = read(SavedStateText(), error);
        if (!saved) {
            ADD_FAILURE() << "saved state: " << error;
        }
        return saved;
    }

    std::string Context() {
        char text[256] = {};
        return getLastErrorContext(handle, text, sizeof text) == nullptr ? std::string() : std::string(text);
    }
    uint32_t LastError() const { return getLastError(handle); }
    // The last error, its text and the request log, for a failure's message.
    std::string Why() {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", LastError());
        return std::string("error ") + code + " '" + Context() + "'\n" + LogText();
    }

    // One information read (write) of the handle with a family's records (FamilyInfoRecords), every channel
    // record of them given.
    template <class Records> int32_t ReadInfo(Records& r, uint32_t flags = 0) {
        return getInfo(handle, r.information.data(), r.memory.data(), r.download.data(),
                       static_cast<uint16_t>(r.channels.size()), r.pointers.data(), r.timing.data(), r.display.data(),
                       flags);
    }
    template <class Records> int32_t WriteInfo(Records& r, uint32_t flags = 1) {
        return setInfo(handle, r.information.data(), r.memory.data(), r.download.data(),
                       static_cast<uint16_t>(r.channels.size()), r.pointers.data(), r.timing.data(), r.display.data(),
                       flags);
    }

    // An identification the device refuses: the version and the about record both fail with the code, the
    // error's context as given.
    void ExpectIdentificationRefused(uint32_t error, const std::string& context) {
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        EXPECT_EQ(getVersionInfo(handle, version), 0);
        EXPECT_EQ(LastError(), error) << Why();
        EXPECT_EQ(Context(), context);
        EXPECT_EQ(getAboutInfo(handle, about, 0), 0);
        EXPECT_EQ(LastError(), error) << Why();
    }

    // The data group at the index (from 0) of the handle, or none; the code the call left.
    DeviceHandle* Group(uint32_t index, uint32_t& error) {
        DeviceHandle* group = nullptr;
        const int32_t made = getDataGroup(handle, &group, index, 1, 0);
        error = LastError();
        EXPECT_EQ(made, group != nullptr ? 1 : 0);
        return group;
    }

    // The serial number the handle reads, or empty.
    std::string Serial(DeviceHandle* device) {
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        return getAboutInfo(device, about, 0) == 1 ? Text(about + 8) : std::string();
    }

    kx::test::LoadedLibrary library;
    kx::test::TempDir dir;
    uint16_t port;
    std::string logPath;
    std::string savePath;
    int runs = 0;
    std::unique_ptr<kx::tools::LoggerProcess> logger;
    DeviceHandle* handle = nullptr;
    Calls calls;
    // A callback that answers 0 when asked whether to start again after the last try has the call start
    // again without end: cases without one see the failure itself.
    bool withCallback = false;
    decltype(&Kestralogix_CreateDevice) create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitSerialConnection) initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&Kestralogix_GetLastErrorContext) getLastErrorContext =
        KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
    decltype(&SetApiParams) setApiParams = KX_RESOLVE(library, SetApiParams);
    decltype(&Kestralogix_GetVersionInfo) getVersionInfo = KX_RESOLVE(library, Kestralogix_GetVersionInfo);
    decltype(&Kestralogix_GetAboutInfo) getAboutInfo = KX_RESOLVE(library, Kestralogix_GetAboutInfo);
    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
    decltype(&Kestralogix_GetCurrentReadings) getCurrentReadings = KX_RESOLVE(library, Kestralogix_GetCurrentReadings);
    decltype(&Kestralogix_GetReadings) getReadings = KX_RESOLVE(library, Kestralogix_GetReadings);
    decltype(&Kestralogix_GetReadingsEx) getReadingsEx = KX_RESOLVE(library, Kestralogix_GetReadingsEx);
    decltype(&Kestralogix_GetRecentReadings) getRecent = KX_RESOLVE(library, Kestralogix_GetRecentReadings);
    decltype(&Kestralogix_GetRecentReadingsEx) getRecentEx = KX_RESOLVE(library, Kestralogix_GetRecentReadingsEx);
    decltype(&Kestralogix_SetPassword) setPassword = KX_RESOLVE(library, Kestralogix_SetPassword);
    decltype(&Kestralogix_GetPassword) getPassword = KX_RESOLVE(library, Kestralogix_GetPassword);
    decltype(&Kestralogix_HasPassword) hasPassword = KX_RESOLVE(library, Kestralogix_HasPassword);
    decltype(&Kestralogix_SaveFile) saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
    decltype(&Kestralogix_GetDataGroup) getDataGroup = KX_RESOLVE(library, Kestralogix_GetDataGroup);

private:
    std::string program_;
    std::vector<uint32_t> defaultOrder_;
};

// The computer's zone for one test (the library reads the C library's zone): TZ set, and put back after.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) : had_(std::getenv("TZ") != nullptr), old_(had_ ? std::getenv("TZ") : "") {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    bool had_;
    std::string old_;
};

// The computer's local time less UTC, in minutes, now.
inline int32_t LocalMinusUtcMinutes() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

struct When {
    uint16_t year, month, day, hour, minute, second;
    bool operator==(const When&) const = default;
};

// The time as a record holds it: eight u16, year, month, day of the week (0), day, hour, minute, second and 0.
inline void PutTime(uint8_t* at, const When& w) {
    const uint16_t fields[8] = {w.year, w.month, 0, w.day, w.hour, w.minute, w.second, 0};
    for (int i = 0; i < 8; ++i) {
        kx::platform::StoreLE16(at + 2 * i, fields[i]);
    }
}

// Seconds from 1 January 1970 to the time, taken as UTC.
inline int64_t Seconds(const When& w) {
    using namespace std::chrono;
    const sys_seconds t =
        sys_days{year{w.year} / w.month / w.day} + hours{w.hour} + minutes{w.minute} + std::chrono::seconds{w.second};
    return t.time_since_epoch().count();
}

inline When TimeAt(const uint8_t* at) {
    return {LoadLE16(at), LoadLE16(at + 2), LoadLE16(at + 6), LoadLE16(at + 8), LoadLE16(at + 10), LoadLE16(at + 12)};
}

// The time of a scenario's "YYYY-MM-DDTHH:MM:SS" word, taken as UTC.
inline std::chrono::sys_seconds ParseDateTime(const std::string& date) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(date.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    return std::chrono::sys_days{std::chrono::year{y} / mo / d} + std::chrono::hours{h} + std::chrono::minutes{mi} +
           std::chrono::seconds{s};
}

inline When ToWhen(std::chrono::sys_seconds t) {
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss<std::chrono::seconds> clock{t - day};
    return {static_cast<uint16_t>(int{date.year()}),        static_cast<uint16_t>(unsigned{date.month()}),
            static_cast<uint16_t>(unsigned{date.day()}),    static_cast<uint16_t>(clock.hours().count()),
            static_cast<uint16_t>(clock.minutes().count()), static_cast<uint16_t>(clock.seconds().count())};
}

inline std::chrono::sys_seconds FromWhen(const When& w) {
    return std::chrono::sys_days{std::chrono::year{w.year} / w.month / w.day} + std::chrono::hours{w.hour} +
           std::chrono::minutes{w.minute} + std::chrono::seconds{w.second};
}

// The time `seconds` after the time given (before it for a negative count).
inline When After(const When& at, int64_t seconds) {
    return ToWhen(FromWhen(at) + std::chrono::seconds{seconds});
}

// The time as a scenario writes it, "YYYY-MM-DDTHH:MM:SS".
inline std::string DateText(const When& w) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{w.year}, unsigned{w.month},
                  unsigned{w.day}, unsigned{w.hour}, unsigned{w.minute}, unsigned{w.second});
    return text;
}

// The 8-byte floating-point value at a place of a record.
inline double F64(const uint8_t* at) {
    double value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A record's 8-byte floating-point value at an offset, and stored there.
inline double F64(const Bytes& record, uint32_t at) {
    return F64(record.data() + at);
}
inline void StoreF64(Bytes& record, uint32_t at, double value) {
    std::memcpy(record.data() + at, &value, sizeof value);
}

// A text field of `room` bytes at an offset of a record: the text, the rest zero.
inline void StoreText(Bytes& record, uint32_t at, size_t room, const std::string& text) {
    std::memset(record.data() + at, 0, room);
    std::memcpy(record.data() + at, text.data(), text.size());
}

// A 16-byte time field (year, month, day of week, day, hour, minute, second, millisecond).
inline void StoreTime(Bytes& record, uint32_t at, const kx::tools::CalendarDate& d) {
    const int fields[8] = {d.year, d.month, 0, d.day, d.hour, d.minute, d.second, 0};
    for (int i = 0; i < 8; ++i) {
        kx::platform::StoreLE16(record.data() + at + 2 * i, static_cast<uint16_t>(fields[i]));
    }
}

// The text of a sample scenario of the simulators, named by its path under tools/
// ("loggers/type10/scenarios/logger10-v10.txt").
inline std::string SampleScenario(const std::string& path) {
    std::ifstream file(std::string(KX_SOURCE_DIR "/tools/") + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::ostream& operator<<(std::ostream& out, const When& w) {
    return out << w.year << "-" << w.month << "-" << w.day << " " << w.hour << ":" << w.minute << ":" << w.second;
}

// The records of one information read, each of the size the library works with: the timing and display
// records of the sizes the family's own are.
struct InfoRecords {
    InfoRecords(size_t channelCount, uint32_t timingSize, uint32_t displaySize)
        : information(264), memory(74), download(56), timing(timingSize), display(displaySize),
          channels(channelCount, Bytes(1876)), pointers(channelCount) {
        StoreSize(information);
        StoreSize(memory);
        StoreSize(download);
        StoreSize(timing);
        StoreSize(display);
        for (size_t n = 0; n < channelCount; ++n) {
            StoreSize(channels[n]);
            pointers[n] = channels[n].data();
        }
    }
    static void StoreSize(Bytes& record) {
        kx::platform::StoreLE32(record.data(), static_cast<uint32_t>(record.size()));
    }

    Bytes information;
    Bytes memory;
    Bytes download;
    Bytes timing;
    Bytes display;
    std::vector<Bytes> channels;
    std::vector<void*> pointers;
};

// The records of one information read with a family's timing and display records: the display record of the
// family's size unless given.
template <uint32_t TimingSize, uint32_t DisplaySize> struct FamilyInfoRecords : InfoRecords {
    explicit FamilyInfoRecords(size_t channelCount, uint32_t displaySize = DisplaySize)
        : InfoRecords(channelCount, TimingSize, displaySize) {}
};

// One reading of a download, as its record kind gives it.
struct Reading {
    double value = 0;
    uint16_t status = 0;
    When time{};
};

// A readings record of the kind with room for `room` entries in `entries`.
inline KxReadingsRecord ReadingsRecord(uint32_t kind, uint16_t scale, std::vector<uint8_t>& entries, uint32_t room) {
    entries.assign(size_t{room} * 26 + 26, 0xEE);
    KxReadingsRecord record{};
    record.size = sizeof record;
    (kind == 2 ? record.timedScale : record.scale) = scale;
    (kind == 2 ? record.timedEntries : record.values) = entries.data();
    return record;
}

inline std::vector<Reading> Entries(uint32_t kind, const KxReadingsRecord& record,
                                    const std::vector<uint8_t>& entries) {
    std::vector<Reading> out;
    const uint32_t size = kind == 0 ? 8 : kind == 1 ? 10 : 26;
    for (uint32_t i = 0; i < record.count && size_t{i + 1} * size <= entries.size(); ++i) {
        const uint8_t* e = entries.data() + size_t{i} * size;
        Reading reading;
        std::memcpy(&reading.value, e, 8);
        if (kind > 0) {
            reading.status = LoadLE16(e + 8);
        }
        if (kind == 2) {
            reading.time = TimeAt(e + 10);
        }
        out.push_back(reading);
    }
    return out;
}

} // namespace kx::test::loggerapi
