// The type-1 readings download out of a device's read side: a type-1 device with its model and channels, a
// readings area loaded into the read side and a readings header, all taken from the input:
//   u8 generation (1, 2, 3, 4 or 9 by its value modulo 5), u16 memory word (the ring's bytes), u32
//   first-reading position, u32 header count, u32 interval, u8 record kind (modulo 3), u8 channel asked
//   (modulo 3: 2 is none), u16 first, u16 last (0xFFFF: from the header), u16 recent count, u16 where the
//   loaded bytes begin behind the configuration area, u8 channel count (modulo 3); per channel u8 kind (8, 1,
//   4 or 2 by its value modulo 4), u16 width, i16 decimals, u16 first valid index, u8 logged; then the
//   loaded bytes (all little-endian).
// The output array holds exactly as many entries as the loaded bytes could hold rows; the download never
// writes more entries than that, nor more than it counts, nor more than a recent count asked for.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeadBytes = 26;
constexpr size_t kChannelBytes = 8;
constexpr uint16_t kGenerations[5] = {1, 2, 3, 4, 9};
constexpr uint16_t kKinds[4] = {8, 1, 4, 2};
constexpr size_t kMostLoaded = 8192;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class Connection {
public:
    Connection() : record_(kx::ConnectionRecord::Create(nullptr)) {}
    ~Connection() { kx::ConnectionRecord::Destroy(record_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    kx::ConnectionRecord* get() const { return record_; }

private:
    kx::ConnectionRecord* record_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::platform::LoadLE16;
    using kx::platform::LoadLE32;
    if (size < kHeadBytes) {
        return 0;
    }
    const uint16_t generation = kGenerations[data[0] % 5];
    const uint16_t word = LoadLE16(data + 1);
    const uint32_t oldest = LoadLE32(data + 3);
    const uint32_t headerCount = LoadLE32(data + 7);
    const uint32_t interval = LoadLE32(data + 11);
    const uint32_t kind = data[15] % 3;
    const uint32_t channel = data[16] % 3;
    const uint16_t firstWord = LoadLE16(data + 17);
    const uint16_t lastWord = LoadLE16(data + 19);
    const uint32_t recent = LoadLE16(data + 21);
    const uint32_t loadedAt = LoadLE16(data + 23);
    const size_t count = data[25] % 3;
    size_t at = kHeadBytes;
    if (size < at + count * kChannelBytes) {
        return 0;
    }

    Connection connection;
    std::unique_ptr<kx::DeviceBase> base = kx::DeviceBaseFactory(connection.get(), 1);
    auto* device = dynamic_cast<kx::Type1Device*>(base.get());
    Check(device != nullptr);
    if (device->CreateInfoObject() == 0 || device->CreateModel() == 0) {
        return 0;
    }
    auto* model = dynamic_cast<kx::Type1Model*>(device->Model());
    auto* state = dynamic_cast<kx::Type1DeviceState*>(device->State());
    Check(model != nullptr && state != nullptr);
    model->SetVersion(generation, 0);
    model->SetMemoryWord(word);
    model->Position().firstIndex = oldest;

    std::vector<std::array<uint8_t, kx::kChannelRecordSize>> records(std::max<size_t>(count, 1));
    std::vector<const uint8_t*> pointers;
    for (size_t c = 0; c < count; ++c, at += kChannelBytes) {
        const uint16_t channelKind = kKinds[data[at] % 4];
        std::unique_ptr<kx::Channel> object = channelKind == 8   ? kx::ChannelFactory(connection.get(), 8, 12)
                                              : channelKind == 4 ? kx::ChannelFactory(connection.get(), 4, 1)
                                                                 : kx::ChannelFactory(connection.get(), channelKind, 1);
        if (object && channelKind == 8) {
            object->SetSetting7(1);
        }
        state->SetOwned(static_cast<uint32_t>(c), object.release());
        std::array<uint8_t, kx::kChannelRecordSize>& record = records[c];
        record.fill(0);
        kx::platform::StoreLE32(record.data(), kx::kChannelRecordSize);
        kx::platform::StoreLE16(record.data() + 6, channelKind);
        record[8] = data[at + 7] & 1;
        kx::platform::StoreLE16(record.data() + 16, LoadLE16(data + at + 3));
        kx::platform::StoreLE16(record.data() + 18, std::min<uint16_t>(LoadLE16(data + at + 1), 16));
        kx::platform::StoreLE16(record.data() + 20, LoadLE16(data + at + 5));
        pointers.push_back(record.data());
    }
    state->SetChannelCount(static_cast<uint16_t>(count));

    const size_t loaded = std::min(size - at, kMostLoaded);
    if (loaded != 0) {
        kx::ByteBuffer block;
        block.areaKind = kx::Type1Model::kAreaReadings;
        block.address = model->ConfigAreaSize() + loadedAt;
        block.regionLength = static_cast<uint32_t>(loaded);
        block.Append(data + at, static_cast<uint32_t>(loaded));
        device->ReadSide().StoreBlock(block);
    }

    std::vector<uint8_t> header(kx::kDownloadRecordSize, 0);
    kx::platform::StoreLE32(header.data(), kx::kDownloadRecordSize);
    kx::platform::StoreLE32(header.data() + 12, headerCount);
    kx::platform::StoreLE32(header.data() + 16, interval);
    kx::platform::StoreLE16(header.data() + 20, 2024);
    kx::platform::StoreLE16(header.data() + 22, 3);
    kx::platform::StoreLE16(header.data() + 26, 4);

    // Room for one entry per loaded byte (a row is at least a byte), exactly.
    const size_t room = std::max<size_t>(loaded, 1);
    const size_t entrySize = kind == 0 ? 8 : kind == 1 ? 10 : 26;
    std::unique_ptr<uint8_t[]> out(new uint8_t[room * entrySize]);
    KxReadingsRecord record{};
    record.size = KX_READINGS_RECORD_SIZE;
    (kind == 2 ? record.timedScale : record.scale) = 1;
    (kind == 2 ? record.timedEntries : record.values) = out.get();
    const uint32_t first = firstWord == 0xFFFF ? 0xFFFFFFFFu : firstWord;
    const uint32_t last = lastWord == 0xFFFF ? 0xFFFFFFFFu : lastWord;
    device->ReadingsFromImage(kind, reinterpret_cast<uint8_t*>(&record), channel, first, last, recent, header.data(),
                              pointers.data(), static_cast<uint32_t>(count));
    Check(record.count <= room);
    Check(record.count <= headerCount);
    if (first == 0xFFFFFFFFu) {
        Check(record.count <= recent);
    } else if (last != 0xFFFFFFFFu && last >= first) {
        Check(record.count <= last - first + 1);
    }
    return 0;
}
