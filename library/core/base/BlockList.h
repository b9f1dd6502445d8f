#pragma once

#include "core/base/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// An ordered list of blocks that a device model builds and a device object runs through the link, block
// by block. The list owns copies of its blocks, counts the blocks added and carries a tag that its
// builder sets and that is reported to the caller when the list starts to run.
namespace kx {

class BlockList {
public:
    // Appends a copy of the block and counts it; false when the copy could not get its data.
    bool AppendBlock(const ByteBuffer& block);
    // Appends an empty block and answers it.
    ByteBuffer& Emplace();

    size_t Size() const { return blocks_.size(); }
    ByteBuffer& operator[](size_t index) { return blocks_[index]; }
    const ByteBuffer& operator[](size_t index) const { return blocks_[index]; }
    auto begin() { return blocks_.begin(); }
    auto end() { return blocks_.end(); }
    auto begin() const { return blocks_.begin(); }
    auto end() const { return blocks_.end(); }

    // The first block at or after index `start` whose area kind is `kind`, or -1.
    int32_t IndexOf(uint32_t kind, int32_t start) const;
    // The same search; the block found is assigned to `copy` when one is given.
    int32_t Find(ByteBuffer* copy, uint32_t kind, int32_t start) const;
    // Joins the blocks of one area kind into `out`: the first whole, then the payload (the data behind
    // both prefixes) of each later one. Without such a block `out`'s header and length are zeroed.
    // False when `out` could not grow.
    bool Concatenate(ByteBuffer& out, uint32_t kind) const;

    uint32_t GetTag() const { return tag_; }
    void SetTag(uint32_t tag) { tag_ = tag; }
    uint32_t AddedCount() const { return added_; }

private:
    std::vector<ByteBuffer> blocks_;
    uint32_t tag_ = 0;
    uint32_t added_ = 0;
};

} // namespace kx
