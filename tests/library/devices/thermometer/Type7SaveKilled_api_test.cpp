// A save over an existing data file is all or nothing, even for a process killed in the middle of it. Each
// round a child process loads the library by name, loads a prepared data file and saves it over the target
// again and again, telling the parent after each save; the parent kills it with SIGKILL at a random moment.
// The target is then the old file or a complete new one, never a mix; once a save has finished it is the new
// one; and what the killed writers leave behind are temporaries no larger than a complete file, at most two
// per round.
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/TempDir.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPort = 63; // used by no other test of this program
constexpr uint32_t kDeviceType = 7;
constexpr uint32_t kCompactKind = 1;
constexpr int kRounds = 12;
constexpr uint32_t kReadings = 40;

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The prepared file: the simulated thermometer's database, users and readings saved as a compact data file.
void SaveFromTheInstrument(const std::string& path) {
    kx::tools::ThermometerScenario scenario;
    scenario.firmwareMinor = 20;
    const int64_t first = kx::tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0});
    for (uint32_t i = 0; i < kReadings; ++i) {
        scenario.readings.push_back({1, 1, 0, static_cast<int16_t>(380 + i), first + 900 * i, 0});
    }
    kx::tools::ThermometerPeer peer(scenario);
    peer.Start();
    ASSERT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort),
                                                                       peer.DevicePath()));
    kx::test::LoadedLibrary library;
    ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
    const auto getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    const auto getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    const std::unique_ptr<DeviceHandle, decltype(&Kestralogix_CloseDevice)> handle(
        KX_RESOLVE(library, Kestralogix_CreateDevice)(), KX_RESOLVE(library, Kestralogix_CloseDevice));
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KX_RESOLVE(library, Kestralogix_InitSerialConnection)(handle.get(), kPort, nullptr, 0), 1);
    const uint32_t order[] = {kDeviceType};
    ASSERT_EQ(KX_RESOLVE(library, Kestralogix_SetIdentifyOrder)(handle.get(), order, 1), 1);
    for (const uint32_t group : {1u, 4u, 2u}) {
        uint32_t size = 0;
        uint32_t count = 0;
        ASSERT_EQ(getExtendedInfo(handle.get(), kDeviceType, group, 1, nullptr, 0, &size, &count, 0), 1)
            << group << " " << std::hex << getLastError(handle.get());
        std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
        ASSERT_EQ(getExtendedInfo(handle.get(), kDeviceType, group, 1, buffer.data(), size, &size, &count, 0), 1)
            << group << " " << std::hex << getLastError(handle.get());
    }
    ASSERT_EQ(KX_RESOLVE(library, Kestralogix_SaveFile)(handle.get(), path.c_str(), nullptr, kCompactKind, 0), 1)
        << std::hex << getLastError(handle.get());
}

// What the child runs: the library loaded by name, the prepared file loaded, then saves over the target
// without end, one byte to the parent after each. It never returns; its exit code says what failed.
[[noreturn]] void SaveOverAndOver(const std::string& prepared, const std::string& target, int report) {
    void* library = dlopen("libKXAPI32A.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        _exit(10);
    }
    const auto create =
        reinterpret_cast<decltype(&Kestralogix_CreateDevice)>(dlsym(library, "Kestralogix_CreateDevice"));
    const auto loadFile = reinterpret_cast<decltype(&Kestralogix_LoadFile)>(dlsym(library, "Kestralogix_LoadFile"));
    const auto saveFile = reinterpret_cast<decltype(&Kestralogix_SaveFile)>(dlsym(library, "Kestralogix_SaveFile"));
    if (create == nullptr || loadFile == nullptr || saveFile == nullptr) {
        _exit(11);
    }
    DeviceHandle* handle = create();
    if (handle == nullptr || loadFile(handle, prepared.c_str(), nullptr, 0) != 1) {
        _exit(12);
    }
    for (;;) {
        if (saveFile(handle, target.c_str(), nullptr, kCompactKind, 0) != 1) {
            _exit(13);
        }
        if (write(report, "s", 1) != 1) {
            _exit(14);
        }
    }
}

enum class Found { kOld, kNew, kNeither };

std::ostream& operator<<(std::ostream& out, Found found) {
    return out << (found == Found::kOld ? "the old file" : found == Found::kNew ? "a new file" : "neither");
}

// The target byte for byte as the old file, or a complete new one: it loads, gives all the readings and holds
// no item.
Found Examine(const std::string& path, const Bytes& oldBytes) {
    if (Contents(path) == oldBytes) {
        return Found::kOld;
    }
    kx::test::LoadedLibrary library;
    if (!library.IsLoaded()) {
        ADD_FAILURE() << library.LoadError();
        return Found::kNeither;
    }
    const std::unique_ptr<DeviceHandle, decltype(&Kestralogix_CloseDevice)> handle(
        KX_RESOLVE(library, Kestralogix_CreateDevice)(), KX_RESOLVE(library, Kestralogix_CloseDevice));
    if (KX_RESOLVE(library, Kestralogix_LoadFile)(handle.get(), path.c_str(), nullptr, 0) != 1) {
        return Found::kNeither;
    }
    // The size asked first: room for every reading.
    uint32_t size = 0;
    uint32_t count = 0;
    if (KX_RESOLVE(library, Kestralogix_GetExtendedInfo)(handle.get(), kDeviceType, 2, 1, nullptr, 0, &size, &count,
                                                         0) != 1 ||
        size != kReadings * sizeof(KxReadingRecord)) {
        return Found::kNeither;
    }
    uint32_t items = 0;
    size = 0;
    KX_RESOLVE(library, Kestralogix_GetFileItems)(handle.get(), path.c_str(), nullptr, &items, &size);
    return items == 0 ? Found::kNew : Found::kNeither;
}

TEST(SaveKilled, TheTargetIsAlwaysTheOldFileOrACompleteNewOne) {
    kx::test::TempDir folder("save-killed");
    const std::string prepared = folder.File("prepared.kxd");
    ASSERT_NO_FATAL_FAILURE(SaveFromTheInstrument(prepared));

    // The old file is the prepared one with an item added; a new one, saved from the prepared file loaded into
    // a fresh handle, has none. (Each save stamps its own time, so new files differ from each other.)
    const std::string target = folder.File("target.kxd");
    std::filesystem::copy_file(prepared, target);
    {
        kx::test::LoadedLibrary library;
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        const std::unique_ptr<DeviceHandle, decltype(&Kestralogix_CloseDevice)> handle(
            KX_RESOLVE(library, Kestralogix_CreateDevice)(), KX_RESOLVE(library, Kestralogix_CloseDevice));
        ASSERT_EQ(KX_RESOLVE(library, Kestralogix_AddFileItem)(handle.get(), target.c_str(), "Checked", "ok"), 1);
    }
    const Bytes oldBytes = Contents(target);
    const uintmax_t preparedSize = std::filesystem::file_size(prepared);
    ASSERT_EQ(Examine(target, oldBytes), Found::kOld);

    std::mt19937 random(16);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Put(target, oldBytes);
        // Half the rounds kill the child at any moment of its first 0.4 s (loading the library, loading the file
        // or saving), half within 20 ms after it has finished one to three saves.
        const int savesToWait = round % 2 == 0 ? 0 : static_cast<int>(random() % 3) + 1;
        const auto delay = std::chrono::microseconds(random() % (savesToWait == 0 ? 400000 : 20000));

        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            SaveOverAndOver(prepared, target, pipeFds[1]);
        }
        close(pipeFds[1]);
        int saves = 0;
        char byte = 0;
        while (saves < savesToWait && read(pipeFds[0], &byte, 1) == 1) {
            ++saves;
        }
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped by itself, exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        ASSERT_EQ(saves, savesToWait);

        const Found found = Examine(target, oldBytes);
        if (saves > 0) {
            EXPECT_EQ(found, Found::kNew) << "a save had finished";
        } else {
            EXPECT_NE(found, Found::kNeither);
        }
    }

    // What the killed writers left: temporaries beside the target, none of them larger than a complete file.
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name == "prepared.kxd" || name == "target.kxd") {
            continue;
        }
        ++leftovers;
        EXPECT_EQ(name.rfind("target.kxd.", 0), 0u) << name;
        EXPECT_LE(entry.file_size(), std::max<uintmax_t>(preparedSize, oldBytes.size())) << name;
    }
    EXPECT_LE(leftovers, 2 * kRounds);
}

} // namespace
