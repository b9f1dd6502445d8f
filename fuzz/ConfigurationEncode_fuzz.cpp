// The configuration encoders of types 1, 3, 5, 9, 10, 13 and 14 against a state decoded from arbitrary replies:
// the device's own exchanges answered by the input as the block engine takes answers on a line
// (fuzz/DeviceReplyRun.h), its records then read from what it kept (GetInfo), one byte of them changed as a
// caller may change it, and those records written back: the model's EncodeConfiguration against the write side,
// then the device's SetInfo, which merges a record with both start bits set into what the device holds, encodes
// and counts the writes as done. What a logger answers is outside input, and so are the records a caller hands
// back.
//
// Input: a 6-byte header, then the exchanges in the form of fuzz/DeviceReplyInput.h.
//   0   the device type (one of 1, 3, 5, 9, 10, 13, 14; another value picks one of them by its value)
//   1   the records handed back: bit 0 about, 1 information, 2 logging settings, 3 clock, 4 the type's own
//       record, 5 one channel record, 6 the option record; bit 7 the information record's start bits set
//   2   which of those seven records has a byte changed (another value: none), 3-4 the byte's offset behind the
//       record's size (u16, low byte first, counted round the record), 5 its new value
//
// Seeds (fuzz/corpus/ConfigurationEncode): each family's simulated instrument answering the device's own
// requests, written by tests/library/devices/DeviceReplies_test.cpp.
//
// Invariants: the encode's three lists hold one reply and one expected reply for each request, and every request
// holds bytes; nothing is read or written outside a buffer.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/InfoRecord.h"
#include "fuzz/DeviceReplyFamilies.h"
#include "fuzz/DeviceReplyInput.h"
#include "fuzz/DeviceReplyRun.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <vector>

namespace {

constexpr uint32_t kTypes[] = {1, 3, 5, 9, 10, 13, 14};
constexpr size_t kHeaderBytes = 6;
constexpr uint16_t kStartBits = 0x0030;
constexpr uint32_t kFlagWordAt = 24;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

std::vector<uint8_t> Record(uint32_t size) {
    std::vector<uint8_t> record(std::max<uint32_t>(size, 8), 0);
    kx::platform::StoreLE32(record.data(), size);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || data == nullptr) {
        return 0;
    }
    const bool served = std::find(std::begin(kTypes), std::end(kTypes), data[0]) != std::end(kTypes);
    const uint32_t type = served ? data[0] : kTypes[data[0] % std::size(kTypes)];
    Connection connection;
    kx::fuzz::DeviceReplyRun run(connection.record, type, *kx::fuzz::IdentificationOf(type));
    Check(run.Device() != nullptr);
    kx::fuzz::DeviceReplyInput::ForEach(
        std::span(data, size),
        [&run](uint16_t exchange, std::span<const uint8_t> heard) {
            if (!run.Send(exchange).empty()) {
                run.Hear(heard);
            }
        },
        kHeaderBytes);
    kx::DeviceBase& device = *run.Device();

    // The records as the device reads them from what it kept.
    std::array<std::vector<uint8_t>, 7> records = {Record(kx::kAboutRecordSize),     Record(kx::kInformationRecordSize),
                                                   Record(kx::kMemoryRecordSize),    Record(kx::kDownloadRecordSize),
                                                   Record(kx::InfoRecordSize(type)), Record(kx::kChannelRecordSize),
                                                   Record(kx::kTimingRecordSize)};
    if (kx::InfoRecordSize(type) != 0) {
        kx::platform::StoreLE32(records[4].data() + 4, type);
    }
    void* channels[1] = {records[5].data()};
    const auto request = [&](uint8_t wanted) {
        kx::InformationRequest r;
        r.about = (wanted & 0x01u) != 0 ? records[0].data() : nullptr;
        r.information = (wanted & 0x02u) != 0 ? records[1].data() : nullptr;
        r.memory = (wanted & 0x04u) != 0 ? records[2].data() : nullptr;
        r.download = (wanted & 0x08u) != 0 ? records[3].data() : nullptr;
        r.display = (wanted & 0x10u) != 0 && kx::InfoRecordSize(type) != 0 ? records[4].data() : nullptr;
        r.channels = (wanted & 0x20u) != 0 ? channels : nullptr;
        r.channelCount = (wanted & 0x20u) != 0 ? 1 : 0;
        r.timing = (wanted & 0x40u) != 0 ? records[6].data() : nullptr;
        return r;
    };
    kx::InformationRequest read = request(0x7F);
    device.GetInfo(&read, 0);

    // One byte changed, as a caller changes what it read before handing it back.
    if (data[2] < records.size()) {
        std::vector<uint8_t>& record = records[data[2]];
        if (record.size() > 4) {
            record[4 + kx::platform::LoadLE16(data + 3) % (record.size() - 4)] = data[5];
        }
    }
    if ((data[1] & 0x80u) != 0) {
        const uint16_t flags = kx::platform::LoadLE16(records[1].data() + kFlagWordAt);
        kx::platform::StoreLE16(records[1].data() + kFlagWordAt, static_cast<uint16_t>(flags | kStartBits));
    }

    kx::InformationRequest write = request(data[1]);
    write.state = device.State();
    kx::BlockListSet lists;
    if (device.Model()->EncodeConfiguration(lists, &write, device.WriteSide().Image())) {
        const size_t n = lists.Requests().Size();
        Check(lists.Replies().Size() == n && lists.Expected().Size() == n);
        for (const kx::ByteBuffer& block : lists.Requests()) {
            Check(block.areaKind == 0 || (block.Data() != nullptr && block.Length() != 0));
        }
    }
    kx::InformationRequest set = request(data[1]);
    device.SetInfo(&set, 0);
    return 0;
}
