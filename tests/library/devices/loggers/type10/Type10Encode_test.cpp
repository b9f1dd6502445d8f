/*
 * Tests that encoding a logger's configuration turns the caller's records, the memory image read
 * from the logger and the time into the exact requests to send, compared byte for byte as hex
 * text. Configuration() supplies the image; Encoding puts it on the model's read side, points the
 * request at the records and runs EncodeConfiguration under a fake clock that stands at kNow. A
 * test fills the read side, the write image and the records first, then calls Run(), and reads
 * Requests() or Writes() after that, since the block lists do not exist before. Where a run is
 * refused, the tests also check that no request is queued.
 */
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelRecord.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type10/Type10Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using Hex = std::vector<std::string>;
namespace st = type10records::status;
namespace se = type10records::settings;
namespace in = type10records::info;
namespace ch = type10records::channel;

// 1 June 2026 12:00:00 UTC.
constexpr int64_t kNow = 1780315200;

// A caller's record of exactly `size` bytes with its size in front, so that a read past its end is caught.
struct Record {
    // The size goes into the first four bytes, low byte first, so a record needs at least 4 bytes.
    // Everything after it starts as zero, and a test sets just the fields it is about.
    explicit Record(uint32_t size) : bytes(size, 0) { platform::StoreLE32(bytes.data(), size); }
    // The pointer leads into bytes. None of the methods here resizes the vector, so the pointer
    // holds for as long as the Record lives.
    void* get() { return bytes.data(); }
    // at() is asked for the field's last byte and the pointer then steps back to its first, so a
    // field that runs over the end throws instead of writing outside the vector. U32 and F64 do
    // the same with 3 and 7.
    void U16(uint32_t at, uint16_t v) { platform::StoreLE16(&bytes.at(at + 1) - 1, v); }
    void U32(uint32_t at, uint32_t v) { platform::StoreLE32(&bytes.at(at + 3) - 3, v); }
    void F64(uint32_t at, double v) {
        uint64_t bits;
        // The double's bits are copied into an integer so that they can be stored low byte first
        // whatever the byte order of the machine.
        std::memcpy(&bits, &v, sizeof bits);
        platform::StoreLE64(&bytes.at(at + 7) - 7, bits);
    }
    // The closing null is not copied. A text shorter than its field ends at the zeros the
    // constructor put there, and a text that fills the field has no terminator.
    void Text(uint32_t at, const char* text) { std::memcpy(&bytes.at(at), text, std::strlen(text)); }
    // year, month, day of week, day, hour, minute, second, millisecond
    void Date(uint32_t at, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
              uint16_t second = 0) {
        // Eight 16-bit fields, 16 bytes in all. Day of week and millisecond stay 0, so no test
        // depends on them.
        const uint16_t fields[8] = {year, month, 0, day, hour, minute, second, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            U16(at + 2 * i, fields[i]);
        }
    }
    Bytes bytes;
};

// The configuration memory of a logger as it holds it, built from the item table:
//   8-11 serial 05 1A 2B 3C; 17 channel 0 logging (item 42); 18-19 interval 60 seconds (items 25, 24);
//   23-24 capacity 8000 (item 32); 27-28 slots to use 8000 (item 33); 29 memory size code 6;
//   40 start flags 0x01 (item 26, the logger running); 46-47 alarm-delay base 0x0005 (item 14);
//   48 probe code 1 of channel 0; 62-63, 76-77, 90-91 no alarm (item 52 FFFF); 129 channel 0 present
//   (item 41); 160 "Freezer" (item 16); 112-127 battery counters. Everything else 0.
Bytes Configuration() {
    Bytes c(768, 0);
    const uint8_t serial[] = {0x05, 0x1A, 0x2B, 0x3C};
    std::memcpy(&c[8], serial, 4);
    c[17] = 0x01;
    // Byte 18 is the unit of the interval and byte 19 its count: unit 1 counts seconds, unit 2
    // minutes.
    c[18] = 0x01;
    c[19] = 60;
    // Two-byte numbers in this memory have the high byte first: 0x1F, 0x40 is 0x1F40, or 8000. The
    // caller's records use the opposite order.
    c[23] = 0x1F;
    c[24] = 0x40;
    c[27] = 0x1F;
    c[28] = 0x40;
    c[29] = 6;
    c[40] = 0x01;
    c[46] = 0x00;
    c[47] = 0x05;
    c[48] = 1;
    // The same item for channels 0, 1 and 2, whose blocks lie 14 bytes apart.
    for (uint32_t at : {62u, 76u, 90u}) {
        c[at] = 0xFF;
        c[at + 1] = 0xFF;
    }
    // Each battery byte holds its own address, so these bytes differ from each other and from the
    // zeros around them.
    for (uint32_t at = 112; at < 128; ++at) {
        c[at] = static_cast<uint8_t>(at);
    }
    c[129] = 0x01;
    std::memcpy(&c[160], "Freezer", 7);
    return c;
}

std::string HexOf(const uint8_t* data, uint32_t length) {
    std::string text;
    // Room for a space, two digits and the closing null. The first byte gets no space in front, so
    // the text can be compared with the literals below as it stands.
    char byte[4];
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", data[i]);
        text += byte;
    }
    return text;
}

// The tag-32 entry as the logger answered it at kNow: 0 quarter seconds, 00:00:12, 1 June 2026.
const Bytes kHeldClock = {0x20, 0x07, 0x00, 0x00, 0x00, 0x0C, 0x01, 0x06, 0x1A};

// The stop that comes before any write, the closing tag 34 with the flags byte, and the restart.
const std::string kStop = "D8 00 06 22 01 00 24 01 00";
// A request is a code, a two-byte length with the high byte first, and that many bytes. In kStop
// the length 6 covers two entries of tag, length and value: 22 01 00 and 24 01 00. The restart has
// no payload, so its length is 0.
const std::string kRestart = "EE 00 00";
// Tag 34 (0x22) with one value byte makes a payload of three bytes, hence the length 00 03.
std::string Flags(uint8_t flags) {
    return "D8 00 03 22 01 " + HexOf(&flags, 1);
}

// A type-10 model of the version given, the device's read side attached and a device state, at kNow in UTC.
class Encoding {
public:
    // Members are built in the order of their declaration, not of this list: record_ comes first
    // because model and state take its pointer, and clock_ comes before useClock_, which installs
    // it. Destruction runs the other way, so the connection outlives the model and the state.
    Encoding(uint16_t major, uint16_t minor, bool serial = true)
        : model(record_.get()), state(record_.get()), clock_(kNow), useClock_(clock_) {
        // The zone is fixed at UTC so that the results do not depend on the machine. TheClock sets
        // another zone after construction.
        clock_.SetZone(0);
        if (serial) {
            record_->parameters.kind = kConnectionKindSerial;
        }
        model.SetVersion(major, minor);
        model.SetCapacity(8000);
        model.AttachReadSide(&readSide);
        // The request points at this object's own state and settings, so an Encoding must stay
        // where it was built and must not be copied.
        request.state = &state;
        // Interval and reading count equal what Configuration() holds, so that a test which
        // changes neither gets no memory write from them. The start mode has no effect on its own:
        // a start is asked for by kBitStart in se::kBits.
        settings.U32(se::kInterval, 60);
        settings.U32(se::kReadings, 8000);
        settings.U16(se::kStartMode, se::kModeAtTime);
        request.memory = settings.get();
    }

    // Sets what the logger is taken to hold. A failed ASSERT in a helper ends the helper and marks
    // the test as failed, but the test body runs on.
    void Holds(const Bytes& config) { ASSERT_TRUE(readSide.StoreBlock(ConfigBlock(config))); }
    // Sets what was last written to the logger. Most tests leave this image empty, and then the
    // writes come from the values in the records alone.
    void Wrote(const Bytes& config) { ASSERT_TRUE(writeImage.StoreBlock(ConfigBlock(config))); }
    // Stores one keyed entry, given as tag, length and value, on the read side. Without a clock
    // entry (tag 32) there, and without a status record asking for a time, no clock request is
    // expected.
    void HoldsTag(const Bytes& entry) {
        ASSERT_TRUE(readSide.StoreBlock(loggertest::KeyedEntryBlock(Type10Model::kAreaKeyed, entry)));
    }

    // Each run starts with fresh lists and no error code, so what a test reads afterwards belongs
    // to this run. The lists stay empty pointers until the first call, and Requests() and Writes()
    // follow that pointer unchecked.
    bool Run() {
        lists = std::make_unique<BlockListSet>();
        record_->errorCode = 0;
        return model.EncodeConfiguration(*lists, &request, writeImage);
    }
    // Every request as hex.
    Hex Requests() const {
        Hex all;
        for (const ByteBuffer& block : lists->Requests()) {
            all.push_back(HexOf(block.Data(), block.Length()));
        }
        return all;
    }
    // The memory writes only.
    Hex Writes() const {
        Hex writes;
        for (const std::string& request : Requests()) {
            // rfind with position 0 looks at the start of the text alone, so an E4 further inside
            // another request does not count.
            if (request.rfind("E4", 0) == 0) {
                writes.push_back(request);
            }
        }
        return writes;
    }
    uint32_t Error() const { return record_->errorCode; }
    platform::FakeWallClock& Clock() { return clock_; }
    ConnectionRecord* Connection() const { return record_.get(); }

private:
    // The whole image becomes one block from address 0, with the region length equal to the bytes
    // held, so that no part of the region is left unread.
    static ByteBuffer ConfigBlock(const Bytes& config) {
        ByteBuffer block;
        block.areaKind = Type10Model::kAreaConfig;
        block.address = 0;
        block.regionLength = static_cast<uint32_t>(config.size());
        block.Append(config.data(), static_cast<uint32_t>(config.size()));
        return block;
    }

    test::ScopedConnection record_;

public:
    Type10Model model;
    Type10DeviceState state;
    InformationRequest request;
    TransferBuffer readSide;
    DeviceMemory writeImage;
    std::unique_ptr<BlockListSet> lists;
    // The logging-settings record as the logger's configuration gives it: 60 seconds, 8000 readings.
    Record settings{74};

private:
    platform::FakeWallClock clock_;
    platform::ScopedWallClock useClock_;
};

// The record repeats the logger's own values, so no E4 request may appear. The commands around the
// writes are still sent, and there must be as many reply blocks as requests.
TEST(Type10Encode, AnUnchangedConfigurationWritesNoMemory) {
    Encoding e(2, 1);
    e.Holds(Configuration());
    e.HoldsTag(kHeldClock);
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    // The stop, the clock again (filled when sent), the flags with the logger's running bits cleared, the
    // restart last.
    const Hex expected = {kStop, "D8 00 09 20 07 00 00 00 00 00 00 00", Flags(0x00), kRestart};
    EXPECT_EQ(e.Requests(), expected);
    EXPECT_EQ(e.lists->Replies().Size(), e.lists->Requests().Size());

    // An interval the logger keeps in minutes (2) that the record gives in seconds (120) stays as it is.
    Encoding minutes(2, 1);
    Bytes held = Configuration();
    // Unit 2 and count 2 are 120 seconds. The same length would also fit the seconds unit as 01
    // 78, so choosing the unit afresh would write bytes 18 and 19 although the interval had not
    // changed.
    held[18] = 2;
    held[19] = 2;
    minutes.Holds(held);
    minutes.HoldsTag(kHeldClock);
    minutes.settings.U32(se::kInterval, 120);
    ASSERT_TRUE(minutes.Run()) << std::hex << minutes.Error();
    EXPECT_EQ(minutes.Writes(), Hex{});
}

// The configuration as the logger holds it against what the write side says was last written: only the
// bytes the logger lets the computer write go, in runs of at most 22 bytes that never cross a multiple of 64.
TEST(Type10Encode, ChangedBytesAreWrittenInRunsInsideTheWritableRanges) {
    struct Case {
        const char* name;
        std::function<void(Bytes& written)> change;
        Hex writes;
    };
    // Each change spoils the image of what was last written, while the logger's own image stays as
    // Configuration() gives it. The expected writes therefore carry the logger's bytes, not the
    // spoiled ones.
    const Case cases[] = {
        {"only bytes the logger keeps itself",
         [](Bytes& w) {
             for (uint32_t at = 0; at < 768; ++at) {
                 // The ranges that may be written. Each byte outside them is made to differ, and
                 // still no write is expected.
                 const bool writable = (at >= 16 && at <= 20) || (at >= 25 && at <= 28) || (at >= 56 && at <= 65) ||
                                       (at >= 71 && at <= 79) || (at >= 85 && at <= 93) || (at >= 128 && at <= 207);
                 if (!writable) {
                     w[at] ^= 0x5A;
                 }
             }
         },
         {}},
        {"a run across 64",
         [](Bytes& w) {
             // Ten bytes differ, 56 to 65. The cut at 64 gives one write of 8 bytes at 0x38,
             // ending in the FF FF of 62 and 63, and one of 2 bytes at 0x40. The length in the
             // head is the data plus 6: 8 + 6 = 0x0E.
             for (uint32_t at = 56; at <= 65; ++at) {
                 w[at] = 0xAA;
             }
         },
         {"E4 00 0E 01 A0 00 38 00 08 00 00 00 00 00 00 FF FF", "E4 00 08 01 A0 00 40 00 02 00 00"}},
        {"a run ends where the bytes agree again",
         [](Bytes& w) {
             // Only 160 and 166 differ, yet one write of 7 bytes is expected: the five equal bytes
             // between them do not split it, and it stops after the last one that differs.
             w[160] = 'X';
             w[166] = 's';
         },
         {"E4 00 0D 01 A0 00 A0 00 07 46 72 65 65 7A 65 72"}},
        {"runs of 22 bytes, split at 192",
         [](Bytes& w) {
             // All 80 bytes of the last range are marked as different. The expected writes are too
             // long for the table and are built in the loop below.
             for (uint32_t at = 128; at <= 207; ++at) {
                 w[at] = 0xAA;
             }
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(2, 1);
        const Bytes config = Configuration();
        Bytes written = config;
        c.change(written);
        e.Holds(config);
        e.Wrote(written);
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        // This case is picked out by its name, so the text here and in the table must change
        // together. Otherwise its five writes would be compared with the table's empty list.
        if (std::string(c.name) != "runs of 22 bytes, split at 192") {
            EXPECT_EQ(e.Writes(), c.writes);
            continue;
        }
        // 128-149, 150-171, 172-191, 192-193, 194-207: each the logger's bytes back.
        const Hex writes = e.Writes();
        // The pieces of 22 are counted from 128 and start at 128, 150, 172 and 194. The third, 172
        // to 193, is cut at 192, which leaves a write of 2 bytes; the fourth does not join it,
        // although the two would fit in one write.
        const uint32_t places[][2] = {{128, 22}, {150, 22}, {172, 20}, {192, 2}, {194, 14}};
        ASSERT_EQ(writes.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const uint32_t at = places[i][0];
            const uint32_t length = places[i][1];
            // The address and the data length take two bytes each. Their high bytes can be fixed
            // at 0 because the range ends at 207.
            const uint8_t head[] = {0xE4,
                                    0x00,
                                    static_cast<uint8_t>(length + 6),
                                    0x01,
                                    0xA0,
                                    0x00,
                                    static_cast<uint8_t>(at),
                                    0x00,
                                    static_cast<uint8_t>(length)};
            EXPECT_EQ(writes[i], HexOf(head, 9) + " " + HexOf(&config[at], length)) << i;
        }
    }
}

TEST(Type10Encode, TheRecordsValuesGoToTheirItems) {
    struct Case {
        const char* name;
        std::function<void(Encoding&)> set;
        Hex writes;
    };
    // An interval of 0 becomes 1 second. Up to 255 the unit stays seconds and one byte changes.
    // Above that the count is in minutes, rounded up: 256 / 60 gives 5. 15300 is 255 minutes
    // exactly, and 15301 would need 256, so it stays at 255. The largest value guards the
    // rounding: adding 59 to 0xFFFFFFFF in 32 bits would wrap to 58 and give 0 minutes.
    const Case cases[] = {
        {"an interval of 0", [](Encoding& e) { e.settings.U32(se::kInterval, 0); }, {"E4 00 07 01 A0 00 13 00 01 01"}},
        {"255 seconds", [](Encoding& e) { e.settings.U32(se::kInterval, 255); }, {"E4 00 07 01 A0 00 13 00 01 FF"}},
        {"256 seconds: 5 minutes",
         [](Encoding& e) { e.settings.U32(se::kInterval, 256); },
         {"E4 00 08 01 A0 00 12 00 02 02 05"}},
        {"15300 seconds",
         [](Encoding& e) { e.settings.U32(se::kInterval, 15300); },
         {"E4 00 08 01 A0 00 12 00 02 02 FF"}},
        {"15301 seconds",
         [](Encoding& e) { e.settings.U32(se::kInterval, 15301); },
         {"E4 00 08 01 A0 00 12 00 02 02 FF"}},
        {"the longest interval",
         [](Encoding& e) { e.settings.U32(se::kInterval, 0xFFFFFFFF); },
         {"E4 00 08 01 A0 00 12 00 02 02 FF"}},
        {"4000 readings",
         [](Encoding& e) { e.settings.U32(se::kReadings, 4000); },
         {"E4 00 08 01 A0 00 1B 00 02 0F A0"}},
        {"more readings than slots", [](Encoding& e) { e.settings.U32(se::kReadings, 0xFFFFFFFF); }, {}},
        {"a quarter of the memory",
         [](Encoding& e) {
             // With the percentage bit set, the percentage decides and not the 8000 readings in
             // the record: 25 % of 8000 is 2000, or 0x07D0.
             e.settings.U16(se::kBits, se::kBitPercentage);
             e.settings.F64(se::kPercentage, 25.0);
         },
         {"E4 00 08 01 A0 00 1B 00 02 07 D0"}},
        {"item 11",
         [](Encoding& e) { e.settings.bytes[se::kFlags] = se::kFlagOption2; },
         {"E4 00 07 01 A0 00 10 00 01 01"}},
        {"a delay of 2 hours",
         [](Encoding& e) {
             // The start time is read as a delay: 2 hours are 120 minutes, 0x78, in the single
             // byte at 20.
             e.settings.U16(se::kBits, se::kBitStart);
             e.settings.U16(se::kStartMode, se::kModeDelayMinutes);
             e.settings.Date(se::kStartTime, 0, 0, 0, 2, 0);
         },
         {"E4 00 07 01 A0 00 14 00 01 78"}},
        {"a delay of 5 hours: 255 minutes",
         [](Encoding& e) {
             // 5 hours are 300 minutes, more than one byte holds, so the delay stops at 255 and
             // does not wrap to 44.
             e.settings.U16(se::kBits, se::kBitStart);
             e.settings.U16(se::kStartMode, se::kModeDelayMinutes);
             e.settings.Date(se::kStartTime, 0, 0, 0, 5, 0);
         },
         {"E4 00 07 01 A0 00 14 00 01 FF"}},
        {"the status record's text",
         [](Encoding& e) {
             // The record is static because the request keeps a pointer to it that is used in
             // Run(), after this function has returned. The 24 characters fill 160 to 183, up to
             // channel 2's name at 184, and leave as 22 bytes at 0xA0 and 2 at 0xB6.
             static Record status(st::kLongFormSize);
             status.Text(st::kText, "ABCDEFGHIJKLMNOPQRSTUVWX");
             e.request.information = status.get();
         },
         {"E4 00 1C 01 A0 00 A0 00 16 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56",
          "E4 00 08 01 A0 00 B6 00 02 57 58"}},
        {"a status record too short for the text leaves it",
         [](Encoding& e) {
             // The record ends just where the text would begin. The size in its first bytes is
             // what tells the encoder that there is no text to take.
             static Record status(st::kText);
             e.request.information = status.get();
         },
         {}},
        {"a password waiting to be written",
         [](Encoding& e) {
             // Two writes are expected: the item 40 bit, 0x40, in the byte at 128, and the
             // password's characters from 152.
             e.state.SetPassword("1234", -1);
             e.state.SetStatusBits(kType10PasswordPending | kType10PasswordItem40);
         },
         {"E4 00 07 01 A0 00 80 00 01 40", "E4 00 0A 01 A0 00 98 00 04 31 32 33 34"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(2, 1);
        e.Holds(Configuration());
        c.set(e);
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        EXPECT_EQ(e.Writes(), c.writes);
        // A successful encode clears the pending bit, so that the password is not queued again.
        // The bit is set beforehand in the password case.
        EXPECT_EQ(e.state.StatusBits() & kType10PasswordPending, 0u);
    }
}

// The alarm delay counts from the alarm-delay base the logger holds (item 14, which the logger keeps to
// itself: the record's own is never written), and the battery counters are the logger's too: a battery
// restart is tag 80 alone.
TEST(Type10Encode, TheTypedRecord) {
    struct Case {
        const char* name;
        uint16_t major;
        uint32_t size;
        int16_t delay;
        uint16_t restart;
        // The byte at 130 before the run. 0x85 is what a delay of 0 over the base 5 gives, so the
        // battery cases expect no write there.
        uint8_t held130;
        Hex requests;
        bool alarmDelayOn;
    };
    // The expected byte at 130 is 0x80 with the delay plus the base: 3 + 5 gives 0x88. A delay of
    // -1 turns it off and gives 0. The battery restart stands before the stop, unlike the memory
    // writes, which follow it.
    const Case cases[] = {
        {"a delay of 3 over the base 5",
         2,
         in::kSize,
         3,
         0,
         0x00,
         {kStop, "E4 00 07 01 A0 00 82 00 01 88", Flags(0), kRestart},
         true},
        {"no delay", 2, in::kSize, -1, 0, 0x85, {kStop, "E4 00 07 01 A0 00 82 00 01 00", Flags(0), kRestart}, false},
        {"a battery restart",
         2,
         in::kSize,
         0,
         1,
         0x85,
         {"D8 00 06 50 04 00 00 00 00", kStop, Flags(0), kRestart},
         true},
        {"no battery restart below version 2", 1, in::kSize, 0, 1, 0x85, {kStop, Flags(0), kRestart}, true},
        {"a record of 12 bytes is not read", 2, 12, 3, 1, 0x85, {kStop, Flags(0), kRestart}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(c.major, 1);
        Bytes config = Configuration();
        config[130] = c.held130;
        e.Holds(config);
        Record typed(c.size);
        // The fields are filled only in a record of full size, since at() throws for a field past
        // the end of a short one.
        if (c.size >= in::kSize) {
            // A value unlike the logger's base of 5: if the record's own item 14 were used, the
            // sum at 130 would come out different.
            typed.U16(in::kItem14, 0x1234);
            typed.U16(in::kAlarmDelay, static_cast<uint16_t>(c.delay));
            typed.U16(in::kBatteryLife, 300);
            typed.U16(in::kBatteryRestart, c.restart);
        }
        e.request.display = typed.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        EXPECT_EQ(e.Requests(), c.requests);
        EXPECT_EQ((e.state.StatusBits() & kType10StateAlarmDelay) != 0, c.alarmDelayOn);
    }
}

TEST(Type10Encode, TheStart) {
    struct Case {
        const char* name;
        // The minor version comes before the major one here, while the constructor of Encoding
        // takes major first.
        uint16_t minor;
        uint16_t major;
        uint16_t mode;
        uint16_t fields[6]; // year, month, day, hour, minute, second: a time, or a delay
        // Empty when no tag-33 request is expected, as for a start at once.
        std::string tag33;
        uint8_t flags;
    };
    // Version 2.1 gets the start as minutes in four bytes, high byte first: 1 hour 30 is 90, or
    // 0x5A, and a month is 30 days of 1440 minutes, 43200 or 0xA8C0. Version 1.0 gets the moment
    // itself: quarter seconds, second, minute, hour, day, month and the year less 2000, so
    // 12:10:05 reads 00 05 0A 0C 01 06 1A.
    const Case cases[] = {
        {"at a time 10 minutes on", 1, 2, se::kModeAtTime, {2026, 6, 1, 12, 10, 0}, "D8 00 06 21 04 00 00 00 0A", 0x20},
        {"after a delay of 1 hour 30", 1, 2, se::kModeDelay, {0, 0, 0, 1, 30, 0}, "D8 00 06 21 04 00 00 00 5A", 0x20},
        {"after a delay of a month", 1, 2, se::kModeDelay, {0, 1, 0, 0, 0, 0}, "D8 00 06 21 04 00 00 A8 C0", 0x20},
        {"at a time on 1.0: the time bytes",
         0,
         1,
         se::kModeAtTime,
         {2026, 6, 1, 12, 10, 5},
         "D8 00 09 21 07 00 05 0A 0C 01 06 1A",
         0x20},
        {"at once", 1, 2, se::kModeLogging, {0, 0, 0, 0, 0, 0}, "", 0x60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(c.major, c.minor);
        e.Holds(Configuration());
        e.settings.U16(se::kBits, se::kBitStart);
        e.settings.U16(se::kStartMode, c.mode);
        e.settings.Date(se::kStartTime, c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4], c.fields[5]);
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        Hex expected = {kStop};
        if (!c.tag33.empty()) {
            expected.push_back(c.tag33);
        }
        expected.push_back(Flags(c.flags));
        expected.push_back(kRestart);
        EXPECT_EQ(e.Requests(), expected);
    }
}

TEST(Type10Encode, AStartNotLaterThanTheLoggersTimePlusAMinuteIsRefused) {
    // 12:00 is the logger's time itself and 12:01 is exactly a minute later. Both are refused, so
    // the limit itself does not count as late enough.
    for (const uint16_t minute : {uint16_t{0}, uint16_t{1}}) {
        SCOPED_TRACE(minute);
        Encoding e(2, 1);
        e.Holds(Configuration());
        e.HoldsTag(kHeldClock);
        // Clock mode, offset and pending bit get values that a successful run would change, so
        // that the checks below show the refusal left them alone. If the offset of -30 still
        // counted, the logger would stand at 11:59:30 and 12:01 would be 90 seconds ahead.
        e.model.SetClockMode(Type10Model::kClockOffset);
        e.model.SetClockOffset(-30);
        e.state.SetStatusBits(kType10PasswordPending);
        // The status record asks for the clock in UTC, which puts the logger's time at 12:00:00.
        Record status(st::kLongFormSize);
        status.U16(st::kBits, 2 << 4);
        e.request.information = status.get();
        // The fixture has already set the start mode to a given time, so the bit and the date are
        // enough to ask for the start.
        e.settings.U16(se::kBits, se::kBitStart);
        e.settings.Date(se::kStartTime, 2026, 6, 1, 12, minute);
        EXPECT_FALSE(e.Run());
        EXPECT_EQ(e.Error(), kErrorValueMismatch);
        EXPECT_EQ(e.lists->Requests().Size(), 0u);
        EXPECT_EQ(e.lists->Replies().Size(), 0u);
        EXPECT_EQ(e.lists->Expected().Size(), 0u);
        EXPECT_EQ(e.model.ClockMode(), Type10Model::kClockOffset);
        EXPECT_EQ(e.model.ClockOffset(), -30);
        EXPECT_EQ(e.state.StatusBits(), kType10PasswordPending);
    }
}

// Without a start asked for, the start the logger holds is sent again: minutes from its clock as read.
TEST(Type10Encode, TheHeldStartIsSentAgain) {
    Encoding e(2, 1);
    e.Holds(Configuration());
    e.HoldsTag(kHeldClock);
    // Tag 33 with four value bytes: 0x1E is 30 minutes. The held clock equals kNow, so the same 30
    // goes out again, and the flags stay 0 because no new start was asked for.
    e.HoldsTag({0x21, 0x04, 0x00, 0x00, 0x00, 0x1E});
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    const Hex expected = {kStop, "D8 00 09 20 07 00 00 00 00 00 00 00", "D8 00 06 21 04 00 00 00 1E", Flags(0),
                          kRestart};
    EXPECT_EQ(e.Requests(), expected);
}

TEST(Type10Encode, TheClock) {
    struct Case {
        const char* name;
        bool serial;
        uint16_t mode;
        int32_t bias;
        int32_t daylight;
        uint16_t clockMode;
        int32_t offset;
        std::string zoneWrite;
        std::string tag32;
    };
    // The zone byte at 131 is 0x80 plus the bias in half hours as a signed six-bit number, and
    // 0x40 in summer. A bias of -60 is -2, or 0x3E, which gives 0xBE and in summer 0xFE; a bias of
    // 90 is 3, which gives 0x83. The offset is in seconds ahead of kNow, and in the case of a
    // given time the bias does not enter it: 12:02 against 12:00 is 120.
    const Case cases[] = {
        {"local time, one hour east", true, 1, -60, 0, 1, 3600, "E4 00 07 01 A0 00 83 00 01 BE",
         "D8 00 09 20 07 00 00 00 00 00 00 00"},
        {"local time, summer", true, 1, -60, 60, 1, 7200, "E4 00 07 01 A0 00 83 00 01 FE",
         "D8 00 09 20 07 00 00 00 00 00 00 00"},
        {"UTC", true, 2, 0, 0, 2, 0, "E4 00 07 01 A0 00 83 00 01 80", "D8 00 09 20 07 00 00 00 00 00 00 00"},
        {"the time given, two minutes ahead", true, 3, 90, 0, 3, 120, "E4 00 07 01 A0 00 83 00 01 83",
         "D8 00 09 20 07 00 00 00 00 00 00 00"},
        {"off the serial line: the time given", false, 3, 0, 0, 0, 0, "E4 00 07 01 A0 00 83 00 01 80",
         "D8 00 09 20 07 00 00 02 0C 01 06 1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(2, 1, c.serial);
        e.Clock().SetZone(c.bias, c.daylight);
        e.Holds(Configuration());
        Record status(st::kLongFormSize);
        status.U16(st::kBits, static_cast<uint16_t>(c.mode << 4));
        status.Date(st::kClock, 2026, 6, 1, 12, 2);
        // The text is the one the logger holds. Left empty, it would change item 16 and add a
        // write to the expected list.
        status.Text(st::kText, "Freezer");
        e.request.information = status.get();
        ASSERT_TRUE(e.Run()) << std::hex << e.Error();
        // On the serial line the clock entry is queued with zeros and the model keeps the mode and
        // offset for it. Off the line the entry carries the time itself, 12:02, and the model's
        // mode and offset are expected to be 0.
        const Hex expected = {kStop, c.zoneWrite, c.tag32, Flags(0), kRestart};
        EXPECT_EQ(e.Requests(), expected);
        EXPECT_EQ(e.model.ClockMode(), c.clockMode);
        EXPECT_EQ(e.model.ClockOffset(), c.offset);
    }
}

// A time given as far off as the clock offset reaches (2^31 seconds behind to 2^31 - 1 ahead of kNow) is taken;
// one a second further is refused, nothing queued and the model's clock as it was, where it was held at the
// offset's end and the logger set to a time other than the one asked for.
TEST(Type10Encode, AGivenClockBeyondTheOffsetsReachIsRefused) {
    const struct {
        const char* name;
        uint16_t year, month, day, hour, minute, second;
        bool taken;
        int32_t offset;
    } cases[] = {
        {"the furthest ahead", 2094, 6, 19, 15, 14, 7, true, INT32_MAX},
        {"a second past the furthest ahead", 2094, 6, 19, 15, 14, 8, false, 0},
        {"the furthest behind", 1958, 5, 14, 8, 45, 52, true, INT32_MIN},
        {"a second past the furthest behind", 1958, 5, 14, 8, 45, 51, false, 0},
        {"no time given", 0, 0, 0, 0, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(2, 1);
        e.Holds(Configuration());
        // A mode and an offset other than those asked for, so that a refused run which had already
        // changed the model would show.
        e.model.SetClockMode(Type10Model::kClockLocal);
        e.model.SetClockOffset(-30);
        Record status(st::kLongFormSize);
        status.U16(st::kBits, 3 << 4);
        status.Date(st::kClock, c.year, c.month, c.day, c.hour, c.minute, c.second);
        e.request.information = status.get();
        EXPECT_EQ(e.Run(), c.taken) << std::hex << e.Error();
        if (c.taken) {
            EXPECT_EQ(e.model.ClockMode(), 3);
            EXPECT_EQ(e.model.ClockOffset(), c.offset);
            continue;
        }
        EXPECT_EQ(e.Error(), kErrorInvalidItem) << std::hex << e.Error();
        EXPECT_TRUE(e.Requests().empty());
        EXPECT_EQ(e.model.ClockMode(), Type10Model::kClockLocal);
        EXPECT_EQ(e.model.ClockOffset(), -30);
    }
}

TEST(Type10Encode, WithoutTheConfigurationNothingIsWritten) {
    struct Case {
        const char* name;
        uint32_t statusCapacity;
        uint32_t settingsCapacity;
        bool done;
    };
    // No configuration is stored in any of these cases. A capacity in either record is enough to
    // go on; the 8000 that the fixture gives the model is not, as the last case shows.
    const Case cases[] = {
        {"the status record's capacity", 8000, 0, true},
        {"the logging settings' capacity", 0, 8000, true},
        {"no capacity", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding e(2, 1);
        Record status(st::kLongFormSize);
        status.U32(st::kCapacity, c.statusCapacity);
        // With a configuration held this text would be written to item 16. Here there is nothing
        // to compare it with, so no memory write may appear, while the restart is still queued
        // last.
        status.Text(st::kText, "New");
        e.request.information = status.get();
        e.settings.U32(se::kCapacity, c.settingsCapacity);
        EXPECT_EQ(e.Run(), c.done);
        if (c.done) {
            EXPECT_EQ(e.Writes(), Hex{});
            EXPECT_EQ(e.Requests().back(), kRestart);
        } else {
            EXPECT_EQ(e.Error(), kErrorMemoryCorrupt);
            EXPECT_EQ(e.lists->Requests().Size(), 0u);
        }
    }
}

// Channel 0 a temperature probe, channel 1 a humidity channel (present, item 41): the records switch channel
// 1 on, give it an alarm and name channel 0.
// A hardware-1 logger with channels 1 and 2 both present has its second channel object made of channel 2 (the
// information read leaves channel 1 out): that object's record goes to channel 2's items, none to channel 1's.
TEST(Type10Encode, AVersion1LoggersSecondObjectIsChannel2) {
    Encoding e(1, 1);
    Bytes config = Configuration();
    // Bits 0, 1 and 2 mark channels 0, 1 and 2 as present.
    config[129] = 0x07;
    e.Holds(config);
    e.HoldsTag(kHeldClock);
    // release() gives up the factory's pointer and leaves the channel to the state. The index is
    // the place of the object, which here differs from the channel number for the second one.
    e.state.SetOwned(0, ChannelFactory(e.Connection(), kChannelTemperature, 10).release());
    e.state.SetOwned(1, ChannelFactory(e.Connection(), kChannelTemperature, 10).release());
    Record first(ChannelRecord::kSize);
    first.U16(ch::kFlags, 1);
    Record second(ChannelRecord::kSize);
    second.U16(ch::kFlags, 1);
    second.Text(ch::kName, "Two");
    // Records match channel objects by position. The request holds just the pointers, so the
    // records must live until Run() has returned.
    void* records[] = {first.get(), second.get()};
    e.request.channels = records;
    e.request.channelCount = 2;
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    bool channel2Name = false;
    for (const std::string& write : e.Writes()) {
        // The write's address is its head's fifth and sixth bytes: channel 1's name lies at 192 (C0).
        EXPECT_EQ(write.find("01 A0 00 C0"), std::string::npos) << write;
        // Channel 2's name lies at 184 (B8). The write is 3 bytes long, since the rest of the name
        // is zero already.
        channel2Name = channel2Name || write.find("01 A0 00 B8 00 03 54 77 6F") != std::string::npos;
    }
    EXPECT_TRUE(channel2Name);
}

// On version 2.1 the second object is channel 1 itself, so records, objects and channel numbers
// run in step.
TEST(Type10Encode, TheChannelRecords) {
    Encoding e(2, 1);
    Bytes config = Configuration();
    // Bits 0 and 1: channels 0 and 1 are present, while byte 17 still has channel 0 alone logging.
    config[129] = 0x03;
    e.Holds(config);
    e.state.SetOwned(0, ChannelFactory(e.Connection(), kChannelTemperature, 10).release());
    e.state.SetOwned(1, ChannelFactory(e.Connection(), kChannelHumidity, 10).release());
    ASSERT_EQ(e.state.ChannelCount(), 2u);
    Record first(ChannelRecord::kSize);
    first.U16(ch::kFlags, 1);
    first.U16(ch::kEntries + 3 * ch::kEntrySize + 2, 1);
    first.Text(ch::kName, "Room");
    Record second(ChannelRecord::kSize);
    second.U16(ch::kFlags, 1);
    second.U16(ch::kAlarm, 0x04);
    second.U16(ch::kFirstCount, 2);
    // The humidity limits are taken from the record's second entry: the first value is the low
    // limit, the next double, 8 bytes on, the high one.
    const uint32_t humidity = ch::kEntries + ch::kEntrySize;
    // The limits are stored in tenths and the rest is dropped, not rounded: 80.09 gives 800 (03
    // 20) and not 801, and 20.04 gives 200 (00 C8). In the logger's memory the high limit comes
    // first.
    second.F64(humidity + offsetof(ChannelRecordEntry, values), 20.04);
    second.F64(humidity + offsetof(ChannelRecordEntry, values) + 8, 80.09);
    void* records[] = {first.get(), second.get()};
    e.request.channels = records;
    e.request.channelCount = 2;
    ASSERT_TRUE(e.Run()) << std::hex << e.Error();
    // Item 42 of channels 0 and 1; items 2, 3, 4, 52 and 30 of channel 1 (alarm 0x11, first count 2, high
    // 80.0 %, low 20.0 %); item 43 of channel 0.
    const Hex writes = {"E4 00 07 01 A0 00 11 00 01 03", "E4 00 0D 01 A0 00 49 00 07 11 00 01 03 20 00 C8",
                        "E4 00 0A 01 A0 00 C8 00 04 52 6F 6F 6D"};
    EXPECT_EQ(e.Writes(), writes);
}

} // namespace
} // namespace kx
