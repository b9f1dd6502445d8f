// The type-2 configuration encoder over an arbitrary read image and arbitrary caller records: what the logger
// answered earlier (its tag entries and pages) is outside input, and so are the bytes of the records a caller
// hands in (doubles that are no numbers, sizes that cut fields short, texts without an end).
//
// Input: a 4-byte header, then blocks.
//   0   bits 0-1: the logger (0: version 2.4, 1: 2.5, 2: 2.6, all on firmware 2.52; 3: version 3.1 on
//       firmware 3.01); bit 2: a serial line; bit 3: a channel-record chain; bit 4: encode a second time
//       against what the first wrote
//   1   the records handed in: bit 0 about, 1 status, 2 logging settings, 3 clock, 4 the type's information
//       record; bits 5-7: the status record's start mode and bit 7 of its flags
//   2   bits 0-3: the channels of the state (at most 9); bits 4-7: the sample width's code
//   3   a seed for the records' bytes: every record byte behind its size is taken from the input's blocks in
//       turn, starting at this offset
// Each block: its area kind, its address (u16, low byte first), a length byte, then that many data bytes
// (fewer when the input ends). Area 2 blocks are tag entries (code, count, data, check) kept under their
// code; the others are memory kept at their address.
//
// Invariants: the three lists stay one entry per exchange; each tag write is a whole entry behind its
// command and length; the model's identification version is the same afterwards.
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 4;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Connection {
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    ~Connection() { kx::ConnectionRecord::Destroy(record); }
};

struct Logger {
    uint16_t major, minor, identMajor, identMinor;
};
constexpr Logger kLoggers[4] = {{2, 4, 2, 52}, {2, 5, 2, 52}, {2, 6, 2, 52}, {3, 1, 3, 1}};
// Sensor types of the channels, in turn: temperature, humidity, a paired temperature, a counter.
constexpr uint16_t kTypeCodes[] = {16, 24, 18, 61, 17, 19, 25};
constexpr uint16_t kWidths[] = {0, 8, 10, 12};

// A caller's record of `size` bytes: its size, then bytes from the source in turn.
std::vector<uint8_t> FilledRecord(uint32_t size, const std::vector<uint8_t>& source, size_t& at) {
    std::vector<uint8_t> bytes(size, 0);
    kx::platform::StoreLE32(bytes.data(), size);
    for (uint32_t i = 4; i < size && !source.empty(); ++i) {
        bytes[i] = source[at++ % source.size()];
    }
    return bytes;
}

bool ListsAligned(kx::BlockListSet& lists) {
    if (lists.Requests().Size() != lists.Expected().Size() || lists.Requests().Size() != lists.Replies().Size()) {
        return false;
    }
    for (const kx::ByteBuffer& block : lists.Requests()) {
        // A tag write is a keyed request; a memory write may start with the same byte (a serial number kept
        // only in the data file, say).
        if (block.areaKind == kx::kAreaKeyed && block.Length() >= 4 &&
            block.Data()[0] == kx::Type2Model::kCommandTagWrite) {
            const uint32_t entry = 2u * block.Data()[3] + 3u;
            if (block.Data()[1] != entry + 1 || block.Length() != entry + 3) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    Connection connection;
    const bool serial = (data[0] & 4u) != 0;
    if (serial) {
        connection.record->parameters.kind = kx::kConnectionKindSerial;
    }
    kx::Type2DeviceState state(connection.record);
    kx::Type2Model model(connection.record);
    const Logger& logger = kLoggers[data[0] & 3u];
    model.SetVersion(logger.major, logger.minor);
    model.SetIdentVersion(kx::Type2VersionRecord{logger.identMajor, logger.identMinor, 0});
    model.SetSampleWidth(kWidths[(data[2] >> 4) & 3u]);
    const uint32_t channels = std::min<uint32_t>(data[2] & 0x0Fu, 9);
    for (uint32_t i = 0; i < channels; ++i) {
        const uint16_t code = kTypeCodes[i % (sizeof kTypeCodes / sizeof kTypeCodes[0])];
        const uint16_t type = code == 24 || code == 25 ? kx::kChannelHumidity
                              : code == 61             ? kx::kChannelCounter
                                                       : kx::kChannelComposite;
        state.SetOwned(i, kx::ChannelFactory(connection.record, type, 2).release());
        state.SetChannelTypeCode(i, code);
    }
    state.SetChannelCount(static_cast<uint16_t>(channels));

    kx::TransferBuffer readSide;
    std::vector<uint8_t> source;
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
        block.address = area == kx::kAreaKeyed ? (length > 0 ? bytes[0] : 0) : address;
        block.regionLength = static_cast<uint32_t>(length);
        readSide.StoreBlock(block);
    }

    const uint8_t wanted = data[1];
    size_t at = data[3];
    std::vector<uint8_t> about = FilledRecord(kx::kAboutRecordSize, source, at);
    std::vector<uint8_t> status = FilledRecord(kx::kInformationRecordSize, source, at);
    status[24] = static_cast<uint8_t>((status[24] & 0x4F) | ((wanted >> 5) & 3u) << 4 | (wanted & 0x80u));
    std::vector<uint8_t> settings = FilledRecord(kx::kMemoryRecordSize, source, at);
    std::vector<uint8_t> clock = FilledRecord(kx::kDownloadRecordSize, source, at);
    std::vector<uint8_t> info = FilledRecord(kx::kType2InfoRecordSize, source, at);
    std::vector<std::vector<uint8_t>> records;
    std::vector<void*> pointers;
    for (uint32_t i = 0; i < channels; ++i) {
        records.push_back(FilledRecord(kx::kChannelRecordSize, source, at));
    }
    for (std::vector<uint8_t>& record : records) {
        pointers.push_back(record.data());
    }

    kx::InformationRequest request;
    request.state = &state;
    request.about = (wanted & 0x01u) != 0 ? about.data() : nullptr;
    request.information = (wanted & 0x02u) != 0 ? status.data() : nullptr;
    request.memory = (wanted & 0x04u) != 0 ? settings.data() : nullptr;
    request.download = (wanted & 0x08u) != 0 ? clock.data() : nullptr;
    request.display = (wanted & 0x10u) != 0 ? info.data() : nullptr;
    if ((data[0] & 8u) != 0 && channels != 0) {
        request.channels = pointers.data();
        request.channelCount = static_cast<uint16_t>(channels);
    }

    const uint16_t identMajor = model.Part().VersionMajor();
    const uint16_t identMinor = model.Part().VersionMinor();
    kx::DeviceMemory writeImage;
    kx::BlockListSet lists;
    const bool encoded = model.EncodeWrites(lists, request, readSide, writeImage);
    Check(ListsAligned(lists));
    Check(model.Part().VersionMajor() == identMajor && model.Part().VersionMinor() == identMinor);
    if (encoded && (data[0] & 16u) != 0) {
        for (const kx::ByteBuffer& block : lists.Requests()) {
            writeImage.StoreBlock(block);
        }
        kx::BlockListSet again;
        model.EncodeWrites(again, request, readSide, writeImage);
        Check(ListsAligned(again));
    }
    return 0;
}
