#pragma once

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The input of the device-level reply targets (DeviceReplies, DeviceRepliesType2): the device type, then the
// exchanges in the order they go over the line.
//   0   the device type (one the target does not serve picks one of its types by the byte's value)
// Each exchange: which of the model's exchanges it is (u16, low byte first, counted round them: 0 the
// identification, then the read list), the length of what the line brought (u16, low byte first), then those
// bytes (fewer when the input ends).
namespace kx::fuzz {

class DeviceReplyInput {
public:
    explicit DeviceReplyInput(uint8_t deviceType) : bytes_{deviceType} {}

    void Add(size_t exchange, std::span<const uint8_t> heard) {
        uint8_t head[4];
        platform::StoreLE16(head, static_cast<uint16_t>(exchange));
        platform::StoreLE16(head + 2, static_cast<uint16_t>(std::min<size_t>(heard.size(), 0xFFFF)));
        bytes_.insert(bytes_.end(), head, head + sizeof head);
        bytes_.insert(bytes_.end(), heard.begin(), heard.begin() + std::min<size_t>(heard.size(), 0xFFFF));
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // Hands each exchange of an input to `each` (its index and the bytes heard); the exchanges begin at `start`.
    template <typename Each> static void ForEach(std::span<const uint8_t> input, Each&& each, size_t start = 1) {
        for (size_t at = start; at + 4 <= input.size();) {
            const uint16_t exchange = platform::LoadLE16(input.data() + at);
            const size_t length = std::min<size_t>(platform::LoadLE16(input.data() + at + 2), input.size() - at - 4);
            each(exchange, input.subspan(at + 4, length));
            at += 4 + length;
        }
    }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace kx::fuzz
