#pragma once

// What the tests of the type-2 logger through the loaded library share: a fixture that starts kx-logger2 in a
// process of its own on a scenario file, maps the test's port number to its pseudo-terminal in the settings
// store and opens a handle there; its request log and saved state; the records an information read fills.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/TempDir.h"
#include "tools/Logger2Scenario.h"
#include "tools/LoggerProcess.h"
#include "tools/ThermometerPeer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kx::test::logger2api {

using kx::platform::LoadLE16;
using kx::platform::LoadLE32;
using Bytes = std::vector<uint8_t>;

// One line of the logger's request log: its command and what was done to the reply.
struct Heard {
    uint8_t command = 0;
    std::string fault;
    Bytes parameters; // the request's payload as the log shows it
};

struct Calls {
    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    uint32_t cancelOnCode = 0; // answers 1 (stop) to the first call with this code and a value other than 0
    bool cancelled = false;
};

inline int32_t Listen(uint32_t code, uintptr_t value, uintptr_t userData) {
    auto* calls = reinterpret_cast<Calls*>(userData);
    calls->calls.emplace_back(code, value);
    if (!calls->cancelled && calls->cancelOnCode != 0 && code == calls->cancelOnCode && value != 0) {
        calls->cancelled = true;
        return 1;
    }
    return 0;
}

class Logger2ThroughTheLibrary : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        const KxApiParams params{8, 1, 1};
        ASSERT_EQ(setApiParams(&params), 1);
    }

    void TearDown() override { Close(); }

    // kx-logger2 on this scenario, mapped to the test's port, and a handle on the port that identifies by
    // the order given (none when empty).
    void Connect(const std::string& scenario, std::vector<uint32_t> order = {2}, bool pace = false) {
        Close();
        const std::string path = dir.File("logger.scenario");
        std::ofstream(path) << scenario;
        logPath = dir.File("requests" + std::to_string(++runs) + ".log");
        kx::tools::LoggerRunOptions options;
        options.pace = pace;
        options.logPath = logPath;
        savePath = dir.File("state" + std::to_string(runs) + ".scenario");
        options.savePath = savePath;
        logger = std::make_unique<kx::tools::LoggerProcess>(KX_LOGGER2_PROGRAM,
                                                            kx::tools::LoggerProcess::Arguments(path, options));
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

    void Close() {
        if (handle != nullptr) {
            closeDevice(handle);
            handle = nullptr;
        }
        logger.reset();
        thermometer.reset();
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

    // Ends the logger (the handle stays) and gives the state it saved as it ended: its memory, the tags
    // written to it and its clock, as the simulator's own scenario reader reads them.
    kx::tools::logger2::Logger2Scenario SavedState() {
        kx::tools::logger2::Logger2Scenario none;
        if (!logger) {
            ADD_FAILURE() << "no logger";
            return none;
        }
        EXPECT_EQ(logger->Stop(), 0) << logger->Errors();
        std::string error;
        std::optional<kx::tools::logger2::Logger2Scenario> saved =
            kx::tools::logger2::ReadLogger2Scenario(kx::tools::LoggerProcess::FileText(savePath), error);
        if (!saved) {
            ADD_FAILURE() << "saved state: " << error;
            return none;
        }
        return *saved;
    }

    size_t CountOf(uint8_t command) const {
        size_t count = 0;
        for (const Heard& entry : Log()) {
            count += entry.command == command ? 1 : 0;
        }
        return count;
    }

    std::string Context() {
        char text[256] = {};
        return getLastErrorContext(handle, text, sizeof text) == nullptr ? std::string() : std::string(text);
    }

    kx::test::LoadedLibrary library;
    kx::test::TempDir dir{"logger2-api"};
    uint16_t port = 52; // each file of the program its own
    std::string logPath;
    std::string savePath;
    int runs = 0;
    std::unique_ptr<kx::tools::LoggerProcess> logger;
    std::unique_ptr<kx::tools::ThermometerPeer> thermometer;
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
    decltype(&Kestralogix_SetPassword) setPassword = KX_RESOLVE(library, Kestralogix_SetPassword);
    decltype(&Kestralogix_GetPassword) getPassword = KX_RESOLVE(library, Kestralogix_GetPassword);
    decltype(&Kestralogix_SaveFile) saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
};

inline std::string Text(const uint8_t* at) {
    return std::string(reinterpret_cast<const char*>(at));
}

struct When {
    uint16_t year, month, day, hour, minute, second;
    bool operator==(const When&) const = default;
};

inline When TimeAt(const uint8_t* at) {
    return {LoadLE16(at), LoadLE16(at + 2), LoadLE16(at + 6), LoadLE16(at + 8), LoadLE16(at + 10), LoadLE16(at + 12)};
}

inline std::ostream& operator<<(std::ostream& out, const When& w) {
    return out << w.year << "-" << w.month << "-" << w.day << " " << w.hour << ":" << w.minute << ":" << w.second;
}

// The records of one information read, each of the size the library works with.
struct InfoRecords {
    explicit InfoRecords(size_t channelCount, uint32_t displaySize = 2132)
        : information(264), memory(74), download(56), timing(64), display(displaySize),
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

inline std::string Common(const char* version, const char* firmware) {
    return std::string("version ") + version + "\nfirmware " + firmware +
           "\nclock 2024-03-05T10:07:09\nserial \"2301-044\"\npassword \"FROST\"\ntitle \"Walk-in cold room\"\n"
           "text 0 \"Kitchen east\"\ntext 1 \"Shelf A\"\nnote 0 \"Checked daily\"\ninterval 15 3\n"
           "start 2024-03-04T10:00:00\nstart-at 2024-03-04T09:30:00\nyear 2024\nmode 2 1\n";
}

inline std::string TagChannels(int count) {
    static const char* const kNames[] = {"Air",  "Shelf top", "Shelf low", "Door", "Floor",
                                         "Back", "Fan",       "Coil",      "Drain"};
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += "channel " + std::to_string(n) + " 16 exp 1 range -400 1250 values -400 1250 0 current " +
                std::to_string(800 + n) + " name \"" + kNames[n] + "\" unit \"\\xB0C\"\n";
    }
    return text;
}

inline std::vector<std::string> Names(int count) {
    static const char* const kNames[] = {"Air",  "Shelf top", "Shelf low", "Door", "Floor",
                                         "Back", "Fan",       "Coil",      "Drain"};
    return std::vector<std::string>(kNames, kNames + count);
}

} // namespace kx::test::logger2api
