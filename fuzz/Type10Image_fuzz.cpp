// The type-10 decode over arbitrary replies and memory: identification replies, tag lists and memory blocks
// as the device takes them after each exchange (AddBlockToBuffers, which splits a tag list into one record per
// tag, then the model's OnReply; TakeIdentity with an identification reply, CompleteIdentity with the
// configuration block at 0), then the model's decode of the read side's image into guarded records
// (DecodeImage), the same blocks in the order they came (DecodeBlocks), the read list built on what the
// decode left (BuildReadList, with the custom-probe block's address resolved as PrepareRequest resolves it),
// and the readings of one channel out of the image (ReadingsFromImage). What a logger answers is outside input.
//
// Input: a 4-byte header, then blocks.
//   0   the model's version before the replies: major in the high nibble, minor in the low one
//   1   the records asked for: bit 0 about, 1 status (long form, else 200 bytes), 2 logging settings, 3 clock,
//       4 the typed record, 5 the option record, 6 three channel records, 7 three current-value records
//   2   bits 0-1 the summary chain's form (3: no chain), bits 2-4 the channel mask, bit 5 a typed record of
//       16 bytes, bit 6 an option record of 29 bytes, bit 7 the readings of one channel out of the image
//   3   bits 0-1 the readings record's kind (3: kind 2), bits 2-3 its channel (3: a channel the logger has
//       not), bits 4-5 its first reading
// Each block: its area kind (2 keyed, 1, 3 and 4 memory, others passed on as they are), its address (24 bits,
// low byte first; cut to 18 bits), its length (16 bits, low byte first), then that many data bytes (fewer
// when the input ends). A keyed block is keyed by its first byte, as the device keeps replies.
//
// Seeds (fuzz/corpus/Type10Image): the simulated logger's replies and memory of every version, wrapped and
// not, and its damaged ones, written by tests/library/devices/loggers/type10/Type10BadInput_test.cpp.
//
// Invariants: nothing is written past a record's own size nor past the readings array the record names; the
// channel mask a current-value read leaves names only channels asked for; a read-list piece of the reading
// memory lies behind the configuration memory, holds 1 to 192 bytes and stays inside one chip; a resolved
// custom-probe address lies behind the configuration memory.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/SystemTime.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10Model.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kBlockHead = 6;
constexpr uint32_t kAddressMask = 0x3FFFF;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kChannels = 3;
constexpr uint32_t kCurrentRecordSize = 24;
constexpr uint32_t kSummarySize = 40;
// The entry of each readings record kind: value; value and status; value, status and time.
constexpr uint32_t kEntrySize[3] = {8, 10, 26};
constexpr uint32_t kReadingsEntries = 16;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

// A caller's record, or a chain of them, with guard bytes behind.
struct GuardedRecord {
    explicit GuardedRecord(uint32_t size, uint32_t each = 0) : size(size), bytes(size + kGuardBytes, kGuard) {
        const uint32_t step = each != 0 ? each : size;
        for (uint32_t at = 0; step >= 4 && at + step <= size; at += step) {
            std::fill(bytes.begin() + at, bytes.begin() + at + step, 0);
            kx::platform::StoreLE32(bytes.data() + at, step);
        }
    }
    bool GuardIntact() const {
        return std::all_of(bytes.begin() + size, bytes.end(), [](uint8_t b) { return b == kGuard; });
    }
    uint8_t* Data() { return bytes.data(); }
    uint32_t size;
    std::vector<uint8_t> bytes;
};

// The records of one decode.
struct Records {
    explicit Records(const uint8_t* header)
        : status((header[1] & 0x02u) != 0 ? kx::kInformationRecordSize : 200u),
          info((header[2] & 0x20u) != 0 ? 16u : 60u), option((header[2] & 0x40u) != 0 ? 29u : kx::kTimingRecordSize) {
        for (auto& channel : channels) {
            channel = std::make_unique<GuardedRecord>(kx::kChannelRecordSize);
            pointers[&channel - channels] = channel->Data();
        }
        const uint8_t wanted = header[1];
        request.about = (wanted & 0x01u) != 0 ? about.Data() : nullptr;
        request.information = status.Data();
        request.memory = (wanted & 0x04u) != 0 ? settings.Data() : nullptr;
        request.download = (wanted & 0x08u) != 0 ? clock.Data() : nullptr;
        request.display = (wanted & 0x10u) != 0 ? info.Data() : nullptr;
        request.timing = (wanted & 0x20u) != 0 ? option.Data() : nullptr;
        request.channels = (wanted & 0x40u) != 0 ? pointers : nullptr;
        request.channelCount = (wanted & 0x40u) != 0 ? kChannels : 0;
        request.probe = (wanted & 0x80u) != 0 ? current.Data() : nullptr;
        request.status = (header[2] & 3u) != 3 ? summaries.Data() : nullptr;
        request.statusLayout = static_cast<uint16_t>(header[2] & 3u);
        request.channelMask = (header[2] >> 2) & 7u;
        // The current values in the unit each record asks for: Celsius, Fahrenheit, none.
        kx::platform::StoreLE16(current.Data() + 6, 1);
        kx::platform::StoreLE16(current.Data() + kCurrentRecordSize + 6, 2);
    }
    void CheckGuards() const {
        for (const GuardedRecord* record : {&about, &status, &settings, &clock, &info, &option, &current, &summaries}) {
            Check(record->GuardIntact());
        }
        for (const auto& channel : channels) {
            Check(channel->GuardIntact());
        }
    }

    GuardedRecord about{kx::kAboutRecordSize};
    GuardedRecord status;
    GuardedRecord settings{kx::kMemoryRecordSize};
    GuardedRecord clock{kx::kDownloadRecordSize};
    GuardedRecord info;
    GuardedRecord option;
    GuardedRecord current{kChannels * kCurrentRecordSize, kCurrentRecordSize};
    GuardedRecord summaries{kChannels * kSummarySize, kSummarySize};
    std::unique_ptr<GuardedRecord> channels[kChannels];
    void* pointers[kChannels] = {};
    kx::InformationRequest request;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || data == nullptr) {
        return 0;
    }
    Connection connection;
    std::unique_ptr<kx::DeviceBase> base = kx::DeviceBaseFactory(connection.record, kx::Type10Device::kDeviceType);
    auto* device = dynamic_cast<kx::Type10Device*>(base.get());
    Check(device != nullptr);
    device->CreateInfoObject();
    device->CreateModel();
    auto* model = dynamic_cast<kx::Type10Model*>(device->Model());
    Check(model != nullptr);
    model->SetVersion(static_cast<uint16_t>(data[0] >> 4), static_cast<uint16_t>(data[0] & 15u));

    // The blocks as the device takes them, and in the order they came.
    kx::BlockList blocks;
    const kx::SystemTime exchanged{2024, 3, 5, 1, 12, 0, 59, 600};
    for (size_t at = kHeaderBytes; at + kBlockHead <= size;) {
        const uint8_t area = data[at];
        const uint32_t address =
            (data[at + 1] | uint32_t{data[at + 2]} << 8 | uint32_t{data[at + 3]} << 16) & kAddressMask;
        const size_t length = std::min<size_t>(kx::platform::LoadLE16(data + at + 4), size - at - kBlockHead);
        const uint8_t* bytes = data + at + kBlockHead;
        at += kBlockHead + length;
        kx::ByteBuffer block;
        block.areaKind = area;
        if (length > 0) {
            block.Append(bytes, static_cast<uint32_t>(length));
        }
        block.address = area == kx::Type10Model::kAreaKeyed ? (length > 0 ? bytes[0] : 0) : address;
        block.regionLength = static_cast<uint32_t>(length);
        if (area == kx::Type10Model::kAreaKeyed && length > 0 && bytes[0] == kx::Type10Model::kReplyIdentity) {
            kx::ByteBuffer reply = block;
            model->TakeIdentity(reply);
        } else if (area == kx::Type10Model::kAreaConfig && address == 0) {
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
    if (fromImage.request.probe != nullptr) {
        Check((fromImage.request.channelMask & ~7u) == 0);
    }
    Records fromBlocks(data);
    fromBlocks.request.state = device->State();
    model->DecodeBlocks(fromBlocks.request, blocks);
    fromBlocks.CheckGuards();

    // The read list on what the decode left: the custom-probe address resolved, every reading piece inside
    // one chip of the memory behind the configuration.
    kx::BlockListSet lists;
    kx::InformationRequest readings;
    uint8_t summary[kSummarySize] = {};
    kx::platform::StoreLE32(summary, kSummarySize);
    readings.status = summary;
    readings.channelMask = 1;
    if (model->BuildReadList(lists, &readings)) {
        const uint64_t page = model->PageSize();
        for (kx::ByteBuffer& reply : lists.Replies()) {
            if (reply.areaKind == kx::Type10Model::kAreaCustomProbe) {
                model->PrepareReply(reply);
                Check(reply.areaKind == 0 || reply.address >= kx::Type10Model::kCustomProbeLowest);
            } else if (reply.areaKind == kx::Type10Model::kAreaReadings) {
                const uint64_t first = reply.address;
                const uint64_t last = first + reply.regionLength - 1;
                Check(reply.regionLength >= 1 && reply.regionLength <= kx::Type10Model::kReadingPiece);
                Check(first >= kx::Type10Model::kConfigLength);
                Check(first / page == last / page);
            }
        }
        for (kx::ByteBuffer& request : lists.Requests()) {
            model->PrepareRequest(request);
        }
    }

    // One channel's readings out of the image, into an array of a few entries with a guard behind it.
    if ((data[2] & 0x80u) != 0 && fromImage.request.download != nullptr && fromImage.request.channels != nullptr) {
        const uint32_t kind = std::min<uint32_t>(data[3] & 3u, 2);
        const uint32_t channel = (data[3] >> 2) & 3u;
        const uint32_t first = (data[3] >> 4) & 3u;
        std::vector<uint8_t> entries(kReadingsEntries * kEntrySize[kind] + kGuardBytes, kGuard);
        KxReadingsRecord record{};
        record.size = sizeof record;
        (kind == 2 ? record.timedEntries : record.values) = entries.data();
        const uint8_t* channelRecords[kChannels] = {fromImage.channels[0]->Data(), fromImage.channels[1]->Data(),
                                                    fromImage.channels[2]->Data()};
        device->ReadingsFromImage(kind, reinterpret_cast<uint8_t*>(&record), channel, first,
                                  first + kReadingsEntries - 1, 0,
                                  static_cast<const uint8_t*>(fromImage.request.download), channelRecords, kChannels);
        Check(record.count <= kReadingsEntries);
        Check(std::all_of(entries.end() - kGuardBytes, entries.end(), [](uint8_t b) { return b == kGuard; }));
    }
    return 0;
}
