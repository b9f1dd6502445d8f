#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type1/Type1Model.h"
#include "platform/ByteOrder.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

// What the type-1 channel builder and decode share: item values read in the form FormatItem gives them,
// capabilities as words, and a caller's record written field by field inside its own size.
namespace kx::type1decode {

// One item's value in its form (u8, u16, i16, u32, i32, double): none when the logger does not have the
// item or the block does not hold it.
template <class T> std::optional<T> Item(Type1Model& model, ByteBuffer& block, uint32_t id, uint32_t channel) {
    static_assert(sizeof(T) <= Type1Model::kItemOutCapacity);
    char out[Type1Model::kItemOutCapacity] = {};
    if (model.FormatItem(out, block, id, channel) == 0) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, out, sizeof value);
    return value;
}

// The item's bytes (37, 38, 44, 45) or text (16, 77, 86): false when absent.
inline bool ItemBytes(Type1Model& model, ByteBuffer& block, uint32_t id, uint32_t channel,
                      char (&out)[Type1Model::kItemOutCapacity]) {
    std::memset(out, 0, sizeof out);
    return model.FormatItem(out, block, id, channel) != 0;
}

// A capability: whether it holds, and its 16-bit value (0 when it gives none).
struct Capability {
    bool holds = false;
    uint32_t value = 0;
};
inline Capability AskCapability(Type1Model& model, uint32_t id) {
    uint32_t words[4] = {};
    Capability answer;
    answer.holds = model.QueryCapability(id, words);
    uint16_t low = 0;
    std::memcpy(&low, words, sizeof low);
    answer.value = low;
    return answer;
}

using logger_records::Record;

} // namespace kx::type1decode
