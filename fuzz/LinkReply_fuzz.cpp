// Where a reply ends, over arbitrary bytes and times: the step the link asks after every poll, called
// directly, with no line and no clock.
// Input: 11 header bytes, then the bytes kept so far (held in a block of exactly their size, so that a
// read past them is caught).
//   0      flags: bit 0 variable length, bit 1 little-endian length field, bit 2 the line failed,
//          bit 3 a size cap of 256 bytes instead of the real one
//   1-2    the reply-length descriptor, low byte first
//   3      the checksum type (modulo 11)
//   4      the nominal length
//   5      ms since the start / 4;  6  ms since the last byte / 2;  7  bytes dropped before the start byte / 4
//   8      the first-byte limit / 2;  9  the fixed-length budget / 4;  10  the idle period
#include "core/base/ErrorCodes.h"
#include "core/base/ReplyLength.h"
#include "link/ReplyEnd.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 11;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes || size > kHeaderBytes + 2 * kx::kMaxReplyLength) {
        return 0;
    }
    kx::ReplyRules rules;
    rules.variableLength = (data[0] & 1) != 0;
    rules.lengthLittleEndian = (data[0] & 2) != 0;
    const bool lineFailed = (data[0] & 4) != 0;
    rules.sizeCap = (data[0] & 8) != 0 ? 256 : kx::kMaxReplyLength;
    rules.lengthDescriptor = kx::platform::LoadLE16(data + 1);
    rules.checksumType = data[3] % 11;
    rules.nominalLength = data[4];
    rules.firstByteLimit = uint64_t{data[8]} * 2;
    rules.budget = uint64_t{data[9]} * 4;
    rules.idlePeriod = data[10];
    const std::vector<uint8_t> kept(data + kHeaderBytes, data + size);
    const kx::ReplySoFar received{kept, uint64_t{data[7]} * 4, uint64_t{data[5]} * 4, uint64_t{data[6]} * 2,
                                  lineFailed};
    const uint64_t count = kept.size();

    const kx::ReplyEnd end = kx::FindReplyEnd(rules, received);
    Check(kx::FindReplyEnd(rules, received) == end);

    // The ends a variable-length reply has of its own, whatever the time.
    const uint16_t descriptor = rules.lengthDescriptor;
    const bool announces = kx::ReplyLengthFieldOffset(descriptor) != 0 && kx::ReplyLengthFieldBytes(descriptor) != 0;
    const uint32_t announced = announces ? kx::ExpectedReplyLength(descriptor, rules.lengthLittleEndian, kept.data(),
                                                                   static_cast<uint32_t>(kept.size()))
                                         : kx::kReplyLengthUnknown;
    const bool announcedReached = announced != kx::kReplyLengthUnknown && count >= announced;
    const bool checksumMatches = count >= rules.nominalLength &&
                                 kx::TrailingChecksumMatches(kept.data(), rules.nominalLength, rules.checksumType);

    switch (end.kind) {
    case kx::ReplyEndKind::Complete:
        // Never more bytes than were given, never fewer than the least a reply can be; a fixed-length
        // reply is exactly its nominal length, a variable-length one every byte that came.
        Check(end.code == 0 && end.length <= count && end.length >= rules.nominalLength);
        Check(end.length == (rules.variableLength ? count : rules.nominalLength));
        if (rules.variableLength) {
            // A length it announced and did not reach leaves it incomplete unless its checksum ended it.
            Check(announcedReached || checksumMatches || announced == kx::kReplyLengthUnknown);
            // Bytes up to the size cap are no reply unless the reply ended by its framing.
            Check(announcedReached || checksumMatches || count + received.dropped < rules.sizeCap);
        }
        break;
    case kx::ReplyEndKind::TooShort:
    case kx::ReplyEndKind::CutOff:
        Check(end.length == 0 && end.code == (count > 0 ? kx::kErrorReplySize : kx::kErrorNoResponse));
        Check(end.kind == kx::ReplyEndKind::TooShort ||
              (rules.variableLength && count + received.dropped >= rules.sizeCap));
        break;
    case kx::ReplyEndKind::NeedMore:
        Check(end.length == 0 && end.code == 0 && !lineFailed);
        Check(!rules.variableLength || (!announcedReached && !checksumMatches));
        Check(rules.variableLength || (count < rules.nominalLength && received.sinceStart <= rules.budget));
        break;
    default:
        std::abort();
    }

    // A line that failed judges what came as the longest silence would.
    kx::ReplySoFar failed = received;
    failed.lineFailed = true;
    kx::ReplySoFar silent = received;
    silent.lineFailed = false;
    silent.sinceStart = UINT64_MAX;
    silent.sinceLastByte = UINT64_MAX;
    Check(kx::FindReplyEnd(rules, failed) == kx::FindReplyEnd(rules, silent));
    return 0;
}
