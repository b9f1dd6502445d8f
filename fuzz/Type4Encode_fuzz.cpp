// The type-4 configuration encoder over an arbitrary read image and arbitrary caller records: what the logger
// answered earlier (its configuration region, identification reply and last start command) is outside
// input, and so are the bytes of the records a caller hands in (doubles that are no numbers, sizes that cut
// fields short, texts without an end, delays and passwords the logger cannot keep).
//
// Input: a 4-byte header, then blocks.
//   0   bits 0-2: the version (1.0, 1.1, 1.2, 1.3, 2.0, 2.1, 2.2, 1.4); bit 3: a channel-record chain; bit 4:
//       encode a second time against what the first wrote; bit 5: the state's channel from the region; bit 6:
//       a password pending in the state (the text from the records' bytes)
//   1   the records handed in: bit 0 about, 1 status, 2 logging settings, 3 clock, 4 the type's information
//       record; bits 5-6: the status record's time mode; bit 7: every record cut to the size of byte 2
//   2   bits 0-6: with byte 1 bit 7, the records' size (4 + 2 x this); bit 7: a zone east of UTC
//   3   a seed for the records' bytes (every record byte behind its size is taken from the input's blocks in
//       turn, starting at this offset) and for the wall clock: 2021 plus this many 29-day steps
// Each block: its area kind, its address (u16, low byte first), a length byte, then that many data bytes
// (fewer when the input ends). Area 2 blocks are keyed by their first byte; the others are memory.
//
// Invariants: the three lists stay one entry per exchange; a failed encode queues nothing; a queued encode is
// the start command first, the close last, and memory writes between, each within its write page; the year
// offset fits its byte.
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/channels/ChannelRecord.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr int64_t k2021 = 1609459200;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

struct Version {
    uint16_t major, minor;
};
constexpr Version kVersions[8] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {1, 4}};

// A caller's record of `size` bytes (cut to `cut` when that is smaller): its size, then bytes from the source
// in turn.
std::vector<uint8_t> FilledRecord(uint32_t size, uint32_t cut, const std::vector<uint8_t>& source, size_t& at) {
    size = std::min(size, cut);
    std::vector<uint8_t> bytes(std::max<uint32_t>(size, 4), 0);
    kx::platform::StoreLE32(bytes.data(), size);
    for (uint32_t i = 4; i < size && !source.empty(); ++i) {
        bytes[i] = source[at++ % source.size()];
    }
    return bytes;
}

// The lists hold one reply and one expected reply for each request; an encode that queued anything starts
// with the start command and ends with the close, and each write stays inside its page.
void CheckLists(kx::BlockListSet& lists, kx::Type4Model& model, bool encoded) {
    const size_t n = lists.Requests().Size();
    Check(lists.Replies().Size() == n && lists.Expected().Size() == n);
    if (!encoded) {
        Check(n == 0);
        return;
    }
    Check(n >= 2);
    Check(lists.Requests()[0].Length() == 12 && lists.Requests()[0].Data()[0] == kx::Type4Model::kCommandClock);
    Check(lists.Requests()[n - 1].Data()[0] == kx::Type4Model::kCommandClose);
    for (size_t i = 1; i + 1 < n; ++i) {
        const kx::ByteBuffer& write = lists.Requests()[i];
        Check(write.Length() > 4 && write.Data()[0] == kx::Type4Model::kCommandWrite);
        const uint32_t data = write.Length() - 4;
        Check(write.Data()[1] == data + 2 && data <= model.WriteLimit(write.address));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    kx::platform::FakeWallClock clock(k2021 + int64_t{data[3]} * 29 * 86400);
    clock.SetZone((data[2] & 0x80u) != 0 ? -330 : 0, (data[2] & 0x80u) != 0 ? 60 : 0);
    kx::platform::ScopedWallClock useClock(clock);
    Connection connection;
    kx::Type4DeviceState state(connection.record);
    kx::Type4Model model(connection.record);
    const Version version = kVersions[data[0] & 7u];
    model.SetVersion(version.major, version.minor);
    model.SetReadingsCapacity(4000);

    kx::TransferBuffer readSide;
    model.AttachReadSide(&readSide);
    std::vector<uint8_t> source;
    kx::BlockList blocks;
    for (size_t at = kHeaderBytes; at + 4 <= size;) {
        const uint8_t area = data[at];
        const uint32_t address = kx::platform::LoadLE16(data + at + 1);
        const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
        const uint8_t* bytes = data + at + 4;
        at += 4 + length;
        source.insert(source.end(), bytes, bytes + length);
        kx::ByteBuffer block;
        block.areaKind = area;
        if (length > 0) {
            block.Append(bytes, static_cast<uint32_t>(length));
        }
        block.address = area == kx::Type4Model::kAreaKeyed ? (length > 0 ? bytes[0] : 0) : address;
        block.regionLength = static_cast<uint32_t>(length);
        if (readSide.StoreBlock(block)) {
            blocks.AppendBlock(block);
        }
    }
    if ((data[0] & 0x20u) != 0) {
        model.BuildChannels(&state, blocks);
    }

    const uint8_t wanted = data[1];
    const uint32_t cut = (wanted & 0x80u) != 0 ? 4u + 2u * (data[2] & 0x7Fu) : 0xFFFFFFFFu;
    size_t at = data[3];
    if ((data[0] & 0x40u) != 0) {
        char password[6] = {};
        for (size_t i = 0; i + 1 < sizeof password && !source.empty(); ++i) {
            password[i] = static_cast<char>(source[at++ % source.size()]);
        }
        state.SetPassword(password, -1);
        state.SetStatusBits(kx::kType4PasswordPending);
    }
    std::vector<uint8_t> about = FilledRecord(kx::kAboutRecordSize, cut, source, at);
    std::vector<uint8_t> status = FilledRecord(kx::kInformationRecordSize, cut, source, at);
    if (status.size() > 24) {
        status[24] = static_cast<uint8_t>((status[24] & 0xCFu) | ((wanted >> 5) & 3u) << 4);
    }
    std::vector<uint8_t> settings = FilledRecord(kx::kMemoryRecordSize, cut, source, at);
    std::vector<uint8_t> header = FilledRecord(kx::kDownloadRecordSize, cut, source, at);
    std::vector<uint8_t> info = FilledRecord(kx::type4records::info::kSize, cut, source, at);
    std::vector<uint8_t> channel = FilledRecord(kx::ChannelRecord::kSize, cut, source, at);
    void* channels[1] = {channel.data()};

    kx::InformationRequest request;
    request.state = &state;
    request.about = (wanted & 0x01u) != 0 ? about.data() : nullptr;
    request.information = (wanted & 0x02u) != 0 ? status.data() : nullptr;
    request.memory = (wanted & 0x04u) != 0 ? settings.data() : nullptr;
    request.download = (wanted & 0x08u) != 0 ? header.data() : nullptr;
    request.display = (wanted & 0x10u) != 0 ? info.data() : nullptr;
    if ((data[0] & 8u) != 0) {
        request.channels = channels;
        request.channelCount = 1;
    }

    kx::DeviceMemory writeImage;
    kx::BlockListSet lists;
    const bool encoded = model.EncodeConfiguration(lists, &request, writeImage);
    CheckLists(lists, model, encoded);
    Check(model.YearOffset() <= 255);
    if (encoded && (data[0] & 0x10u) != 0) {
        // What the first encode wrote is what the logger now holds.
        for (const kx::ByteBuffer& block : lists.Requests()) {
            if (block.areaKind == kx::Type4Model::kAreaMemory && block.Length() > 4) {
                kx::ByteBuffer written;
                written.areaKind = block.areaKind;
                written.address = block.address;
                written.regionLength = block.Length() - 4;
                written.Append(block.Data() + 4, block.Length() - 4);
                readSide.StoreBlock(written);
            }
        }
        kx::BlockListSet again;
        const bool second = model.EncodeConfiguration(again, &request, writeImage);
        CheckLists(again, model, second);
    }
    return 0;
}
