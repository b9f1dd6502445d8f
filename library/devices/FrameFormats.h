#pragma once

#include "core/models/FrameFormat.h"

#include <cstdint>

// The frame formats of the device types: each family frames its messages with its own lead byte and reply
// header length, and they differ in nothing else. Types 1 and 3 share one format, so do types 13 and 14.
namespace kx {

template <uint16_t ReplyHeaderLength, uint8_t LeadByte> class ConstantFrameFormat final : public FrameFormat {
public:
    using FrameFormat::FrameFormat;

    uint16_t GetReplyHeaderLength() const override { return ReplyHeaderLength; }
    uint8_t GetLeadByte() const override { return LeadByte; }
};

using Type1FrameFormat = ConstantFrameFormat<1, 0xA5>; // types 1 and 3
using Type2FrameFormat = ConstantFrameFormat<2, 0x02>;
using Type4FrameFormat = ConstantFrameFormat<1, 0xB3>;
using Type5FrameFormat = ConstantFrameFormat<1, 0x15>;
using Type7FrameFormat = ConstantFrameFormat<3, 0x5A>;
using Type9FrameFormat = ConstantFrameFormat<1, 0x51>;
using Type10FrameFormat = ConstantFrameFormat<2, 0x82>;
using Type11FrameFormat = ConstantFrameFormat<1, 0xAB>;
using Type13FrameFormat = ConstantFrameFormat<1, 0xA3>; // types 13 and 14

// Each format's code is made once, in FrameFormats.cpp.
extern template class ConstantFrameFormat<1, 0xA5>;
extern template class ConstantFrameFormat<2, 0x02>;
extern template class ConstantFrameFormat<1, 0xB3>;
extern template class ConstantFrameFormat<1, 0x15>;
extern template class ConstantFrameFormat<3, 0x5A>;
extern template class ConstantFrameFormat<1, 0x51>;
extern template class ConstantFrameFormat<2, 0x82>;
extern template class ConstantFrameFormat<1, 0xAB>;
extern template class ConstantFrameFormat<1, 0xA3>;

} // namespace kx
