#pragma once

// A type-3 logger's status reply and memory image taken through what a download does with them, by a real
// type-3 device and its model, with every record the caller hands in guarded: the status reply to the model's
// TakeIdentity and OnReply, the memory to OnReply and the read plan (PlanReadings: where the oldest reading
// lies, the ring's write position checked), the image to DecodeImage, and when the decode answers, the
// memory to the device's read side and the readings out of it by the download's decoder
// (Type3Device::ReadingsFromImage) in the record kind asked for. Shared by the fuzz target
// (fuzz/Type3Image_fuzz.cpp) and the bad-input test (tests/library/devices/loggers/type3/Type3BadInput_test.cpp).
//
// Input: an 8-byte header, the status reply (13 bytes: 0xA0 and 12 more), then the memory from address 0
// (at most 2048 bytes; missing bytes count as zeros).
//   0   the firmware's minor version (the layout) the device starts from, 1 its major, 2 its model id (the
//       status reply's byte 9 and 10 then set what the logger says)
//   3   the readings' record kind (0 to 2; above counts modulo 3)
//   4   the status reply's length (above 13 counts as 13)
//   5-7 unused
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type3/Type3Device.h"
#include "devices/loggers/type3/Type3Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include "fuzz/GuardedImageInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kx::type3input {

constexpr size_t kHeaderBytes = 8;
constexpr size_t kStatusAt = kHeaderBytes;
constexpr size_t kMemoryAt = kStatusAt + Type3Model::kStatusReplyLength;
constexpr uint32_t kMemoryBytes = Type3Model::kMemorySize;
// The readings record: its size, the count (u32 at 4), the scales (u16 at 8 and 12), the arrays (at 32, 40).
constexpr uint32_t kReadingsRecordSize = 48;
constexpr uint32_t kReadingsCount = 4;
constexpr uint32_t kReadingsArray[3] = {32, 32, 40};
constexpr uint32_t kReadingsScale[3] = {12, 12, 8};
constexpr uint32_t kEntrySize[3] = {8, 10, 26};
// The download record's count of readings held (u32).
constexpr uint32_t kDownloadCount = 12;

using imageinput::GuardedRecord;
using imageinput::GuardedRequest;
using imageinput::TakeCode;

// What the run gave: the codes of each step (0 when it answered), what was decoded, and whether every record
// and array kept to its room.
struct Outcome {
    uint32_t identityCode = 0;
    uint32_t planCode = 0;
    bool decoded = false;
    uint32_t decodeCode = 0;
    uint32_t decodeExtended = 0;
    uint32_t count = 0;    // readings held, as the download record gives them
    uint32_t capacity = 0; // the layout's ring
    bool readingsRead = false;
    uint32_t readingsCode = 0;
    uint32_t readingsWritten = 0;
    bool guardsIntact = true;
};

inline ByteBuffer StatusBlock(const uint8_t* bytes, uint32_t length) {
    ByteBuffer block;
    block.areaKind = Type3Model::kAreaKeyedBlock;
    block.address = Type3Model::kCommandStatus;
    block.regionLength = Type3Model::kStatusRegion;
    if (length != 0) {
        block.Append(bytes, length);
    }
    return block;
}

inline ByteBuffer MemoryBlock(const uint8_t* bytes, uint32_t length) {
    ByteBuffer block;
    block.areaKind = Type3Model::kAreaMemory;
    block.address = 0;
    block.Append(bytes, length);
    block.regionLength = block.Length();
    return block;
}

// The input's header, status reply and memory through the download; see the file's head.
inline Outcome Run(const uint8_t* data, size_t size) {
    Outcome out;
    std::vector<uint8_t> input(data, data + std::min<size_t>(size, kMemoryAt + kMemoryBytes));
    if (input.size() < kMemoryAt + kMemoryBytes) {
        input.resize(kMemoryAt + kMemoryBytes, 0);
    }
    const uint8_t* h = input.data();
    const uint32_t kind = h[3] % 3u;
    const uint32_t statusLength = std::min<uint32_t>(h[4], Type3Model::kStatusReplyLength);

    ConnectionRecord* connection = ConnectionRecord::Create(nullptr);
    {
        std::unique_ptr<DeviceBase> base = DeviceBaseFactory(connection, Type3Model::kDeviceType);
        auto* device = dynamic_cast<Type3Device*>(base.get());
        if (device == nullptr) {
            out.guardsIntact = false;
            ConnectionRecord::Destroy(connection);
            return out;
        }
        device->CreateInfoObject();
        device->CreateModel();
        auto* model = dynamic_cast<Type3Model*>(device->Model());
        if (model == nullptr) {
            out.guardsIntact = false;
            ConnectionRecord::Destroy(connection);
            return out;
        }
        model->SetVersion(h[1], h[0]);
        model->SetIdWord(h[2]);

        // The status reply as the identity read hands it on, then as the read plan's first block.
        DeviceMemory image;
        ByteBuffer status = StatusBlock(input.data() + kStatusAt, statusLength);
        {
            ByteBuffer copy = status;
            model->TakeIdentity(copy);
            out.identityCode = TakeCode(connection);
        }
        {
            ByteBuffer copy = status;
            model->OnReply(copy, nullptr);
        }
        if (statusLength != 0) {
            image.StoreBlock(status);
        }
        // The memory: the header as the read plan reads it, the readings placed by it.
        const ByteBuffer memory = MemoryBlock(input.data() + kMemoryAt, kMemoryBytes);
        {
            ByteBuffer header = MemoryBlock(input.data() + kMemoryAt, model->HeaderSize());
            model->OnReply(header, nullptr);
            BlockListSet lists;
            model->PlanReadings(lists);
            out.planCode = TakeCode(connection);
        }
        image.StoreBlock(memory);

        // The decode into guarded records: the typed record of 52 bytes, one channel and a probe record of 24.
        GuardedRequest records(52, 1, false, 24);
        InformationRequest& request = records.request;
        request.channelMask = 1;
        request.state = device->State();
        out.decoded = model->DecodeImage(&request, image);
        out.decodeCode = TakeCode(connection, &out.decodeExtended);
        out.capacity = model->Capacity();
        out.guardsIntact = out.guardsIntact && records.Intact();

        // The readings out of the memory as the download takes them, into an array as long as the count.
        if (out.decoded) {
            out.count = platform::LoadLE32(records.download.Data() + kDownloadCount);
            device->ReadSide().StoreBlock(memory);
            const uint32_t room = std::min(out.count, kMemoryBytes);
            GuardedRecord array(room * kEntrySize[kind]);
            std::fill(array.bytes.begin(), array.bytes.begin() + array.size, uint8_t{0});
            uint8_t record[kReadingsRecordSize] = {};
            platform::StoreLE32(record, sizeof record);
            platform::StoreLE16(record + kReadingsScale[kind], 2);
            uint8_t* arrayPointer = room != 0 ? array.Data() : nullptr;
            std::memcpy(record + kReadingsArray[kind], &arrayPointer, sizeof arrayPointer);
            out.readingsRead = device->ReadingsFromImage(kind, record, 0, 0xFFFFFFFF, 0, records.download.Data(),
                                                         records.channels[0].Data()) != 0;
            out.readingsCode = TakeCode(connection);
            out.readingsWritten = platform::LoadLE32(record + kReadingsCount);
            out.guardsIntact = out.guardsIntact && array.Intact() && out.readingsWritten <= room;
        }
    }
    ConnectionRecord::Destroy(connection);
    return out;
}

// The input of a header, a status reply and a memory image.
inline std::vector<uint8_t> Input(uint8_t minor, uint8_t major, uint8_t modelId, uint8_t kind,
                                  const std::vector<uint8_t>& status, const std::vector<uint8_t>& memory) {
    std::vector<uint8_t> input = {
        minor, major, modelId, kind, static_cast<uint8_t>(std::min<size_t>(status.size(), 255)), 0, 0, 0};
    std::vector<uint8_t> reply = status;
    reply.resize(Type3Model::kStatusReplyLength, 0);
    input.insert(input.end(), reply.begin(), reply.end());
    input.insert(input.end(), memory.begin(), memory.end());
    return input;
}

} // namespace kx::type3input
