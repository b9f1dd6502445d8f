// Random brand-word 1.00 data files (the input behind the format's magic) opened as data files, loaded into
// a type-1 device, and the loaded device asked for its information records and every channel's readings.
// Nothing may crash, leak, read out of bounds or allocate without bound.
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
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-kelvra-data-fuzz");
    return file;
}

constexpr char kMagic[] = "kelvra 1.00";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr uint16_t kChannels = 4;

void AskTheDevice(kx::DeviceBase& device) {
    std::vector<uint8_t> information(264), memory(74), download(56), display(36);
    std::vector<std::vector<uint8_t>> channels(kChannels, std::vector<uint8_t>(1876));
    std::vector<void*> pointers;
    for (auto* record : {&information, &memory, &download, &display}) {
        kx::platform::StoreLE32(record->data(), static_cast<uint32_t>(record->size()));
    }
    for (auto& record : channels) {
        kx::platform::StoreLE32(record.data(), static_cast<uint32_t>(record.size()));
        pointers.push_back(record.data());
    }
    kx::InformationRequest request;
    request.information = information.data();
    request.memory = memory.data();
    request.download = download.data();
    request.display = display.data();
    request.channels = pointers.data();
    request.channelCount = kChannels;
    if (device.GetInfo(&request, 0) == 0) {
        return;
    }
    const uint32_t count = kx::platform::LoadLE32(download.data() + 12);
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
    // The input is the file behind its magic, so that every input reaches the format's reader.
    std::vector<uint8_t> file(kMagic, kMagic + kMagicLength);
    file.insert(file.end(), data, data + size);
    if (!Input().Hold(file.data(), file.size())) {
        return 0;
    }
    const std::string& path = Input().Path();
    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    {
        std::unique_ptr<kx::FileStream> stream = kx::OpenDataFile(connection, path.c_str(), kx::FileStream::kOpenRead);
        if (stream) {
            kx::DeviceBase* device = nullptr;
            if (stream->LoadIntoDevice(&device, 0) != 0 && device != nullptr) {
                AskTheDevice(*device);
            }
            delete device;
        }
    }
    kx::ConnectionRecord::Destroy(connection);
    // The file manager's pages of the same file: whatever it holds, they read nothing past it.
    kx::BuildPropertyPages(path.c_str());
    return 0;
}
