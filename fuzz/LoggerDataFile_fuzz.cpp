// Random files opened as data files and driven through the older logger data file's reading operations: the
// header check, the loading of the type-1 or type-3 logger it holds, and then what a caller asks of the loaded
// device: its version, its information records and every channel's readings in each record kind. Nothing may
// crash, leak or read out of bounds, and a device comes back exactly when the load answers 1.
#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"
#include "core/settings/OptionsSettings.h"
#include "files/DataFile.h"
#include "files/PropertyPages.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include "fuzz/FuzzScratchFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each input is held in memory and read through its path.
kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-logger-data-file-fuzz");
    return file;
}

std::vector<uint8_t> SizedRecord(uint32_t size) {
    std::vector<uint8_t> record(size);
    std::memcpy(record.data(), &size, sizeof size);
    return record;
}

// What a caller asks of a loaded device.
void Ask(kx::DeviceBase& device) {
    std::vector<uint8_t> version = SizedRecord(KX_VERSION_RECORD_SIZE);
    device.GetVersionInfo(version.data(), 0);

    constexpr uint16_t kChannels = 16;
    std::vector<uint8_t> information = SizedRecord(kx::kInformationRecordSize);
    std::vector<uint8_t> memory = SizedRecord(kx::kMemoryRecordSize);
    std::vector<uint8_t> download = SizedRecord(kx::kDownloadRecordSize);
    std::vector<uint8_t> timing = SizedRecord(kx::kTimingRecordSize);
    // The typed information record of the device's type (36 bytes for type 1, 52 for type 3).
    std::vector<uint8_t> display = SizedRecord(version[4] == 3 ? 52 : 36);
    std::vector<std::vector<uint8_t>> channels(kChannels, SizedRecord(kx::kChannelRecordSize));
    void* pointers[kChannels];
    for (uint16_t n = 0; n < kChannels; ++n) {
        pointers[n] = channels[n].data();
    }
    kx::InformationRequest request;
    request.information = information.data();
    request.memory = memory.data();
    request.download = download.data();
    request.timing = timing.data();
    request.display = display.data();
    request.channels = pointers;
    request.channelCount = 2;
    if (device.GetInfo(&request, 0) == 0) {
        return;
    }
    // The readings held per channel, as the information read says; a logger's memory holds at most 49152.
    uint32_t count = 0;
    std::memcpy(&count, download.data() + 12, sizeof count);
    if (count > 49152) {
        std::abort();
    }
    for (uint32_t kind = 0; kind <= 2; ++kind) {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            std::vector<uint8_t> entries((size_t{count} + 2) * 26);
            KxReadingsRecord record{};
            record.size = sizeof record;
            record.scale = 1;
            record.timedScale = 1;
            record.values = entries.data();
            record.timedEntries = entries.data();
            device.GetReadings(kind, &record, channel, 0, 0xFFFFFFFFu, count + 1, 0);
            if (record.count > count + 1) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Input().Hold(data, size)) {
        return 0;
    }
    const std::string& path = Input().Path();
    // Both ways of treating the file's checksum.
    kx::GetOptionsSettings().lib.flags = size % 2 == 0 ? 1 : 0;
    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    {
        std::unique_ptr<kx::FileStream> file = kx::OpenDataFile(connection, path.c_str(), kx::FileStream::kOpenRead);
        if (file) {
            for (uint32_t cycle = 0; cycle < 2; ++cycle) {
                kx::DeviceBase* loaded = nullptr;
                const int32_t result = file->LoadIntoDevice(&loaded, cycle);
                std::unique_ptr<kx::DeviceBase> device(loaded);
                if ((result != 0) != (device != nullptr)) {
                    std::abort();
                }
                if (device) {
                    Ask(*device);
                }
            }
        }
    }
    kx::ConnectionRecord::Destroy(connection);
    // The file manager's pages of the same file: whatever it holds, they read nothing past it.
    kx::BuildPropertyPages(path.c_str());
    return 0;
}
