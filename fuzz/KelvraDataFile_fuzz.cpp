// Random brand-word 1.00 data files (the input behind the format's magic) opened as data files, loaded into
// a type-1 device, and the loaded device asked for its information records and every channel's readings.
// Nothing may crash, leak, read out of bounds or allocate without bound.
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include "fuzz/DataFileFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr char kMagic[] = "kelvra 1.00";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr uint16_t kChannels = 4;

void AskTheDevice(kx::DeviceBase& device) {
    kx::fuzz::InformationRecords records(36, kChannels);
    if (records.Ask(device, kChannels) == 0) {
        return;
    }
    const uint32_t count = records.ReadingCount();
    if (count > 65535 * 4) {
        std::abort(); // more readings than any file of the format can hold
    }
    std::vector<uint8_t> entries((size_t{count} + 2) * 10);
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        KxReadingsRecord record{};
        record.size = sizeof record;
        record.scale = 1;
        record.values = entries.data();
        device.GetReadings(1, &record, channel, 0, 0xFFFFFFFFu, 0, 0);
        if (record.count > count + 1) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kx::fuzz::MemoryInputFile input("kx-kelvra-data-fuzz");
    // The input is the file behind its magic, so that every input reaches the format's reader.
    std::vector<uint8_t> file(kMagic, kMagic + kMagicLength);
    file.insert(file.end(), data, data + size);
    return kx::fuzz::OpenDataFileInput(input, file.data(), file.size(), {},
                                       [](kx::FileStream& stream) { kx::fuzz::AskEachCycle(stream, 1, AskTheDevice); });
}
