// The type-2 model over arbitrary replies: status replies (tag entries) as the block engine hands them to the
// model on their way, then the decode of the whole reply list into the caller's records. What a logger
// answers is outside input.
//
// Input: a 2-byte header, then blocks.
//   0   bits 0-1: the logger (0: version 2.4, 1: 2.5, 2: 2.6, all on firmware 2.52; 3: version 3.0 on
//       firmware 3.01); bit 2: the memory has wrapped; bit 3: build a read list for the request afterwards;
//       bit 4: decode from a memory image (below) instead of the reply list
//   1   the records asked for: bit 0 about, 1 status, 2 logging settings, 3 clock, 4 the type's information
//       record, 5 the same one byte too small, 6 two channel records with two current-value records and two
//       reading summaries, 7 the reading summaries in layout mode 2
// Each block: its area kind, its address (u16, low byte first), a length byte, then that many data bytes
// (fewer when the input ends). Area 2 blocks are tag replies behind a 2-byte frame header (0xD1 and the
// length byte); the others are memory blocks without prefixes. From a memory image, an area-2 block is one
// tag entry, stored under its first byte as the device stores the entries it splits off a reply, and the
// memory blocks are stored at their addresses; the image is then decoded for the model's read list.
//
// Invariants: the status replies are always taken; the decode writes nothing past a record's own size nor
// past the caller's chains; a battery percentage lies within 0 to 100; a read list builds for any state the
// replies left.
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 2;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;
constexpr uint32_t kValueRecordSize = 24;
constexpr uint32_t kSummaryRecordSize = 64;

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
    explicit GuardedRecord(uint32_t size) : size(size), bytes(size + kGuardBytes, kGuard) {
        kx::platform::StoreLE32(bytes.data(), size);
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

struct Logger {
    uint16_t major, minor, identMajor, identMinor;
};
constexpr Logger kLoggers[4] = {{2, 4, 2, 52}, {2, 5, 2, 52}, {2, 6, 2, 52}, {3, 0, 3, 1}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    Connection connection;
    kx::Type2DeviceState state(connection.record);
    kx::Type2Model model(connection.record);
    const Logger& logger = kLoggers[data[0] & 3u];
    model.SetVersion(logger.major, logger.minor);
    model.SetIdentVersion(kx::Type2VersionRecord{logger.identMajor, logger.identMinor, 0});
    if ((data[0] & 4u) != 0) {
        model.SetStatusWord(0x0100);
    }

    const bool fromImage = (data[0] & 0x10u) != 0;
    kx::BlockList replies;
    kx::DeviceMemory image;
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
        if (fromImage) {
            block.address = area == kx::kAreaKeyed ? (length > 0 ? bytes[0] : 0) : address;
            block.regionLength = static_cast<uint32_t>(length);
            image.StoreBlock(block);
            continue;
        }
        if (area == kx::kAreaKeyed) {
            block.prefixLengths = 2;
            block.address = length > 0 ? bytes[0] : 0;
            Check(model.OnReply(block, nullptr));
        } else {
            block.address = address;
            block.regionLength = static_cast<uint32_t>(length);
        }
        replies.AppendBlock(block);
    }

    const uint8_t wanted = data[1];
    GuardedRecord about(kx::kAboutRecordSize);
    GuardedRecord status(kx::kInformationRecordSize);
    GuardedRecord settings(kx::kMemoryRecordSize);
    GuardedRecord clock(kx::kDownloadRecordSize);
    GuardedRecord info((wanted & 0x20u) != 0 ? kx::kType2InfoRecordSize - 1 : kx::kType2InfoRecordSize);
    kx::InformationRequest request;
    request.state = &state;
    request.about = (wanted & 0x01u) != 0 ? about.bytes.data() : nullptr;
    request.information = (wanted & 0x02u) != 0 ? status.bytes.data() : nullptr;
    request.memory = (wanted & 0x04u) != 0 ? settings.bytes.data() : nullptr;
    request.download = (wanted & 0x08u) != 0 ? clock.bytes.data() : nullptr;
    request.display = (wanted & 0x30u) != 0 ? info.bytes.data() : nullptr;
    // Two channel records, and two of the sized records of each chain, in one guarded block each.
    GuardedRecord first(kx::kChannelRecordSize);
    GuardedRecord second(kx::kChannelRecordSize);
    void* channels[2] = {first.bytes.data(), second.bytes.data()};
    GuardedRecord values(2 * kValueRecordSize);
    GuardedRecord summaries(2 * kSummaryRecordSize);
    kx::platform::StoreLE32(values.bytes.data() + kValueRecordSize, kValueRecordSize);
    kx::platform::StoreLE32(values.bytes.data(), kValueRecordSize);
    kx::platform::StoreLE32(summaries.bytes.data() + kSummaryRecordSize, kSummaryRecordSize);
    kx::platform::StoreLE32(summaries.bytes.data(), kSummaryRecordSize);
    if ((wanted & 0x40u) != 0) {
        request.channels = channels;
        request.channelCount = 2;
        request.probe = values.bytes.data();
        request.status = summaries.bytes.data();
        request.channelMask = 3;
        request.statusLayout = (wanted & 0x80u) != 0 ? 2 : 0;
    }
    if (fromImage) {
        kx::BlockListSet lists;
        if (model.BuildReadList(lists, &request)) {
            model.DecodeImage(&request, image);
        }
    } else {
        model.DecodeReplies(request, replies);
    }
    for (const GuardedRecord* record :
         {&about, &status, &settings, &clock, &info, &first, &second, &values, &summaries}) {
        Check(record->GuardIntact());
    }
    if (request.information != nullptr) {
        Check(kx::platform::LoadLE16(status.bytes.data() + 26) <= 100);
    }
    if ((data[0] & 8u) != 0) {
        uint8_t summary[64] = {};
        request.status = summary; // the readings memory too
        request.channelMask = 0;
        kx::BlockListSet lists;
        model.BuildReadList(lists, &request);
        Check(lists.Replies().Size() == lists.Requests().Size());
    }
    return 0;
}
