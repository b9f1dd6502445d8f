// Random files read as brand-word image files: recognised by their magic (and, for headers recognition would
// not find, opened as that kind directly), loaded into a device, and the device asked for its information
// and each channel's readings. Nothing may crash, leak or read out of bounds; a load that fails hands out no
// device.
#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"
#include "files/DataFile.h"
#include "files/PropertyPages.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include "fuzz/FuzzScratchFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-kelvra-image-fuzz");
    return file;
}

constexpr uint32_t kChannels = 4;

std::vector<uint8_t> Record(uint32_t size) {
    std::vector<uint8_t> bytes(size, 0);
    kx::platform::StoreLE32(bytes.data(), size);
    return bytes;
}

void Drive(std::unique_ptr<kx::FileStream> file) {
    if (!file) {
        return;
    }
    kx::DeviceBase* loaded = nullptr;
    const int32_t result = file->LoadIntoDevice(&loaded, 0);
    std::unique_ptr<kx::DeviceBase> device(loaded);
    if ((result == 0) != (device == nullptr)) {
        std::abort();
    }
    if (!device) {
        return;
    }
    std::vector<uint8_t> information = Record(264);
    std::vector<uint8_t> memory = Record(74);
    std::vector<uint8_t> download = Record(56);
    std::vector<uint8_t> display = Record(2132);
    std::vector<std::vector<uint8_t>> channels(kChannels, Record(1876));
    std::vector<void*> pointers;
    for (auto& channel : channels) {
        pointers.push_back(channel.data());
    }
    kx::InformationRequest request;
    request.information = information.data();
    request.memory = memory.data();
    request.download = download.data();
    request.display = display.data();
    request.channels = pointers.data();
    request.channelCount = kChannels;
    device->GetInfo(&request, 0);
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        std::vector<uint8_t> entries(26 * 4096, 0);
        KxReadingsRecord readings{};
        readings.size = sizeof readings;
        readings.timedScale = 1;
        readings.timedEntries = entries.data();
        device->GetReadings(2, &readings, channel, 0, 4095, 0, 0);
        if (readings.count > 4096) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Input().Hold(data, size)) {
        return 0;
    }
    const std::string& path = Input().Path();
    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    Drive(kx::OpenDataFile(connection, path.c_str(), kx::FileStream::kOpenRead));
    Drive(kx::DataFileFactory(connection, kx::kKindKelvraImageFile, path.c_str(), kx::FileStream::kOpenRead, nullptr));
    kx::ConnectionRecord::Destroy(connection);
    // The file manager's pages of the same file: whatever it holds, they read nothing past it.
    kx::BuildPropertyPages(path.c_str());
    return 0;
}
