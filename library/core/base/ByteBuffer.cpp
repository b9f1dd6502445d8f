/*
 * Manages one heap block of data bytes behind a copyable header. Writes that may need room go
 * through GrowTo, which checks the size in 64 bits and leaves the allocation to Reserve; only then
 * do the bytes and the length change. Capacity and length are separate: the length never exceeds
 * the capacity, and bytes between the two may hold older data. Assign copies, the move operations
 * hand the block over, and Release frees it.
 */
#include "core/base/ByteBuffer.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ReplyLength.h"
#include "platform/LastError.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kx {

ByteBuffer ByteBuffer::CommandBlock(uint16_t exchangeSelector, uint16_t replyChecksumType) {
    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.exchangeSelector = exchangeSelector;
    block.replyChecksumType = replyChecksumType;
    return block;
}

// The header is copied, while the data block changes owner. The source is left with a null pointer
// and zero sizes, so its destructor frees nothing.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : BlockHeader(other), length_(std::exchange(other.length_, 0)), capacity_(std::exchange(other.capacity_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        static_cast<BlockHeader&>(*this) = other;
        length_ = std::exchange(other.length_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

bool ByteBuffer::Assign(const ByteBuffer& source) {
    if (this == &source) {
        return true;
    }
    static_cast<BlockHeader&>(*this) = source;
    // Capacity only grows here; a larger block is kept. If growth fails, the old data is dropped
    // because it no longer belongs to the header just copied.
    if (capacity_ < source.capacity_ && !Reserve(source.capacity_)) {
        Release();
        return false;
    }
    if (source.capacity_ != 0) {
        std::memcpy(data_, source.data_, source.capacity_);
    }
    length_ = source.length_;
    return true;
}

void ByteBuffer::Release() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    length_ = 0;
}

void ByteBuffer::ResetHeader() {
    static_cast<BlockHeader&>(*this) = BlockHeader{};
    length_ = 0;
}

bool ByteBuffer::Reserve(uint32_t n) {
    if (n == capacity_) {
        return true;
    }
    if (n == 0) {
        Release();
        return true;
    }
    // realloc leaves the old block valid when it fails, so data_ is replaced only after the null
    // check.
    auto* block = static_cast<uint8_t*>(std::realloc(data_, n));
    if (block == nullptr) {
        platform::SetThreadLastError(kErrorOutOfMemory);
        return false;
    }
    // realloc does not clear what it adds. Growing from 4 to 10 zeroes bytes 4 to 9.
    if (n > capacity_) {
        std::memset(block + capacity_, 0, n - capacity_);
    }
    data_ = block;
    capacity_ = n;
    if (length_ > capacity_) {
        length_ = capacity_;
    }
    return true;
}

bool ByteBuffer::GrowTo(uint64_t needed) {
    if (needed <= capacity_) {
        return true;
    }
    // The sum arrives in 64 bits so that a length of 0xFFFFFFFF plus 1 is refused here instead of
    // wrapping to 0.
    if (needed > 0xFFFFFFFFu) {
        platform::SetThreadLastError(kErrorOutOfMemory);
        return false;
    }
    return Reserve(static_cast<uint32_t>(needed));
}

bool ByteBuffer::SetLength(uint32_t n) {
    if (!GrowTo(n)) {
        return false;
    }
    length_ = n;
    return true;
}

bool ByteBuffer::SetBlock(const BlockHeader& descriptor) {
    // Address and region length are set even when the growth then fails. The data length is not
    // touched.
    address = descriptor.address;
    regionLength = descriptor.regionLength;
    return GrowTo(regionLength);
}

bool ByteBuffer::PutByte(uint8_t byte) {
    return Append(&byte, 1);
}

bool ByteBuffer::Append(const void* bytes, uint32_t n) {
    if (n == 0) {
        return true;
    }
    // The source must not lie in this buffer's own block, because growing may move that block
    // before the copy.
    if (!GrowTo(uint64_t{length_} + n)) {
        return false;
    }
    std::memcpy(data_ + length_, bytes, n);
    length_ += n;
    return true;
}

bool ByteBuffer::PutByteAt(uint8_t byte, uint32_t offset) {
    return WriteAt(&byte, 1, offset);
}

bool ByteBuffer::WriteAt(const void* bytes, uint32_t n, uint32_t offset) {
    const uint64_t end = uint64_t{offset} + n;
    if (!GrowTo(end)) {
        return false;
    }
    if (n != 0) {
        std::memcpy(data_ + offset, bytes, n);
    }
    // A write past the old length leaves a gap that is not filled here: it is zero in newly grown
    // capacity and otherwise holds what was there.
    if (end > length_) {
        length_ = static_cast<uint32_t>(end);
    }
    return true;
}

bool ByteBuffer::InsertByte(uint8_t byte, uint32_t offset) {
    return InsertBytes(&byte, 1, offset);
}

bool ByteBuffer::InsertBytes(const void* bytes, uint32_t n, uint32_t offset) {
    if (offset > length_) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (!GrowTo(uint64_t{length_} + n)) {
        return false;
    }
    // The ranges can overlap, hence memmove. Inserting 2 bytes at offset 1 of 5 moves bytes 1 to 4
    // up to 3 to 6, and the length becomes 7.
    std::memmove(data_ + offset + n, data_ + offset, length_ - offset);
    std::memcpy(data_ + offset, bytes, n);
    length_ += n;
    return true;
}

bool ByteBuffer::Fill(uint8_t value, uint32_t n, uint32_t offset) {
    if (uint64_t{offset} + n > capacity_) {
        return false;
    }
    if (n != 0) {
        std::memset(data_ + offset, value, n);
    }
    return true;
}

void ByteBuffer::Remove(uint32_t offset, uint32_t n) {
    const uint64_t end = uint64_t{offset} + n;
    if (end > capacity_ || end > length_ || n == 0) {
        return;
    }
    // Everything up to the capacity moves down, not just the data. With length 6 and capacity 8,
    // removing 2 at offset 1 moves 5 bytes from offset 3, and the length becomes 4.
    std::memmove(data_ + offset, data_ + end, capacity_ - end);
    length_ -= n;
}

void ByteBuffer::AddItem(int16_t id, uint32_t times) {
    if (id == -1) {
        return;
    }
    for (uint32_t i = 0; i < times && itemCount < kMaxWaitItems; ++i) {
        waitItems[itemCount++] = id;
    }
}

uint32_t ByteBuffer::ExpectedLength() const {
    return ExpectedReplyLength(replyLengthDescriptor, (flags & kBlockLengthLittleEndian) != 0, data_, length_);
}

BufferOwner::~BufferOwner() {
    for (int i = 0; i < 3; ++i) {
        // Bit i guards buffers[i]; a pointer whose bit is clear belongs to someone else and is
        // left alone.
        if ((owned & (1u << i)) != 0) {
            delete buffers[i];
        }
    }
}

} // namespace kx
