/*
 * Decides from the bytes and timings so far whether a reply is complete, has failed or is still
 * coming, without reading the line itself. MakeReplyRules derives the limits for one attempt,
 * FindReplyEnd applies them, and BytesStillOwed tells how much more to expect. The last two share
 * AnnouncedLength, so they agree on the length a reply declares.
 */
#include "link/ReplyEnd.h"

#include "core/base/Checksum.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ReplyLength.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

ReplyEnd Whole(uint64_t length) {
    return {ReplyEndKind::Complete, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX)), 0};
}

// The error depends on whether anything was kept: a wrong size when bytes came, no response when
// none did.
ReplyEnd Failed(ReplyEndKind kind, uint64_t kept) {
    return {kind, 0, kept > 0 ? kErrorReplySize : kErrorNoResponse};
}

// The length the kept bytes announce, or kReplyLengthUnknown when the descriptor announces none or its
// field has not come yet.
uint32_t AnnouncedLength(const ReplyRules& rules, std::span<const uint8_t> kept) {
    const uint16_t descriptor = rules.lengthDescriptor;
    if (ReplyLengthFieldOffset(descriptor) == 0 || ReplyLengthFieldBytes(descriptor) == 0) {
        return kReplyLengthUnknown;
    }
    const auto count = static_cast<uint32_t>(std::min<size_t>(kept.size(), UINT32_MAX));
    return ExpectedReplyLength(descriptor, rules.lengthLittleEndian, kept.data(), count);
}

// Completeness is tested before the time and the line, so a reply that is all there counts even
// when it came late or the line then failed. Bytes beyond the nominal length are left out of the
// result.
ReplyEnd FixedLengthEnd(const ReplyRules& rules, const ReplySoFar& received) {
    const uint64_t count = received.kept.size();
    if (count >= rules.nominalLength) {
        return Whole(rules.nominalLength);
    }
    if (received.lineFailed || received.sinceStart > rules.budget) {
        return Failed(ReplyEndKind::TooShort, count);
    }
    return {};
}

ReplyEnd VariableLengthEnd(const ReplyRules& rules, const ReplySoFar& received) {
    const uint64_t count = received.kept.size();
    const uint32_t announced = AnnouncedLength(rules, received.kept);
    // An announced length that has been reached settles the matter at once: with a nominal length
    // of 8 and an announced 6, the sixth byte ends the reply as too short.
    if (announced != kReplyLengthUnknown && count >= announced) {
        return count >= rules.nominalLength ? Whole(count) : Failed(ReplyEndKind::TooShort, count);
    }
    // The checksum is sought at the end of the nominal length, not of all that came, yet a match
    // accepts every kept byte.
    if (count >= rules.nominalLength &&
        TrailingChecksumMatches(received.kept.data(), rules.nominalLength, rules.checksumType)) {
        return Whole(count);
    }
    // Dropped bytes count towards the cap too: 60 kept and 40 dropped reach a cap of 100.
    if (count + received.dropped >= rules.sizeCap) {
        return Failed(ReplyEndKind::CutOff, count);
    }
    // A failed line brings no more bytes, so both waits are skipped and what came is judged at
    // once.
    if (!received.lineFailed) {
        if (count == 0 && received.sinceStart <= rules.firstByteLimit) {
            return {};
        }
        if (received.sinceLastByte <= rules.idlePeriod) {
            return {};
        }
    }
    // Silence: what came is the reply when it is long enough and nothing it announced is still missing.
    if (count >= rules.nominalLength && announced == kReplyLengthUnknown) {
        return Whole(count);
    }
    return Failed(ReplyEndKind::TooShort, count);
}

} // namespace

ReplyRules MakeReplyRules(const ByteBuffer& reply, const CommProfile& profile, uint16_t attempt) {
    uint64_t replyWait = reply.extraWait;
    for (uint16_t i = 0; i < std::min(reply.itemCount, kMaxWaitItems); ++i) {
        const int16_t item = reply.waitItems[i];
        // An item outside the delay table adds no wait, which also keeps the index in range.
        if (item >= 0 && item < kMaxTx2RxDelays) {
            replyWait += profile.tx2RxDelay[item];
        }
    }
    // Later attempts allow more time per byte. A multiplier of 2, an increment of 1 and attempt 3
    // give 5 ms; with a reply wait of 100 ms and 10 bytes, the first-byte limit is 110 ms and the
    // budget 150 ms.
    const uint64_t perByte = profile.rxMultiplier + uint64_t{attempt} * profile.rxMsgIncrement;
    ReplyRules rules;
    rules.nominalLength = reply.Length();
    rules.variableLength = (reply.flags & kBlockVariableLength) != 0;
    rules.lengthLittleEndian = (reply.flags & kBlockLengthLittleEndian) != 0;
    rules.lengthDescriptor = reply.replyLengthDescriptor;
    rules.checksumType = reply.replyChecksumType;
    rules.firstByteLimit = replyWait + 2 * perByte;
    rules.budget = replyWait + uint64_t{reply.Length()} * perByte;
    rules.idlePeriod = profile.rxMaxIdlePeriod;
    return rules;
}

ReplyEnd FindReplyEnd(const ReplyRules& rules, const ReplySoFar& received) {
    return rules.variableLength ? VariableLengthEnd(rules, received) : FixedLengthEnd(rules, received);
}

// With a nominal length of 8 and an announced 20, 5 kept bytes owe 3, since a checksum may end the
// reply at 8; once 8 are kept, 12 are owed.
uint32_t BytesStillOwed(const ReplyRules& rules, const ReplySoFar& received) {
    const uint64_t count = received.kept.size();
    uint64_t target = rules.nominalLength;
    if (rules.variableLength) {
        const uint32_t announced = AnnouncedLength(rules, received.kept);
        if (announced != kReplyLengthUnknown) {
            // Short of the nominal length the first of the two ends it; past it only the announced length.
            target = count < rules.nominalLength ? std::min<uint64_t>(announced, rules.nominalLength) : announced;
        }
        // The size cap counts every byte taken from the line.
        target = std::min<uint64_t>(target, rules.sizeCap > received.dropped ? rules.sizeCap - received.dropped : 0);
    }
    return target > count ? static_cast<uint32_t>(std::min<uint64_t>(target - count, UINT32_MAX)) : 0;
}

bool TrailingChecksumMatches(const uint8_t* data, uint32_t length, uint16_t checksumType) {
    const uint16_t width = ChecksumWidth(checksumType);
    // At least one byte must precede the checksum; the test also keeps the unsigned subtraction
    // below from wrapping.
    if (data == nullptr || length <= width) {
        return false;
    }
    Checksum checksum(checksumType);
    return checksum.Compute(data, length - width) &&
           std::memcmp(checksum.ValueBytes(), data + length - width, width) == 0;
}

} // namespace kx
