/*
 * Feeds replies built by hand through the type-2 model and compares what comes out: the return
 * value, the error code, the model and device state, and fields of the caller's records. Each test
 * attaches records to the request of a Decoder, calls Decode and then reads the records by byte
 * offset. Decode sets the error code to 0 before it runs, so a code found afterwards comes from
 * that decode. The records start out filled with 0xAB, so an untouched field does not look like a
 * zero. Whatever a decode needs from earlier reads, such as the wear word or a channel, has to be
 * put into the state before Decode.
 */
#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type2/Type2DecodeTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <string>

// The type-2 decode on replies built by hand: tag replies checked entry by entry, the sample width, the
// battery voltage and percentage, the memory counts, the serial number and status word, and the type's
// information record.
namespace kx::type2test {
namespace {

// The error gives both expectations: Decode must return true exactly when it is 0.
struct ReplyCase {
    const char* name;
    ByteBuffer reply;
    uint32_t error; // 0: decoded
};

TEST(Type2Decode, TagRepliesAreCheckedEntryByEntry) {
    // Replacing the last byte leaves the entry itself whole, so the missing closing 0 is what gets
    // refused.
    ByteBuffer unclosed = StatusReply(Entry(5, {0x10, 0x03}));
    unclosed.Data()[unclosed.Length() - 1] = 1;
    ByteBuffer badSum = StatusReply(Entry(5, {0x10, 0x03}));
    badSum.Data()[6] ^= 0x40;
    // The count in byte 1 is in units of two bytes, so 3 stands for six data bytes where the entry
    // has two.
    Bytes longEntry = Entry(5, {0x10, 0x03});
    longEntry[1] = 3; // claims six data bytes: runs past the reply
    // A tag byte alone, with neither count nor data behind it, in front of the closing 0.
    Bytes cut = {0x05};
    const ReplyCase cases[] = {
        {"only the closing 0", StatusReply({}), 0},
        {"one good entry", StatusReply(Entry(5, {0x10, 0x03})), 0},
        {"no closing 0", unclosed, kErrorChecksum},
        {"a wrong XOR", badSum, kErrorChecksum},
        {"an entry running past the reply", StatusReply(longEntry), kErrorChecksum},
        {"a cut entry before the closing 0", StatusReply(Join({Entry(5, {0x10, 0x03}), cut})), kErrorChecksum},
        {"a configuration the library does not support", StatusReply(Entry(110, {0x00, 0x01})),
         kErrorConfigurationUnsupported},
        {"clock bytes that are no date", StatusReply(Entry(4, {0x99, 0x99, 0x99, 0x99, 0x99, 0x00})),
         kErrorMemoryCorrupt},
        {"a clock in month 0", StatusReply(Entry(4, {0x00, 0x00, 0x12, 0x15, 0x00, 0x00})), kErrorMemoryCorrupt},
        {"a clock in month 13", StatusReply(Entry(4, {0x00, 0x00, 0x12, 0x15, 0x13, 0x00})), kErrorMemoryCorrupt},
        {"a start of logging on day 0", StatusReply(Entry(10, {0x00, 0x00, 0x12, 0x00, 0x06, 0x00})),
         kErrorMemoryCorrupt},
        {"a delayed start of all zeros is none", StatusReply(Entry(6, {0, 0, 0, 0, 0, 0})), 0},
        {"a start of logging of all zeros is none", StatusReply(Entry(10, {0, 0, 0, 0, 0, 0})), 0},
        {"a tag too short for its bytes is passed over", StatusReply(Entry(4, {0x00, 0x00})), 0},
        {"another command's reply is passed over",
         [] {
             // The last byte is spoiled as well as the command byte. With a status reply that
             // would be a checksum error, so success shows that the command is looked at before
             // the entries are checked.
             ByteBuffer other = StatusReply({});
             other.Data()[0] = 0xE2;
             other.Data()[other.Length() - 1] = 7;
             return other;
         }(),
         0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d({2, 6, 2, 52});
        CallerRecord settings(kMemoryRecordSize);
        d.request.memory = settings.get();
        // The return value and the code are checked apart, as a decode can succeed and still leave
        // an error recorded (see the width cases).
        EXPECT_EQ(d.Decode({c.reply}), c.error == 0);
        EXPECT_EQ(d.record->errorCode, c.error);
    }
}

// Here `decoded` and `error` are separate expectations: a width that contradicts its code is
// corrected, which records an error without failing the decode.
struct WidthCase {
    const char* name;
    Versions versions;
    Bytes data; // b2, b3 (and the rest of the entry)
    bool decoded;
    uint32_t error;
    // Checked after a refused reply too, so it also fixes what the model is left holding: 0, 8 or
    // 10 in the cases that fail.
    uint16_t width;
};

// In version 2 the code in b2 alone decides the width. Version 3 also gives the width in b3, and
// where the two disagree the code wins: {1, 10} ends as 12 bits, since code 1 names 12.
TEST(Type2Decode, SampleWidthFromTag111) {
    const WidthCase cases[] = {
        {"version 2: code 1 is 12 bits", {2, 6, 2, 52}, {1, 0}, true, 0, 12},
        {"version 2: code 2 is 10 bits", {2, 6, 2, 52}, {2, 0}, true, 0, 10},
        {"version 2: code 4 is refused", {2, 6, 2, 52}, {4, 0}, false, kErrorMemoryCorrupt, 0},
        {"version 3: the width given", {3, 0, 3, 1}, {1, 12}, true, 0, 12},
        {"version 3: a width other than the one named is corrected and recorded",
         {3, 0, 3, 1},
         {1, 10},
         true,
         kErrorMemoryCorrupt,
         12},
        {"version 3: no width, code 0", {3, 0, 3, 1}, {0, 0}, true, 0, 8},
        {"version 3: no width but a code", {3, 0, 3, 1}, {2, 0}, false, kErrorMemoryCorrupt, 8},
        {"version 3: a code above 3", {3, 0, 3, 1}, {9, 12}, false, kErrorMemoryCorrupt, 10},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(c.versions);
        EXPECT_EQ(d.Decode({StatusReply(Entry(111, c.data))}), c.decoded);
        EXPECT_EQ(d.record->errorCode, c.error);
        EXPECT_EQ(d.model.SampleWidth(), c.width);
    }
}

// The voltage depends on the sample width as well as on the version, so some cases join tag 111 in
// front of the battery's tag 14.
struct BatteryCase {
    const char* name;
    Versions versions;
    Bytes entries;
    double volts;
    bool batteryBit;
};

// With 12-bit samples 4079 (0x0FEF) is 4.0 V, so 4095 gives 4095 * 4 / 4079 = 4.0157, rounded to
// 4.02. With no width known, 255 counts as full scale, and 4096, one more than 12 bits can hold,
// reads as 0.
TEST(Type2Decode, BatteryVoltageIntoTheRecords) {
    const BatteryCase cases[] = {
        {"before 2.6: no reading", {2, 5, 2, 52}, Entry(14, {0x00, 0x00}), 0.0, false},
        {"before 2.6: 637.5 / 255", {2, 5, 2, 52}, Entry(14, {0x00, 0xFF}), 2.5, false},
        {"12-bit samples: full scale of the table",
         {2, 6, 2, 52},
         Join({Entry(111, {1, 0}), Entry(14, {0x0F, 0xEF})}),
         4.0,
         true},
        {"12-bit samples: all ones", {2, 6, 2, 52}, Join({Entry(111, {1, 0}), Entry(14, {0x0F, 0xFF})}), 4.02, true},
        {"width not known: an 8-bit value", {2, 6, 2, 52}, Entry(14, {0x00, 0xFF}), 4.0, true},
        {"width not known: beyond 12 bits", {2, 6, 2, 52}, Entry(14, {0x10, 0x00}), 0.0, false},
    };
    for (const BatteryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d(c.versions);
        CallerRecord info(kType2InfoRecordSize);
        CallerRecord status(kInformationRecordSize);
        d.request.display = info.get();
        d.request.information = status.get();
        ASSERT_TRUE(d.Decode({StatusReply(c.entries)}));
        EXPECT_DOUBLE_EQ(d.model.BatteryVoltage(), c.volts);
        EXPECT_DOUBLE_EQ(info.F64(8), c.volts);
        // Bit 0 depends on the voltage: set at 4.0 V, clear at 2.5 V and at no reading. Bit 0x0800
        // below is expected in every case.
        EXPECT_EQ((status.U16(24) & 1u) != 0, c.batteryBit);
        EXPECT_EQ(status.U16(24) & 0x0800u, 0x0800u);
    }
}

TEST(Type2Decode, InformationRecordTooSmallIsClearedAndLeftOut) {
    Decoder d({2, 5, 2, 52});
    // One byte less than the full record, which the decode can tell from the size in the first
    // four bytes.
    CallerRecord info(kType2InfoRecordSize - 1);
    d.request.display = info.get();
    // The reply holds a real voltage of 2.5 V, so a write into the short record would show as
    // bytes other than 0. The decode itself still succeeds.
    ASSERT_TRUE(d.Decode({StatusReply(Entry(14, {0x00, 0xFF}))}));
    EXPECT_EQ(info.U32(0), kType2InfoRecordSize - 1);
    // Starts behind the size, which must stay as the caller set it.
    for (size_t i = 4; i < info.bytes.size(); ++i) {
        ASSERT_EQ(info.bytes[i], 0) << "byte " << i;
    }
}

// The count comes high byte first, in two or four bytes. Version 3 takes it as it stands; version
// 2 multiplies by 8, so 256 becomes 2048. The last case would overflow 32 bits and must stop at
// the highest value instead of wrapping round to 0xFFFFFFF8.
TEST(Type2Decode, MemoryCountOfTag7) {
    struct {
        Versions versions;
        Bytes data;
        uint32_t count;
    } const cases[] = {
        {{3, 0, 3, 1}, {0x01, 0x00}, 256},
        {{2, 6, 2, 52}, {0x01, 0x00}, 2048},
        {{3, 0, 3, 1}, {0x00, 0x02, 0x00, 0x10}, 0x20010},
        {{2, 6, 2, 52}, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF}, // too large to count in bits: the most there is
    };
    for (const auto& c : cases) {
        Decoder d(c.versions);
        ASSERT_TRUE(d.Decode({StatusReply(Entry(7, c.data))}));
        EXPECT_EQ(d.state.Tag7Count(), c.count);
    }
}

TEST(Type2Decode, SerialNumberStatusWordAndPageTexts) {
    Decoder d({3, 0, 3, 1});
    CallerRecord about(kAboutRecordSize);
    CallerRecord status(kInformationRecordSize);
    d.request.about = about.get();
    d.request.information = status.get();

    ByteBuffer serial;
    // LocateItem says where the item lies in the logger's memory, so the test repeats no address.
    // The length is then set to the whole region before StoreItem writes the text into it.
    ASSERT_TRUE(d.model.LocateItem(serial, 28, 0));
    serial.SetLength(serial.regionLength);
    const char* serialText = "1234-567";
    ASSERT_EQ(d.model.StoreItem(serial, serialText, 28, 0), 1u);

    ByteBuffer word;
    ASSERT_TRUE(d.model.LocateItem(word, 1, 0));
    word.SetLength(word.regionLength);
    const uint16_t statusWord = 0x1234;
    ASSERT_EQ(d.model.StoreItem(word, &statusWord, 1, 0), 1u);

    // Both blocks go into one decode. The serial number must reach two records, and the status
    // word is kept in the state as battery item 1, the value the percentage test below sets
    // directly.
    ASSERT_TRUE(d.Decode({serial, word}));
    EXPECT_EQ(about.Text(8), "1234-567");
    EXPECT_EQ(status.Text(52), "1234-567");
    EXPECT_EQ(d.state.BatteryItem(1), 0x1234);
}

// The battery percentage of the configuration page from the wear counters: the share of the shelf life
// and of the working life used up. A battery used beyond its life reads 0 %, and counters of 0 divide
// nothing.
TEST(Type2Decode, BatteryPercentageStaysWithinNoneToFull) {
    // Items 3 and 4 are 0 in every case, so the result rests on item 1 against item 2: 500 of 1000
    // used leaves 50 %, 3000 of 1000 stops at 0 %, and a life of 0 counts as nothing used.
    struct {
        const char* name;
        uint16_t life;  // item 2
        uint16_t shelf; // item 3
        uint16_t word;  // item 1, the wear so far
        uint16_t percent;
    } const cases[] = {
        {"half the working life used", 1000, 0, 500, 50},
        {"used beyond its life", 1000, 0, 3000, 0},
        {"no counters", 0, 0, 3000, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d({3, 0, 3, 1});
        CallerRecord status(kInformationRecordSize);
        d.request.information = status.get();
        // Set before the decode, because the page built below is given items 2, 3 and 4 but not
        // the wear.
        d.state.SetBatteryItem(1, c.word);
        ByteBuffer page = MemoryBlock(3, 0x7560, 128);
        const char identity[] = "\x0bkelvra 3.01";
        // Twelve bytes are the length byte 0x0b and its eleven characters; the terminating null of
        // the literal stays out of the page.
        std::memcpy(page.Data(), identity, 12);
        ASSERT_EQ(d.model.StoreItem(page, &c.life, 2, 0), 1u);
        ASSERT_EQ(d.model.StoreItem(page, &c.shelf, 3, 0), 1u);
        const uint16_t used = 0;
        ASSERT_EQ(d.model.StoreItem(page, &used, 4, 0), 1u);
        ASSERT_TRUE(d.Decode({page}));
        EXPECT_EQ(status.U16(26), c.percent);
    }
}

// The clock record's first reading: (R - 1) intervals before the last one, where R is the readings per
// channel. Times later than the logger's clock belong to the four-year cycle before; a start of logging
// after the first reading moves back to it.
TEST(Type2Decode, FirstReadingAndStartOfLogging) {
    // With ten readings the first lies 9 * 10 = 90 minutes before the last: 11:30 gives 10:00. In
    // the third case 13:00 is later than the clock's 12:00, so the last reading moves back four
    // years and the first is 11:30 of that year. The start at 09:00 is then later than the first
    // reading and becomes 11:30 too.
    struct {
        const char* name;
        Bytes last; // second, minute, hour, day, month (BCD)
        Bytes start;
        uint16_t firstHour, firstMinute, startHour, startMinute;
        int yearsBack;
    } const cases[] = {
        {"start before the first reading",
         {0x00, 0x30, 0x11, 0x15, 0x06},
         {0x00, 0x00, 0x09, 0x15, 0x06},
         10,
         0,
         9,
         0,
         0},
        {"start after the first reading",
         {0x00, 0x30, 0x11, 0x15, 0x06},
         {0x00, 0x30, 0x10, 0x15, 0x06},
         10,
         0,
         10,
         0,
         0},
        {"last reading after the logger's clock",
         {0x00, 0x00, 0x13, 0x15, 0x06},
         {0x00, 0x00, 0x09, 0x15, 0x06},
         11,
         30,
         11,
         30,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d({3, 0, 3, 1});
        CallerRecord clock(kDownloadRecordSize);
        CallerRecord status(kInformationRecordSize);
        d.request.download = clock.get();
        d.request.information = status.get();
        // The cases list five bytes; the sixth, 0 in all of them, fills the entry to three units
        // of two bytes.
        Bytes last = c.last;
        last.push_back(0);
        Bytes start = c.start;
        start.push_back(0);
        // Ten 8-bit readings of one channel, one each ten minutes; the logger's clock at 12:00 on 15 June.
        ByteBuffer reply = StatusReply(Join({Entry(4, {0x00, 0x00, 0x12, 0x15, 0x06, 0x00}), Entry(5, {0x10, 0x03}),
                                             Entry(8, {0x00, 0x00, 0x00, 0x50}), Entry(10, start), Entry(11, last)}));
        d.model.OnReply(reply, nullptr);
        ASSERT_TRUE(d.Decode({reply}));
        // Tag 8 gives 0x50 = 80 bits, which at 8 bits a reading is ten readings.
        EXPECT_EQ(clock.U32(12), 10u);
        EXPECT_EQ(clock.U32(16), 600u);
        // Compared with the year the decode reports for the logger's clock, so the test names no
        // calendar year.
        EXPECT_EQ(clock.U16(20) + c.yearsBack, status.U16(28)); // the logger clock's year
        EXPECT_EQ(clock.U16(36), clock.U16(20));
        EXPECT_EQ(clock.U16(22), 6);
        EXPECT_EQ(clock.U16(26), 15);
        EXPECT_EQ(clock.U16(28), c.firstHour);
        EXPECT_EQ(clock.U16(30), c.firstMinute);
        EXPECT_EQ(clock.U16(44), c.startHour);
        EXPECT_EQ(clock.U16(46), c.startMinute);
    }
}

// A channel definition of version 3: 26 bytes of settings (b2 to b27), then the name and the unit as
// counted texts.
// A calibration page: minutes since 1970 in bytes 0-3, the record count, the records from byte 5, and the
// XOR of bytes 0 to 122 in byte 127.
Bytes CalibrationPage(uint8_t records, const Bytes& body) {
    Bytes page(128, 0);
    platform::StoreLE32(page.data(), 29000000); // 19 February 2025, 21:20
    page[4] = records;
    // The body may be at most 123 bytes long, as it starts at byte 5 of 128.
    std::copy(body.begin(), body.end(), page.begin() + 5);
    uint8_t sum = 0;
    for (int i = 0; i < 123; ++i) {
        sum ^= page[i];
    }
    // Written last, over the finished page. A page with a bad count therefore still has a matching
    // checksum, and its refusal comes from the count.
    page[127] = sum;
    return page;
}

// Values are in tenths, low byte first: FA 00 is 250 or 25.0, CD 00 is 205 or 20.5, and E2 FF is
// -30 or -3.0. A record takes three bytes and three more for each pair, here nine.
TEST(Type2Decode, CalibrationPageOfTheHumidityChannel) {
    // One record: two pairs under the key 25.0 %: (20.5, code 1), (-3.0, code 2).
    const Bytes record = {2, 0xFA, 0x00, 0xCD, 0x00, 0x01, 0xE2, 0xFF, 0x02};
    Bytes badSum = CalibrationPage(1, record);
    badSum[127] ^= 1;
    Bytes tooMany = record;
    // One more than the 15 pairs a record may have; the record count has the same limit but
    // another error code.
    tooMany[0] = 16;
    // Records of 15 pairs take 48 bytes and one of 7 takes 24, so they start at 5, 53 and 101 and
    // end before 125. That is already behind byte 122, the last one the checksum covers.
    Bytes pastEnd(121, 0); // records of 15, 15 and 7 pairs from byte 5, 53 and 101; a fourth from byte 125
    pastEnd[0] = 15;
    pastEnd[48] = 15;
    pastEnd[96] = 7;
    const struct {
        const char* name;
        Bytes page;
        uint16_t typeCode; // of channel 0
        uint32_t error;
    } cases[] = {
        {"a good page", CalibrationPage(1, record), 24, 0},
        {"no channel of its sensor type: passed over", CalibrationPage(1, record), 16, 0},
        {"a wrong checksum", badSum, 24, kErrorTableEntryNotFound},
        {"no records", CalibrationPage(0, record), 24, kErrorTableEntryCount},
        {"sixteen records", CalibrationPage(16, record), 24, kErrorTableEntryCount},
        {"sixteen pairs", CalibrationPage(1, tooMany), 24, kErrorCalibrationPointIndex},
        {"a record into the checksum", CalibrationPage(4, pastEnd), 24, kErrorTableEntryNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d({3, 0, 3, 1});
        // release() hands the channel over to the state, which owns it from here on. The same
        // channel serves every case; the type code set next decides whether the page applies to
        // it.
        d.state.SetOwned(0, ChannelFactory(d.record.get(), 2, 2).release());
        d.state.SetChannelTypeCode(0, c.typeCode);
        d.state.SetChannelCount(1);
        ByteBuffer page;
        ASSERT_TRUE(d.model.LocateItem(page, 11, 0));
        // The located buffer serves for its area and address; a full block of 128 bytes at that
        // place then takes its position.
        page = MemoryBlock(page.areaKind, page.address, 128);
        std::copy(c.page.begin(), c.page.end(), page.Data());
        EXPECT_EQ(d.Decode({page}), c.error == 0);
        EXPECT_EQ(d.record->errorCode, c.error);
        const DateTimeValue& date = d.state.ChannelAt(0)->CalibrationDate();
        // A refused page is judged by its error code alone; its date is not checked.
        if (c.error == 0 && c.typeCode == 24) {
            EXPECT_EQ(date.year, 2025);
            EXPECT_EQ(date.month, 2);
            EXPECT_EQ(date.day, 19);
        } else if (c.typeCode != 24) {
            // Year 0 shows that a page passed over has left the channel's date unset.
            EXPECT_EQ(date.year, 0);
        }
    }
}

} // namespace
} // namespace kx::type2test
