// The thermometer's information and settings records against reply blocks made by hand.
#include "devices/thermometer/Type7InfoCodec.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/thermometer/ThermometerCommands.h"
#include "devices/thermometer/Type7Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace kx::testing {
namespace {

// A block as the image keeps it: code, L, payload.
Bytes Block(uint8_t code, const Bytes& payload) {
    // L goes low byte first, so a payload of 300 bytes gives 0x2C, 0x01. Two bytes hold lengths up
    // to 65535.
    Bytes block = {code, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

// The settings block: flags, flags, timing A, B, C, 0, text length, text.
Bytes Settings(uint8_t flags0, uint8_t flags1, uint8_t a, uint8_t b, uint8_t c, const std::string& text) {
    // The length counts the text alone and takes one byte, so a text handed in here must stay
    // within 255 characters for the length to match what follows.
    Bytes payload = {flags0, flags1, a, b, c, 0, static_cast<uint8_t>(text.size())};
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

// The nine clock bytes of a date and time, with the three zero bytes the reply ends with.
Bytes ClockPayload(int year, int month, int day, int hour, int minute, int second) {
    // Packs two decimal digits into one byte, 59 becoming 0x59. It holds for 0 to 99, which is why
    // the year below goes out in pieces.
    const auto bcd = [](int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); };
    // The year is split into a multiple of four and the years since: 2024 gives 0, 0x24, 0x20, and
    // 2025 gives 1, 0x24, 0x20.
    const int leap = year % 4;
    const int base = year - leap;
    return {bcd(second),     bcd(minute),     bcd(hour), 0, bcd(day), bcd(month), static_cast<uint8_t>(leap),
            bcd(base % 100), bcd(base / 100), 0,         0, 0};
}

// A zeroed caller record of `capacity` bytes whose size field says `size`, the bytes behind it set to a mark.
struct CallerRecord {
    // Size and capacity are separate so that a test can see writes past the stated size: size 33
    // in 56 bytes leaves bytes 33 to 55 holding the mark. The capacity must be at least 4, as the
    // size field is stored at offset 0.
    CallerRecord(uint32_t size, uint32_t capacity, uint8_t mark = 0) : bytes(capacity, 0) {
        std::fill(bytes.begin() + std::min(size, capacity), bytes.end(), mark);
        platform::StoreLE32(bytes.data(), size);
    }
    // No bytes lie behind the record here, so this form cannot show a write past its end.
    explicit CallerRecord(uint32_t size) : CallerRecord(size, size) {}
    // The pointer goes into a request and stays good as long as this record lives and its vector
    // keeps its length.
    uint8_t* get() { return bytes.data(); }
    uint16_t U16(uint32_t at) const { return platform::LoadLE16(bytes.data() + at); }
    uint32_t U32(uint32_t at) const { return platform::LoadLE32(bytes.data() + at); }
    // Copied byte by byte because the records keep doubles at offsets such as 12 and 20, which are
    // not multiples of eight.
    double Real(uint32_t at) const {
        double value = 0.0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    // Reads up to the first zero byte, so the text must end inside the record; a field that was
    // cleared gives an empty string.
    std::string Text(uint32_t at) const { return std::string(reinterpret_cast<const char*>(bytes.data() + at)); }
    DateTimeValue Time(uint32_t at) const {
        DateTimeValue time;
        // Copies just the SystemTime part, which is what the records store; anything else in the
        // value keeps its initial state.
        std::memcpy(static_cast<SystemTime*>(&time), bytes.data() + at, sizeof(SystemTime));
        return time;
    }
    Bytes bytes;
};

// Sets the six fields that ExpectDate compares. Any other field keeps its initial value, so whole
// records should not be compared with the result.
DateTimeValue Date(int year, int month, int day, int hour, int minute, int second) {
    DateTimeValue value;
    value.year = static_cast<uint16_t>(year);
    value.month = static_cast<uint16_t>(month);
    value.day = static_cast<uint16_t>(day);
    value.hour = static_cast<uint16_t>(hour);
    value.minute = static_cast<uint16_t>(minute);
    value.second = static_cast<uint16_t>(second);
    return value;
}

// Each field has its own non-fatal check, so one failure shows all the fields that differ, such as
// day, month and year after a wrong step across a year's end.
void ExpectDate(const DateTimeValue& value, const DateTimeValue& expected) {
    EXPECT_EQ(value.year, expected.year);
    EXPECT_EQ(value.month, expected.month);
    EXPECT_EQ(value.day, expected.day);
    EXPECT_EQ(value.hour, expected.hour);
    EXPECT_EQ(value.minute, expected.minute);
    EXPECT_EQ(value.second, expected.second);
}

// The blocks of one instrument, kept alive for the spans of an image view.
struct Instrument {
    Identity identity;
    Bytes settings = Settings(0x0C, 0x00, 5, 20, 153, "Kitchen");
    // The four values differ so that a mix-up shows: item 13 comes before item 12, and the decoder
    // has to put the two back in number order.
    Bytes nameLimits = {16, 17, 18, 19, 0, 0, 0, 0, 0, 0}; // items 13, 12, 14, 15
    Bytes clock = ClockPayload(2024, 3, 5, 10, 7, 9);
    // Each entry takes six bytes, a two-byte area number and a four-byte size, both low byte
    // first. For area 2 the size bytes 0x88, 0x13 are 0x1388, or 5000.
    Bytes areaTable = {1, 0, 100, 0, 0, 0, 2, 0, 0x88, 0x13, 0, 0, 3, 0, 28, 0, 0, 0}; // area 2: 5000 bytes
    // Handed to the view as it stands, without the code and length that Block puts before the
    // others. Empty unless a test fills it.
    Bytes reading;

    // Owns the bytes that the view refers to.
    std::vector<Bytes> blocks;
    // Builds the blocks from the fields as they are now, so a field must be changed before the
    // call. A further call replaces the blocks and ends the use of earlier views, and the
    // instrument has to outlive the view it returns.
    Type7InfoImage View() {
        blocks = {Block(0xA1, identity.Payload()), Block(0xA3, settings), Block(0xB1, nameLimits), Block(0xB5, clock),
                  Block(0xC3, areaTable)};
        Type7InfoImage view;
        view.identity = blocks[0];
        view.configuration = blocks[1];
        view.nameLimits = blocks[2];
        view.clock = blocks[3];
        view.areaTable = blocks[4];
        view.firstReading = reading;
        return view;
    }
};

// Leaves anySerial at its default, under which a corrupt serial is reported and not shown.
Type7DecodeContext Context() {
    Type7DecodeContext context;
    context.modelName = "KX-01";
    return context;
}

// ---- Decoding ----

TEST(Type7InfoDecoding, BatteryPercentAndItsBit) {
    struct Case {
        const char* name;
        int16_t raw;
        uint16_t percent;
        bool sufficient;
    };
    // The percentage is raw times 100 over 75, rounded down and held to 0 to 100: 25 gives 33, 26
    // gives 34 and 200 stops at 100. The sufficient bit changes between 33 and 34, so these two
    // raw values stand on either side of the limit.
    const Case cases[] = {
        {"75 is full", 75, 100, true},
        {"76 and more are full", 200, 100, true},
        {"25 is a third, too low", 25, 33, false},
        {"26 reaches 34 percent", 26, 34, true},
        {"a negative value is empty", -3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        // The identity keeps the raw value as an unsigned word, so -3 travels as 0xFFFD. The
        // decoder must read it back as signed, or an empty battery would show as full.
        instrument.identity.battery = static_cast<uint16_t>(c.raw);
        const Type7InfoImage view = instrument.View();
        CallerRecord information(kInformationRecordSize);
        InformationRequest request;
        request.information = information.get();
        DecodeType7Information(view, Context(), request);
        EXPECT_EQ(information.U16(26), c.percent);
        // Bit 0 of the word at 24 tells that the battery is sufficient; the other bits tell about
        // the readings and are left to the tests below.
        EXPECT_EQ((information.U16(24) & 1) != 0, c.sufficient);
    }
}

// Every field of the records that carry texts and counts; the model name's place follows the record's size.
TEST(Type7InfoDecoding, TextsCountsAndTheModelNamesPlace) {
    Instrument instrument;
    // 31 days of January, 29 of February and 4 of March make the 64 days, as the 5th itself has
    // not passed yet.
    instrument.identity.readings = 3;
    // A reading of 2024-03-05 10:00:00: 64 days and 10 hours into the year.
    const uint32_t seconds = (64 * 24 + 10) * 3600;
    // The stamp is four bytes, low byte first. Its upper seven bits hold the year, 24, and the
    // lower 25 the seconds since the year began. A year has up to 31622400 seconds, more than 24
    // bits can hold, so bit 24 shares the last byte with the year. Here the seconds are 5565600
    // and the bytes 0xA0, 0xEC, 0x54, 0x30.
    instrument.reading = {1,
                          1,
                          1,
                          0x40,
                          0x06,
                          static_cast<uint8_t>(seconds),
                          static_cast<uint8_t>(seconds >> 8),
                          static_cast<uint8_t>(seconds >> 16),
                          static_cast<uint8_t>(24 << 1 | seconds >> 24),
                          0};
    const Type7InfoImage view = instrument.View();

    struct Case {
        uint32_t size;
        uint32_t nameAt;
    };
    // The two sizes lie on either side of the limit: from 264 bytes on the name stands at 196,
    // while one byte less moves it to 100.
    for (const Case c : {Case{264, 196}, Case{263, 100}}) {
        SCOPED_TRACE(c.size);
        CallerRecord about(kAboutRecordSize);
        CallerRecord information(c.size);
        CallerRecord memory(kMemoryRecordSize);
        CallerRecord download(kDownloadRecordSize);
        // The fill starts behind the size field, which the decoder needs. The zero checks below
        // would fail if it wrote its own fields without clearing the rest first.
        std::memset(information.get() + 4, 0xEE, c.size - 4); // what the caller left there goes
        InformationRequest request;
        request.about = about.get();
        request.information = information.get();
        request.memory = memory.get();
        request.download = download.get();
        const Type7DecodeResult result = DecodeType7Information(view, Context(), request);
        EXPECT_FALSE(result.serialCorrupt);

        EXPECT_EQ(about.U32(4), 7u);
        EXPECT_EQ(about.Text(8), "2345-3412");
        EXPECT_EQ(about.Text(24), "Kitchen");

        EXPECT_EQ(information.U32(0), c.size);
        EXPECT_EQ(information.U32(4), 0u);
        // The size of area 2 from the area table, which the memory record repeats at 4.
        EXPECT_EQ(information.U32(20), 5000u);
        EXPECT_EQ(information.U16(24), 0x0005) << "battery sufficient, readings stored";
        EXPECT_EQ(information.U16(26), 80u) << "raw 60";
        EXPECT_EQ(information.Text(52), "2345-3412");
        EXPECT_EQ(information.Text(68), "Kitchen");
        EXPECT_EQ(information.Text(c.nameAt), "KX-01");
        // The place the name would have in a record of the other size. It must be cleared, or a
        // caller could find a name in both.
        const uint32_t otherAt = c.nameAt == 196 ? 100 : 196;
        if (otherAt + 1 < c.size) {
            EXPECT_EQ(information.bytes[otherAt], 0) << "no name at " << otherAt;
        }

        EXPECT_EQ(memory.U32(4), 5000u);
        EXPECT_EQ(memory.U32(24), 64u);
        EXPECT_EQ(memory.U16(28), 0x0001);
        EXPECT_EQ(memory.U32(30), 3u);
        // 5000 bytes divided by 10 for each reading. It is the room of the whole area, as the 3
        // stored readings are not taken off.
        EXPECT_EQ(memory.U32(34), 500u) << "10-byte readings";

        EXPECT_EQ(download.U16(4), 0x0001);
        EXPECT_EQ(download.U16(6), 1u);
        EXPECT_EQ(download.U16(8), 1u);
        EXPECT_EQ(download.U32(12), 3u);
        // The image holds one reading, and its time stamp is given at both places.
        ExpectDate(download.Time(20), Date(2024, 3, 5, 10, 0, 0));
        ExpectDate(download.Time(36), Date(2024, 3, 5, 10, 0, 0));
    }
}

// An instrument without readings: the empty bits, and no time stamp from a readings area read before.
TEST(Type7InfoDecoding, NoReadingsAndItem2) {
    struct Case {
        const char* name;
        uint8_t item2;
        uint16_t informationBits;
        uint16_t memoryBits;
    };
    // With item 2 at 0 the information word gains bit 3 and the memory word bit 1. With item 2 set
    // and no readings, neither the stored nor the empty bits appear, and 0x0001 is the battery bit
    // alone.
    const Case cases[] = {{"item 2 is 0", 0, 0x0009, 0x0002}, {"item 2 is set", 1, 0x0001, 0x0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        instrument.identity.item2 = c.item2;
        // A well-formed reading of year 24 that must be ignored: the count in the identity
        // decides, not the presence of reading bytes.
        instrument.reading = {1, 1, 1, 0x40, 0x06, 0x10, 0x20, 0x00, 48, 0};
        const Type7InfoImage view = instrument.View();
        CallerRecord information(kInformationRecordSize);
        CallerRecord memory(kMemoryRecordSize);
        CallerRecord download(kDownloadRecordSize);
        InformationRequest request;
        request.information = information.get();
        request.memory = memory.get();
        request.download = download.get();
        DecodeType7Information(view, Context(), request);
        EXPECT_EQ(information.U16(24), c.informationBits);
        EXPECT_EQ(memory.U16(28), c.memoryBits);
        EXPECT_EQ(download.U16(4), 0u);
        EXPECT_EQ(download.U32(12), 0u);
        // A year of 0 is what the zeroed record held, so no time was written.
        EXPECT_EQ(download.Time(20).year, 0u);
    }
}

// The display record by its size: nothing below 34 bytes, the fixed limits and the name limits' copies from 40,
// the rest from 46; never a byte past its size.
TEST(Type7InfoDecoding, DisplayRecordBySize) {
    Instrument instrument;
    // The mode takes the bits 0x0C of the first flag byte. The items are 0x01 and 0x10 there and
    // 0x80 in the second byte. In the display record these become 0x0005 for the mode and 0x0032
    // for the three items, together 0x0037.
    instrument.settings = Settings(0x1D, 0x80, 5, 20, 153, ""); // mode 3, items 17 and 34, item 22
    // Binary 101 comes out as 110: bits 0 and 1 trade places and bit 2 stays.
    instrument.identity.item29 = 0x05;
    const Type7InfoImage view = instrument.View();
    struct Case {
        uint32_t size;
        bool filled;
        bool copies;
        bool rest;
    };
    for (const Case c : {Case{33, false, false, false}, Case{34, true, false, false}, Case{40, true, true, false},
                         Case{46, true, true, true}}) {
        SCOPED_TRACE(c.size);
        // The buffer is 56 bytes at each size, so the check at the end of the loop can read behind
        // the largest record of 46.
        CallerRecord display(c.size, 56, 0xAB);
        InformationRequest request;
        request.display = display.get();
        DecodeType7Information(view, Context(), request);
        if (c.filled) {
            EXPECT_EQ(display.U16(8), 0x0037);
            EXPECT_EQ(display.U16(10), 0x0006) << "item 29's low bits change places";
            EXPECT_EQ(display.U16(18), 20u) << "at least 20";
            EXPECT_EQ(display.U16(24), 20u);
            EXPECT_EQ(display.U16(26), 20u);
        } else {
            // At 33 bytes the field at 8 would fit, yet it stays zero: the decoder goes by the
            // whole record size, not field by field.
            EXPECT_EQ(display.U16(8), 0u);
        }
        if (c.filled && !c.copies) {
            // Offset 28 lies inside a record of 34 bytes, so the zero shows that the counts were
            // held back and not merely out of reach.
            EXPECT_EQ(display.U16(28), 0u) << "a record shorter than 40 bytes gets no counts";
        }
        if (c.copies) {
            // The instrument's fixed limits: delay range, password and PIN widths, most locations, products
            // and users.
            EXPECT_EQ(display.U16(14), 0u);
            EXPECT_EQ(display.U16(16), 255u);
            EXPECT_EQ(display.U16(20), 16u);
            EXPECT_EQ(display.U16(22), 8u);
            EXPECT_EQ(display.U16(28), 200u);
            EXPECT_EQ(display.U16(30), 200u);
            EXPECT_EQ(display.U16(32), 20u);
            // The name limits 16, 17, 18 from the instrument, the first two having changed places.
            // The fourth, 19, goes to 44 and so needs the record of 46 bytes.
            EXPECT_EQ(display.U16(34), 17u);
            EXPECT_EQ(display.U16(36), 16u);
            EXPECT_EQ(display.U16(38), 18u);
        }
        if (c.rest) {
            EXPECT_EQ(display.U16(40), 255u);
            EXPECT_EQ(display.U16(42), 0xFFFFu);
            EXPECT_EQ(display.U16(44), 19u);
        }
        for (uint32_t at = c.size; at < 56; ++at) {
            EXPECT_EQ(display.bytes[at], 0xAB) << "byte " << at << " lies past the record";
        }
    }
}

// Decodes several records in one call, and shows which scales the caller may ask for beforehand
// and which come from the instrument.
TEST(Type7InfoDecoding, TimingChannelsStatusAndProbe) {
    Instrument instrument;
    instrument.settings = Settings(0x80, 0x00, 255, 200, 7, ""); // Fahrenheit; 255 minutes are cut
    instrument.identity.readings = 2;
    const Type7InfoImage view = instrument.View();

    CallerRecord timing(kTimingRecordSize);
    auto channel = std::make_unique<ChannelRecord>();
    // The fill makes the clearing of the channel record visible. It also overwrites the size and
    // the scales, so these have to be set again before decoding.
    std::memset(channel.get(), 0x11, sizeof(ChannelRecord));
    channel->size = ChannelRecord::kSize;
    for (ChannelRecordEntry& entry : channel->entries) {
        entry.scale = 0;
    }
    // One entry asks for a scale and the others hold 0, which lets the instrument's own scale in.
    channel->entries[3].scale = kScaleKelvin;
    void* channels[] = {channel.get()};
    CallerRecord status(42);
    // Stored before decoding as the caller's wish. The instrument shows Fahrenheit, so finding
    // Kelvin afterwards proves that the wish was kept.
    platform::StoreLE16(status.get() + 8, kScaleKelvin);
    CallerRecord probe(24);
    InformationRequest request;
    request.timing = timing.get();
    request.channels = channels;
    request.channelCount = 1;
    request.status = status.get();
    request.statusLayout = 2;
    request.probe = probe.get();
    DecodeType7Information(view, Context(), request);

    EXPECT_EQ(timing.U16(4), 0x000F);
    EXPECT_EQ(timing.U16(8), 3u);
    EXPECT_EQ(timing.U16(10), kScaleFahrenheit);
    // The first value is minutes in the instrument and seconds in the record: 255 times 60 is
    // 15300. The other two pass through unchanged.
    EXPECT_EQ(timing.Real(12), 15300.0);
    EXPECT_EQ(timing.Real(20), 200.0);
    EXPECT_EQ(timing.Real(28), 7.0);
    // The highest values the three bytes can carry, in the record's units: 255 minutes as 15300
    // seconds, then 255 and 255. The 60.0 further on is one minute in the first value's unit.
    EXPECT_EQ(timing.Real(60), 15300.0);
    EXPECT_EQ(timing.Real(68), 255.0);
    EXPECT_EQ(timing.Real(76), 255.0);
    EXPECT_EQ(timing.Real(84), 60.0);
    EXPECT_EQ(timing.Real(92), 1.0);

    EXPECT_EQ(channel->size, ChannelRecord::kSize);
    EXPECT_EQ(channel->types, 0u) << "cleared";
    EXPECT_EQ(channel->entries[0].scale, kScaleFahrenheit);
    EXPECT_EQ(channel->entries[3].scale, kScaleKelvin) << "a scale asked for is kept";

    EXPECT_EQ(status.U32(4), 2u);
    EXPECT_EQ(status.U16(8), kScaleKelvin);

    EXPECT_EQ(probe.U16(4), 8u);
    EXPECT_EQ(probe.U16(6), kScaleFahrenheit);
    EXPECT_EQ(probe.Real(16), 0.0);
}

// The same serial bytes are decoded twice, first with the check in force and then with anySerial
// set, which lets the changed digits through.
TEST(Type7InfoDecoding, ACorruptSerialGivesEmptyTexts) {
    Instrument instrument;
    instrument.identity.serial[2] = 0x54;
    const Type7InfoImage view = instrument.View();
    CallerRecord about(kAboutRecordSize);
    InformationRequest request;
    request.about = about.get();
    EXPECT_TRUE(DecodeType7Information(view, Context(), request).serialCorrupt);
    EXPECT_EQ(about.Text(8), "");
    Type7DecodeContext any = Context();
    // The view and the about record are used again. The text was empty after the first call, so
    // what is found now comes from the second.
    any.anySerial = true;
    EXPECT_FALSE(DecodeType7Information(view, any, request).serialCorrupt);
    EXPECT_EQ(about.Text(8), "2354-3412");
}

// The instrument's clock moves on by the time since its reply came, through the model with a wall clock
// that stands where the test puts it.
TEST(Type7InfoDecoding, TheClockRunsOnSinceItWasRead) {
    struct Case {
        const char* name;
        DateTimeValue read;
        int32_t elapsed;
        DateTimeValue shown;
    };
    // The last two cases need a real calendar: 120 seconds after 23:59:00 on 28 February 2024 is
    // 00:01:00 on the 29th, and the change of year moves day, month and year together.
    const Case cases[] = {
        {"within the minute", Date(2024, 3, 5, 10, 7, 9), 20, Date(2024, 3, 5, 10, 7, 29)},
        {"across midnight", Date(2024, 3, 5, 23, 59, 58), 5, Date(2024, 3, 6, 0, 0, 3)},
        {"across the leap day", Date(2024, 2, 28, 23, 59, 0), 120, Date(2024, 2, 29, 0, 1, 0)},
        {"across the year's end", Date(2024, 12, 31, 23, 59, 59), 2, Date(2025, 1, 1, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedConnection connection;
        Type7Model model(connection.get());
        DeviceMemory image;
        const Bytes clock =
            Block(0xB5, ClockPayload(c.read.year, c.read.month, c.read.day, c.read.hour, c.read.minute, c.read.second));
        // The image finds a block by its reply code, so the key has to be the code the block
        // begins with.
        ASSERT_TRUE(image.Keyed().Set(clock.data(), static_cast<uint32_t>(clock.size()), 0xB5));

        // The fake clock is declared before the scope that installs it, so it outlives the
        // installation when both go at the end of the case.
        platform::FakeWallClock wall(1700000000);
        platform::ScopedWallClock installed(wall);
        SystemTime readAt{};
        // Must be taken before the wall clock is moved on, as the time elapsed is counted from
        // this value.
        ASSERT_TRUE(platform::LocalTime(readAt));
        // The date in this reply differs from the one in the image on purpose. The result follows
        // the image's clock block, and the reply serves to tell the model when it was read.
        ByteBuffer reply = CommandReply(0xB5, ClockPayload(2024, 1, 1, 0, 0, 0));
        model.OnReply(reply, &readAt);
        wall.Set(1700000000 + c.elapsed);

        CallerRecord information(kInformationRecordSize);
        InformationRequest request;
        request.information = information.get();
        ASSERT_TRUE(model.DecodeImage(&request, image));
        ExpectDate(information.Time(28), c.shown);
    }
}

// The name limits of a 0xB1 reply become the model's, which its defaults then show.
TEST(Type7InfoDecoding, TheModelKeepsTheNameLimitsRead) {
    ScopedConnection connection;
    Type7Model model(connection.get());
    DeviceMemory image;
    const Bytes limits = Block(0xB1, {16, 17, 18, 19, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(image.Keyed().Set(limits.data(), static_cast<uint32_t>(limits.size()), 0xB1));
    // Asks for no record at all; the limits are taken over by the decoding itself.
    InformationRequest request;
    ASSERT_TRUE(model.DecodeImage(&request, image));
    // The block begins with 16 for item 13 and 17 for item 12, while the model counts from item
    // 12, so its first limit is 17.
    EXPECT_EQ(model.NameLimit(0), 17u);
    EXPECT_EQ(model.NameLimit(1), 16u);
    EXPECT_EQ(model.NameLimit(2), 18u);
    EXPECT_EQ(model.NameLimit(3), 19u);
    // Cleared so that the code found afterwards can come from nothing but the call without a
    // request.
    connection->errorCode = 0;
    EXPECT_FALSE(model.DecodeImage(nullptr, image));
    EXPECT_EQ(connection->errorCode, kErrorBadArgument);
}

// ---- Settings ----

Type7EncodeContext EncodeContext() {
    Type7EncodeContext context;
    context.utcNow = Date(2024, 3, 5, 10, 0, 0);
    // The difference is 3601 seconds. The local clock mode must round it to whole minutes, 3600,
    // or the second between the two readings of the clock would end up in the offset.
    context.localNow = Date(2024, 3, 5, 11, 0, 1); // an hour ahead, read a second later
    return context;
}

// Records as GetInfo fills them, for the request of a SetInfo.
struct ReadBack {
    // The records are declared below but exist before this body runs, so their pointers are good
    // here. The request points into this object, so a copy of it would still refer to the records
    // of the first.
    explicit ReadBack(Instrument& instrument) {
        request.information = information.get();
        request.timing = timing.get();
        request.display = display.get();
        DecodeType7Information(instrument.View(), Context(), request);
    }
    CallerRecord information{kInformationRecordSize};
    CallerRecord timing{kTimingRecordSize};
    // At 40 bytes the record carries flags and limits but not the fields that need 46.
    CallerRecord display{40};
    InformationRequest request;
};

// Decoding and planning must be each other's inverse. The flags 0x9D, 0x80 set the Fahrenheit bit,
// the mode and the three display items, and the text holds a line feed, so a bit or character lost
// either way would cause a write.
TEST(Type7SettingsPlan, SettingsReadBackUnchangedAreNotWritten) {
    Instrument instrument;
    instrument.settings = Settings(0x9D, 0x80, 3, 2, 9, "Line\nTwo");
    ReadBack read(instrument);
    const Type7SettingsPlan plan = PlanType7Settings(read.request, instrument.View(), EncodeContext());
    EXPECT_FALSE(plan.writeSettings);
    // ReadBack passes no memory record, and without one nothing is cleared.
    EXPECT_EQ(plan.clear, Type7ReadingsClear::None);
    // The bits decoding sets in the word at 24 lie below the clock mode, which starts at bit 4. A
    // record read back therefore carries mode 0 and leaves the clock alone.
    EXPECT_FALSE(plan.setClock);
    EXPECT_EQ(Type7SettingsPayload(plan.settings, plan.text), instrument.settings);
}

TEST(Type7SettingsPlan, WhatTheRequestChanges) {
    struct Case {
        const char* name;
        void (*change)(ReadBack&);
        // The payload expected, or empty where the change must not lead to a write.
        Bytes written;
    };
    // Each case changes one thing, and the rest of the payload has to stay the instrument's. The
    // filter drops the tab and 0x80 but keeps the form feed and 0x7F. The display flags 0x0032
    // replace the old ones and are not merged with them: the mode bits 0x0C go, and 0x11, 0x80
    // come in.
    const Case cases[] = {
        {"a new text, filtered",
         [](ReadBack& r) { std::strcpy(reinterpret_cast<char*>(r.information.get() + 68), "Cold\troom\f\x7f\x80!"); },
         Settings(0x0C, 0x00, 5, 20, 153, "Coldroom\f\x7f!")},
        {"a text of 70 characters keeps 64", [](ReadBack& r) { std::memset(r.information.get() + 68, 'x', 70); },
         Settings(0x0C, 0x00, 5, 20, 153, std::string(64, 'x'))},
        {"an information record that ends before the text leaves it",
         [](ReadBack& r) { platform::StoreLE32(r.information.get(), 68); }, Bytes()},
        {"timing values and scale",
         [](ReadBack& r) {
             // 600 seconds become 10 minutes in the first timing byte; 30 and 12 are written as
             // they are.
             const double values[3] = {600.0, 30.0, 12.0};
             std::memcpy(r.timing.get() + 12, values, sizeof values);
             // Fahrenheit adds 0x80 to the flag byte, turning 0x0C into 0x8C.
             platform::StoreLE16(r.timing.get() + 10, kScaleFahrenheit);
         },
         Settings(0x8C, 0x00, 10, 30, 12, "Kitchen")},
        {"a scale the instrument cannot show leaves its own",
         [](ReadBack& r) { platform::StoreLE16(r.timing.get() + 10, kScaleKelvin); }, Bytes()},
        {"display flags", [](ReadBack& r) { platform::StoreLE16(r.display.get() + 8, 0x0032); },
         Settings(0x11, 0x80, 5, 20, 153, "Kitchen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        // Instrument and records are made anew for each case, so no change carries over into the
        // next.
        ReadBack read(instrument);
        c.change(read);
        const Type7SettingsPlan plan = PlanType7Settings(read.request, instrument.View(), EncodeContext());
        EXPECT_EQ(plan.writeSettings, !c.written.empty());
        if (!c.written.empty()) {
            EXPECT_EQ(Type7SettingsPayload(plan.settings, plan.text), c.written);
        }
    }
}

// Where the caller's record gives no text, the instrument's own is sent back held to the same rule as the
// caller's: line feed, form feed and 32 to 127, at most 64 characters.
TEST(Type7SettingsPlan, TheInstrumentsOwnTextIsFilteredAndCapped) {
    Instrument instrument;
    // The tab, 0x80 and 0x01 are to be dropped, and the line feed is to stay.
    instrument.settings = Settings(0x0C, 0x00, 5, 20, 153, "Cold\troom\x80\x01\n" + std::string(70, 'y'));
    // Two ways of giving no text: a record that ends at 68, where the text would begin, and no
    // record at all.
    for (const uint32_t informationSize : {68u, 0u}) {
        SCOPED_TRACE(informationSize);
        ReadBack read(instrument);
        platform::StoreLE32(read.information.get(), informationSize);
        // The copy shares the records with the first request, so taking the pointer out here
        // leaves the read-back object as it was.
        InformationRequest request = read.request;
        if (informationSize == 0) {
            request.information = nullptr;
        }
        const Type7SettingsPlan plan = PlanType7Settings(request, instrument.View(), EncodeContext());
        // The filter works before the limit: nine characters remain of the beginning, so 55 of the
        // 70 fill up to 64. Characters that are dropped do not count.
        EXPECT_EQ(plan.text, "Coldroom\n" + std::string(55, 'y'));
        EXPECT_TRUE(plan.writeSettings) << "the instrument holds another text than it is sent";
        EXPECT_EQ(Type7SettingsPayload(plan.settings, plan.text), Settings(0x0C, 0x00, 5, 20, 153, plan.text));
    }
}

// The settings last written or handed over are the source; without any block the defaults are, and they are
// written. A source the instrument does not hold yet (a block handed over, not sent) is written even when
// the request changes nothing of it; one the instrument holds is not.
TEST(Type7SettingsPlan, WhereTheSettingsComeFrom) {
    Instrument instrument;
    Type7InfoImage view = instrument.View();
    const Bytes before = Settings(0x04, 0x00, 1, 1, 1, "Before");
    const Bytes written = Block(0xA4, before);
    // Refers to the bytes of the local block, which therefore has to live as long as the view is
    // used.
    view.writtenSettings = written;
    InformationRequest none;
    Type7SettingsPlan plan = PlanType7Settings(none, view, EncodeContext());
    EXPECT_TRUE(plan.writeSettings) << "the instrument still holds its own settings";
    EXPECT_EQ(plan.text, "Before");
    EXPECT_EQ(Type7SettingsPayload(plan.settings, plan.text), before);

    instrument.settings = before;
    // The earlier view still shows the old settings, because blocks are built when a view is made.
    // The new one starts without written settings, so these are set again.
    view = instrument.View();
    view.writtenSettings = written;
    plan = PlanType7Settings(none, view, EncodeContext());
    EXPECT_FALSE(plan.writeSettings) << "the instrument holds the block last written";
    view.configuration = {};
    plan = PlanType7Settings(none, view, EncodeContext());
    EXPECT_FALSE(plan.writeSettings) << "nothing read tells otherwise";

    Type7InfoImage empty;
    Type7EncodeContext context = EncodeContext();
    // Without any block the library's scale decides the scale bit: the defaults are 0x8E in
    // Fahrenheit and 0x06 in Celsius, with the timing bytes 5, 20, 153 in both.
    context.libraryScale = kScaleFahrenheit;
    plan = PlanType7Settings(none, empty, context);
    EXPECT_TRUE(plan.writeSettings);
    EXPECT_EQ(Type7SettingsPayload(plan.settings, plan.text), Settings(0x8E, 0x00, 5, 20, 153, ""));
    context.libraryScale = kScaleCelsius;
    plan = PlanType7Settings(none, empty, context);
    EXPECT_EQ(Type7SettingsPayload(plan.settings, plan.text), Settings(0x06, 0x00, 5, 20, 153, ""));
}

TEST(Type7SettingsPlan, ClockModes) {
    struct Case {
        const char* name;
        uint16_t mode;
        bool set;
        int32_t offset;
    };
    // Offsets are seconds from UTC. The record's clock of 09:58:30 against 10:00:00 gives -90,
    // which is kept to the second, whereas local time is rounded to whole minutes.
    const Case cases[] = {
        {"mode 0 leaves the clock", 0, false, 0},
        {"local time: whole minutes ahead of UTC", 1, true, 3600},
        {"UTC", 2, true, 0},
        {"the record's clock, 90 seconds behind", 3, true, -90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument instrument;
        ReadBack read(instrument);
        // The mode stands from bit 4 on, so mode 3 is stored as 0x0030. The store replaces the
        // whole word, the bits decoded before included.
        platform::StoreLE16(read.information.get() + 24, static_cast<uint16_t>(c.mode << 4));
        const DateTimeValue clock = Date(2024, 3, 5, 9, 58, 30);
        std::memcpy(read.information.get() + 28, static_cast<const SystemTime*>(&clock), sizeof(SystemTime));
        const Type7SettingsPlan plan = PlanType7Settings(read.request, instrument.View(), EncodeContext());
        EXPECT_EQ(plan.setClock, c.set);
        // An offset is present exactly when the record asks for a clock; mode 2 gives an offset of
        // 0, which is not the same as none.
        EXPECT_EQ(plan.clockOffset.has_value(), c.set);
        if (c.set) {
            EXPECT_EQ(*plan.clockOffset, c.offset);
        }
    }
    // Without an information record a clock request written before goes again, at the offset in force.
    Instrument instrument;
    Type7InfoImage view = instrument.View();
    view.holdsSetClock = true;
    InformationRequest none;
    const Type7SettingsPlan plan = PlanType7Settings(none, view, EncodeContext());
    EXPECT_TRUE(plan.setClock);
    EXPECT_FALSE(plan.clockOffset.has_value());
}

// The memory record's bit asks for the clearing, and the area table written before decides how it
// is done. The same view is carried through the steps, so their order matters.
TEST(Type7SettingsPlan, ReadingsClearingPaths) {
    Instrument instrument;
    Type7InfoImage view = instrument.View();
    CallerRecord memory(kMemoryRecordSize);
    InformationRequest request;
    request.memory = memory.get();
    EXPECT_EQ(PlanType7Settings(request, view, EncodeContext()).clear, Type7ReadingsClear::None);

    // Decoding sets this same bit for an instrument without readings whose item 2 is 0. A memory
    // record read from such an instrument and handed back therefore asks for a clearing.
    platform::StoreLE16(memory.get() + 28, 0x0002);
    EXPECT_EQ(PlanType7Settings(request, view, EncodeContext()).clear, Type7ReadingsClear::ReadingsArea);

    // The table written before, as the instrument still tells it (reply 0xC3 of the view).
    const Bytes table = Block(0xC0, {1, 0, 100, 0, 0, 0, 2, 0, 0x88, 0x13, 0, 0, 3, 0, 28, 0, 0, 0});
    view.writtenAreaSizes = table;
    Type7SettingsPlan plan = PlanType7Settings(request, view, EncodeContext());
    EXPECT_EQ(plan.clear, Type7ReadingsClear::AreaTable);
    // Fatal on failure, because the lines below index the three entries.
    ASSERT_EQ(plan.areaSizes.size(), 3u);
    EXPECT_EQ(plan.areaSizes[0].id, 1);
    EXPECT_EQ(plan.areaSizes[0].size, 100u);
    EXPECT_EQ(plan.areaSizes[1].size, 5000u);
    EXPECT_EQ(plan.areaSizes[2].size, 28u);

    // A written table alone clears nothing: only the memory record's bit does.
    InformationRequest settingsOnly;
    EXPECT_EQ(PlanType7Settings(settingsOnly, view, EncodeContext()).clear, Type7ReadingsClear::None);
    // The bit that decoding sets when readings are stored; handed back alone, it clears nothing.
    platform::StoreLE16(memory.get() + 28, 0x0001);
    EXPECT_EQ(PlanType7Settings(request, view, EncodeContext()).clear, Type7ReadingsClear::None);
    // Set again for the cases below, which need a clearing to be asked for.
    platform::StoreLE16(memory.get() + 28, 0x0002);

    // A table the instrument no longer tells would move its areas: the readings area is cleared alone.
    struct Case {
        const char* name;
        Bytes written;
    };
    // The instrument tells area 1 with 100 bytes, area 2 with 5000 and area 3 with 28. The first
    // case gives area 1 a size of 0x012C, or 300; the second names area 4; the third has four
    // bytes where an entry takes six.
    const Case stale[] = {
        {"another database size", {1, 0, 0x2C, 0x01, 0, 0, 2, 0, 0x88, 0x13, 0, 0, 3, 0, 28, 0, 0, 0}},
        {"an area the instrument does not tell", {4, 0, 1, 0, 0, 0}},
        {"no whole entry", {2, 0, 0x88, 0x13}},
    };
    for (const Case& c : stale) {
        SCOPED_TRACE(c.name);
        const Bytes written = Block(0xC0, c.written);
        // The view refers to this iteration's block, so it has to be set anew before each plan.
        view.writtenAreaSizes = written;
        plan = PlanType7Settings(request, view, EncodeContext());
        EXPECT_EQ(plan.clear, Type7ReadingsClear::ReadingsArea);
        EXPECT_TRUE(plan.areaSizes.empty());
    }
}

// The model turns the plan into its list: each request with speed prefix, the clock offset its own.
TEST(Type7SettingsPlan, TheModelsList) {
    ScopedConnection connection;
    Type7Model model(connection.get());
    // The one area the model knows here, and so the one entry in the 0xC0 request checked below.
    model.SetAreaSize(2, 5000);
    DeviceMemory image;
    const Bytes settings = Block(0xA3, Settings(0x0C, 0x00, 5, 20, 153, "Kitchen"));
    ASSERT_TRUE(image.Keyed().Set(settings.data(), static_cast<uint32_t>(settings.size()), 0xA3));

    CallerRecord information(kInformationRecordSize);
    // The same text as in the image's settings block, so that the information record changes
    // nothing there and no settings request joins the list.
    std::strcpy(reinterpret_cast<char*>(information.get() + 68), "Kitchen");
    platform::StoreLE16(information.get() + 24, 0x0020); // UTC
    CallerRecord memory(kMemoryRecordSize);
    platform::StoreLE16(memory.get() + 28, 0x0002);
    InformationRequest request;
    request.information = information.get();
    request.memory = memory.get();
    // A value that differs from the UTC offset, so that the 0 found at the end shows the encoding
    // has replaced it.
    model.SetClockOffset(77);
    BlockListSet lists;
    ASSERT_TRUE(model.EncodeConfiguration(lists, &request, image));
    std::vector<uint8_t> codes;
    for (const ByteBuffer& block : lists.Requests()) {
        codes.push_back(block.Data()[0]);
    }
    // Two 0xBA requests stand before each command, so the twelve entries carry four commands:
    // 0xD0, 0xC0, 0xD6 and 0xB6, in this order.
    const std::vector<uint8_t> expected = {0xBA, 0xBA, 0xD0, 0xBA, 0xBA, 0xC0, 0xBA, 0xBA, 0xD6, 0xBA, 0xBA, 0xB6};
    EXPECT_EQ(codes, expected) << "no settings request: nothing changed";
    // Index 5 is the second command, after two groups of prefixes. Its data is area 2 with 0x1388,
    // or 5000 bytes.
    EXPECT_EQ(DataOf(lists.Requests()[5]), Block(0xC0, {2, 0, 0x88, 0x13, 0, 0}));
    EXPECT_EQ(model.ClockOffset(), 0);
}

} // namespace
} // namespace kx::testing
