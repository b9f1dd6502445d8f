#include "core/models/MemoryArea.h"

#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace kx {

namespace {

// One past the highest address.
constexpr uint64_t kAddressLimit = uint64_t{1} << 32;
constexpr uint64_t kMaxLength = 0xFFFFFFFFu;
// The least a growing image grows by beyond what it is asked for.
constexpr uint64_t kMinimumGrowth = 256;

bool OutOfMemory() {
    platform::SetThreadLastError(kErrorOutOfMemory);
    return false;
}

// A zeroed block; null when memory runs out.
std::unique_ptr<uint8_t[]> NewBlock(uint64_t size) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

// The span start .. end as loaded ranges: one, or two touching ones for the whole address space, the only
// span too long for a 32-bit length. Answers how many.
size_t SpanPieces(uint64_t start, uint64_t end, MemoryRange (&pieces)[2]) {
    if (end - start <= kMaxLength) {
        pieces[0] = MemoryRange{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
        return 1;
    }
    pieces[0] = MemoryRange{0, static_cast<uint32_t>(kMaxLength)};
    pieces[1] = MemoryRange{static_cast<uint32_t>(kMaxLength), 1};
    return 2;
}

} // namespace

void MemoryArea::Swap(MemoryArea& other) noexcept {
    std::swap(ranges_, other.ranges_);
    std::swap(windowStart_, other.windowStart_);
    std::swap(windowLength_, other.windowLength_);
    std::swap(imageBase_, other.imageBase_);
    std::swap(imageSize_, other.imageSize_);
    std::swap(storage_, other.storage_);
    std::swap(storageBase_, other.storageBase_);
    std::swap(storageSize_, other.storageSize_);
}

bool MemoryArea::Assign(const MemoryArea& source) {
    if (&source == this) {
        return true;
    }
    std::vector<MemoryRange> ranges;
    try {
        ranges = source.ranges_;
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
    std::unique_ptr<uint8_t[]> bytes;
    if (source.windowLength_ != 0) {
        bytes.reset(new (std::nothrow) uint8_t[source.windowLength_]);
        if (!bytes) {
            return OutOfMemory();
        }
        std::memcpy(bytes.get(), source.At(source.windowStart_), source.windowLength_);
    }
    ranges_ = std::move(ranges);
    TakeImage(source.windowStart_, source.windowLength_, std::move(bytes));
    return true;
}

void MemoryArea::TakeImage(uint32_t start, uint32_t length, std::unique_ptr<uint8_t[]> bytes) {
    windowStart_ = imageBase_ = storageBase_ = start;
    windowLength_ = imageSize_ = length;
    storageSize_ = length;
    storage_ = std::move(bytes);
}

void MemoryArea::Clear() {
    ranges_.clear();
    TakeImage(0, 0, nullptr);
}

bool MemoryArea::Reserve(uint32_t start, uint32_t size) {
    if (size == 0) {
        Clear();
        return true;
    }
    const uint64_t end = uint64_t{start} + size;
    if (end > kAddressLimit) {
        return OutOfMemory();
    }
    if (!storage_) {
        std::unique_ptr<uint8_t[]> block = NewBlock(size);
        if (!block) {
            return OutOfMemory();
        }
        storage_ = std::move(block);
        storageBase_ = imageBase_ = start;
        storageSize_ = imageSize_ = size;
        return true;
    }
    const uint64_t imageEnd = uint64_t{imageBase_} + imageSize_;
    uint64_t newBase = std::min<uint64_t>(imageBase_, start);
    uint64_t newEnd = std::max(imageEnd, end);
    if (windowLength_ != 0) {
        newBase = std::min<uint64_t>(newBase, windowStart_);
        newEnd = std::max(newEnd, uint64_t{windowStart_} + windowLength_);
    }
    if (newEnd - newBase > kMaxLength) {
        return OutOfMemory();
    }
    if (newBase == imageBase_ && newEnd == imageEnd) {
        return true;
    }
    const uint64_t storageEnd = storageBase_ + storageSize_;
    if (newBase < storageBase_ || newEnd > storageEnd) {
        // A new block, larger than asked for on the side it grows on; exactly the span when that larger
        // block cannot be had.
        const uint64_t growth = std::max((newEnd - newBase) / 2, kMinimumGrowth);
        uint64_t blockBase = newBase;
        uint64_t blockEnd = newEnd;
        if (newBase < storageBase_) {
            blockBase = newBase > growth ? newBase - growth : 0;
        }
        if (newEnd > storageEnd) {
            blockEnd = std::min(newEnd + growth, kAddressLimit);
        }
        std::unique_ptr<uint8_t[]> block = NewBlock(blockEnd - blockBase);
        if (!block && (blockBase != newBase || blockEnd != newEnd)) {
            blockBase = newBase;
            blockEnd = newEnd;
            block = NewBlock(blockEnd - blockBase);
        }
        if (!block) {
            return OutOfMemory();
        }
        std::memcpy(block.get() + (imageBase_ - blockBase), At(imageBase_), imageSize_);
        storage_ = std::move(block);
        storageBase_ = static_cast<uint32_t>(blockBase);
        storageSize_ = blockEnd - blockBase;
    }
    imageBase_ = static_cast<uint32_t>(newBase);
    imageSize_ = static_cast<uint32_t>(newEnd - newBase);
    return true;
}

bool MemoryArea::Write(const void* bytes, MemoryRange range) {
    if (range.length == 0) {
        return true;
    }
    if (bytes == nullptr) {
        return false;
    }
    if (range.End() > kAddressLimit) {
        return OutOfMemory();
    }
    // The first range of an area without loaded ranges becomes its window; later ones widen it.
    uint64_t windowStart = range.offset;
    uint64_t windowEnd = range.End();
    if (!ranges_.empty() && windowLength_ != 0) {
        windowStart = std::min<uint64_t>(windowStart, windowStart_);
        windowEnd = std::max(windowEnd, uint64_t{windowStart_} + windowLength_);
    }
    if (windowEnd - windowStart > kMaxLength) {
        return OutOfMemory();
    }
    // Room for the range first, so that nothing can fail once the area starts to change.
    try {
        ranges_.reserve(ranges_.size() + 1);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
    if (!Reserve(static_cast<uint32_t>(windowStart), static_cast<uint32_t>(windowEnd - windowStart))) {
        return false;
    }
    std::memcpy(At(range.offset), bytes, range.length);
    windowStart_ = static_cast<uint32_t>(windowStart);
    windowLength_ = static_cast<uint32_t>(windowEnd - windowStart);
    AddLoaded(range);
    return true;
}

void MemoryArea::AddLoaded(MemoryRange range) {
    // The loaded ranges from the first that overlaps or touches the new one up to the new one's end merge
    // with it.
    const auto begin = ranges_.begin();
    const size_t first = static_cast<size_t>(
        std::partition_point(begin, ranges_.end(),
                             [&range](const MemoryRange& loaded) { return loaded.End() < range.offset; }) -
        begin);
    uint64_t start = range.offset;
    uint64_t end = range.End();
    size_t last = first;
    for (; last < ranges_.size() && ranges_[last].offset <= end; ++last) {
        start = std::min<uint64_t>(start, ranges_[last].offset);
        end = std::max(end, ranges_[last].End());
    }
    MemoryRange pieces[2];
    const size_t count = SpanPieces(start, end, pieces);
    const size_t replaced = last - first;
    const size_t kept = std::min(count, replaced);
    std::copy(pieces, pieces + kept, ranges_.begin() + static_cast<ptrdiff_t>(first));
    if (count > replaced) {
        // Only a range that merges with nothing is new here, and room for it was made.
        ranges_.insert(ranges_.begin() + static_cast<ptrdiff_t>(first + kept), pieces + kept, pieces + count);
    } else {
        ranges_.erase(ranges_.begin() + static_cast<ptrdiff_t>(first + kept),
                      ranges_.begin() + static_cast<ptrdiff_t>(last));
    }
}

bool MemoryArea::Load(std::vector<MemoryRange> ranges, uint32_t windowStart, uint32_t windowLength,
                      std::unique_ptr<uint8_t[]> bytes) {
    std::erase_if(ranges, [](const MemoryRange& range) { return range.length == 0; });
    std::sort(ranges.begin(), ranges.end(),
              [](const MemoryRange& a, const MemoryRange& b) { return a.offset < b.offset; });
    std::vector<MemoryRange> merged;
    try {
        merged.reserve(ranges.size() + 1);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
    uint64_t start = 0;
    uint64_t end = 0;
    const auto emit = [&merged, &start, &end] {
        MemoryRange pieces[2];
        merged.insert(merged.end(), pieces, pieces + SpanPieces(start, end, pieces));
    };
    bool open = false;
    for (const MemoryRange& range : ranges) {
        if (open && range.offset <= end) {
            end = std::max(end, range.End());
            continue;
        }
        if (open) {
            emit();
        }
        start = range.offset;
        end = range.End();
        open = true;
    }
    if (open) {
        emit();
    }
    ranges_ = std::move(merged);
    TakeImage(windowStart, windowLength, std::move(bytes));
    return true;
}

bool MemoryArea::InsideWindow(MemoryRange range) const {
    return range.offset >= windowStart_ && range.End() <= uint64_t{windowStart_} + windowLength_;
}

bool MemoryArea::IsCovered(MemoryRange range) const {
    if (range.length == 0) {
        return true;
    }
    if (!InsideWindow(range)) {
        return false;
    }
    // The loaded range holding the first byte; only the two halves of the whole address space touch, so
    // at most one more range can continue it.
    auto at = std::upper_bound(ranges_.begin(), ranges_.end(), range.offset,
                               [](uint32_t offset, const MemoryRange& loaded) { return offset < loaded.offset; });
    if (at == ranges_.begin()) {
        return false;
    }
    --at;
    uint64_t covered = range.offset;
    for (; at != ranges_.end() && at->offset <= covered; ++at) {
        covered = std::max(covered, at->End());
        if (covered >= range.End()) {
            return true;
        }
    }
    return false;
}

bool MemoryArea::Read(void* destination, MemoryRange range, bool exact) const {
    if (range.length == 0) {
        return true;
    }
    if (destination == nullptr || !InsideWindow(range) || (!exact && !IsCovered(range))) {
        return false;
    }
    std::memcpy(destination, At(range.offset), range.length);
    return true;
}

void MemoryArea::Discard(MemoryRange range) {
    if (ranges_.empty() || (range.offset == 0 && range.length == 0xFFFFFFFFu)) {
        Clear();
        return;
    }
    if (range.length == 0) {
        return;
    }
    const uint64_t start = range.offset;
    const uint64_t end = std::min(range.End(), kAddressLimit);
    auto at = std::partition_point(ranges_.begin(), ranges_.end(),
                                   [start](const MemoryRange& loaded) { return loaded.End() <= start; });
    while (at != ranges_.end() && at->offset < end) {
        const uint64_t loadedStart = at->offset;
        const uint64_t loadedEnd = at->End();
        if (loadedStart < start && loadedEnd > end) {
            // The range lies strictly inside: the loaded range keeps its front, and its back becomes a range
            // of its own. Without memory for it the back counts as not loaded, which only costs a re-read.
            at->length = static_cast<uint32_t>(start - loadedStart);
            try {
                ranges_.insert(at + 1, MemoryRange{static_cast<uint32_t>(end), static_cast<uint32_t>(loadedEnd - end)});
            } catch (const std::bad_alloc&) {
                OutOfMemory();
            }
            return;
        }
        if (loadedStart >= start && loadedEnd <= end) {
            at = ranges_.erase(at);
        } else if (loadedStart < start) {
            at->length = static_cast<uint32_t>(start - loadedStart);
            ++at;
        } else {
            at->offset = static_cast<uint32_t>(end);
            at->length = static_cast<uint32_t>(loadedEnd - end);
            ++at;
        }
    }
}

} // namespace kx
