#pragma once

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"

#include <cstdint>
#include <cstring>

// What the logger families' request builders share: marking a block for the exchange profile that times it,
// putting one exchange's three blocks on the lists, finding a block's data behind its header bytes, and the
// zeroed reply a request waits for.
namespace kx::logger_requests {

// The block goes out under the family's exchange selector and reply checksum, with the one wait item of the
// comm profile its reply is given.
inline void MarkForProfile(ByteBuffer& block, uint16_t exchangeSelector, uint16_t replyChecksumType, int16_t waitItem) {
    block.exchangeSelector = exchangeSelector;
    block.replyChecksumType = replyChecksumType;
    block.itemCount = 0;
    block.AddItem(waitItem, 1);
}

// One exchange onto the lists: its reply, request and expected reply, each at the end of its own list.
inline bool AppendExchange(BlockListSet& lists, const ByteBuffer& reply, const ByteBuffer& request,
                           const ByteBuffer& expected) {
    return lists.Replies().AppendBlock(reply) && lists.Requests().AppendBlock(request) &&
           lists.Expected().AppendBlock(expected);
}

// The data of a block behind its header bytes (its prefixes) and its length; null, length 0, when it has none.
inline const uint8_t* Payload(const ByteBuffer& block, uint32_t& length) {
    const uint32_t offset = block.PayloadOffset();
    if (block.Data() == nullptr || block.Length() <= offset) {
        length = 0;
        return nullptr;
    }
    length = block.Length() - offset;
    return block.Data() + offset;
}

// The reply a request waits for: the request's header with `length` bytes, all zero, and room for `frame` bytes
// more (the frame put around it as it comes). False when the room cannot be had.
inline bool ZeroedReply(ByteBuffer& reply, const ByteBuffer& request, uint32_t length, uint32_t frame) {
    if (!reply.Assign(request) || !reply.SetLength(0) || !reply.Reserve(length + frame) || !reply.SetLength(length)) {
        return false;
    }
    std::memset(reply.Data(), 0, length);
    return true;
}

} // namespace kx::logger_requests
