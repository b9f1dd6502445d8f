/*
 * Turns the kept records and channel descriptions into one little-endian byte image and back, and
 * turns live channels into descriptions and back. EncodeFileRecords and DecodeFileRecords walk the
 * same field order, through a Writer that appends and a Reader that advances a cursor; the image
 * has no field tags, so a change to one walk must be made in the other. Both directions refuse
 * out-of-range input as a whole and never hand back a partial result. DescribeFileChannel reduces
 * a channel to plain numbers, and MakeFileChannel replays those numbers on a new channel from the
 * factory.
 */
#include "devices/loggers/type1/Type1FileRecords.h"

#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelHumidity.h"
#include "core/channels/ChannelRecord.h"
#include "core/channels/ChannelTable.h"
#include "platform/ByteOrder.h"

#include <bit>
#include <cmath>

namespace kx {

namespace {

// The option bits a description keeps: the channel's first and second option.
constexpr uint16_t kOptionBits = 0x0003;
// The factory kind of a table channel's form (the kinds ChannelFactory lists first for each form).
constexpr uint16_t kKindOfForm[6] = {0, 1, 2, 3, 4, 10};

// Appends fields with no padding or alignment, so the image does not depend on the compiler's
// struct layout. It checks nothing itself: callers must have tested sizes and counts first.
class Writer {
public:
    // Takes 32 bits so that counts can be passed without a cast at each call, and keeps the low
    // 16: 65537 would be stored as 1, so the caller must bound the value.
    void U16(uint32_t value) {
        uint8_t bytes[2];
        platform::StoreLE16(bytes, static_cast<uint16_t>(value));
        out_.insert(out_.end(), bytes, bytes + 2);
    }
    void U32(uint32_t value) {
        uint8_t bytes[4];
        platform::StoreLE32(bytes, value);
        out_.insert(out_.end(), bytes, bytes + 4);
    }
    // The bit pattern is stored, not a rounded or printed form, so a double comes back exactly,
    // including a NaN or a negative zero.
    void F64(double value) {
        uint8_t bytes[8];
        platform::StoreLE64(bytes, std::bit_cast<uint64_t>(value));
        out_.insert(out_.end(), bytes, bytes + 8);
    }
    void Bytes(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    // Gives the buffer away without a copy, so this is the last call on a Writer.
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

// A bounds-checked cursor over bytes it does not own; they must outlive it. A read that does not
// fit returns false and leaves both the cursor and the output value alone.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool U16(uint16_t& value) {
        if (!Has(2)) {
            return false;
        }
        value = platform::LoadLE16(bytes_.data() + at_);
        at_ += 2;
        return true;
    }
    bool U32(uint32_t& value) {
        if (!Has(4)) {
            return false;
        }
        value = platform::LoadLE32(bytes_.data() + at_);
        at_ += 4;
        return true;
    }
    bool F64(double& value) {
        if (!Has(8)) {
            return false;
        }
        value = std::bit_cast<double>(platform::LoadLE64(bytes_.data() + at_));
        at_ += 8;
        return true;
    }
    bool Bytes(std::vector<uint8_t>& out, size_t count) {
        if (!Has(count)) {
            return false;
        }
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    // The cursor never passes the end, so the subtraction cannot wrap, whereas adding a huge count
    // to the cursor could. With 10 bytes and the cursor at 8, a count of 2 fits and 3 does not.
    bool Has(size_t count) const { return count <= bytes_.size() - at_; }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// A record is none (length 0) or starts with its own size, which is its length, within the limit.
bool RecordFits(const std::vector<uint8_t>& record, uint32_t limit) {
    // The size test comes before the load, since the size word takes the first 4 bytes. A 20-byte
    // record must begin 14 00 00 00.
    if (record.empty()) {
        return true;
    }
    return record.size() >= 4 && record.size() <= limit && platform::LoadLE32(record.data()) == record.size();
}

// The length is held to the limit before Bytes allocates for it, so a damaged length cannot ask
// for a huge buffer. The size then stands twice in the image, as the prefix and as the record's
// own first word, and RecordFits requires the two to agree.
bool ReadRecord(Reader& in, std::vector<uint8_t>& record, uint32_t limit, bool required) {
    uint32_t length = 0;
    if (!in.U32(length) || length > limit || (required && length == 0) || (length != 0 && length < 4) ||
        !in.Bytes(record, length)) {
        return false;
    }
    return RecordFits(record, limit);
}

bool ReadChannel(Reader& in, Type1FileChannel& channel) {
    uint16_t count = 0;
    // Option bits outside the mask are refused, not dropped: 3 passes, 4 fails. The encoder
    // applies the same test.
    if (!in.U16(channel.type) || !in.U16(channel.kind) || !in.U16(channel.sensorCode) || !in.U16(channel.options) ||
        (channel.options & ~kOptionBits) != 0) {
        return false;
    }
    for (uint16_t& word : channel.tableHeader) {
        if (!in.U16(word)) {
            return false;
        }
    }
    if (!in.U16(count) || count > Type1FileChannel::kMaxPoints) {
        return false;
    }
    channel.points.assign(count, CalibrationPoint{});
    for (CalibrationPoint& point : channel.points) {
        // The pair count is checked before the loop below uses it as an index bound into the
        // point's pairs. Each pair takes 10 bytes, so a point with 2 pairs takes 8 + 2 + 20 = 30.
        if (!in.F64(point.key) || !in.U16(point.pairCount) || point.pairCount > CalibrationPoint::kMaxPairs) {
            return false;
        }
        for (uint16_t k = 0; k < point.pairCount; ++k) {
            if (!in.U16(point.pairs[k].count) || !in.F64(point.pairs[k].value)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::vector<uint8_t> EncodeFileRecords(const Type1FileRecords& records) {
    const size_t channels = records.channels.size();
    // The two lists run in parallel and share one index below, so their sizes must match. An empty
    // result can only mean refusal: even with no channels the image has 4 + 4 * 4 = 20 bytes.
    if (channels > Type1FileRecords::kMaxChannels || records.channelRecords.size() != channels) {
        return {};
    }
    Writer out;
    out.U16(Type1FileRecords::kFormat);
    out.U16(static_cast<uint32_t>(channels));
    for (const std::vector<uint8_t>* record :
         {&records.information, &records.settings, &records.header, &records.display}) {
        if (!RecordFits(*record, Type1FileRecords::kMaxRecordSize)) {
            return {};
        }
        out.U32(static_cast<uint32_t>(record->size()));
        out.Bytes(*record);
    }
    for (size_t i = 0; i < channels; ++i) {
        const std::vector<uint8_t>& record = records.channelRecords[i];
        const Type1FileChannel& channel = records.channels[i];
        // RecordFits accepts an empty record, so emptiness is tested separately here: a channel
        // must have its record, while the four records above may be absent.
        if (record.empty() || !RecordFits(record, ChannelRecord::kSize) || (channel.options & ~kOptionBits) != 0 ||
            channel.points.size() > Type1FileChannel::kMaxPoints) {
            return {};
        }
        out.U32(static_cast<uint32_t>(record.size()));
        out.Bytes(record);
        out.U16(channel.type);
        out.U16(channel.kind);
        out.U16(channel.sensorCode);
        out.U16(channel.options);
        for (const uint16_t word : channel.tableHeader) {
            out.U16(word);
        }
        out.U16(static_cast<uint32_t>(channel.points.size()));
        for (const CalibrationPoint& point : channel.points) {
            if (point.pairCount > CalibrationPoint::kMaxPairs) {
                return {};
            }
            out.F64(point.key);
            out.U16(point.pairCount);
            for (uint16_t k = 0; k < point.pairCount; ++k) {
                out.U16(point.pairs[k].count);
                out.F64(point.pairs[k].value);
            }
        }
    }
    return out.Take();
}

bool DecodeFileRecords(std::span<const uint8_t> bytes, Type1FileRecords& records) {
    Reader in(bytes);
    // Everything is read into a local and moved out only after the last check, which keeps the
    // caller's records intact on failure.
    Type1FileRecords read;
    uint16_t format = 0;
    uint16_t channels = 0;
    if (!in.U16(format) || format != Type1FileRecords::kFormat || !in.U16(channels) ||
        channels > Type1FileRecords::kMaxChannels) {
        return false;
    }
    for (std::vector<uint8_t>* record : {&read.information, &read.settings, &read.header, &read.display}) {
        if (!ReadRecord(in, *record, Type1FileRecords::kMaxRecordSize, false)) {
            return false;
        }
    }
    // The channel count was bounded above, so these sizes stay small.
    read.channelRecords.resize(channels);
    read.channels.resize(channels);
    for (uint16_t i = 0; i < channels; ++i) {
        if (!ReadRecord(in, read.channelRecords[i], ChannelRecord::kSize, true) || !ReadChannel(in, read.channels[i])) {
            return false;
        }
    }
    // Leftover bytes mean that the image was not written by this layout, so they fail the decode
    // even when every field was readable.
    if (!in.AtEnd()) {
        return false;
    }
    records = std::move(read);
    return true;
}

// Tries the concrete channel classes in turn and writes the output only on success. A table
// channel leaves the header words zero and the points empty, which MakeFileChannel relies on when
// it refuses points for a channel that is not a humidity channel.
bool DescribeFileChannel(const Channel& channel, Type1FileChannel& out) {
    Type1FileChannel described;
    if (const auto* table = dynamic_cast<const TableChannel*>(&channel)) {
        // Guards the array index below: form 5 gives kind 10, while form 0 or 6 is refused.
        if (table->Form() < 1 || table->Form() > 5) {
            return false;
        }
        described.type = kChannelTemperature;
        described.kind = kKindOfForm[table->Form()];
    } else if (const auto* humidity = dynamic_cast<const HumidityChannel*>(&channel)) {
        described.type = kChannelHumidity;
        described.kind = 1;
        for (uint32_t k = 0; k < Type1FileChannel::kHeaderWords; ++k) {
            described.tableHeader[k] = humidity->TableHeader()[k];
        }
        described.points.assign(humidity->Points(), humidity->Points() + humidity->PointCount());
    } else {
        return false;
    }
    described.sensorCode = channel.SensorCode();
    // Option 1 goes to bit 0 and option 2 to bit 1, so a channel with only the second option gives
    // 2. MakeFileChannel tests the same bits.
    described.options = static_cast<uint16_t>((channel.HasOption(1) ? 1 : 0) | (channel.HasOption(2) ? 2 : 0));
    out = std::move(described);
    return true;
}

// Builds the channel step by step; any early return destroys the half-built one through its
// unique_ptr, so the caller gets a complete channel or null.
std::unique_ptr<Channel> MakeFileChannel(ConnectionRecord* connection, const Type1FileChannel& description) {
    if (description.type != kChannelTemperature && description.type != kChannelHumidity) {
        return nullptr;
    }
    std::unique_ptr<Channel> channel = ChannelFactory(connection, description.type, description.kind);
    if (!channel || !channel->SetSubcode(description.sensorCode)) {
        return nullptr;
    }
    channel->SetOptions(1, (description.options & 1) != 0);
    channel->SetOptions(2, (description.options & 2) != 0);
    // The class of the object the factory made decides this branch, not the description's type
    // number.
    if (auto* humidity = dynamic_cast<HumidityChannel*>(channel.get())) {
        for (uint32_t k = 0; k < Type1FileChannel::kHeaderWords; ++k) {
            humidity->SetTableHeaderWord(static_cast<int>(k), description.tableHeader[k]);
        }
        // Points are stored in the order they were described, and one refusal abandons the whole
        // channel instead of leaving it with a shortened table.
        for (const CalibrationPoint& point : description.points) {
            if (!humidity->StorePoint(point)) {
                return nullptr;
            }
        }
    } else if (!description.points.empty()) {
        return nullptr;
    }
    return channel;
}

} // namespace kx
