// The type-2 model's read lists: the numbered memory reads, the tag reads and writes, and the range reads
// of the readings memory, each put into the three lists (replies, requests, echoes) the block engine runs.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

constexpr uint8_t kEndOfCodes = 0xFF;
constexpr uint32_t kMaxTagCodes = 255;
// The most bytes a request's length byte counts.
constexpr uint32_t kMaxRequestLength = 0xFF;
// A channel definition takes longer on a serial line: its reply is expected 30 bytes longer.
constexpr uint32_t kSerialChannelAllowance = 30;
// The readings memory a logger can hold, in address units, and the longest range one read asks for.
constexpr uint32_t kReadingsLimitWide = 240000;
constexpr uint32_t kReadingsLimitNarrow = 30000;
constexpr uint32_t kRangeSpanWide = 960;
constexpr uint32_t kRangeSpanNarrow = 124;

// Clears the block's data and gives it `length` zero bytes, with room for `spare` more.
bool MakeReplyBlock(ByteBuffer& block, uint32_t length, uint32_t spare) {
    if (!block.SetLength(0) || !block.Reserve(length + spare) || !block.SetLength(length)) {
        return false;
    }
    if (length != 0) {
        std::memset(block.Data(), 0, length);
    }
    return true;
}

bool IsSerial(const ConnectionRecord* connection) {
    return connection != nullptr && (connection->parameters.kind & kConnectionClassSerial) != 0;
}

} // namespace

bool Type2Model::AddRequest(BlockListSet& lists, ByteBuffer& request, uint32_t replyLength) {
    const uint32_t requestLength = request.Length();
    if (!lists.Requests().AppendBlock(request) || !lists.Expected().AppendBlock(request) ||
        !MakeReplyBlock(request, replyLength + requestLength, 4) || !lists.Replies().AppendBlock(request)) {
        Fail(kErrorOutOfMemory, replyLength + requestLength + 4);
        return false;
    }
    return true;
}

bool Type2Model::AddTransfer(BlockListSet& lists, uint32_t number, uint32_t index, bool firstOption,
                             bool secondOption) {
    ByteBuffer block;
    block.flags = static_cast<uint16_t>((firstOption ? kReadFirstOption : 0) | (secondOption ? kReadSecondOption : 0));
    const auto locate = [&](uint32_t item, uint32_t at) { return LocateItem(block, item, at); };
    const auto place = [&](uint32_t area, uint32_t address) {
        block.areaKind = area;
        block.address = address;
        block.regionLength = 128;
    };
    uint32_t length = 128;
    bool rangeOfItem = false; // the block's length comes from the item's
    switch (number) {
    case 1:
        if (!locate(1, 0)) {
            return false;
        }
        rangeOfItem = true;
        break;
    case 8: {
        if (!locate(8, 0)) {
            return true; // the logger has no flag byte: nothing to read
        }
        if (!BuildRead24(block, block.address, block.regionLength)) {
            return false;
        }
        return AddRequest(lists, block, block.regionLength);
    }
    case 12:
        if (!locate(12, 0)) {
            return false;
        }
        block.regionLength = 128;
        break;
    case 28:
        if (!locate(28, 0)) {
            return false;
        }
        rangeOfItem = true;
        break;
    default: {
        const uint16_t firmwareMajor = part_.VersionMajor();
        const uint16_t firmwareMinor = part_.VersionMinor();
        // The configuration page holds the layout-2 channel table only on the older loggers.
        const bool oldTable = !(VersionMajor() > 2 || (VersionMinor() > 4 && firmwareMajor > 2));
        // The firmware decides first: a firmware that serves no numbered read serves no text page either.
        if (firmwareMajor != 2 && firmwareMajor != 3) {
            return false;
        }
        if (firmwareMajor == 2 && firmwareMinor < 52) {
            FailVersion(firmwareMajor, firmwareMinor);
            return false;
        }
        if (number == 31) {
            if (!locate(31, index)) {
                Fail(kErrorNone);
                return true; // no such page: nothing to read
            }
            break;
        }
        if (firmwareMajor == 2) {
            if (number == 5 || number == 9 || (number >= 14 && number <= 20) || number == 30 || number == 33) {
                place(4, 0x7E80);
            } else if (number == 11) {
                place(4, 0x7E00);
            } else if ((number >= 24 && number <= 27) || number == 29) {
                if (!oldTable) {
                    return false;
                }
                place(3, 0x7560);
            } else {
                return false;
            }
        } else if (firmwareMajor == 3) {
            if (number < 2 || number > 33 || number == 10 || number == 32) {
                return false;
            }
            if (number == 6) {
                place(4, 0x7F80);
            } else if (number == 11) {
                place(4, index != 0 ? 0x7E80 : 0x7E00);
            } else if (number == 15) {
                place(4, 0x7F00);
            } else if (number == 23) {
                place(4, 0x7E80);
            } else if ((number >= 24 && number <= 27) || number == 29) {
                if (!oldTable) {
                    return false;
                }
                place(3, 0x7560);
            } else {
                place(3, 0x7560);
            }
        } else {
            return false;
        }
        break;
    }
    }
    if (rangeOfItem) {
        length = block.regionLength;
    }
    if (!BuildRead(block, block.address, length)) {
        return false;
    }
    return AddRequest(lists, block, length);
}

bool Type2Model::RequestTags(BlockListSet& lists, bool firstOption, bool secondOption,
                             const std::vector<uint8_t>& codes) {
    return AddTagRead(lists, codes.data(), codes.size(), firstOption, secondOption);
}

bool Type2Model::AddTagRead(BlockListSet& lists, const uint8_t* codes, size_t count, bool firstOption,
                            bool secondOption) {
    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = kCommandTagRead; // the key by which the device splits the reply into its entries
    block.prefixLengths = 2;
    block.replyChecksumType = 2;
    block.flags = kTagReadBlock;
    block.AddItem(15, 1);
    const uint8_t head[] = {kCommandTagRead, 0};
    if (!block.Reserve(104) || !block.Append(head, sizeof head)) {
        Fail(kErrorOutOfMemory, 104);
        return false;
    }
    uint32_t expected = 0;
    const bool serial = IsSerial(connection_);
    for (size_t i = 0; i < count && codes[i] != kEndOfCodes && block.Data()[1] < kMaxTagCodes; ++i) {
        const uint8_t code = codes[i];
        if (!HasTag(code)) {
            continue;
        }
        if (!AddItemRequest(block, expected, code)) {
            return false;
        }
        if (serial && code >= kTagFirstChannel && code <= kTagLastChannel) {
            expected += kSerialChannelAllowance;
        }
        if (!block.PutByte(code)) {
            Fail(kErrorOutOfMemory, block.Length() + 1);
            return false;
        }
        ++block.Data()[1];
    }
    if (expected == 0) {
        return true; // no code the logger has: nothing to read
    }
    block.flags = static_cast<uint16_t>(block.flags | (firstOption ? kTagReadFirstOption : 0) |
                                        (secondOption ? kTagReadSecondOption : 0));
    // The logger answers the command, a length byte, the entries and a closing 0 that the frame's payload
    // check covers: the request's codes are not echoed, so the reply is the entries and two bytes long.
    const uint32_t listed = block.Length() - 2;
    return AddRequest(lists, block, expected - listed);
}

bool Type2Model::AddRangeRead(BlockListSet& lists, ByteBuffer& block) {
    const uint32_t factor = QueryCapability(44, nullptr) ? 8 : 1;
    const uint32_t units = block.regionLength;
    if (!BuildRangeRead(block, block.address, units)) {
        return false;
    }
    const uint32_t unitAddress = block.address;
    block.address = unitAddress / factor;
    const uint32_t bytes = (units + factor - 1) / factor;
    block.regionLength = bytes;
    const uint8_t before = block.Data()[1];
    bool ok = lists.Requests().AppendBlock(block);
    block.Data()[1] = static_cast<uint8_t>(before + bytes);
    if (ok) {
        // The echo is the request as the logger sends it back, without the frame header.
        const uint16_t prefix = block.prefixLengths;
        block.prefixLengths = static_cast<uint16_t>(prefix & 0xFF00u);
        ok = lists.Expected().AppendBlock(block);
        block.prefixLengths = prefix;
    }
    // The reply: the command and its length byte, the addresses echoed, then the bytes read.
    ok = ok && MakeReplyBlock(block, bytes + before + 2, 3) && lists.Replies().AppendBlock(block);
    block.address = unitAddress;
    block.regionLength = units;
    if (!ok) {
        Fail(kErrorOutOfMemory, bytes + before + 5);
    }
    return ok;
}

bool Type2Model::BuildTagEntry(ByteBuffer& block, uint32_t tag, const uint8_t* payload, int32_t length,
                               bool onlyWhenPresent) {
    if (onlyWhenPresent && !HasTag(tag)) {
        block.areaKind = 0;
        return true;
    }
    ByteBuffer probe;
    uint32_t replyLength = 0;
    if (tag > 0xFF || !AddItemRequest(probe, replyLength, tag)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint32_t size = length < 0 ? replyLength - 3 : static_cast<uint32_t>(length);
    if (size > 2 * 255 || (size != 0 && payload == nullptr)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint32_t padded = size + (size & 1u);
    const uint8_t head[] = {static_cast<uint8_t>(tag), static_cast<uint8_t>(padded / 2)};
    block.SetLength(0);
    if (!block.Append(head, sizeof head) || (size != 0 && !block.Append(payload, size)) ||
        ((size & 1u) != 0 && !block.PutByte(0)) || !block.Reserve(block.Length() + 1) ||
        !block.SetLength(block.Length() + 1)) {
        Fail(kErrorOutOfMemory, padded + 3);
        return false;
    }
    ChecksumValue sum(1);
    sum.Append(block.Data(), block.Length() - 1);
    block.areaKind = kAreaKeyed;
    block.prefixLengths = static_cast<uint16_t>((block.prefixLengths & 0xFF00u) | 2u);
    block.replyChecksumType = 2;
    block.regionLength = padded + 3;
    block.address = tag;
    return true;
}

uint32_t Type2Model::AddTagWrite(BlockListSet& lists, ByteBuffer& write, const ByteBuffer* previous, bool force) {
    if (write.areaKind != kAreaKeyed) {
        return write.areaKind;
    }
    if (!force && previous != nullptr && previous->Length() == write.Length() &&
        (write.Length() == 0 || std::memcmp(previous->Data(), write.Data(), write.Length()) == 0)) {
        return 0;
    }
    const uint32_t entry = write.Length();
    // The length byte counts the entry and the closing check behind it: a longer entry is none a request
    // carries (it would go out with a wrong length byte).
    if (entry == 0 || entry + 1 > kMaxRequestLength || !write.SetLength(entry + 1)) {
        Fail(kErrorObjectMissing, entry);
        return 0;
    }
    ChecksumValue closing(1);
    closing.Append(write.Data(), entry);
    const uint8_t head[] = {kCommandTagWrite, static_cast<uint8_t>(entry + 1)};
    if (!write.InsertBytes(head, sizeof head, 0)) {
        Fail(kErrorOutOfMemory, entry + 3);
        return 0;
    }
    write.prefixLengths = static_cast<uint16_t>((write.prefixLengths & 0x00FFu) | 2u << 8);
    if (!lists.Requests().AppendBlock(write)) {
        Fail(kErrorOutOfMemory, write.Length());
        return 0;
    }
    // The logger acknowledges a tag write with two bytes, the second 1, and a status byte behind them: the
    // reply waits for all three, the expected reply compares the first two.
    write.SetLength(2);
    write.Data()[1] = 1;
    write.regionLength = 0;
    if (!lists.Expected().AppendBlock(write)) {
        Fail(kErrorOutOfMemory, 2);
        return 0;
    }
    write.prefixLengths = 2;
    if (!write.PutByte(0) || !lists.Replies().AppendBlock(write)) {
        Fail(kErrorOutOfMemory, 3);
        return 0;
    }
    return kAreaKeyed;
}

bool Type2Model::MakeTag29Entry(ByteBuffer* block, uint32_t tag, const uint8_t* bytes) {
    if (block == nullptr || !UsesOldTag29(tag)) {
        return false;
    }
    const uint8_t swapped[2] = {bytes != nullptr ? bytes[1] : yearBytes_[1],
                                bytes != nullptr ? bytes[0] : yearBytes_[0]};
    return BuildTagEntry(*block, tag, swapped, 2, false);
}

bool Type2Model::BuildReadList(BlockListSet& lists, void* request) {
    auto* info = static_cast<InformationRequest*>(request);
    auto* state = info != nullptr ? dynamic_cast<Type2DeviceState*>(info->state) : nullptr;
    if (state == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    modeFlags_ = static_cast<uint16_t>(modeFlags_ & ~kModeRebuildChannels);

    if (info->information != nullptr || info->memory != nullptr || info->download != nullptr ||
        info->channels != nullptr || info->status != nullptr) {
        if (!AddTransfer(lists, 1, 0, false, false) ||
            !RequestTags(lists, false, false,
                         {kTagYear, 2, 3, kTagSampleWidths, kTagOldChannelMask, kTagChannelMask, 7}) ||
            !RequestTags(lists, false, false, {14, 21, 6, kTagMemoryCount, 10, 5, 11, kTagClock, 110})) {
            return false;
        }
        if (!AddTransfer(lists, 24, 0, false, false)) {
            // No layout-2 channel table: the channels are defined by tag, one read each.
            uint16_t channels = 0;
            if (!QueryCapability(38, &channels)) {
                return false;
            }
            for (uint32_t c = 0; c < channels; ++c) {
                if (!RequestTags(lists, false, false, {static_cast<uint8_t>(kTagFirstChannel + c)})) {
                    return false;
                }
            }
            modeFlags_ = static_cast<uint16_t>(modeFlags_ | kModeRebuildChannels);
        }
        // The values of items 21 and 22 start from 0 on every read; the decode takes them from the logger.
        state->SetItemValue(0, 0);
        state->SetItemValue(1, 0);
        if (!AddTransfer(lists, 8, 0, false, false)) {
            return false;
        }
        uint16_t pages = 0;
        QueryCapability(45, &pages);
        for (uint32_t i = 0; i < pages; ++i) {
            if (!AddTransfer(lists, 31, i, false, false)) {
                return false;
            }
        }
    }
    if (info->about != nullptr) {
        if (!AddTransfer(lists, 28, 0, false, false) || !AddTransfer(lists, 5, 0, false, false)) {
            return false;
        }
        if (!HasTag(kTagFirstChannel) && !AddTransfer(lists, 31, 1, false, false)) {
            return false;
        }
    }
    if (info->status != nullptr && !AddReadingsReads(lists, *state)) {
        return false;
    }
    if (info->probe != nullptr && state->ChannelCount() != 0) {
        if (HasTag(kTagSampleWidths) && !RequestTags(lists, false, false, {kTagSampleWidths})) {
            return false;
        }
        if (!AddTransfer(lists, 31, 1, false, false) || !AddTransfer(lists, 31, 2, false, false)) {
            return false;
        }
        const bool byTag = HasTag(kTagFirstChannel);
        std::vector<uint8_t> codes;
        for (uint32_t n = 0; n < Type2DeviceState::kChannelSlots; ++n) {
            const Channel* channel = state->ChannelAt(n);
            const uint16_t code = state->ChannelTypeCode(n);
            if (channel != nullptr && code != 0 && code < kEndOfCodes && (!byTag || channel->GetChannelType() != 1)) {
                codes.push_back(static_cast<uint8_t>(code));
            }
        }
        if (!RequestTags(lists, true, true, codes)) {
            return false;
        }
        if (byTag) {
            for (uint32_t n = 0; n <= kTagLastChannel - kTagFirstChannel; ++n) {
                const Channel* channel = state->ChannelAt(n);
                if (channel != nullptr && channel->GetChannelType() == 1 &&
                    !RequestTags(lists, false, true, {static_cast<uint8_t>(kTagFirstChannel + n)})) {
                    return false;
                }
            }
        }
    }
    RememberReadList(lists);
    return true;
}

uint32_t Type2Model::RowBits(const Type2DeviceState& state, uint32_t channels) {
    const bool wholeBytes = QueryCapability(18, nullptr);
    uint32_t width = 0;
    for (uint32_t n = 0; n < channels && n < Type2DeviceState::kChannelSlots; ++n) {
        const Channel* channel = state.ChannelAt(n);
        if (channel != nullptr && IsChannelEnabled(n, state)) {
            width += wholeBytes ? (channel->Bits() + 7u) / 8u * 8u : channel->Bits();
        }
    }
    return width == 0 ? 8 : width;
}

bool Type2Model::AddReadingsReads(BlockListSet& lists, Type2DeviceState& state) {
    const bool wide = QueryCapability(44, nullptr);
    const uint32_t unit = wide ? 1 : 8;
    const uint32_t limit = wide ? kReadingsLimitWide : kReadingsLimitNarrow;
    const uint32_t span = wide ? kRangeSpanWide : kRangeSpanNarrow;
    const uint32_t memory = state.MemoryCount();
    uint32_t end = memory / unit;
    const uint32_t furthest = std::max(state.Tag7Count() / unit, end);
    const uint32_t width = RowBits(state, Type2DeviceState::kChannelSlots);
    if (furthest > limit || end > limit) {
        // More than the logger can hold: reported with the excess in samples, and what it can hold is read.
        Fail(kErrorFamilyConsistency, (furthest - limit) / width);
        end = limit;
    }
    const auto addRange = [&](uint32_t from, uint32_t to) {
        for (uint32_t at = from; at < to;) {
            uint32_t length = std::min(span, to - at);
            if (wide && length % 8 != 0 && to - at < span) {
                length = std::min(span, (length + 7) / 8 * 8);
            }
            ByteBuffer block;
            block.areaKind = kAreaReadings;
            block.address = at;
            block.regionLength = length;
            if (!AddRangeRead(lists, block)) {
                return false;
            }
            at += length;
        }
        return true;
    };
    if ((statusWord_ & 0x0100u) != 0) {
        // The memory has wrapped: the oldest reading follows the newest one.
        // The ring is the whole readings memory in bits (the limit counts bytes on the older loggers); the
        // bits that no whole row fills lie between the newest reading and the oldest one. The logger counts
        // one row fewer than the ring holds (the decode's readings per channel): the oldest row, the next to be
        // overwritten, is not one of them, so the readings start at the row after it.
        const uint32_t ringBits = wide ? limit : limit * 8;
        const uint32_t position = ringBits % width + width + memory;
        state.SetReadPosition(position);
        state.SetBitOffset(static_cast<uint16_t>(position & 7u));
        return addRange(std::min(position / unit, limit), limit) && addRange(0, end);
    }
    state.SetReadPosition(0);
    state.SetBitOffset(0);
    return addRange(0, end);
}

} // namespace kx
