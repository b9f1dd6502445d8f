// Random files opened as data files and driven through the Plumastine reader: recognition and the header
// check, the file's own decoder, the load into a type-4 device, then the device's information and readings.
// Nothing may crash, leak, read out of bounds or allocate for a count the file cannot hold, and a readings
// call may never report more entries than the room it was given.
#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"
#include "core/settings/OptionsSettings.h"
#include "files/DataFile.h"
#include "files/PropertyPages.h"
#include "files/PlumastineContent.h"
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

// Each input is held in memory and read through its path.
kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-plumastine-fuzz");
    return file;
}

void Records(kx::DeviceBase& device) {
    std::vector<uint8_t> information(264), memory(74), download(56), display(52), channel(1876);
    for (std::vector<uint8_t>* record : {&information, &memory, &download, &display, &channel}) {
        kx::platform::StoreLE32(record->data(), static_cast<uint32_t>(record->size()));
    }
    void* channels[1] = {channel.data()};
    kx::InformationRequest request;
    request.information = information.data();
    request.memory = memory.data();
    request.download = download.data();
    request.display = display.data();
    request.channels = channels;
    request.channelCount = 1;
    device.GetInfo(&request, 0);
}

void Readings(kx::DeviceBase& device) {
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
    if (!Input().Hold(data, size)) {
        return 0;
    }
    const std::string& path = Input().Path();
    // Both ways of treating the checksum.
    kx::GetOptionsSettings().lib.flags = size % 2 == 0 ? 1 : 0;
    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    {
        std::unique_ptr<kx::FileStream> file = kx::OpenDataFile(connection, path.c_str(), kx::FileStream::kOpenRead);
        if (file) {
            for (uint32_t cycle = 0; cycle < 2; ++cycle) {
                kx::DeviceBase* loaded = nullptr;
                file->LoadIntoDevice(&loaded, cycle);
                std::unique_ptr<kx::DeviceBase> device(loaded);
                if (device) {
                    Records(*device);
                    Readings(*device);
                }
            }
        }
    }
    kx::ConnectionRecord::Destroy(connection);
    // The file manager's pages of the same file: whatever it holds, they read nothing past it.
    kx::BuildPropertyPages(path.c_str());
    return 0;
}
