// The thermometer model's observers and item reads over arbitrary blocks: what the instrument answers is
// outside input, and so is a memory image read back from a file.
//
// Input: a 12-byte header, then blocks.
//   0-3    the wall clock, seconds after 2000-01-01 00:00 UTC, low byte first
//   4-7    the clock offset in seconds (signed), low byte first
//   8      the connection's access word
//   9      the speed code of the link's highest rate
//   10     bit 0: build the read lists at the end
//   11     unused
// Each block: an operation byte, a length (u16, low byte first), then that many data bytes (fewer when the
// input ends). The operation's high nibble is the block's shape: 0 a command block (image kind 2, the
// frame header as prefix), 1 to 3 a memory read of the database, readings or password area (frame header
// and parameter block as prefixes, the address from the parameters), 4 a database area block of the image
// (no prefixes, address 0); its low nibble what is done with it (see Apply).
//
// Invariants: nothing reads or writes outside its block; a memory read the hooks let through lies within
// its area; a set-clock request is filled with a date and time that reads back; an item store never
// changes a block's length; the lists built hold only reads within their areas.
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ExtendedInfoRequest.h"
#include "devices/thermometer/Type7Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr int64_t kSeconds2000 = 946684800;
constexpr uint32_t kItems = 36;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

kx::ByteBuffer MakeBlock(uint8_t shape, const uint8_t* data, size_t size) {
    kx::ByteBuffer block;
    if (size > 0) {
        block.Append(data, static_cast<uint32_t>(size));
    }
    switch (shape) {
    case 1:
    case 2:
    case 3:
        block.areaKind = shape == 1   ? kx::kType7DatabaseKind
                         : shape == 2 ? kx::kType7ReadingsKind
                                      : kx::kType7PasswordKind;
        block.prefixLengths = static_cast<uint16_t>(3 | 8 << 8);
        block.address = size >= 9 ? kx::platform::LoadLE32(data + 5) : 0;
        block.regionLength = size >= 11 ? kx::platform::LoadLE16(data + 9) : 0;
        break;
    case 4:
        block.areaKind = kx::kType7DatabaseKind;
        block.regionLength = static_cast<uint32_t>(size);
        break;
    default:
        block.areaKind = kx::kType7ReplyKind;
        block.prefixLengths = 3;
        block.address = size > 0 ? data[0] : 0;
        block.regionLength = static_cast<uint32_t>(size);
        break;
    }
    return block;
}

// A memory read that the hooks left to run lies within its area. The reply hook looks at replies only.
void CheckClamped(const kx::Type7Model& model, const kx::ByteBuffer& block, bool repliesOnly = false) {
    if (block.areaKind == 0 || block.Length() < 11 || (block.prefixLengths & 0xFF) != 3) {
        return;
    }
    const uint8_t* data = block.Data();
    const bool memoryKind = block.areaKind == kx::kType7ReadingsKind || block.areaKind == kx::kType7DatabaseKind ||
                            block.areaKind == kx::kType7PasswordKind;
    if (!memoryKind || (data[0] != 0xD5 && (repliesOnly || data[0] != 0xD4)) || data[3] >= 4) {
        return;
    }
    const uint64_t end = uint64_t{kx::platform::LoadLE32(data + 5)} + kx::platform::LoadLE16(data + 9);
    Check(end <= model.AreaSize(data[3]));
}

// A filled set-clock request reads back as a date and time.
void CheckClock(kx::Type7Model& model, const kx::ByteBuffer& block) {
    if (block.Length() < 12 || block.Data()[0] != 0xB6 || (block.prefixLengths & 0xFF) != 3) {
        return;
    }
    std::vector<uint8_t> reply = {0xB5, 12, 0};
    reply.insert(reply.end(), block.Data() + 3, block.Data() + 12);
    reply.resize(15, 0);
    kx::ByteBuffer clock = MakeBlock(0, reply.data(), reply.size());
    char out[kx::kType7ItemTextCapacity];
    Check(model.FormatItem(out, clock, 23, 0) == 1);
}

void ReadItems(kx::Type7Model& model, kx::ByteBuffer& block, uint32_t selector) {
    auto out = std::make_unique<char[]>(kx::kType7ItemTextCapacity);
    alignas(8) uint8_t value[32] = {2, 0, 0, 0, 'p', 'i', 'n'};
    for (uint32_t item = 0; item < kItems; ++item) {
        model.HasItem(block, item, selector);
        model.FormatItem(out.get(), block, item, selector);
        kx::ByteBuffer copy = block;
        const uint32_t length = copy.Length();
        model.StoreItem(copy, value, item, selector);
        Check(copy.Length() == length);
    }
    uint32_t flags = 0;
    model.ReadDatabaseFlags(flags, block);
}

void Apply(kx::Type7Model& model, uint8_t action, kx::ByteBuffer& block, uint32_t linkHighest) {
    static const kx::SystemTime exchanged{2024, 3, 2, 5, 10, 7, 9, 0};
    switch (action) {
    case 0:
        model.OnReply(block, &exchanged);
        break;
    case 1:
        model.OnReply(block, nullptr);
        break;
    case 2:
        model.PrepareRequest(block);
        CheckClamped(model, block);
        CheckClock(model, block);
        break;
    case 3:
        model.PrepareReply(block);
        CheckClamped(model, block, true);
        break;
    case 4:
        model.PrepareExpected(block);
        CheckClamped(model, block);
        break;
    case 5:
    case 6:
        ReadItems(model, block, action - 5u);
        break;
    case 7:
        model.TakeIdentity(block);
        break;
    case 8:
        model.TakeDatabaseVersion(block);
        break;
    case 9: {
        kx::DeviceRequest exchange;
        exchange.Init(nullptr, &block, nullptr);
        model.FamilyCheck(&exchange, linkHighest);
        break;
    }
    case 10: {
        uint32_t sizes[4] = {};
        model.ParseAreaSizes(sizes, 4, block);
        for (uint8_t id = 0; id < 4; ++id) {
            kx::Type7Model::ListsArea(block, id);
        }
        break;
    }
    default:
        model.OnReply(block, nullptr);
        model.PrepareRequest(block);
        CheckClamped(model, block);
        break;
    }
}

// The lists of a model that has seen the blocks, when they stay small: every read within its area.
void CheckLists(kx::Type7Model& model) {
    const uint32_t chunk = model.TransferSize() > 8 ? model.TransferSize() - 8 : 8;
    const uint64_t bytes = uint64_t{model.AreaSize(1)} + model.AreaSize(2) + model.AreaSize(3);
    if (bytes / chunk > 2000) {
        return;
    }
    uint8_t record[8] = {};
    kx::InformationRequest request;
    request.about = record;
    request.information = record;
    request.memory = record;
    request.download = record;
    request.timing = record;
    request.status = record;
    kx::BlockListSet lists;
    model.BuildReadList(lists, &request);
    for (uint32_t group : {1u, 2u, 4u}) {
        kx::ExtendedInfoRequest extended;
        extended.modelId = 7;
        extended.selector = group;
        extended.kind = 1;
        model.BuildExtendedInfoList(lists, &extended);
    }
    for (const kx::ByteBuffer& block : lists.Requests()) {
        if (block.Length() >= 11 && block.Data()[0] == 0xD4) {
            const uint8_t area = block.Data()[3];
            const uint32_t n = block.regionLength;
            Check(n >= 1 && n <= chunk);
            Check(area < 4 && uint64_t{block.address} + n <= model.AreaSize(area));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    kx::platform::FakeWallClock wall(kSeconds2000 + kx::platform::LoadLE32(data));
    kx::platform::ScopedWallClock installed(wall);
    Connection connection;
    connection.record->accessWords[0] = data[8];
    kx::Type7Model model(connection.record);
    model.SetClockOffset(static_cast<int32_t>(kx::platform::LoadLE32(data + 4)));
    const uint32_t linkHighest = kx::DecodeSpeedCode(data[9]);

    size_t at = kHeaderBytes;
    while (at + 3 <= size) {
        const uint8_t operation = data[at];
        const size_t length = std::min<size_t>(kx::platform::LoadLE16(data + at + 1), size - at - 3);
        kx::ByteBuffer block = MakeBlock(static_cast<uint8_t>(operation >> 4), data + at + 3, length);
        Apply(model, operation & 0x0F, block, linkHighest);
        at += 3 + length;
    }
    if ((data[10] & 1) != 0) {
        CheckLists(model);
    }
    return 0;
}
