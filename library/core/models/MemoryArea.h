#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One byte-addressed area of the device memory image: the bytes read from (or about to be written to) a
// device, the span of addresses they are known for (the window), and which ranges of it were really
// loaded.
//
// The rules, as a caller sees them:
// - The image is a block of bytes starting at the image base; the byte at address x is image[x - base].
//   The window always lies inside the image.
// - A range counts as loaded (is covered) when it lies inside the window and every byte of it lies in a
//   range that was written and not discarded since. Reading with exact set needs only the window.
// - Addresses are 32 bits: a range that would end past 2^32 holds nothing and is never stored.
//
// The loaded ranges are kept sorted, with overlapping and touching ranges merged, so that whether a range
// is covered is one binary search, and a byte counts as loaded exactly when some range written and not
// discarded holds it. The bytes live in a block that grows by more than asked for (towards the side it
// grows on), so that a run of writes at rising or falling addresses does not copy the image each time;
// the image base and size still say exactly which span the area asks for.
namespace kx {

struct MemoryRange {
    uint32_t offset = 0;
    uint32_t length = 0;

    uint64_t End() const { return uint64_t{offset} + length; }
    friend bool operator==(const MemoryRange&, const MemoryRange&) = default;
};

class MemoryArea {
public:
    MemoryArea() = default;
    // A copy holds the loaded ranges, the window and an image of exactly the window (see Assign); when
    // memory runs out the copy is empty.
    MemoryArea(const MemoryArea& other) { Assign(other); }
    MemoryArea& operator=(const MemoryArea& other) {
        Assign(other);
        return *this;
    }
    MemoryArea(MemoryArea&& other) noexcept { Swap(other); }
    MemoryArea& operator=(MemoryArea&& other) noexcept {
        MemoryArea moved(std::move(other));
        Swap(moved);
        return *this;
    }
    virtual ~MemoryArea() = default;

    // Copies the loaded ranges and the window and makes a new image of exactly the window (image base =
    // window start). When memory runs out the thread's last error becomes 0x20000041, the area keeps what
    // it held and the answer is false.
    bool Assign(const MemoryArea& source);

    // Makes the image span at least start .. start + size and whatever it spans already, keeping the
    // window's bytes at their addresses. With no image, the image becomes exactly that span. Size 0 frees
    // the image; as its bytes are gone, the window and the loaded ranges go with it. Failure (memory, or a
    // span past 2^32): the thread's last error 0x20000041, false, the area unchanged.
    bool Reserve(uint32_t start, uint32_t size);
    // Stores the bytes at the range's addresses and counts the range as loaded. The first range written
    // into an area without loaded ranges becomes its window; later ones widen the window to cover both.
    // An empty range: true. Null bytes: false. When the image cannot grow: 0x20000041 in the thread's last
    // error, false, the area unchanged.
    bool Write(const void* bytes, MemoryRange range);
    // Copies the range out of the image. An empty range: true; a null destination: false. The range must
    // lie inside the window and, without exact, be covered by the loaded ranges.
    bool Read(void* destination, MemoryRange range, bool exact) const;
    // Counts the range as no longer loaded. When no range is loaded, or the range is start 0 with length
    // 0xFFFFFFFF, the whole area is cleared: no ranges, no image, window 0.
    void Discard(MemoryRange range);
    // No ranges, no image, window and image base 0.
    void Clear();

    // Replaces the area by one read in: the loaded ranges (in any order, overlapping or empty ones
    // allowed), and a window whose bytes come in a block of exactly its length (null for length 0), which
    // becomes the image. When memory runs out the thread's last error becomes 0x20000041, the area keeps
    // what it held and the answer is false.
    bool Load(std::vector<MemoryRange> ranges, uint32_t windowStart, uint32_t windowLength,
              std::unique_ptr<uint8_t[]> bytes);

    // Whether the range lies inside the window and is fully loaded; an empty range always is.
    bool IsCovered(MemoryRange range) const;

    // The loaded ranges, sorted by offset, none overlapping or touching another (but for the two halves
    // of a span that reaches over the whole address space, which no 32-bit length can hold).
    const std::vector<MemoryRange>& Ranges() const { return ranges_; }
    uint32_t WindowStart() const { return windowStart_; }
    uint32_t WindowLength() const { return windowLength_; }
    uint32_t ImageBase() const { return imageBase_; }
    uint32_t ImageSize() const { return imageSize_; }
    // The byte at the image base; null when there is no image.
    const uint8_t* Image() const { return imageSize_ != 0 ? At(imageBase_) : nullptr; }

private:
    void Swap(MemoryArea& other) noexcept;
    uint8_t* At(uint32_t address) const { return storage_.get() + (address - storageBase_); }
    bool InsideWindow(MemoryRange range) const;
    // Counts the range as loaded; the ranges' capacity must already hold one more range.
    void AddLoaded(MemoryRange range);
    // Makes the window and the image exactly start .. start + length, held in the given block (null for a
    // length of 0).
    void TakeImage(uint32_t start, uint32_t length, std::unique_ptr<uint8_t[]> bytes);

    std::vector<MemoryRange> ranges_;
    uint32_t windowStart_ = 0;
    uint32_t windowLength_ = 0;
    uint32_t imageBase_ = 0;
    uint32_t imageSize_ = 0;
    // The allocated block: it holds the addresses storageBase_ .. storageBase_ + storageSize_, a span that
    // covers the image.
    std::unique_ptr<uint8_t[]> storage_;
    uint32_t storageBase_ = 0;
    uint64_t storageSize_ = 0;
};

} // namespace kx
