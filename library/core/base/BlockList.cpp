/*
 * Keeps blocks in insertion order and finds or joins them by area kind. Find and Concatenate both
 * search through IndexOf, so they agree on which block comes first. The added count is kept
 * separately from the vector's size.
 */
#include "core/base/BlockList.h"

namespace kx {

bool BlockList::AppendBlock(const ByteBuffer& block) {
    // The block enters the list and the count before its data is copied, so a failed Assign leaves
    // a block with a header and no data.
    blocks_.emplace_back();
    ++added_;
    return blocks_.back().Assign(block);
}

ByteBuffer& BlockList::Emplace() {
    ++added_;
    return blocks_.emplace_back();
}

int32_t BlockList::IndexOf(uint32_t kind, int32_t start) const {
    for (size_t index = start < 0 ? 0 : static_cast<size_t>(start); index < blocks_.size(); ++index) {
        if (blocks_[index].areaKind == kind) {
            return static_cast<int32_t>(index);
        }
    }
    return -1;
}

int32_t BlockList::Find(ByteBuffer* copy, uint32_t kind, int32_t start) const {
    const int32_t index = IndexOf(kind, start);
    if (index >= 0 && copy != nullptr) {
        copy->Assign(blocks_[static_cast<size_t>(index)]);
    }
    return index;
}

bool BlockList::Concatenate(ByteBuffer& out, uint32_t kind) const {
    int32_t index = IndexOf(kind, 0);
    if (index < 0) {
        out.ResetHeader();
        return true;
    }
    if (!out.Assign(blocks_[static_cast<size_t>(index)])) {
        return false;
    }
    // Searching from index + 1 steps past the block just joined. With prefix lengths 0x0203, 3 + 2
    // = 5 bytes are skipped.
    while ((index = IndexOf(kind, index + 1)) >= 0) {
        const ByteBuffer& block = blocks_[static_cast<size_t>(index)];
        const uint32_t payload = block.PayloadOffset();
        if (payload < block.Length() && !out.Append(block.Data() + payload, block.Length() - payload)) {
            return false;
        }
    }
    return true;
}

} // namespace kx
