// The type-1 model's decode over an arbitrary image: a configuration area, a data area, a status reply and a
// recent-readings reply, as a logger of any generation might have answered them. What a logger answers is
// outside input.
//
// Input: a 2-byte header, then the blocks.
//   0   bits 0-2: the generation (0 and 5-7: 1, 1: 2, 2: 3, 3: 4, 4: 9); bits 4-7: the revision
//   1   the records asked for: bit 0 about, 1 status, 2 logging settings, 3 readings header, 4 the family's
//       record, 5 the clock-capability record, 6 two channel records, 7 current readings of both channels
// Then the configuration area (48 or 96 bytes; what the input holds, the rest zero), a length byte and the
// status reply (keyed under its first byte), a length byte and the recent-readings reply, and the data area
// (32 bytes at the data-area start the configuration's memory word gives).
//
// Invariants: the decode writes nothing past a record's own size; the readings header's count never exceeds
// the memory configuration word; the first-reading index lies inside it.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 2;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kChannelRecordSize = 1876;
constexpr uint32_t kCurrentRecordSize = 24;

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
    explicit GuardedRecord(uint32_t size, bool sized = true) : size(size), bytes(size + kGuardBytes, kGuard) {
        std::fill(bytes.begin(), bytes.begin() + size, 0);
        if (sized) {
            kx::platform::StoreLE32(bytes.data(), size);
        }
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

constexpr uint16_t kGenerations[8] = {1, 2, 3, 4, 9, 1, 1, 1};

// Takes up to n bytes of the input from `at`.
std::vector<uint8_t> Take(const uint8_t* data, size_t size, size_t& at, size_t n) {
    const size_t count = at < size ? std::min(n, size - at) : 0;
    std::vector<uint8_t> bytes(data + at, data + at + count);
    at += count;
    return bytes;
}

void StoreArea(kx::DeviceMemory& image, uint32_t area, uint32_t address, std::vector<uint8_t> bytes, uint32_t length) {
    bytes.resize(length);
    kx::ByteBuffer block;
    block.areaKind = area;
    block.address = address;
    block.regionLength = length;
    block.Append(bytes.data(), length);
    image.StoreBlock(block);
}

void StoreKeyed(kx::DeviceMemory& image, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return;
    }
    kx::ByteBuffer block;
    block.areaKind = kx::Type1Model::kAreaKeyed;
    block.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    image.StoreBlock(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    Connection connection;
    kx::Type1DeviceState state(connection.record);
    kx::Type1Model model(connection.record);
    model.AttachState(&state);
    model.SetVersion(kGenerations[data[0] & 7u], data[0] >> 4);
    const uint8_t wanted = data[1];

    size_t at = kHeaderBytes;
    kx::DeviceMemory image;
    const uint32_t areaSize = model.ConfigAreaSize();
    std::vector<uint8_t> area = Take(data, size, at, areaSize);
    area.resize(areaSize);
    StoreArea(image, kx::Type1Model::kAreaConfiguration, 0, area, areaSize);
    const size_t statusLength = at < size ? data[at++] : 0;
    StoreKeyed(image, Take(data, size, at, statusLength));
    const size_t recentLength = at < size ? data[at++] : 0;
    StoreKeyed(image, Take(data, size, at, recentLength));
    // The data area lies where the configuration's memory word puts it.
    kx::ByteBuffer configuration;
    configuration.areaKind = kx::Type1Model::kAreaConfiguration;
    configuration.regionLength = areaSize;
    configuration.Append(area.data(), areaSize);
    model.OnReply(configuration, nullptr);
    if (model.DataAreaStart() != 0) {
        StoreArea(image, kx::Type1Model::kAreaData, model.DataAreaStart(), Take(data, size, at, 32), 32);
    }

    GuardedRecord about(kx::kAboutRecordSize);
    GuardedRecord status(kx::type1records::status::kLongFormSize);
    GuardedRecord settings(74);
    GuardedRecord header(56);
    GuardedRecord family(kx::type1records::memory::kSize);
    GuardedRecord timing(106);
    GuardedRecord first(kChannelRecordSize);
    GuardedRecord second(kChannelRecordSize);
    GuardedRecord current(2 * kCurrentRecordSize, false);
    kx::platform::StoreLE32(current.bytes.data(), kCurrentRecordSize);
    kx::platform::StoreLE32(current.bytes.data() + kCurrentRecordSize, kCurrentRecordSize);
    void* channels[2] = {first.bytes.data(), second.bytes.data()};

    kx::InformationRequest request;
    request.state = &state;
    request.about = (wanted & 0x01u) != 0 ? about.bytes.data() : nullptr;
    request.information = (wanted & 0x02u) != 0 ? status.bytes.data() : nullptr;
    request.memory = (wanted & 0x04u) != 0 ? settings.bytes.data() : nullptr;
    request.download = (wanted & 0x08u) != 0 ? header.bytes.data() : nullptr;
    request.display = (wanted & 0x10u) != 0 ? family.bytes.data() : nullptr;
    request.timing = (wanted & 0x20u) != 0 ? timing.bytes.data() : nullptr;
    if ((wanted & 0x40u) != 0) {
        request.channels = channels;
        request.channelCount = 2;
    }
    if ((wanted & 0x80u) != 0) {
        request.probe = current.bytes.data();
        request.channelMask = 3;
    }
    const bool decoded = model.DecodeImage(&request, image);

    for (const GuardedRecord* record :
         {&about, &status, &settings, &header, &family, &timing, &first, &second, &current}) {
        Check(record->GuardIntact());
    }
    if (decoded) {
        Check(model.Position().firstIndex <= model.MemoryWord());
        if (request.download != nullptr) {
            Check(kx::platform::LoadLE32(header.bytes.data() + kx::type1records::header::kCount) <= model.MemoryWord());
        }
    }
    return 0;
}
