// Random files opened as data files and driven through the Plumastine reader: recognition and the header
// check, the file's own decoder, the load into a type-4 device, then the device's information and readings.
// Nothing may crash, leak, read out of bounds or allocate for a count the file cannot hold, and a readings
// call may never report more entries than the room it was given.
#include "files/PlumastineContent.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include "fuzz/DataFileFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The device's information records (one channel), then its readings.
void Ask(kx::DeviceBase& device) {
    kx::fuzz::InformationRecords(52, 1).Ask(device, 1);
    // The count first (no array), then every reading into room for that many.
    KxReadingsRecord record{};
    record.size = sizeof record;
    record.timedScale = 1;
    if (device.GetReadings(2, &record, 0, 0, 0xFFFFFFFFu, 0, 0) == 0 || record.count == 0 || record.count > 65536) {
        return;
    }
    const uint32_t room = record.count;
    std::vector<uint8_t> entries(size_t{room} * 26);
    record.count = 0;
    record.timedEntries = entries.data();
    if (device.GetReadings(2, &record, 0, 0, room - 1, 0, 0) != 0 && record.count > room) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder alone, on the bytes themselves.
    kx::PlumastineContent content;
    std::string why;
    if (kx::DecodePlumastine(data, size, content, why) &&
        (content.readingsEnd + 4 != size || content.channels.size() > kx::kPlumastineMaxChannels)) {
        std::abort();
    }
    // Each input is held in memory and read through its path; both ways of treating the checksum.
    static kx::fuzz::MemoryInputFile input("kx-plumastine-fuzz");
    return kx::fuzz::OpenDataFileInput(input, data, size, {.checksumsBothWays = true},
                                       [](kx::FileStream& file) { kx::fuzz::AskEachCycle(file, 2, Ask); });
}
