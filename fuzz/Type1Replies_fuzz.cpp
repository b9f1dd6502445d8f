// The type-1 logger over arbitrary memory and replies: a configuration area, a data area, a readings area,
// a status reply and a recent-readings reply as the read plan would have loaded them into the device's read
// side, decoded into guarded records (Type1Model::DecodeImage), then one channel's readings downloaded out
// of the same image (Type1Device::ReadingsFromImage) as GetReadings does after its information reads. What a
// logger answers is outside input.
//
// Input: a 3-byte header, then blocks.
//   0   bits 0-2: the generation (0: 1, 1: 2, 2: 3, 3: 4, 4 to 7: 9); bits 4-7: the revision
//   1   bits 0-3: the model id; bit 4: take the identity from the status reply in the image (when there is
//       one) as identification does; bits 5-6: the readings record kind (3 counts as 2); bit 7: the most
//       recent readings (first index -1) instead of first to last
//   2   the records asked for: bit 0 about, 1 status (long form), 2 settings, 3 readings header, 4 the
//       type's memory record, 5 the clock-capability record, 6 current-reading records for both channels,
//       7 the status record in its short form
// Each block: its area kind, its address (u16, low byte first), a length byte, then that many data bytes
// (fewer when the input ends). A keyed block (area 2) is stored under its first byte, as the device stores
// the status reply (A0) and the recent-readings reply (E8); the others at their addresses.
//
// Invariants: nothing is written past a record's own size nor past the readings array's entries; the
// download counts no more entries than the array has room for.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 3;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kCurrentRecordSize = 24;
constexpr uint32_t kShortStatusSize = 164;
constexpr uint32_t kType1MemoryRecordSize = 36;
constexpr uint32_t kRoom = 64; // entries of the readings array
constexpr uint16_t kGenerations[8] = {1, 2, 3, 4, 9, 9, 9, 9};

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

// A caller's record with guard bytes behind its size.
struct GuardedRecord {
    explicit GuardedRecord(uint32_t size, uint32_t sizeWord = 0) : size(size), bytes(size + kGuardBytes, kGuard) {
        kx::platform::StoreLE32(bytes.data(), sizeWord != 0 ? sizeWord : size);
    }
    bool GuardIntact() const {
        for (uint32_t i = size; i < bytes.size(); ++i) {
            if (bytes[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    uint32_t size;
    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || data == nullptr) {
        return 0;
    }
    Connection connection;
    std::unique_ptr<kx::DeviceBase> base = kx::DeviceBaseFactory(connection.record, kx::Type1Device::kDeviceType);
    auto* device = dynamic_cast<kx::Type1Device*>(base.get());
    Check(device != nullptr);
    device->CreateInfoObject();
    device->CreateModel();
    auto* model = dynamic_cast<kx::Type1Model*>(device->Model());
    auto* state = dynamic_cast<kx::Type1DeviceState*>(device->State());
    Check(model != nullptr && state != nullptr);
    model->SetVersion(kGenerations[data[0] & 7u], static_cast<uint16_t>(data[0] >> 4));
    model->SetIdWord(static_cast<uint16_t>(data[1] & 15u));

    kx::TransferBuffer& readSide = device->ReadSide();
    for (size_t at = kHeaderBytes; at + 4 <= size;) {
        const uint8_t area = data[at];
        const uint32_t address = kx::platform::LoadLE16(data + at + 1);
        const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
        const uint8_t* bytes = data + at + 4;
        at += 4 + length;
        kx::ByteBuffer block;
        block.areaKind = area;
        if (length > 0) {
            block.Append(bytes, static_cast<uint32_t>(length));
        }
        block.address = area == kx::Type1Model::kAreaKeyed ? (length > 0 ? bytes[0] : 0) : address;
        block.regionLength = static_cast<uint32_t>(length);
        readSide.StoreBlock(block);
    }

    // Identification from the status reply, as the device's status exchange hands it to the model.
    if ((data[1] & 0x10u) != 0) {
        kx::ByteBuffer reply;
        reply.areaKind = kx::Type1Model::kAreaKeyed;
        reply.address = kx::Type1Model::kCommandStatus;
        reply.regionLength = kx::Type1Model::kStatusReplyLength;
        if (readSide.Image().ReadBlock(reply)) {
            model->TakeIdentity(reply);
        }
    }

    const uint8_t wanted = data[2];
    GuardedRecord about(kx::kAboutRecordSize);
    GuardedRecord status((wanted & 0x80u) != 0 ? kShortStatusSize : kx::kInformationRecordSize);
    GuardedRecord settings(kx::kMemoryRecordSize);
    GuardedRecord header(kx::kDownloadRecordSize);
    GuardedRecord memory(kType1MemoryRecordSize);
    GuardedRecord timing(kx::kTimingRecordSize);
    GuardedRecord first(kx::kChannelRecordSize);
    GuardedRecord second(kx::kChannelRecordSize);
    void* channels[2] = {first.bytes.data(), second.bytes.data()};
    // Two current-reading records packed in one guarded block, each with its size and the unit asked for.
    GuardedRecord current(2 * kCurrentRecordSize, kCurrentRecordSize);
    kx::platform::StoreLE32(current.bytes.data() + kCurrentRecordSize, kCurrentRecordSize);
    kx::platform::StoreLE16(current.bytes.data() + 6, 1);
    kx::platform::StoreLE16(current.bytes.data() + kCurrentRecordSize + 6, 2);

    kx::InformationRequest request;
    request.state = state;
    request.about = (wanted & 0x01u) != 0 ? about.bytes.data() : nullptr;
    request.information = (wanted & 0x82u) != 0 ? status.bytes.data() : nullptr;
    request.memory = (wanted & 0x04u) != 0 ? settings.bytes.data() : nullptr;
    request.download = header.bytes.data(); // the download needs it
    request.display = (wanted & 0x10u) != 0 ? memory.bytes.data() : nullptr;
    request.timing = (wanted & 0x20u) != 0 ? timing.bytes.data() : nullptr;
    request.probe = (wanted & 0x40u) != 0 ? current.bytes.data() : nullptr;
    request.channels = channels;
    request.channelCount = 2;
    request.channelMask = 3;
    const bool decoded = model->DecodeImage(&request, readSide.Image());

    for (const GuardedRecord* record :
         {&about, &status, &settings, &header, &memory, &timing, &first, &second, &current}) {
        Check(record->GuardIntact());
    }
    if (!decoded) {
        return 0;
    }

    // One channel's readings out of the same image, as GetReadings takes them after its information reads.
    const uint32_t kind = std::min<uint32_t>((data[1] >> 5) & 3u, 2);
    const uint32_t entrySize = kind == 0 ? 8 : kind == 1 ? 10 : 26;
    std::vector<uint8_t> entries(size_t{kRoom} * entrySize + kGuardBytes, kGuard);
    for (uint32_t channel = 0; channel < 2; ++channel) {
        std::fill(entries.begin(), entries.end(), kGuard);
        KxReadingsRecord record{};
        record.size = KX_READINGS_RECORD_SIZE;
        (kind == 2 ? record.timedScale : record.scale) = static_cast<uint16_t>(channel == 0 ? 1 : 8);
        (kind == 2 ? record.timedEntries : record.values) = entries.data();
        const bool recent = (data[1] & 0x80u) != 0;
        const uint8_t* pointers[2] = {first.bytes.data(), second.bytes.data()};
        device->ReadingsFromImage(kind, reinterpret_cast<uint8_t*>(&record), channel, recent ? 0xFFFFFFFFu : 0,
                                  recent ? 0xFFFFFFFFu : kRoom - 1, recent ? kRoom : 0, header.bytes.data(), pointers,
                                  state->ChannelCount());
        Check(record.count <= kRoom);
        for (size_t i = size_t{record.count} * entrySize; i < entries.size(); ++i) {
            Check(entries[i] == kGuard);
        }
    }
    return 0;
}
