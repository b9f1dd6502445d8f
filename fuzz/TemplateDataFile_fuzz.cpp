// Random files opened as data files and driven through the reading operations of the template file: the
// header check, attributes, unlocking, and the loading of the template device with its records, slots,
// extended blocks and extra block, which is then asked for everything it holds, its blocks in every
// layout. Nothing may crash, leak or read out of bounds, and a device comes back exactly when the load answers 1.
#include "core/base/ExtendedInfoRequest.h"
#include "files/FileDevice.h"
#include "link/DeviceBase.h"

#include "fuzz/DataFileFuzzing.h"

#include <cstdint>
#include <vector>

namespace {

// The template device asked for everything it holds.
void Ask(kx::DeviceBase& device) {
    auto* templateDevice = dynamic_cast<kx::FileDevice*>(&device);
    if (templateDevice == nullptr) {
        return;
    }
    std::vector<uint8_t> status = kx::fuzz::SizedRecord(106), header = kx::fuzz::SizedRecord(264),
                         memory = kx::fuzz::SizedRecord(74);
    std::vector<uint8_t> info = kx::fuzz::SizedRecord(216), extra = kx::fuzz::SizedRecord(64);
    kx::InformationRequest request;
    request.timing = status.data();
    request.memory = memory.data();
    request.information = header.data();
    templateDevice->GetInfo(&request, 0);
    for (uint32_t type = 0; type < 16; ++type) {
        std::vector<uint8_t> record = kx::fuzz::SizedRecord(300);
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

// The file's attributes, its unlocking, then its device.
void Read(kx::FileStream& file) {
    kx::FileAttributes attributes{16, 0, 0, 0, 0};
    file.GetAttributes(&attributes);
    file.Unlock(nullptr, 2);
    file.Unlock("password", 2);
    kx::fuzz::AskEachCycle(file, 1, Ask);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is held in memory and read through its path; both ways of treating the body's checksum.
    static kx::fuzz::MemoryInputFile input("kx-template-fuzz");
    return kx::fuzz::OpenDataFileInput(input, data, size, {.checksumsBothWays = true, .propertyPages = false}, Read);
}
