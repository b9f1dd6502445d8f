// Random files read as brand-word image files: recognised by their magic (and, for headers recognition would
// not find, opened as that kind directly), loaded into a device, and the device asked for its information
// and each channel's readings. Nothing may crash, leak or read out of bounds; a load that fails hands out no
// device.
#include "files/DataFile.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include "fuzz/DataFileFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kChannels = 4;

void Ask(kx::DeviceBase& device) {
    kx::fuzz::InformationRecords(2132, kChannels).Ask(device, kChannels);
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        std::vector<uint8_t> entries(26 * 4096, 0);
        KxReadingsRecord readings{};
        readings.size = sizeof readings;
        readings.timedScale = 1;
        readings.timedEntries = entries.data();
        device.GetReadings(2, &readings, channel, 0, 4095, 0, 0);
        if (readings.count > 4096) {
            std::abort();
        }
    }
}

void Drive(std::unique_ptr<kx::FileStream> file) {
    if (file) {
        kx::fuzz::AskEachCycle(*file, 1, Ask);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kx::fuzz::MemoryInputFile input("kx-kelvra-image-fuzz");
    return kx::fuzz::ReadDataFile(input, data, size, {}, [](kx::ConnectionRecord* connection, const char* path) {
        Drive(kx::OpenDataFile(connection, path, kx::FileStream::kOpenRead));
        Drive(kx::DataFileFactory(connection, kx::kKindKelvraImageFile, path, kx::FileStream::kOpenRead, nullptr));
    });
}
