#include "core/models/DeviceMemory.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/settings/OptionsSettings.h"

#include <array>
#include <new>
#include <utility>
#include <vector>

namespace kx {

namespace {

constexpr uint64_t kAddressLimit = uint64_t{1} << 32;
// Bit 0 of the flags word of the library parameters: check the section sums of images read from files.
constexpr uint32_t kCheckSums = 0x0001;
// Bytes of a range in the stream, and of the window start and length with the section sum behind them.
constexpr uint64_t kRangeBytes = 8;
constexpr uint64_t kAreaTailBytes = 12;

// The areas in the order the stream holds them: kinds 3 to 10, then 1.
constexpr std::array<uint32_t, 9> kStreamOrder = {3, 4, 5, 6, 7, 8, 9, 10, 1};

bool IsMemoryKind(uint32_t kind) {
    return kind == 1 || (kind >= 3 && kind <= 10);
}

MemoryRange RangeOf(const ByteBuffer& block) {
    return MemoryRange{block.address, block.regionLength};
}

// Reads the sections of an image from a stream. Every count, length and window is checked against the
// bytes left in the stream before anything is allocated for it; a failure is recorded once and ends the
// reading (failed), a section sum that does not match is recorded and reading goes on (sumMismatch).
class ImageReader {
public:
    explicit ImageReader(FileStream& stream)
        : stream_(stream), path_(stream.Path()), checkSums_((GetOptionsSettings().lib.flags & kCheckSums) != 0) {
        failed_ = !stream_.Size(size_);
    }

    bool SumMismatch() const { return sumMismatch_; }

    uint64_t Left() const {
        const uint64_t position = stream_.Position();
        return position < size_ ? size_ - position : 0;
    }

    // A failure that ends the reading.
    bool Fail(uint32_t code, uint32_t extended = 0) {
        ReportError(stream_.Connection(), code, extended, path_);
        failed_ = true;
        return false;
    }
    bool Corrupt() { return Fail(kErrorFileCorrupt); }
    // Fails as corrupted unless the stream holds at least the count of bytes more.
    bool Need(uint64_t count) { return count <= Left() || Corrupt(); }

    bool U32(uint32_t& value) {
        if (failed_ || !Need(4)) {
            return false;
        }
        // ReadU32 shows a failure only in the recorded error, which may hold an earlier mismatch: a read
        // that did not move the position by 4 failed.
        const uint64_t before = stream_.Position();
        stream_.ReadU32(&value);
        return stream_.Position() == before + 4 || Stop();
    }

    bool Bytes(uint8_t* bytes, uint32_t count) {
        if (failed_ || !Need(count)) {
            return false;
        }
        return stream_.Read(bytes, count) || Stop();
    }

    // A block for count bytes; out of memory is recorded with the count.
    bool Allocate(std::unique_ptr<uint8_t[]>& block, uint32_t count) {
        block.reset();
        if (count == 0) {
            return true;
        }
        block.reset(new (std::nothrow) uint8_t[count]);
        return block != nullptr || Fail(kErrorOutOfMemory, count);
    }

    // The section sum: the running checksum's value before its four bytes.
    bool Sum() {
        const uint32_t expected = stream_.RunningChecksum().GetValue();
        uint32_t stored = 0;
        if (!U32(stored)) {
            return false;
        }
        if (checkSums_ && stored != expected) {
            ReportError(stream_.Connection(), kErrorFileCorrupt, 0, path_);
            sumMismatch_ = true;
        }
        return true;
    }

private:
    // The stream failed and recorded why.
    bool Stop() {
        failed_ = true;
        return false;
    }

    FileStream& stream_;
    const char* path_;
    bool checkSums_;
    uint64_t size_ = 0;
    bool failed_ = false;
    bool sumMismatch_ = false;
};

// The made-up entry of a table read without entries: the code, eight zeros, the model's versions (first
// in the high, second in the low four bits), the part's model id in the high four bits over 2, three zeros.
std::unique_ptr<uint8_t[]> MadeUpEntry(const ImageIdentity& identity) {
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[DeviceMemory::kMadeUpEntryLength]());
    if (data) {
        data[0] = static_cast<uint8_t>(DeviceMemory::kMadeUpEntryKey);
        data[9] = static_cast<uint8_t>(identity.versionMajor << 4 | (identity.versionMinor & 0x0F));
        data[10] = static_cast<uint8_t>(identity.partModelId << 4 | 2);
    }
    return data;
}

bool ReadKeyedTable(ImageReader& reader, KeyedTable& table, const std::optional<ImageIdentity>& identity,
                    bool extendedHeader) {
    uint32_t count = 0;
    if (!reader.U32(count)) {
        return false;
    }
    if (count > KeyedTable::kMaxEntriesFromFile) {
        return reader.Corrupt();
    }
    // Each entry holds at least its key and length, and the section sum follows.
    if (!reader.Need(uint64_t{count} * 8 + 4)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        uint32_t length = 0;
        std::unique_ptr<uint8_t[]> data;
        if (!reader.U32(key) || !reader.U32(length) || !reader.Need(length) || !reader.Allocate(data, length) ||
            !reader.Bytes(data.get(), length)) {
            return false;
        }
        // Keys are unique: should a file repeat one, the first entry stands, as a look-up would find it.
        if (table.Find(key) == nullptr && !table.Adopt(key, std::move(data), length)) {
            return reader.Fail(kErrorOutOfMemory);
        }
    }
    if (count == 0 && identity.has_value() && !extendedHeader) {
        std::unique_ptr<uint8_t[]> data = MadeUpEntry(*identity);
        if (!data) {
            return reader.Fail(kErrorOutOfMemory, DeviceMemory::kMadeUpEntryLength);
        }
        if (!table.Adopt(DeviceMemory::kMadeUpEntryKey, std::move(data), DeviceMemory::kMadeUpEntryLength)) {
            return reader.Fail(kErrorOutOfMemory);
        }
    }
    return reader.Sum();
}

bool ReadArea(ImageReader& reader, MemoryArea& area, bool extendedHeader) {
    uint32_t count = 0;
    if (!reader.U32(count)) {
        return false;
    }
    if (!reader.Need(uint64_t{count} * kRangeBytes + kAreaTailBytes)) {
        return false;
    }
    std::vector<MemoryRange> ranges;
    try {
        ranges.reserve(count);
    } catch (const std::bad_alloc&) {
        return reader.Fail(kErrorOutOfMemory, count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        MemoryRange range;
        if (!reader.U32(range.offset) || !reader.U32(range.length)) {
            return false;
        }
        if (range.End() > kAddressLimit) {
            return reader.Corrupt();
        }
        ranges.push_back(range);
    }
    uint32_t windowStart = 0;
    uint32_t windowLength = 0;
    if (!reader.U32(windowStart) || !reader.U32(windowLength)) {
        return false;
    }
    if (uint64_t{windowStart} + windowLength > kAddressLimit) {
        return reader.Corrupt();
    }
    std::unique_ptr<uint8_t[]> bytes;
    if (!reader.Need(uint64_t{windowLength} + 4) || !reader.Allocate(bytes, windowLength) ||
        !reader.Bytes(bytes.get(), windowLength)) {
        return false;
    }
    // Streams without ranges count the whole window as loaded.
    if (count == 0 && windowLength != 0 && !extendedHeader) {
        ranges.push_back(MemoryRange{windowStart, windowLength});
    }
    if (!area.Load(std::move(ranges), windowStart, windowLength, std::move(bytes))) {
        return reader.Fail(kErrorOutOfMemory, count);
    }
    return reader.Sum();
}

// Writes the running checksum's value as the section sum.
void WriteSum(FileStream& stream) {
    stream.WriteU32(stream.RunningChecksum().GetValue());
}

} // namespace

MemoryArea* DeviceMemory::Area(uint32_t areaKind) {
    if (!IsMemoryKind(areaKind)) {
        return nullptr;
    }
    return &areas_[areaKind == 1 ? 0 : areaKind - 2];
}

const MemoryArea* DeviceMemory::Area(uint32_t areaKind) const {
    return const_cast<DeviceMemory*>(this)->Area(areaKind);
}

bool DeviceMemory::Assign(const DeviceMemory& source) {
    if (&source == this) {
        return true;
    }
    DeviceMemory copy;
    if (!copy.keyed_.Assign(source.keyed_)) {
        return false;
    }
    for (uint32_t i = 0; i < kAreaCount; ++i) {
        if (!copy.areas_[i].Assign(source.areas_[i])) {
            return false;
        }
    }
    *this = std::move(copy);
    return true;
}

bool DeviceMemory::StoreBlock(const ByteBuffer& block) {
    if ((block.flags & kBlockNotInImage) != 0) {
        return false;
    }
    if (block.areaKind == kAreaKeyed) {
        if (block.Length() == 0 || block.Data() == nullptr) {
            return false;
        }
        return keyed_.Set(block.Data(), block.Length(), block.Data()[0]);
    }
    MemoryArea* area = Area(block.areaKind);
    if (area == nullptr) {
        return false;
    }
    const uint32_t payload = block.PayloadOffset();
    if (block.regionLength != 0 &&
        (block.Data() == nullptr || block.Length() < payload || block.Length() - payload < block.regionLength)) {
        return false;
    }
    return area->Write(block.regionLength != 0 ? block.Data() + payload : block.Data(), RangeOf(block));
}

bool DeviceMemory::ReadBlock(ByteBuffer& block) const {
    if ((block.flags & kBlockNotInImage) != 0) {
        return false;
    }
    if (block.areaKind == kAreaKeyed) {
        return keyed_.ToBuffer(block, block.address) != 0;
    }
    const MemoryArea* area = Area(block.areaKind);
    if (area == nullptr) {
        return false;
    }
    if (block.Capacity() < block.regionLength && !block.Reserve(block.regionLength)) {
        return false;
    }
    if (!area->Read(block.Data(), RangeOf(block), false)) {
        return false;
    }
    block.prefixLengths = 0;
    return block.SetLength(block.regionLength);
}

bool DeviceMemory::Discard(const ByteBuffer& block) {
    if ((block.flags & kBlockNotInImage) != 0) {
        return false;
    }
    if (block.areaKind == kAreaKeyed) {
        return keyed_.Remove(block.address);
    }
    MemoryArea* area = Area(block.areaKind);
    if (area == nullptr) {
        return false;
    }
    area->Discard(RangeOf(block));
    return true;
}

bool DeviceMemory::Read(FileStream& stream, std::optional<ImageIdentity> identity) {
    if (!stream.IsOpen() || PendingError(stream.Connection()) != 0) {
        return false;
    }
    ImageReader reader(stream);
    const bool extendedHeader = stream.HeaderExtension() != 0;
    // Read into a new image, so that a stream that fails part-way leaves this one as it was.
    DeviceMemory image;
    if (!ReadKeyedTable(reader, image.keyed_, identity, extendedHeader)) {
        return false;
    }
    for (const uint32_t kind : kStreamOrder) {
        if (!ReadArea(reader, *image.Area(kind), extendedHeader)) {
            return false;
        }
    }
    *this = std::move(image);
    return !reader.SumMismatch();
}

bool DeviceMemory::Write(FileStream& stream) const {
    if (!stream.IsOpen() || PendingError(stream.Connection()) != 0) {
        return false;
    }
    if (keyed_.Count() > KeyedTable::kMaxEntriesFromFile) {
        ReportError(stream.Connection(), kErrorBadArgument, 0, stream.Path());
        return false;
    }
    const auto failed = [&stream] { return PendingError(stream.Connection()) != 0; };
    stream.WriteU32(keyed_.Count());
    for (const KeyedEntry& entry : keyed_.Entries()) {
        stream.WriteU32(entry.key).WriteU32(entry.length);
        if (entry.length != 0) {
            stream.Write(entry.data.get(), entry.length);
        }
        if (failed()) {
            return false;
        }
    }
    WriteSum(stream);
    for (const uint32_t kind : kStreamOrder) {
        const MemoryArea& area = *Area(kind);
        if (failed()) {
            return false;
        }
        stream.WriteU32(static_cast<uint32_t>(area.Ranges().size()));
        for (const MemoryRange& range : area.Ranges()) {
            stream.WriteU32(range.offset).WriteU32(range.length);
        }
        stream.WriteU32(area.WindowStart()).WriteU32(area.WindowLength());
        if (area.WindowLength() != 0) {
            stream.Write(area.Image() + (area.WindowStart() - area.ImageBase()), area.WindowLength());
        }
        WriteSum(stream);
    }
    return !failed();
}

} // namespace kx
