// Where a reply ends, on plain bytes and times: no line, no clock.
#include "link/ReplyEnd.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ReplyLength.h"
#include "tests/library/link/LinkTestSupport.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

constexpr ReplyEnd kNeedMore{ReplyEndKind::NeedMore, 0, 0};

ReplyEnd Whole(uint32_t length) {
    return {ReplyEndKind::Complete, length, 0};
}
ReplyEnd Short(uint32_t code = kErrorReplySize) {
    return {ReplyEndKind::TooShort, 0, code};
}
ReplyEnd CutOff(uint32_t code = kErrorReplySize) {
    return {ReplyEndKind::CutOff, 0, code};
}

// A reply of at least five bytes with the simulated instrument's 8-bit sum: the first byte may take 100 ms,
// a fixed-length reply 200 ms in all, and 60 ms without a byte end a variable-length one.
ReplyRules Rules(bool variable, uint16_t descriptor = 0, uint32_t nominal = 5) {
    ReplyRules rules;
    rules.nominalLength = nominal;
    rules.variableLength = variable;
    rules.lengthDescriptor = descriptor;
    rules.checksumType = 2;
    rules.firstByteLimit = 100;
    rules.budget = 200;
    rules.idlePeriod = 60;
    return rules;
}

Bytes First(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
}

Bytes Joined(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

struct EndCase {
    const char* name;
    ReplyRules rules;
    Bytes kept;
    uint64_t dropped;
    uint64_t sinceStart, sinceLastByte;
    bool lineFailed;
    ReplyEnd expected;
};

TEST(ReplyEnd, EachRuleEndsTheReplyAsItSays) {
    const ReplyRules fixed = Rules(false);
    const ReplyRules variable = Rules(true);
    // Byte 1 announces the length: it plus 3.
    const uint16_t announcing = MakeReplyLengthDescriptor(3, 1, 1);
    const ReplyRules announced = Rules(true, announcing);

    const Bytes reply = Frame({0x11, 0xAA}); // five bytes, its sum matching
    const Bytes longReply = Frame({0x11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(longReply.size(), 16u);
    ASSERT_FALSE(TrailingChecksumMatches(longReply.data(), 5, 2));
    // 02 04 11 01 18 22 sum: announces seven bytes, and byte 4 is the sum of the four before it.
    const Bytes sumAtFive = Frame({0x11, 0x01, 0x18, 0x22});
    ASSERT_TRUE(TrailingChecksumMatches(sumAtFive.data(), 5, 2));
    // Eight bytes whose fifth is not the sum of the four before it.
    const Bytes noSum{0x02, 0x09, 0x11, 0x01, 0x02, 0x03, 0x04, 0x05};
    ASSERT_FALSE(TrailingChecksumMatches(noSum.data(), 5, 2));
    // Announces 1 + 3 = 4 bytes, less than the least the reply can be.
    const Bytes announcesFour{0x02, 0x01, 0x11, 0x42, 0x43, 0x44};
    const Bytes capped(kMaxReplyLength, kFrameStart);

    const EndCase cases[] = {
        // Fixed length.
        {"fixed: whole at its nominal length", fixed, reply, 0, 20, 1, false, Whole(5)},
        {"fixed: bytes behind the nominal length are not part of it", fixed, longReply, 0, 20, 1, false, Whole(5)},
        {"fixed: part of it within its time", fixed, First(reply, 3), 0, 200, 150, false, kNeedMore},
        {"fixed: part of it when its time has passed", fixed, First(reply, 3), 0, 201, 150, false, Short()},
        {"fixed: nothing when its time has passed", fixed, {}, 0, 201, 201, false, Short(kErrorNoResponse)},
        {"fixed: part of it when the line failed", fixed, First(reply, 3), 0, 20, 1, true, Short()},
        {"fixed: whole when the line failed", fixed, reply, 0, 20, 1, true, Whole(5)},

        // The announced length.
        {"announced length reached", announced, longReply, 0, 50, 1, false, Whole(16)},
        {"announced length not yet reached", announced, First(longReply, 9), 0, 50, 1, false, kNeedMore},
        {"bytes behind the announced end are kept", announced, Joined(longReply, {0x02, 0x05}), 0, 50, 1, false,
         Whole(18)},
        {"announced less than the nominal length, and no more came", announced, First(announcesFour, 4), 0, 50, 1,
         false, Short()},
        {"announced less than the nominal length, and more came", announced, announcesFour, 0, 50, 1, false, Whole(6)},
        {"silence before the announced length is reached", announced, First(longReply, 9), 0, 300, 61, false, Short()},
        {"the line failed before the announced length", announced, First(longReply, 9), 0, 50, 1, true, Short()},

        // The checksum over the nominal length.
        {"checksum at the nominal length", variable, reply, 0, 50, 1, false, Whole(5)},
        {"checksum at the nominal length ends an announced longer reply", announced, First(sumAtFive, 5), 0, 50, 1,
         false, Whole(5)},
        {"bytes behind a matching checksum are kept", variable, First(sumAtFive, 7), 0, 50, 1, false, Whole(7)},
        {"no match keeps the reply going while bytes come", variable, noSum, 0, 5000, 60, false, kNeedMore},

        // Silence.
        {"silence after the nominal length ends the reply", variable, noSum, 0, 5000, 61, false, Whole(8)},
        {"silence before the nominal length", variable, First(noSum, 3), 0, 300, 61, false, Short()},
        {"first byte within its limit", variable, {}, 0, 100, 100, false, kNeedMore},
        {"no first byte within its limit", variable, {}, 0, 101, 101, false, Short(kErrorNoResponse)},
        {"noise before the start byte keeps the wait going", variable, {}, 40, 500, 10, false, kNeedMore},
        {"only noise, then silence", variable, {}, 40, 500, 61, false, Short(kErrorNoResponse)},
        {"the line failed after the nominal length", variable, noSum, 0, 50, 1, true, Whole(8)},

        // The size cap.
        {"size cap reached without an end", variable, capped, 0, 9000, 1, false, CutOff()},
        {"one byte below the size cap", variable, First(capped, kMaxReplyLength - 1), 0, 9000, 1, false, kNeedMore},
        {"noise without the start byte up to the size cap",
         variable,
         {},
         kMaxReplyLength,
         9000,
         1,
         false,
         CutOff(kErrorNoResponse)},
        {"noise and reply bytes up to the size cap", variable, First(capped, 100), kMaxReplyLength - 100, 9000, 1,
         false, CutOff()},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplyEnd end = FindReplyEnd(c.rules, {c.kept, c.dropped, c.sinceStart, c.sinceLastByte, c.lineFailed});
        EXPECT_EQ(end.kind, c.expected.kind);
        EXPECT_EQ(end.length, c.expected.length);
        EXPECT_EQ(end.code, c.expected.code);
    }
}

// Models 12 to 14 allow 4 ms a byte, while their line at 2400 baud brings one every 4.17 ms: a long reply
// takes longer than its bytes are allowed, and still ends only by its own rules.
TEST(ReplyEnd, LongReplyAtTheLinesOwnPaceEndsByItsRulesAlone) {
    CommProfile profile{};
    ASSERT_TRUE(DefaultCommProfile(profile, 12, kPortKindSerial));
    ASSERT_EQ(profile.baudRate, 2400u);
    ASSERT_EQ(profile.rxMultiplier, 4);
    ByteBuffer reply;
    reply.flags = kBlockVariableLength | kBlockLengthLittleEndian;
    reply.replyLengthDescriptor = MakeReplyLengthDescriptor(0, 1, 2); // bytes 1-2: the whole length
    reply.replyChecksumType = 2;
    reply.AddItem(0, 1);
    reply.SetLength(8);
    const ReplyRules rules = MakeReplyRules(reply, profile, 0);

    Bytes bytes(2000);
    bytes[0] = kFrameStart;
    bytes[1] = 0xD0; // 2000, low byte first
    bytes[2] = 0x07;
    for (size_t i = 3; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_FALSE(TrailingChecksumMatches(bytes.data(), 8, 2));
    // 10 bits a character at 2400 baud.
    auto arrival = [&](size_t count) { return rules.firstByteLimit + count * 10000 / 2400; };
    // What once cut such a reply off: the first-byte limit, the allowed time per byte and the idle period.
    const uint64_t allowed = rules.firstByteLimit + bytes.size() * profile.rxMultiplier + profile.rxMaxIdlePeriod;
    ASSERT_GT(arrival(1998), allowed);

    const struct {
        const char* name;
        size_t count;
        ReplyEnd expected;
    } cases[] = {
        {"1,998 of 2,000 bytes, still coming", 1998, kNeedMore},
        {"all 2,000 bytes", 2000, Whole(2000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplyEnd end = FindReplyEnd(rules, {First(bytes, c.count), 0, arrival(c.count), 4, false});
        EXPECT_EQ(end, c.expected);
    }
}

// How many bytes must still come before the reply's own bytes can end it. The receive loop lets that many
// gather on the line before it reads again, so it must never count a byte the reply might end without: one
// byte fewer than owed, whatever they are, never ends the reply while bytes keep coming.
TEST(ReplyEnd, BytesStillOwedStopAtTheFirstEndTheBytesCanMake) {
    const ReplyRules fixed = Rules(false);
    const ReplyRules variable = Rules(true);
    const ReplyRules announced = Rules(true, MakeReplyLengthDescriptor(3, 1, 1)); // byte 1 plus 3
    const Bytes reply = Frame({0x11, 0xAA});                                      // five bytes
    const Bytes longReply = Frame({0x11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); // announces 16
    const Bytes announcesFour{0x02, 0x01, 0x11, 0x42, 0x43, 0x44};
    const Bytes none;
    const struct {
        const char* name;
        ReplyRules rules;
        const Bytes& source; // the bytes kept are its first `count`
        size_t count;
        uint64_t dropped;
        uint32_t owed;
    } cases[] = {
        {"fixed: nothing yet", fixed, reply, 0, 0, 5},
        {"fixed: part of it", fixed, reply, 3, 0, 2},
        {"fixed: whole", fixed, reply, 5, 0, 0},
        {"fixed: more than whole", fixed, longReply, 16, 0, 0},
        {"variable: short of the nominal length", variable, reply, 3, 0, 2},
        {"variable: past the nominal length, where only silence or a checksum ends it", variable, longReply, 16, 0, 0},
        {"announced: the length field not yet come", announced, longReply, 1, 0, 4},
        {"announced: short of the nominal length, where a checksum may end it", announced, longReply, 3, 0, 2},
        {"announced: past the nominal length, up to the announced end", announced, longReply, 9, 0, 7},
        {"announced: at its announced end", announced, longReply, 16, 0, 0},
        {"announced: less than the nominal length", announced, announcesFour, 2, 0, 2},
        {"variable: the size cap nearer than the nominal length", variable, reply, 1, kMaxReplyLength - 2, 1},
        {"variable: the size cap reached by noise", variable, none, 0, kMaxReplyLength, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BytesStillOwed(c.rules, {First(c.source, c.count), c.dropped, 10, 1, false}), c.owed);
        if (c.owed > 1) {
            const Bytes more = First(c.source, c.count + c.owed - 1);
            EXPECT_EQ(FindReplyEnd(c.rules, {more, c.dropped, 10, 1, false}), kNeedMore);
        }
    }
}

TEST(ReplyEnd, RulesComeFromTheReplyHeaderAndTheProfile) {
    CommProfile profile{};
    profile.tx2RxDelay[0] = 100;
    profile.tx2RxDelay[2] = 300;
    profile.rxMultiplier = 4;
    profile.rxMsgIncrement = 2;
    profile.rxMaxIdlePeriod = 70;
    ByteBuffer reply;
    reply.extraWait = 50;
    reply.AddItem(0, 1);
    reply.AddItem(2, 1);
    reply.itemCount = 4;
    reply.waitItems[2] = 200; // outside the profile's delays: adds nothing
    reply.waitItems[3] = -2;
    reply.flags = kBlockVariableLength | kBlockLengthLittleEndian;
    reply.replyLengthDescriptor = 0x1234;
    reply.replyChecksumType = 7;
    reply.SetLength(12);

    // Attempt 3: 4 + 3 x 2 = 10 ms a byte after a reply wait of 100 + 300 + 50 ms.
    const ReplyRules rules = MakeReplyRules(reply, profile, 3);
    EXPECT_EQ(rules.nominalLength, 12u);
    EXPECT_TRUE(rules.variableLength);
    EXPECT_TRUE(rules.lengthLittleEndian);
    EXPECT_EQ(rules.lengthDescriptor, 0x1234);
    EXPECT_EQ(rules.checksumType, 7);
    EXPECT_EQ(rules.firstByteLimit, 450u + 2 * 10);
    EXPECT_EQ(rules.budget, 450u + 12 * 10);
    EXPECT_EQ(rules.idlePeriod, 70u);
    EXPECT_EQ(rules.sizeCap, kMaxReplyLength);
}

} // namespace
} // namespace kx::test
