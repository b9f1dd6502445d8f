#pragma once

#include <cstdint>
#include <span>
#include <vector>

// One extended-information block of the template device: a group of a device type's extended information
// (its kind is the device type, its part the group, its layout the caller's record layout) held without
// the instrument.
//
// In memory the block holds its entries exactly as a caller of the extended-information operations sees
// them, in the records of the public header with their natural 64-bit layout, and the zero-terminated
// texts packed behind the entries. The entries' text pointers point into the block's own data: they are
// rebuilt whenever the block is read or copied, so no block ever points into another's memory.
//
// In a template file the block keeps the 32-bit layout the file format fixes, with the offset of each text
// from the start of the block's data in the pointer's place (0: no text), and the texts packed behind
// the entries. The groups whose records are known:
//   kind 7 part 1 (database), layout 1: 32-byte records; layout 2: a 16-byte head (u32 size, u32 flags,
//     u32 supported flags, u32 offset of the first record), then 32-byte records; layout 3: the head, then
//     36-byte records. A record: u16 flags, u16 reading delay, u16 scale, u16 0, process/location text,
//     product text, lower and upper limit (two doubles), and in layout 3 the corrective actions (texts one
//     after another, ended by an empty one).
//   kind 7 part 4 (users), layout 1: 16-byte records: u16 flags, u16 0, password, PIN code and user name.
//   kinds 5, 9 and 11 part 1: 28-byte entries whose last four bytes name their one text.
// Any other group is kept as the bytes it was given, in memory and in the file alike.
namespace kx {

class ExtendedInfoBlock {
public:
    uint32_t kind = 0; // a device type
    uint32_t part = 0;
    uint32_t layout = 0;
    uint32_t entryCount = 0;

    ExtendedInfoBlock() = default;
    ExtendedInfoBlock(uint32_t kind, uint32_t part, uint32_t layout);
    ExtendedInfoBlock(const ExtendedInfoBlock& other);
    ExtendedInfoBlock& operator=(const ExtendedInfoBlock& other);
    // A moved vector keeps its buffer, so the pointers stay inside the block that now holds it.
    ExtendedInfoBlock(ExtendedInfoBlock&& other) noexcept = default;
    ExtendedInfoBlock& operator=(ExtendedInfoBlock&& other) noexcept = default;

    // The entries in the caller's layout with their texts behind them; empty when the block holds nothing.
    const std::vector<uint8_t>& Data() const { return data_; }

    // Whether the group's layout is one this block can hold (a known group in another layout is not).
    static bool Supported(uint32_t kind, uint32_t part, uint32_t layout);

    // Takes a caller's records: `count` entries in `buffer` (of `size` bytes) and their texts, copied.
    // Answers 0, or the error code: 0x20000013 when the buffer does not hold the head and the entries, or
    // a text that lies in the buffer does not end inside it; 0x20000036 for a layout the group does not
    // have. Texts outside the caller's buffer are the caller's own memory, taken as zero-terminated.
    uint32_t AssignFromCaller(const void* buffer, uint32_t size, uint32_t count);

    // The block as a template file stores its data.
    std::vector<uint8_t> Stored() const;
    // Takes the data of a stored block of `count` entries. False, and the block unchanged, when the entries
    // do not fit the data, a head names another place for the first record, a text offset lies outside the
    // texts behind the entries, or a text does not end inside the data.
    bool AssignStored(uint32_t count, std::span<const uint8_t> stored);

    // The records a caller asks for in `wanted` (0: the block's own layout): the bytes to copy to `base`,
    // their pointers made for that address. Only the database group (kind 7 part 1) converts between its
    // layouts 1, 2 and 3: a record of layout 3 leaves its corrective actions behind in layouts 1 and 2,
    // and a record of layout 1 or 2 has none in layout 3; a head that the block did not hold in the layout
    // asked (made for layout 1 records, or the other head layout) says the two orientation flags are
    // supported, as every template can carry them. False for a layout the group does not have.
    bool Answer(uint32_t wanted, const uint8_t* base, std::vector<uint8_t>& out) const;

    // The answer of a database group the template holds no block of, in layout 2 or 3: a head alone.
    static std::vector<uint8_t> EmptyDatabaseHead(const uint8_t* base);

private:
    // Points every text pointer at `base`'s copy of what it pointed to in `old`.
    void Relocate(const uint8_t* old);

    std::vector<uint8_t> data_;
};

} // namespace kx
