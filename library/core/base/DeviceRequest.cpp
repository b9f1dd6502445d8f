#include "core/base/DeviceRequest.h"

#include <memory>
#include <utility>

namespace kx {

namespace {

constexpr uint16_t kOwnsAll = kRequestOwnsReply | kRequestOwnsRequest | kRequestOwnsExpected;
constexpr uint16_t kListsAll = kRequestListsReply | kRequestListsRequest | kRequestListsExpected;

} // namespace

DeviceRequest::~DeviceRequest() {
    for (uint32_t i = 0; i < 3; ++i) {
        if ((flags & (kRequestOwnsReply << i)) != 0) {
            delete buffers[i];
            buffers[i] = nullptr;
        }
    }
}

void DeviceRequest::Init(ByteBuffer* reply, ByteBuffer* request, ByteBuffer* expected) {
    ByteBuffer* const taken[3] = {reply, request, expected};
    // A buffer the request owned and is now told to forget would be lost: it is freed, unless it is one of
    // the buffers handed in, which the caller keeps from now on.
    for (uint32_t i = 0; i < 3; ++i) {
        if ((flags & (kRequestOwnsReply << i)) != 0 && buffers[i] != taken[0] && buffers[i] != taken[1] &&
            buffers[i] != taken[2]) {
            delete buffers[i];
        }
    }
    buffers[0] = reply;
    buffers[1] = request;
    buffers[2] = expected;
    flags = static_cast<uint16_t>((flags & ~kOwnsAll) | kListsAll);
}

BlockListSet::BlockListSet() : BlockListSet(nullptr, nullptr, nullptr) {}

BlockListSet::BlockListSet(BlockList* replies, BlockList* requests, BlockList* expected)
    : lists_{replies, requests, expected} {
    // The lists the set makes are held by unique_ptr until all are there, so a failed allocation leaves
    // none behind.
    std::unique_ptr<BlockList> made[3];
    for (uint32_t i = 0; i < 3; ++i) {
        if (lists_[i] == nullptr) {
            made[i] = std::make_unique<BlockList>();
        }
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (made[i] != nullptr) {
            lists_[i] = made[i].release();
            owner_ |= 1u << i;
        }
    }
}

BlockListSet::~BlockListSet() {
    for (uint32_t i = 0; i < 3; ++i) {
        if ((owner_ & (1u << i)) != 0) {
            delete lists_[i];
        }
    }
}

bool BlockListSet::Add(const DeviceRequest& request) {
    // Every selected buffer and its list must be there before anything is appended, so the lists stay
    // in step.
    for (uint32_t i = 0; i < 3; ++i) {
        if ((request.flags & (kRequestListsReply << i)) != 0 &&
            (request.buffers[i] == nullptr || lists_[i] == nullptr)) {
            return false;
        }
    }
    // The copies are made first: a copy that cannot get its data leaves all three lists as they were.
    ByteBuffer copies[3];
    for (uint32_t i = 0; i < 3; ++i) {
        if ((request.flags & (kRequestListsReply << i)) != 0 && !copies[i].Assign(*request.buffers[i])) {
            return false;
        }
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if ((request.flags & (kRequestListsReply << i)) != 0) {
            lists_[i]->Emplace() = std::move(copies[i]);
        }
    }
    return true;
}

} // namespace kx
