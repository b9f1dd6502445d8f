// The type-4 decode over arbitrary replies and memory: identification replies and memory blocks as the
// device hands them to the model after each exchange (OnReply), to identification (TakeIdentity with the
// identification reply, CompleteIdentity with the block that holds item 41), and, stored in the read side's
// image as the device stores them, decoded into guarded records (DecodeImage). What a logger answers is
// outside input.
//
// Input: a 4-byte header, then blocks.
//   0   the model's version before the replies: major in the high nibble, minor in the low one
//   1   the records asked for: bit 0 about, 1 status (long form), 2 settings, 3 clock, 4 the InfoRecord,
//       5 two current-value records (channel mask 3), 6 the channel record, 7 a readings record (the
//       reading-summary chain)
//   2   the InfoRecord's size word (below 53; 0 when the record is left out)
//   3   bits 0-6: the status record's size when bit 1 of byte 1 is clear (100 + the value), else the long
//       form; bit 7: the settings record at 59 bytes instead of 74
// Each block: its area kind (2 keyed, 3 memory, others passed on as they are), its address (u16, low byte
// first), a length byte, then that many data bytes (fewer when the input ends). A keyed block is stored under
// its first byte, as the device stores the identification reply (A0).
//
// Seeds (fuzz/corpus/Type4Image): the simulated logger's replies and memory of every version, wrapped and
// not, and its damaged ones, written by tests/library/devices/loggers/type4/Type4BadInput_test.cpp.
//
// Invariants: nothing is written past a record's own size; the channel mask the decode leaves names only
// channels that were asked for.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/SystemTime.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kCurrentRecordSize = 24;
constexpr uint32_t kReadingsRecordSize = 48;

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
        if (size >= 4) {
            kx::platform::StoreLE32(bytes.data(), sizeWord != 0 ? sizeWord : size);
        }
    }
    bool GuardIntact() const {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == kGuard; });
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
    kx::Type4Model model(connection.record);
    kx::Type4DeviceState state(connection.record);
    model.SetVersion(static_cast<uint16_t>(data[0] >> 4), static_cast<uint16_t>(data[0] & 15u));

    kx::DeviceMemory image;
    const kx::SystemTime exchanged{2024, 3, 5, 1, 12, 0, 59, 600};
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
        block.address = area == kx::Type4Model::kAreaKeyed ? (length > 0 ? bytes[0] : 0) : address;
        block.regionLength = static_cast<uint32_t>(length);
        if (area == kx::Type4Model::kAreaKeyed) {
            kx::ByteBuffer reply = block;
            model.TakeIdentity(reply);
        } else if (area == kx::Type4Model::kAreaMemory) {
            kx::ByteBuffer copy = block;
            model.CompleteIdentity(copy);
        }
        model.OnReply(block, (length & 1) != 0 ? &exchanged : nullptr);
        image.StoreBlock(block);
    }

    const uint8_t wanted = data[1];
    const uint32_t infoSize = data[2] % 53u;
    GuardedRecord about(kx::kAboutRecordSize);
    GuardedRecord status((wanted & 0x02u) != 0 ? kx::kInformationRecordSize : 100u + (data[3] & 0x7Fu));
    GuardedRecord settings((data[3] & 0x80u) != 0 ? 59u : kx::kMemoryRecordSize);
    GuardedRecord clock(kx::kDownloadRecordSize);
    GuardedRecord info(std::max<uint32_t>(infoSize, 4));
    GuardedRecord channel(kx::kChannelRecordSize);
    kx::platform::StoreLE16(channel.bytes.data() + 66 + 3 * 108 + 2, static_cast<uint16_t>(data[0] & 1u ? 2 : 1));
    void* channels[1] = {channel.bytes.data()};
    GuardedRecord current(2 * kCurrentRecordSize, kCurrentRecordSize);
    kx::platform::StoreLE32(current.bytes.data() + kCurrentRecordSize, kCurrentRecordSize);
    kx::platform::StoreLE16(current.bytes.data() + 6, 1);
    kx::platform::StoreLE16(current.bytes.data() + kCurrentRecordSize + 6, 8);
    GuardedRecord readings(kReadingsRecordSize);

    kx::InformationRequest request;
    request.state = &state;
    request.about = (wanted & 0x01u) != 0 ? about.bytes.data() : nullptr;
    request.information = (wanted & 0x02u) != 0 || data[3] != 0 ? status.bytes.data() : nullptr;
    request.memory = (wanted & 0x04u) != 0 ? settings.bytes.data() : nullptr;
    request.download = (wanted & 0x08u) != 0 ? clock.bytes.data() : nullptr;
    request.display = (wanted & 0x10u) != 0 && infoSize >= 4 ? info.bytes.data() : nullptr;
    request.probe = (wanted & 0x20u) != 0 ? current.bytes.data() : nullptr;
    request.channels = (wanted & 0x40u) != 0 ? channels : nullptr;
    request.channelCount = (wanted & 0x40u) != 0 ? 1 : 0;
    request.status = (wanted & 0x80u) != 0 ? readings.bytes.data() : nullptr;
    request.statusLayout = static_cast<uint16_t>(data[0] % 3u);
    request.channelMask = 3;
    model.DecodeImage(&request, image);

    for (const GuardedRecord* record : {&about, &status, &settings, &clock, &info, &channel, &current, &readings}) {
        Check(record->GuardIntact());
    }
    Check((request.channelMask & ~3u) == 0);
    return 0;
}
