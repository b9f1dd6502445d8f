// The type-13/14 decode over arbitrary replies and memory: blocks of region 3 (the clock and identity blocks),
// region 4 (the configuration and the conversion table) and region 1 (the readings memory), with or without the
// header byte a reply keeps, as the device takes them after each exchange (the model's OnReply, the identity
// block to TakeIdentity, the layout page to CompleteIdentity, then AddBlockToBuffers); then the model's decode
// of the read side's image into guarded records (DecodeImage), the same blocks in the order they came
// (DecodeBlocks), the read list built on what the decode left (BuildReadList), and the version read, an
// information read and a readings download served from the read side into an array with a guard behind it
// (GetVersionInfo, GetInfo, GetReadings). What a logger answers, or a data file holds, is outside input.
//
// Input: a 4-byte header, then blocks.
//   0   the records asked for: bit 0 about, 1 status, 2 logging settings, 3 clock, 4 one channel record,
//       5 the option record, 6 the information record, 7 one current-value record
//   1   bits 0-1 the reading summary's layout (3: no summary), bits 2-3 the channel mask, bit 4 an information
//       record of 30 bytes (else 34), bit 5 device type 14 (else 13), bit 6 a summary of 40 bytes (else 48),
//       bit 7 the status record's short form of 200 bytes (else 264)
//   2   bits 0-1 the download's kind (3: no download); bits 2-7 n: 0 reads from the first reading, else the
//       4n most recent
//   3   the download's last reading: 255 the last one, else 8 times the byte
// Each block: its region in bits 0-6 (1, 3 and 4; others passed on as they are) with bit 7 set when its first
// byte is a reply's header byte, its address (16 bits, low byte first), its length (8 bits), then that many
// bytes (fewer when the input ends).
//
// Seeds (fuzz/corpus/Type13Image): the simulated logger's replies of both types, wrapped and not, and its
// damaged ones, written by tests/library/devices/loggers/type13/Type13BadInput_test.cpp.
//
// Invariants: nothing is written past a record's own size nor past the readings array; the device state keeps
// the readings' end at 180 or more and an unwrapped memory's first reading between 180 and the end; every read
// of the read list takes 1 to 8 bytes inside one 8-byte page below 2048, its request bytes saying so, and a
// readings read lies inside the readings memory; a download writes no more readings than the memory holds.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/SystemTime.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using kx::Type13Model;

constexpr size_t kHeaderBytes = 4;
constexpr size_t kBlockHead = 4;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kCurrentRecordSize = 24;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The entry of each readings record kind: value; value and status; value, status and time.
constexpr uint32_t kEntrySize[3] = {8, 10, 26};

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

// A caller's record with guard bytes behind.
struct GuardedRecord {
    explicit GuardedRecord(uint32_t size) : size(size), bytes(size + kGuardBytes, kGuard) {
        std::fill(bytes.begin(), bytes.begin() + size, 0);
        kx::platform::StoreLE32(bytes.data(), size);
    }
    bool GuardIntact() const {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == kGuard; });
    }
    uint8_t* Data() { return bytes.data(); }
    uint32_t size;
    std::vector<uint8_t> bytes;
};

// The records of one information read.
struct Records {
    explicit Records(const uint8_t* header)
        : status((header[1] & 0x80u) != 0 ? 200u : kx::kInformationRecordSize),
          info((header[1] & 0x10u) != 0 ? 30u : 34u), summary((header[1] & 0x40u) != 0 ? 40u : 48u) {
        const uint8_t wanted = header[0];
        pointers[0] = channel.Data();
        request.about = (wanted & 0x01u) != 0 ? about.Data() : nullptr;
        request.information = (wanted & 0x02u) != 0 ? status.Data() : nullptr;
        request.memory = (wanted & 0x04u) != 0 ? settings.Data() : nullptr;
        request.download = (wanted & 0x08u) != 0 ? clock.Data() : nullptr;
        request.channels = (wanted & 0x10u) != 0 ? pointers : nullptr;
        request.channelCount = (wanted & 0x10u) != 0 ? 1 : 0;
        request.timing = (wanted & 0x20u) != 0 ? option.Data() : nullptr;
        request.display = (wanted & 0x40u) != 0 ? info.Data() : nullptr;
        request.probe = (wanted & 0x80u) != 0 ? current.Data() : nullptr;
        request.status = (header[1] & 3u) != 3 ? summary.Data() : nullptr;
        request.statusLayout = static_cast<uint16_t>(header[1] & 3u);
        request.channelMask = (header[1] >> 2) & 3u;
        // The channel record and the summary ask for Fahrenheit.
        kx::platform::StoreLE16(summary.Data() + 8, 2);
        kx::platform::StoreLE16(summary.Data() + 12, 2);
    }
    void CheckGuards() const {
        for (const GuardedRecord* record :
             {&about, &status, &settings, &clock, &channel, &option, &info, &current, &summary}) {
            Check(record->GuardIntact());
        }
    }

    GuardedRecord about{kx::kAboutRecordSize};
    GuardedRecord status;
    GuardedRecord settings{kx::kMemoryRecordSize};
    GuardedRecord clock{kx::kDownloadRecordSize};
    GuardedRecord channel{kx::kChannelRecordSize};
    GuardedRecord option{kx::kTimingRecordSize};
    GuardedRecord info;
    GuardedRecord current{kCurrentRecordSize};
    GuardedRecord summary;
    void* pointers[1] = {};
    kx::InformationRequest request;
};

// What the decode leaves in the state.
void CheckState(const kx::DeviceState* base, uint8_t statusByte) {
    const auto* state = dynamic_cast<const kx::Type13State*>(base);
    Check(state != nullptr);
    if (state->channelFlag == 0) {
        return; // not decoded
    }
    Check(state->channelCount <= 1);
    const uint32_t end = state->endBits / 8;
    Check(end >= Type13Model::kReadingsStart);
    if ((statusByte & Type13Model::kStatusWrapped) == 0) {
        const int64_t mark = state->markBits / 8;
        Check(mark >= Type13Model::kReadingsStart && mark <= end);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || data == nullptr) {
        return 0;
    }
    // A logger that says it is logging makes a request wait for its minute to turn: on a clock of the target's
    // own, which that wait moves on at once.
    kx::platform::FakeClock clock;
    kx::platform::ScopedClock scopedClock(clock);
    Connection connection;
    const uint32_t type = (data[1] & 0x20u) != 0 ? 14 : 13;
    std::unique_ptr<kx::DeviceBase> base = kx::DeviceBaseFactory(connection.record, type);
    auto* device = dynamic_cast<kx::Type13Device*>(base.get());
    Check(device != nullptr);
    device->CreateInfoObject();
    device->CreateModel();
    auto* model = dynamic_cast<Type13Model*>(device->Model());
    Check(model != nullptr);

    // The blocks as the device takes them, and in the order they came.
    kx::BlockList blocks;
    const kx::SystemTime exchanged{2024, 6, 4, 20, 10, 0, 59, 600};
    for (size_t at = kHeaderBytes; at + kBlockHead <= size;) {
        const uint8_t region = data[at] & 0x7Fu;
        const uint32_t prefix = (data[at] & 0x80u) != 0 ? 1 : 0;
        const uint32_t address = kx::platform::LoadLE16(data + at + 1);
        const size_t length = std::min<size_t>(data[at + 3], size - at - kBlockHead);
        const uint8_t* bytes = data + at + kBlockHead;
        at += kBlockHead + length;
        kx::ByteBuffer block;
        block.areaKind = region;
        block.address = address;
        block.prefixLengths = static_cast<uint16_t>(std::min<size_t>(prefix, length));
        block.regionLength = static_cast<uint32_t>(length - block.prefixLengths);
        if (length > 0) {
            block.Append(bytes, static_cast<uint32_t>(length));
        }
        if (region == Type13Model::kRegionRegisters && address == Type13Model::kIdentityAddress) {
            kx::ByteBuffer copy = block;
            model->TakeIdentity(copy);
        } else if (region == Type13Model::kRegionConfig && address == 48) {
            kx::ByteBuffer copy = block;
            model->CompleteIdentity(copy);
        }
        model->OnReply(block, (length & 1) != 0 ? &exchanged : nullptr);
        device->AddBlockToBuffers(block, 1);
        blocks.AppendBlock(block);
    }

    // The decode from the image, and from the blocks as they came.
    Records fromImage(data);
    fromImage.request.state = device->State();
    model->DecodeImage(&fromImage.request, device->ReadSide().Image());
    fromImage.CheckGuards();
    CheckState(device->State(), model->StatusByte());
    Records fromBlocks(data);
    fromBlocks.request.state = device->State();
    model->DecodeBlocks(fromBlocks.request, blocks);
    fromBlocks.CheckGuards();
    CheckState(device->State(), model->StatusByte());

    // The read list on what the decode left, with the readings: every read inside one page of the memory.
    kx::BlockListSet lists;
    kx::InformationRequest readings;
    uint8_t summary[48] = {};
    kx::platform::StoreLE32(summary, sizeof summary);
    readings.information = summary; // any record: the status read's control write is queued too
    readings.status = summary;
    readings.channelMask = 1;
    readings.state = device->State();
    model->BuildReadList(lists, &readings);
    for (const kx::ByteBuffer& request : lists.Requests()) {
        const uint8_t* bytes = request.Data();
        Check(bytes != nullptr && request.Length() >= 4);
        if (bytes[0] != Type13Model::kCommandRead) {
            continue; // the control write
        }
        const uint32_t first = request.address;
        const uint32_t length = request.regionLength;
        Check(length >= 1 && length <= Type13Model::kReadPage);
        Check(first / Type13Model::kReadPage == (first + length - 1) / Type13Model::kReadPage);
        Check(first + length <= Type13Model::kMemoryEnd);
        Check(bytes[3] == length && bytes[1] == (first & 0xFFu));
        if (request.areaKind == Type13Model::kRegionReadings) {
            Check(first >= Type13Model::kReadingsStart);
        }
    }

    // The version read, an information read and a download served from the read side.
    device->GetVersionInfo(nullptr, 0);
    Records served(data);
    served.request.state = nullptr;
    device->GetInfo(&served.request, 0);
    served.CheckGuards();
    const uint32_t kind = data[2] & 3u;
    if (kind != 3) {
        const uint32_t n = data[2] >> 2;
        const uint32_t first = n == 0 ? 0 : kNone;
        const uint32_t last = data[3] == 0xFF ? kNone : data[3] * 8u;
        const uint32_t room = Type13Model::kReadingsLength;
        // The array of each kind, with its guard behind it, is made once and filled afresh for each input; what
        // lies behind the readings written is compared with the guard bytes whole rather than byte by byte (a
        // comparison the fuzzer would trace for each of up to 48600 bytes).
        static const std::vector<uint8_t> guard(size_t{room} * kEntrySize[2] + kGuardBytes, kGuard);
        static std::vector<uint8_t> arrays[3] = {std::vector<uint8_t>(size_t{room} * kEntrySize[0] + kGuardBytes),
                                                 std::vector<uint8_t>(size_t{room} * kEntrySize[1] + kGuardBytes),
                                                 std::vector<uint8_t>(size_t{room} * kEntrySize[2] + kGuardBytes)};
        std::vector<uint8_t>& entries = arrays[kind];
        const size_t length = entries.size();
        std::memcpy(entries.data(), guard.data(), length);
        KxReadingsRecord record{};
        record.size = sizeof record;
        (kind == 2 ? record.timedScale : record.scale) = 1;
        (kind == 2 ? record.timedEntries : record.values) = entries.data();
        device->GetReadings(kind, &record, 0, first, last, 4 * n, 0);
        Check(record.count <= room);
        const size_t written = size_t{record.count} * kEntrySize[kind];
        Check(std::memcmp(entries.data() + written, guard.data(), length - written) == 0);
    }
    return 0;
}
