#pragma once

#include "core/models/DeviceModel.h"
#include "core/models/KeyedTable.h"
#include "core/models/MemoryArea.h"

#include <cstdint>
#include <optional>

// The device memory image: the library's copy of what it has read from a device and of what it is about
// to write to it. Nine byte-addressed memory areas (area kinds 1 and 3 to 10) and one table of keyed
// entries (area kind 2: command replies and records addressed by a code). Device reads fill it block by
// block, the device models decode from it, and data files carry it whole.
//
// The stream form (all numbers little-endian, u32):
//   keyed table:  entry count (at most 512), then per entry key, length and the data bytes; section sum
//   per area, kinds 3, 4, 5, 6, 7, 8, 9, 10, then 1:
//                 range count, then per range offset and length; window start, window length; the window's
//                 bytes; section sum
// A section sum is the value of the stream's running checksum just before it. The ranges written are the
// area's loaded ranges, sorted and merged; any list of ranges, overlapping and in any order, reads back to
// the same bytes counted as loaded.
namespace kx {

class ByteBuffer;
class FileStream;

// What reading an image needs to know of the device model: its two version words and the model id of its
// second part.
struct ImageIdentity {
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    uint16_t partModelId = 0;
};

class DeviceMemory {
public:
    // The key and length of the entry made up for an image read without entries.
    static constexpr uint32_t kMadeUpEntryKey = 0xA0;
    static constexpr uint32_t kMadeUpEntryLength = 14;

    DeviceMemory() = default;
    // A copy holds copies of the keyed table and of all nine areas; when memory runs out it is empty.
    DeviceMemory(const DeviceMemory& other) { Assign(other); }
    DeviceMemory& operator=(const DeviceMemory& other) {
        Assign(other);
        return *this;
    }
    DeviceMemory(DeviceMemory&&) noexcept = default;
    DeviceMemory& operator=(DeviceMemory&&) noexcept = default;
    ~DeviceMemory() = default;

    // Copies the keyed table and all nine areas. When memory runs out the thread's last error becomes
    // 0x20000041, the image keeps what it held and the answer is false.
    bool Assign(const DeviceMemory& source);

    // By the block's area kind; a block with flag bit 0 set, and any area kind but 1 to 10, is refused:
    // false, nothing recorded.
    // Stores the block. Kind 2: the whole data (the block's prefixes must already be gone) under its first
    // byte as key; a block without data stores nothing (false). Kinds 1, 3 to 10: the payload (the data
    // behind the block's two prefixes) at address .. address + region length; false when the block holds
    // fewer payload bytes than that.
    bool StoreBlock(const ByteBuffer& block);
    // Fills the block from the image. Kind 2: the entry keyed by the block's address (see
    // KeyedTable::ToBuffer); true when it copied something. Kinds 1, 3 to 10: grows the block's capacity to
    // the region length, reads address .. address + region length when it is loaded, then sets the block's
    // prefix lengths to 0 and its data length to the region length.
    bool ReadBlock(ByteBuffer& block) const;
    // Kind 2 removes the entry keyed by the block's address (false when missing); kinds 1, 3 to 10 discard
    // the range address .. address + region length.
    bool Discard(const ByteBuffer& block);

    // Reads the whole image from the stream, replacing what the image held. Nothing is read, and the
    // answer is false, when the stream is not open or its connection (without one: the thread's last
    // error) already holds an error. With a model (or its identity), a table read without entries gets a
    // made-up entry 0xA0 that carries the model's versions, unless the stream's header extension is not
    // 0; an area read without ranges but with a window counts its whole window as loaded, unless that
    // word is not 0. After reading, each area's image is exactly its window.
    //
    // Failures are recorded by the stream's reporting rule, with the stream's path as context text:
    // - 0x20000009 (file corrupted): more than 512 entries; a count, a length or a window larger than the
    //   bytes left in the stream; a range or window that reaches past 2^32; a stream that ends early.
    //   Reading stops and the image keeps what it held.
    // - 0x20000041 (out of memory, with the size asked for as extended value): for an entry's data, an
    //   area's window or its ranges. Reading stops and the image keeps what it held.
    // - 0x20000009 for a section sum that does not match, only when bit 0 of the flags word of the library
    //   parameters is set: reading goes on and takes the image, but the answer is false.
    // Nothing of the stream decides an allocation larger than the bytes the stream holds.
    bool Read(FileStream& stream, std::optional<ImageIdentity> identity = std::nullopt);
    bool Read(FileStream& stream, const DeviceModel* model) {
        return Read(stream, model != nullptr ? std::optional<ImageIdentity>(IdentityOf(*model)) : std::nullopt);
    }
    // Writes the whole image. Nothing is written when the stream is not open or already holds an error; a
    // table of more than 512 entries, which could not be read back, is refused with 0x20000013 and the
    // stream's path before anything is written. True when no error was recorded.
    bool Write(FileStream& stream) const;

    // Inline, so that only callers that hold a model need the model's code.
    static ImageIdentity IdentityOf(const DeviceModel& model) {
        return ImageIdentity{model.VersionMajor(), model.VersionMinor(), model.Part().IdWord()};
    }

    // The area of kind 1 or 3 to 10; null for any other kind.
    MemoryArea* Area(uint32_t areaKind);
    const MemoryArea* Area(uint32_t areaKind) const;
    KeyedTable& Keyed() { return keyed_; }
    const KeyedTable& Keyed() const { return keyed_; }

private:
    static constexpr uint32_t kAreaCount = 9;

    // Index 0 holds area kind 1, indexes 1 to 8 area kinds 3 to 10.
    MemoryArea areas_[kAreaCount];
    KeyedTable keyed_;
};

} // namespace kx
