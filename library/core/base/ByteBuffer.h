#pragma once

#include <cstdint>

// The unit in which the library moves device data: a request, a reply, a region of device memory or a
// piece of the memory image. A header says which area and address the block belongs to, how its reply
// is framed and timed; the data bytes follow in a block the buffer owns.
namespace kx {

constexpr uint16_t kMaxWaitItems = 32;

// Area kinds: 1 and 3 to 10 are memory areas addressed by byte address, 2 a keyed entry (a command or
// a record addressed by a key).
constexpr uint32_t kAreaKeyed = 2;

// Bits of the header's flags word.
enum : uint16_t {
    kBlockNotInImage = 0x0001,         // not stored in or read from the device memory image
    kBlockLengthLittleEndian = 0x0100, // the reply's length field is little-endian (else big-endian)
    kBlockVariableLength = 0x0200,     // the reply's length comes from the reply-length descriptor
    kBlockGiveUpQuietly = 0x0400,      // after the last retry the block is given up without an error
};

// The header, copied as a whole with the data length when a buffer is assigned.
struct BlockHeader {
    uint32_t areaKind = 0;
    uint32_t address = 0;           // start address in the area, or the key of a keyed entry
    uint32_t regionLength = 0;      // bytes the block describes
    uint32_t exchangeParameter = 0; // baud rate asked for; 0 is the comm profile's own
    uint16_t prefixLengths = 0;     // low byte: frame header length; high byte: a second prefix behind it
    uint16_t exchangeSelector = 0;  // model id whose comm profile the block is exchanged under
    uint16_t replyOptions = 0;      // bits 0-5 step-backs after a failure, 6-9 step-backs left, 10-15 entries covered
    uint16_t replyLengthDescriptor = 0; // see core/ReplyLength.h
    uint16_t replyChecksumType = 0;
    uint16_t flags = 0;
    uint16_t extraWait = 0;       // milliseconds added to the summed wait items
    uint16_t afterReplyDelay = 0; // milliseconds of quiet after the reply
    uint16_t preSendDelay = 0;    // milliseconds before the request is sent
    uint16_t itemCount = 0;
    int16_t waitItems[kMaxWaitItems] = {}; // ids of the link's timing values summed for the reply wait
};

// Growth is exact: a growing operation reserves precisely the size it needs. A failed growth sets the
// thread's last error to 0x20000041 and leaves the buffer as it was. Bytes of newly grown capacity are
// zero.
class ByteBuffer : public BlockHeader {
public:
    ByteBuffer() = default;
    // A command block: area kind 2, the model id whose profile it is exchanged under and the checksum
    // type of its reply.
    static ByteBuffer CommandBlock(uint16_t exchangeSelector, uint16_t replyChecksumType);

    // A copy holds its own data block; when that cannot be allocated the copy has the header and no
    // data (see Assign).
    ByteBuffer(const ByteBuffer& other) { Assign(other); }
    ByteBuffer& operator=(const ByteBuffer& other) {
        Assign(other);
        return *this;
    }
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer() { Release(); }

    // Copies the header and the source's whole capacity of data. When the data block cannot grow, the
    // data is dropped (capacity and length 0), the header kept, and the answer is false.
    bool Assign(const ByteBuffer& source);

    // Frees the data block: capacity and length 0. The header stays.
    void Release();
    // Zeroes the header and the data length; the data block stays.
    void ResetHeader();

    uint32_t Length() const { return length_; }
    uint32_t Capacity() const { return capacity_; }
    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    // Where the payload starts: behind the frame header and the second prefix.
    uint32_t PayloadOffset() const { return (prefixLengths & 0xFFu) + (prefixLengths >> 8); }

    // Sets the capacity to exactly n (0 frees the block); the length is kept but never exceeds it.
    bool Reserve(uint32_t n);
    // Grows the capacity to n when smaller, then sets the length to n.
    bool SetLength(uint32_t n);
    // Takes address and region length from the descriptor and grows the capacity to the region length.
    bool SetBlock(const BlockHeader& descriptor);

    bool PutByte(uint8_t byte);
    bool Append(const void* bytes, uint32_t n);
    // Stores the byte at the offset, raising the length to offset + 1 when it was shorter.
    bool PutByteAt(uint8_t byte, uint32_t offset);
    // Copies n bytes to the offset; the length becomes max(length, offset + n).
    bool WriteAt(const void* bytes, uint32_t n, uint32_t offset);
    // Insertions need an offset within the data (at most the length); the tail moves up.
    bool InsertByte(uint8_t byte, uint32_t offset);
    bool InsertBytes(const void* bytes, uint32_t n, uint32_t offset);
    // Sets n bytes from the offset; false when they do not lie within the capacity. Length unchanged.
    bool Fill(uint8_t value, uint32_t n, uint32_t offset);
    // Removes n bytes at the offset when they lie within the data; otherwise nothing happens.
    void Remove(uint32_t offset, uint32_t n);

    // Appends the wait item `times` times, at most up to 32 items; id -1 adds nothing.
    void AddItem(int16_t id, uint32_t times);

    // The reply length that the data announces through the reply-length descriptor;
    // kReplyLengthUnknown when it cannot be read (core/ReplyLength.h).
    uint32_t ExpectedLength() const;

private:
    // Grows the capacity to exactly `needed` when it is smaller; sizes beyond 32 bits fail.
    bool GrowTo(uint64_t needed);

    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
};

// Three buffer pointers, each destroyed with the holder when its ownership bit (bit 0, 1, 2) is set.
class BufferOwner {
public:
    BufferOwner() = default;
    BufferOwner(const BufferOwner&) = delete;
    BufferOwner& operator=(const BufferOwner&) = delete;
    ~BufferOwner();

    ByteBuffer* buffers[3] = {nullptr, nullptr, nullptr};
    uint8_t owned = 0;
};

} // namespace kx
