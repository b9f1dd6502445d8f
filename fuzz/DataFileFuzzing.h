#pragma once

#include "core/base/ConnectionRecord.h"
#include "core/base/FileStream.h"
#include "core/settings/OptionsSettings.h"
#include "files/DataFile.h"
#include "files/PropertyPages.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include "fuzz/FuzzScratchFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// What the data-file targets share: each input held in the target's memory file and opened by its path as a
// caller opens a data file, the loading of a device from it, the records a caller hands GetInfo, and at the
// end the file manager's pages of the same file.
namespace kx::fuzz {

// A record as a caller hands it over: zeroed, with its size in its first u32.
inline std::vector<uint8_t> SizedRecord(uint32_t size) {
    std::vector<uint8_t> record(size, 0);
    platform::StoreLE32(record.data(), size);
    return record;
}

struct DataFileRun {
    // Half the inputs (those of even length) with the file's checksums checked, the other half without.
    bool checksumsBothWays = false;
    // The file manager's pages of the same file afterwards: whatever it holds, they read nothing past it.
    bool propertyPages = true;
};

// Holds the input in `input`, then hands `read` a connection record of its own and the input's path; the
// record is gone before the property pages are built.
template <typename Read>
int ReadDataFile(MemoryInputFile& input, const uint8_t* data, size_t size, DataFileRun run, Read&& read) {
    if (!input.Hold(data, size)) {
        return 0;
    }
    const std::string& path = input.Path();
    if (run.checksumsBothWays) {
        GetOptionsSettings().lib.flags = size % 2 == 0 ? 1 : 0;
    }
    ConnectionRecord* connection = ConnectionRecord::Create(nullptr);
    read(connection, path.c_str());
    ConnectionRecord::Destroy(connection);
    if (run.propertyPages) {
        BuildPropertyPages(path.c_str());
    }
    return 0;
}

// ReadDataFile with the input opened as a data file, recognised by its content: `read` gets the stream when it
// opens, and the stream is closed before the connection record goes.
template <typename Read>
int OpenDataFileInput(MemoryInputFile& input, const uint8_t* data, size_t size, DataFileRun run, Read&& read) {
    return ReadDataFile(input, data, size, run, [&read](ConnectionRecord* connection, const char* path) {
        std::unique_ptr<FileStream> file = OpenDataFile(connection, path, FileStream::kOpenRead);
        if (file) {
            read(*file);
        }
    });
}

// Loads log cycle `cycle` of the file into a new device. A device comes back exactly when the load answers
// non-zero; anything else aborts.
inline std::unique_ptr<DeviceBase> LoadDevice(FileStream& file, uint32_t cycle) {
    DeviceBase* loaded = nullptr;
    const int32_t result = file.LoadIntoDevice(&loaded, cycle);
    std::unique_ptr<DeviceBase> device(loaded);
    if ((result != 0) != (device != nullptr)) {
        std::abort();
    }
    return device;
}

// Log cycles 0 to `cycles` - 1 of the file each loaded into a device (as LoadDevice does), and `ask` handed each
// device that comes back.
template <typename Ask> void AskEachCycle(FileStream& file, uint32_t cycles, Ask&& ask) {
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        if (std::unique_ptr<DeviceBase> device = LoadDevice(file, cycle)) {
            ask(*device);
        }
    }
}

// The records a caller hands GetInfo, each zeroed and marked with its size: the information, memory and
// download records, a typed record of `displaySize` bytes, `channelRecords` channel records and, when
// `timingSize` is not 0, a timing record (otherwise the request leaves the timing out).
class InformationRecords {
public:
    InformationRecords(uint32_t displaySize, uint32_t channelRecords, uint32_t timingSize = 0)
        : information(SizedRecord(kInformationRecordSize)), memory(SizedRecord(kMemoryRecordSize)),
          download(SizedRecord(kDownloadRecordSize)), display(SizedRecord(displaySize)),
          channels(channelRecords, SizedRecord(kChannelRecordSize)) {
        if (timingSize != 0) {
            timing = SizedRecord(timingSize);
        }
        for (std::vector<uint8_t>& channel : channels) {
            pointers_.push_back(channel.data());
        }
    }
    InformationRecords(const InformationRecords&) = delete;
    InformationRecords& operator=(const InformationRecords&) = delete;

    // GetInfo into every record, the first `channelCount` channel records among them; its answer.
    int32_t Ask(DeviceBase& device, uint16_t channelCount) {
        InformationRequest request;
        request.information = information.data();
        request.memory = memory.data();
        request.download = download.data();
        request.timing = timing.empty() ? nullptr : timing.data();
        request.display = display.data();
        request.channels = pointers_.data();
        request.channelCount = channelCount;
        return device.GetInfo(&request, 0);
    }

    // The readings per channel that the download record gives.
    uint32_t ReadingCount() const { return platform::LoadLE32(download.data() + 12); }

    std::vector<uint8_t> information;
    std::vector<uint8_t> memory;
    std::vector<uint8_t> download;
    std::vector<uint8_t> timing;
    std::vector<uint8_t> display;
    std::vector<std::vector<uint8_t>> channels;

private:
    std::vector<void*> pointers_;
};

} // namespace kx::fuzz
