#pragma once

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"

#include <cstdint>

// One exchange as the device models build it and the device object runs it: three buffers (the reply
// buffer, the request and the expected reply), with a flag word that says which of them the request owns
// and which of them go into the lists of a BlockListSet.
namespace kx {

// Bits of DeviceRequest::flags.
enum : uint16_t {
    kRequestOwnsReply = 0x0001,
    kRequestOwnsRequest = 0x0002,
    kRequestOwnsExpected = 0x0004,
    kRequestListsReply = 0x0008,
    kRequestListsRequest = 0x0010,
    kRequestListsExpected = 0x0020,
};

struct DeviceRequest {
    DeviceRequest() = default;
    DeviceRequest(const DeviceRequest&) = delete;
    DeviceRequest& operator=(const DeviceRequest&) = delete;
    // Frees the buffers the request owns.
    ~DeviceRequest();

    // Takes the three buffers without owning any of them, and selects all three for the lists; the other
    // bits of the flag word stay. Buffers the request owned before are freed, but for those handed in again.
    void Init(ByteBuffer* reply, ByteBuffer* request, ByteBuffer* expected);

    ByteBuffer* buffers[3] = {nullptr, nullptr, nullptr}; // reply, request, expected reply
    uint16_t flags = 0;
};

// The three lists one run of the block engine works through: replies, requests and expected replies,
// entry i of each making exchange i. Lists the set made itself are owned by it (owner word values 1, 2
// and 4) and freed with it.
class BlockListSet {
public:
    enum : uint32_t { kReplies = 0, kRequests = 1, kExpected = 2 };

    // Makes and owns its three lists.
    BlockListSet();
    // A set over lists the caller keeps; null entries are made and owned by the set.
    BlockListSet(BlockList* replies, BlockList* requests, BlockList* expected);
    BlockListSet(const BlockListSet&) = delete;
    BlockListSet& operator=(const BlockListSet&) = delete;
    ~BlockListSet();

    // Appends copies of the request's buffers that its flags select (0x08 reply, 0x10 request, 0x20
    // expected) to their lists, each counted by its list. False when a copy fails or a list is missing.
    bool Add(const DeviceRequest& request);

    BlockList* List(uint32_t which) const { return which < 3 ? lists_[which] : nullptr; }
    BlockList& Replies() { return *lists_[kReplies]; }
    BlockList& Requests() { return *lists_[kRequests]; }
    BlockList& Expected() { return *lists_[kExpected]; }

private:
    BlockList* lists_[3] = {nullptr, nullptr, nullptr};
    uint32_t owner_ = 0; // 1: replies, 2: requests, 4: expected replies are owned
};

} // namespace kx
