#pragma once

#include "core/base/ByteBuffer.h"
#include "core/settings/CommProfile.h"

#include <cstdint>
#include <span>

// Where a reply that is being received ends. The link polls the line and, after every poll, asks with the
// bytes it has kept so far and the time that has passed; the answer depends on nothing else.
//
// A fixed-length reply is whole once its nominal length has come; bytes behind it are not part of it. It
// is short once the time budget has passed without that.
//
// A variable-length reply ends at the first of these:
//   1. its announced length: once the length field (offset and size both nonzero in the descriptor) lies
//      within the bytes kept, the reply ends when that many bytes have come; fewer than the nominal length
//      then make it short;
//   2. a matching checksum: once the nominal length has come, its last checksum-width bytes are the
//      checksum of the bytes before them (whether or not a length was announced);
//   3. the size cap: that many bytes taken from the line without 1 or 2 are noise or a reply gone wrong,
//      never a reply: cut off;
//   4. silence: no byte for longer than the idle period, and before the first byte not before the
//      first-byte limit either. What came is whole when it holds the nominal length and no announced
//      length is still missing; otherwise it is short.
// However long the bytes take, a reply whose bytes keep coming within the idle period keeps going: only
// the size cap bounds it. A whole variable-length reply is every byte that came, those behind its end too.
// When the line has failed for good, what came is judged at once as in 4.
namespace kx {

// A variable-length reply never grows beyond this: the longest reply a 16-bit length field with the
// largest base can announce fits.
constexpr uint32_t kMaxReplyLength = 0x10000 + 0x40;

// How a reply ends, from its reply buffer's header and the link's comm profile.
struct ReplyRules {
    uint32_t nominalLength = 0; // the least the reply can be: the reply buffer's data length
    bool variableLength = false;
    bool lengthLittleEndian = false;
    uint16_t lengthDescriptor = 0;
    uint16_t checksumType = 0;
    uint64_t firstByteLimit = 0; // ms a variable-length reply's first byte may take
    uint64_t budget = 0;         // ms a fixed-length reply may take in all
    uint64_t idlePeriod = 0;     // ms without a byte that end a variable-length reply
    uint32_t sizeCap = kMaxReplyLength;
};

// The rules of a reply received at attempt n: with S the reply wait (the profile's delays of the reply's
// wait items plus its extra wait) and c the time per byte (RxMultiplier + n x RxMsgIncrement), the first
// byte may take S + 2c and a fixed-length reply S + c per nominal byte.
ReplyRules MakeReplyRules(const ByteBuffer& reply, const CommProfile& profile, uint16_t attempt);

// What has come so far in one receive.
struct ReplySoFar {
    std::span<const uint8_t> kept; // the reply's bytes: from the first start byte on
    uint64_t dropped = 0;          // bytes taken from the line before the start byte and thrown away
    uint64_t sinceStart = 0;       // ms since the receive began
    uint64_t sinceLastByte = 0;    // ms since a byte (kept or not) last came; since the start before any
    bool lineFailed = false;       // no further byte can come
};

enum class ReplyEndKind : uint8_t {
    NeedMore, // no end yet: poll again
    Complete, // the reply is whole
    TooShort, // it ended before the bytes it needs came
    CutOff,   // it reached the size cap without ending
};

struct ReplyEnd {
    ReplyEndKind kind = ReplyEndKind::NeedMore;
    uint32_t length = 0; // Complete: the bytes that make the reply
    uint32_t code = 0;   // TooShort and CutOff: 0x2000003A when bytes were kept, 0x20000021 when none
    friend bool operator==(const ReplyEnd&, const ReplyEnd&) = default;
};

ReplyEnd FindReplyEnd(const ReplyRules& rules, const ReplySoFar& received);

// The fewest bytes that must still come before the reply can end by its bytes (rules 1 to 3, or the
// nominal length of a fixed-length reply); 0 when the next byte, or none, may end it. Silence, the time
// budget and a failed line can end it sooner, always as too short.
uint32_t BytesStillOwed(const ReplyRules& rules, const ReplySoFar& received);

// True when the last checksum-width bytes of the first `length` bytes are the checksum of the type over
// the bytes before them. Type 0 has no checksum bytes: any data longer than 0 matches; unknown types never do.
bool TrailingChecksumMatches(const uint8_t* data, uint32_t length, uint16_t checksumType);

} // namespace kx
