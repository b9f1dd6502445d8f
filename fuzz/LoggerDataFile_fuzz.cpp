// Random files opened as data files and driven through the older logger data file's reading operations: the
// header check, the loading of the type-1 or type-3 logger it holds, and then what a caller asks of the loaded
// device: its version, its information records and every channel's readings in each record kind. Nothing may
// crash, leak or read out of bounds, and a device comes back exactly when the load answers 1.
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include "fuzz/DataFileFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// What a caller asks of a loaded device.
void Ask(kx::DeviceBase& device) {
    std::vector<uint8_t> version = kx::fuzz::SizedRecord(KX_VERSION_RECORD_SIZE);
    device.GetVersionInfo(version.data(), 0);

    // The typed information record of the device's type (36 bytes for type 1, 52 for type 3); room for 16
    // channel records, two of them asked for.
    kx::fuzz::InformationRecords records(version[4] == 3 ? 52 : 36, 16, kx::kTimingRecordSize);
    if (records.Ask(device, 2) == 0) {
        return;
    }
    // The readings held per channel, as the information read says; a logger's memory holds at most 49152.
    const uint32_t count = records.ReadingCount();
    if (count > 49152) {
        std::abort();
    }
    // One array of room for every reading and one more, the largest entry each (26 bytes), for all nine reads:
    // up to 1.3 MB, which made and zeroed for each read took most of the target's time. What a read leaves in
    // it is not looked at, so it is not cleared between reads.
    const std::unique_ptr<uint8_t[]> entries(new uint8_t[(size_t{count} + 2) * 26]);
    for (uint32_t kind = 0; kind <= 2; ++kind) {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            KxReadingsRecord record{};
            record.size = sizeof record;
            record.scale = 1;
            record.timedScale = 1;
            record.values = entries.get();
            record.timedEntries = entries.get();
            device.GetReadings(kind, &record, channel, 0, 0xFFFFFFFFu, count + 1, 0);
            if (record.count > count + 1) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is held in memory and read through its path.
    static kx::fuzz::MemoryInputFile input("kx-logger-data-file-fuzz");
    // Both ways of treating the file's checksum.
    return kx::fuzz::OpenDataFileInput(input, data, size, {.checksumsBothWays = true},
                                       [](kx::FileStream& file) { kx::fuzz::AskEachCycle(file, 2, Ask); });
}
