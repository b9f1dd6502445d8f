// Random files opened as data files and driven through the reading operations of the template file: the
// header check, attributes, unlocking, and the loading of the template device with its records, slots,
// extended blocks and extra block, which is then asked for everything it holds, its blocks in every
// layout. Nothing may crash, leak or read out of bounds, and a device comes back exactly when the load answers 1.
#include "core/base/ConnectionRecord.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/FileStream.h"
#include "core/settings/OptionsSettings.h"
#include "files/DataFile.h"
#include "files/FileDevice.h"
#include "link/DeviceBase.h"

#include "fuzz/FuzzScratchFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each input is held in memory and read through its path.
kx::fuzz::MemoryInputFile& Input() {
    static kx::fuzz::MemoryInputFile file("kx-template-fuzz");
    return file;
}

std::vector<uint8_t> SizedBuffer(uint32_t size) {
    std::vector<uint8_t> record(size);
    for (int i = 0; i < 4; ++i) {
        record[i] = static_cast<uint8_t>(size >> (8 * i));
    }
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Input().Hold(data, size)) {
        return 0;
    }
    const std::string& path = Input().Path();
    // Both ways of treating the body's checksum.
    kx::GetOptionsSettings().lib.flags = size % 2 == 0 ? 1 : 0;
    kx::ConnectionRecord* connection = kx::ConnectionRecord::Create(nullptr);
    {
        std::unique_ptr<kx::FileStream> file = kx::OpenDataFile(connection, path.c_str(), kx::FileStream::kOpenRead);
        if (file) {
            kx::FileAttributes attributes{16, 0, 0, 0, 0};
            file->GetAttributes(&attributes);
            file->Unlock(nullptr, 2);
            file->Unlock("password", 2);
            kx::DeviceBase* device = nullptr;
            const int32_t loaded = file->LoadIntoDevice(&device, 0);
            if ((loaded != 0) != (device != nullptr)) {
                std::abort();
            }
            std::unique_ptr<kx::DeviceBase> owned(device);
            if (auto* templateDevice = dynamic_cast<kx::FileDevice*>(device)) {
                std::vector<uint8_t> status = SizedBuffer(106), header = SizedBuffer(264), memory = SizedBuffer(74);
                std::vector<uint8_t> info = SizedBuffer(216), extra = SizedBuffer(64);
                kx::InformationRequest request;
                request.timing = status.data();
                request.memory = memory.data();
                request.information = header.data();
                templateDevice->GetInfo(&request, 0);
                for (uint32_t type = 0; type < 16; ++type) {
                    std::vector<uint8_t> record = SizedBuffer(300);
                    record[4] = static_cast<uint8_t>(type);
                    kx::InformationRequest typed;
                    typed.display = record.data();
                    templateDevice->GetInfo(&typed, 0);
                }
                templateDevice->GetTemplateInfo(0, info.data(), extra.data());
                // Every block read in every layout, sized first as a caller does, and copied.
                const std::vector<kx::ExtendedInfoBlock> blocks = templateDevice->ExtendedBlocks();
                for (const kx::ExtendedInfoBlock& block : blocks) {
                    for (uint32_t layout = 0; layout <= 4; ++layout) {
                        kx::ExtendedInfoRequest sizing;
                        sizing.modelId = block.kind;
                        sizing.selector = block.part;
                        sizing.kind = layout;
                        if (templateDevice->GetExtendedInfo(&sizing, 0) == 0 || sizing.sizeNeeded == 0) {
                            continue;
                        }
                        std::vector<uint8_t> buffer(sizing.sizeNeeded);
                        kx::ExtendedInfoRequest read = sizing;
                        read.buffer = buffer.data();
                        read.bufferSize = sizing.sizeNeeded;
                        templateDevice->GetExtendedInfo(&read, 0);
                    }
                }
            }
        }
    }
    kx::ConnectionRecord::Destroy(connection);
    return 0;
}
