/*
 * Checks how the series models turn blocks read from a logger into caller records, and which reads
 * they queue to get those blocks. Bytes go from SampleConfig through ImageOf into a DeviceMemory,
 * then through DecodeImage or DecodeExtendedInfo into records whose fields are compared one by
 * one. Read lists are compared as text, made by Requests. The fixture gives each test one
 * connection record, where refusals leave their code, and one device state, where the password
 * ends up. A decode also leaves the log size in the model, and the read list of a data group
 * depends on it.
 */
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/TemperatureUnits.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "devices/loggers/type5series/Type5SeriesDevice.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"
#include "devices/loggers/type5series/Type5SeriesRecords.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type5series/Type5SeriesTesting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

// The type-5 series decode: a configuration block, a status reply and a memory option byte written by hand into
// an image, decoded into records of the sizes callers give; the read lists of an information request and of the
// extended information as the requests they queue; the channel descriptors of the extended information.
namespace kx {
namespace {

using namespace type5test;
namespace rec = type5records;

// A caller's record: its size first, the rest zero (or `fill`).
struct CallerRecord {
    // The size goes into the first four bytes after the fill, so it must be at least 4. A fill
    // other than zero shows which bytes the decode wrote: a field expected to be 0 then passes
    // only if it was really cleared.
    explicit CallerRecord(uint32_t size, uint8_t fill = 0) : bytes(size, fill) {
        platform::StoreLE32(bytes.data(), size);
    }
    void* get() { return bytes.data(); }
    uint16_t U16(uint32_t at) const { return platform::LoadLE16(bytes.data() + at); }
    uint32_t U32(uint32_t at) const { return platform::LoadLE32(bytes.data() + at); }
    // Reads the eight bytes as a little-endian integer first, so the offset needs no alignment and
    // the host's byte order does not matter.
    double F64(uint32_t at) const { return std::bit_cast<double>(platform::LoadLE64(bytes.data() + at)); }
    // Reads up to the first zero byte. In a record filled with 0xAA the text matches only if the
    // decode wrote the terminator.
    std::string Text(uint32_t at) const { return std::string(reinterpret_cast<const char*>(bytes.data() + at)); }
    std::vector<uint8_t> bytes;
};

// Places of the configuration block used below.
namespace at {
constexpr uint32_t kSerial = 0;       // item 40
constexpr uint32_t kLow = 7;          // item 0
constexpr uint32_t kHigh = 8;         // item 25
constexpr uint32_t kMiddle = 10;      // item 39
// Six items share this byte, so a test that assigns it sets or clears them all together.
constexpr uint32_t kFlags15 = 15;     // items 3 (0x08), 19 (0x01), 26 (0x10), 33 (0x80), 36 (0x04), 38 (0x02)
constexpr uint32_t kCount = 16;       // item 2
constexpr uint32_t kMode = 17;        // item 6 (0x01)
constexpr uint32_t kUnit = 18;        // item 43 (0x01 Celsius)
constexpr uint32_t kItem27 = 20;      // u16
constexpr uint32_t kSecond = 22;      // items 20 (0x80), 21 (0x10)
// Item 13 is a two-bit number in the mask 0x60: 0x20 means 1 and 0x40 means 2. The other items of
// the byte are single bits.
constexpr uint32_t kOptions = 23;     // items 9 0x80, 10 0x08, 11 0x02, 12 0x04, 13 0x60, 14 0x10, 15 0x01
constexpr uint32_t kSelection = 24;   // item 35
constexpr uint32_t kWord = 25;        // item 41
constexpr uint32_t kInterval = 30;    // item 8, u16
constexpr uint32_t kValue = 32;       // item 16, i16 tenths
constexpr uint32_t kPasswordSet = 36; // item 30 (0x01)
// From here the fields follow each other without a gap: 38 + 12 = 50, 50 + 32 = 82, 82 + 16 = 98,
// and four user texts of 25 bytes end at 198, where the log size begins. A text written too long
// would change the next field.
constexpr uint32_t kPassword = 38;    // item 31, 12 bytes
constexpr uint32_t kText = 50;        // item 7, 32 bytes
constexpr uint32_t kItem1 = 82;       // 16 bytes
constexpr uint32_t kUserTexts = 98;   // item 44, 25 bytes each
constexpr uint32_t kLogSize = 198;    // item 29, u32
} // namespace at

// A configuration most fields of which say something.
ByteBuffer SampleConfig() {
    ByteBuffer cfg = ConfigBlock();
    // Read as hexadecimal digits these bytes give the serial number "5217-398"; the leading zero
    // of the second half is not shown.
    PutBytes(cfg, at::kSerial, {0x52, 0x17, 0x03, 0x98});
    // The three supply thresholds are in tenths of a volt: 2.0 low, 2.6 middle and 3.0 high. They
    // are not stored in rising order, as the high one lies at 8 and the middle one at 10.
    At(cfg, at::kLow) = 20;
    At(cfg, at::kMiddle) = 26;
    At(cfg, at::kHigh) = 30;
    At(cfg, at::kFlags15) = 0x01 | 0x10 | 0x04; // items 19, 26, 36; item 3 clear
    At(cfg, at::kCount) = 0;                    // shown as 1
    At(cfg, at::kMode) = 0x01;                  // item 6: 2
    At(cfg, at::kUnit) = 0x00;                  // Fahrenheit
    // Little-endian, so the expected value is 0x1234.
    PutBytes(cfg, at::kItem27, {0x34, 0x12});
    At(cfg, at::kSecond) = 0x80;         // item 20
    At(cfg, at::kOptions) = 0x80 | 0x20; // item 9, item 13 = 1 (scaled)
    At(cfg, at::kSelection) = 1;         // item 35: 2
    At(cfg, at::kWord) = 7;
    PutBytes(cfg, at::kInterval, {100, 0});  // scaled: 38
    PutBytes(cfg, at::kValue, {0xFA, 0x00}); // 25.0
    At(cfg, at::kPasswordSet) = 0x01;
    // The texts are copied without a terminator and are shorter than their fields (6 of 12 bytes,
    // 11 of 32, 9 of 16). The rest of each field stays as ConfigBlock left it.
    std::memcpy(&At(cfg, at::kPassword), "SECRET", 6);
    std::memcpy(&At(cfg, at::kText), "Cold room 3", 11);
    std::memcpy(&At(cfg, at::kItem1), "Freezer A", 9);
    for (uint32_t k = 0; k < 4; ++k) {
        const std::string text = "User text " + std::to_string(k);
        std::memcpy(&At(cfg, at::kUserTexts + 25 * k), text.data(), text.size());
    }
    PutBytes(cfg, at::kLogSize, {0x00, 0x04, 0x00, 0x00}); // 1024
    return cfg;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A block the image
// refuses marks the test as failed, and the remaining blocks are still stored.
DeviceMemory ImageOf(std::initializer_list<ByteBuffer> blocks) {
    DeviceMemory image;
    for (const ByteBuffer& block : blocks) {
        EXPECT_TRUE(image.StoreBlock(block));
    }
    return image;
}

// The requests of the lists as "cc aaaaaa n".
std::vector<std::string> Requests(BlockListSet& lists) {
    std::vector<std::string> out;
    for (const ByteBuffer& block : lists.Requests()) {
        const uint8_t* d = block.Data();
        char text[32];
        // A block of one byte is a bare command without address or count, such as "11".
        if (block.Length() == 1) {
            std::snprintf(text, sizeof text, "%02X", d[0]);
        } else {
            // The address is three bytes, highest first, and is printed in hexadecimal; the count
            // is stored less one and printed in decimal. The bytes 22 00 02 12 00 therefore read
            // "22 000212 1", one byte at address 530, and a count byte of 255 stands for 256.
            std::snprintf(text, sizeof text, "%02X %02X%02X%02X %u", d[0], d[1], d[2], d[3], d[4] + 1u);
        }
        out.emplace_back(text);
    }
    return out;
}

class Type5SeriesDecode : public ::testing::Test {
protected:
    // Must stay in front of `state`, which is built from its pointer: members are constructed in
    // the order of declaration and destroyed in reverse.
    ScopedConnection record;
    Type5DeviceState state{record.get()};
};

// ---- the configuration ----

TEST_F(Type5SeriesDecode, ConfigurationFillsEveryRecordTheCallerGives) {
    Type5Model model(record.get(), 3, 0, 0);
    // The status block brings the voltage byte 58 and the area block the memory option 1 at 530,
    // where hardware 3.0 keeps it. Each feeds fields that the configuration alone could not fill.
    DeviceMemory image = ImageOf(
        {StatusBlock(3, 0, 0, 0x01, 58), SampleConfig(), AreaBlock(Type5SeriesModel::kAreaSecondConfig, 530, 1, 1)});
    CallerRecord about(kAboutRecordSize, 0xAA);
    CallerRecord status(264, 0xAA);
    CallerRecord settings(kMemoryRecordSize, 0xAA);
    CallerRecord clock(kDownloadRecordSize, 0xAA);
    CallerRecord option(kTimingRecordSize, 0xAA);
    CallerRecord info(rec::info::kSize, 0xAA);
    InformationRequest request;
    request.about = about.get();
    request.information = status.get();
    request.memory = settings.get();
    request.download = clock.get();
    request.timing = option.get();
    request.display = info.get();
    request.state = &state;

    ASSERT_TRUE(model.DecodeImage(&request, image)) << std::hex << record->errorCode;

    EXPECT_EQ(about.U32(rec::about::kFamily), 5u);
    EXPECT_EQ(about.Text(rec::about::kSerial), "5217-398");
    EXPECT_EQ(about.Text(rec::about::kText), "Cold room 3");

    namespace st = rec::status;
    EXPECT_EQ(status.U32(st::kFamily), 5u);
    EXPECT_EQ(status.U32(st::kTwo), 2u);
    // The level bit is set because the level is at least 25: 58 x 0.05 V = 2.9 V gives 100 with
    // the thresholds 2.0, 2.6 and 3.0.
    EXPECT_EQ(status.U16(st::kFlags), st::kFlagDefaults | st::kFlagLevel);
    EXPECT_EQ(status.U16(st::kLevel), 100);
    EXPECT_EQ(status.U16(st::kTextLength), 32);
    EXPECT_EQ(status.U16(st::kTextLength2), 32);
    EXPECT_EQ(status.Text(st::kSerial), "5217-398");
    EXPECT_EQ(status.Text(st::kText), "Cold room 3");
    EXPECT_EQ(status.Text(st::kLongName), "KF-WO-DAD"); // memory option 1
    EXPECT_EQ(status.U32(st::kLongItem27), 0x1234u);

    EXPECT_EQ(settings.U16(rec::settings::kOne), 1);
    EXPECT_EQ(settings.U16(rec::settings::kFlags), 0); // item 3 clear
    // The whole download record behind its size has to be zero; it held 0xAA before, so this
    // proves the clearing. The size itself is left out of the comparison.
    EXPECT_EQ(std::vector<uint8_t>(clock.bytes.begin() + 4, clock.bytes.end()),
              std::vector<uint8_t>(clock.bytes.size() - 4, 0));
    EXPECT_EQ(option.U16(rec::option::kFlags), 1);
    EXPECT_EQ(option.U16(rec::option::kOne), 1);
    EXPECT_EQ(option.U16(rec::option::kUnit), kScaleFahrenheit);

    namespace in = rec::info;
    EXPECT_EQ(info.U32(in::kType), 5u);
    // The stored bit of item 6 means 2 and is placed from bit 2 on: 2 << 2 = 8, beside bit 0 and
    // the defaults.
    EXPECT_EQ(info.U16(in::kModeBits), 0x0001 | (2 << 2) | in::kModeDefaults);
    EXPECT_EQ(info.U16(in::kFlagsMask), 0x1F); // capability 51 holds
    EXPECT_EQ(info.U16(in::kFlags), 0x01 | 0x02 | 0x04);
    EXPECT_EQ(info.U16(in::kCount), 1);
    EXPECT_EQ(info.U16(in::kCountLargest), 255);
    EXPECT_EQ(info.U32(in::kInterval), 38u); // 100 x 0.38
    EXPECT_EQ(info.U16(in::kPlainSmallest), 1);
    EXPECT_EQ(info.U16(in::kPlainLargest), 600);
    EXPECT_EQ(info.U16(in::kScaledSmallest), 3);
    // The largest stored interval scaled: 65535 x 0.38 = 24903.3, cut to 24903.
    EXPECT_EQ(info.U16(in::kScaledLargest), 24903);
    EXPECT_EQ(info.U16(in::kOptionsMask), 0xFF);
    // Two bits of the stored options byte come out at other places: item 9 moves from 0x80 to
    // 0x01, and item 13 with the value 1 becomes the scaled bit.
    EXPECT_EQ(info.U16(in::kOptions), 0x01 | in::kOptionScaled);
    EXPECT_EQ(info.U16(in::kSecondMask), 0x03);
    EXPECT_EQ(info.U16(in::kSecond), 0x02);
    // Item 35 is stored less one, so the 1 in the configuration is shown as 2.
    EXPECT_EQ(info.U32(in::kSelection), 2u);
    EXPECT_EQ(info.U32(in::kSelectionMask), 3u);
    EXPECT_EQ(info.U16(in::kWord), 7);
    EXPECT_EQ(info.U16(in::kWordLargest), 255);
    EXPECT_EQ(info.U16(in::kUnit), kScaleFahrenheit);
    EXPECT_DOUBLE_EQ(info.F64(in::kValue), 25.0);
    EXPECT_DOUBLE_EQ(info.F64(in::kVoltage), 58 * 0.05);
    EXPECT_EQ(info.U16(in::kTextLength), 16);
    EXPECT_EQ(info.Text(in::kText), "Freezer A");
    EXPECT_EQ(info.U16(in::kUserTextCount), 4);
    for (uint32_t k = 0; k < 4; ++k) {
        // A slot begins with the length of its field, 25 even though the text has only 11
        // characters, and the text follows at offset 4.
        const uint32_t entry = in::kUserTexts + k * in::kUserTextStride;
        EXPECT_EQ(info.U16(entry), 25);
        EXPECT_EQ(info.Text(entry + 4), "User text " + std::to_string(k));
    }
    EXPECT_EQ(info.U16(in::kUserTexts + 4 * in::kUserTextStride), 0); // slots 4 to 7 stay empty

    // The password appears in the device state and not in one of the caller's records, so later
    // calls can find it there.
    EXPECT_EQ(std::string(state.passwordText), "SECRET");
    EXPECT_EQ(state.StatusBits() & kType5PasswordSet, kType5PasswordSet);
    // The model keeps these two from the decode. BuildReadList uses the log size later to know how
    // far to read.
    EXPECT_EQ(model.LogSize(), 1024u);
    EXPECT_EQ(model.MemoryOption(), 1);
}

// The status record's form by its size: where the model name and item 27 go.
TEST_F(Type5SeriesDecode, StatusRecordFormFollowsItsSize) {
    const struct {
        uint32_t size;
        uint32_t nameAt;
        uint32_t item27At; // 0: none
    } cases[] = {
        {264, rec::status::kLongName, rec::status::kLongItem27},
        {300, rec::status::kLongName, rec::status::kLongItem27},
        {200, rec::status::kShortName, rec::status::kShortItem27},
        {168, rec::status::kShortName, rec::status::kShortItem27},
        {164, rec::status::kShortName, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        SeriesModel model(record.get(), 3, 0, 0);
        DeviceMemory image = ImageOf({SampleConfig()});
        CallerRecord status(c.size, 0xAA);
        InformationRequest request;
        request.information = status.get();
        request.state = &state;
        ASSERT_TRUE(model.DecodeImage(&request, image));
        EXPECT_EQ(status.Text(c.nameAt), "SERIES");
        if (c.item27At != 0) {
            EXPECT_EQ(status.U32(c.item27At), 0x1234u);
        }
        for (uint32_t i = 164; i < c.size && c.item27At == 0; ++i) {
            EXPECT_EQ(status.bytes[i], 0) << i;
        }
    }
}

// The supply level from the thresholds, at and around each step.
TEST(Type5SeriesSupplyLevel, StepsAtTheFractionsOfTheThresholds) {
    const struct {
        double voltage;
        uint16_t level;
    } cases[] = {
        {3.0, 100}, {2.9, 100}, {2.87, 100}, {2.86, 75}, {2.46, 75}, {2.45, 75}, {2.44, 50},
        {2.41, 50}, {2.39, 25}, {2.21, 25},  {2.19, 0},  {2.0, 0},   {0.0, 0},
    };
    for (const auto& c : cases) {
        // The thresholds are passed as low, middle and high, the same three that SampleConfig
        // stores as 20, 26 and 30.
        EXPECT_EQ(Type5SeriesModel::SupplyLevel(c.voltage, 2.0, 2.6, 3.0), c.level) << c.voltage;
    }
}

// The status reply's voltage byte through the thresholds of the configuration (2.0, 2.6, 3.0 V): the level and
// its bit; a reply cut short counts as none.
TEST_F(Type5SeriesDecode, StatusReplyGivesTheSupplyLevel) {
    const struct {
        uint8_t voltage;
        uint32_t length;
        uint16_t level;
        double volts;
    } cases[] = {
        {58, 10, 100, 2.9}, {46, 10, 25, 2.3}, {42, 10, 0, 2.1}, {60, 10, 100, 3.0}, {58, 6, 0, 0.0},
    };
    for (const auto& c : cases) {
        // A uint8_t would be printed as a character; the conversion makes the trace show the
        // number.
        SCOPED_TRACE(int(c.voltage));
        SeriesModel model(record.get(), 3, 0, 0);
        DeviceMemory image = ImageOf({StatusBlock(3, 0, 0, 0, c.voltage, 0, c.length), SampleConfig()});
        CallerRecord status(264);
        CallerRecord info(rec::info::kSize);
        InformationRequest request;
        request.information = status.get();
        request.display = info.get();
        request.state = &state;
        ASSERT_TRUE(model.DecodeImage(&request, image));
        EXPECT_EQ(status.U16(rec::status::kLevel), c.level);
        // The bit tells that there is a level to show. It is set from the lowest step of 25 and
        // stays clear at 0, also when no voltage was received.
        EXPECT_EQ((status.U16(rec::status::kFlags) & rec::status::kFlagLevel) != 0, c.level >= 25);
        // Multiplying by 0.05 is not exact in binary, hence the small tolerance.
        EXPECT_NEAR(info.F64(rec::info::kVoltage), c.volts, 1e-9);
    }
}

// Item 8 in the InfoRecord: scaled by 0.38 and held to the limits of its mode.
TEST_F(Type5SeriesDecode, IntervalIsScaledAndHeldToItsMode) {
    const struct {
        uint16_t stored;
        bool scaled;
        uint32_t shown;
    } cases[] = {
        {100, true, 38}, {1, true, 3}, {65535, true, 24903}, {5, false, 5}, {0, false, 1}, {700, false, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SeriesModel model(record.get(), 3, 0, 0);
        ByteBuffer cfg = SampleConfig();
        PutBytes(cfg, at::kInterval, {static_cast<uint8_t>(c.stored), static_cast<uint8_t>(c.stored >> 8)});
        // Replaces the whole options byte, which also clears item 9. That is why the options field
        // is expected to hold nothing but the bit of item 13: the scaled bit for 1, and 0x04 for
        // 2.
        At(cfg, at::kOptions) = c.scaled ? 0x20 : 0x40; // item 13: 1 or 2
        DeviceMemory image = ImageOf({cfg});
        CallerRecord info(rec::info::kSize);
        InformationRequest request;
        request.display = info.get();
        request.state = &state;
        ASSERT_TRUE(model.DecodeImage(&request, image));
        EXPECT_EQ(info.U32(rec::info::kInterval), c.shown);
        EXPECT_EQ(info.U16(rec::info::kOptions), c.scaled ? rec::info::kOptionScaled : 0x04);
    }
}

// Without capability 45 items 8, 10 and 13 are not there: their fields, masks and limits stay 0.
TEST_F(Type5SeriesDecode, OldHardwareHasNoIntervalItems) {
    SeriesModel model(record.get(), 3, 0, 0);
    // Switched off on the model itself, while the configuration bytes stay as in the other tests.
    // The stored interval of 100 and the scaled bit are still there and have to be ignored.
    model.capability45 = false;
    DeviceMemory image = ImageOf({SampleConfig()});
    CallerRecord info(rec::info::kSize);
    InformationRequest request;
    request.display = info.get();
    request.state = &state;
    ASSERT_TRUE(model.DecodeImage(&request, image));
    EXPECT_EQ(info.U32(rec::info::kInterval), 0u);
    // 0x3B is the full mask 0xFF without 0x04, 0x40 and 0x80, the bits that belong to the items
    // missing here.
    EXPECT_EQ(info.U16(rec::info::kOptionsMask), 0x3B);
    EXPECT_EQ(info.U16(rec::info::kOptions), 0x01);
    EXPECT_EQ(info.U16(rec::info::kPlainLargest), 0);
    EXPECT_EQ(info.U16(rec::info::kScaledSmallest), 0);
}

// The reading summaries are cleared but for a unit that names a scale and the caller's arrays; another layout
// is left alone.
TEST_F(Type5SeriesDecode, ReadingSummaryKeepsItsUnitAndArrays) {
    const struct {
        uint16_t layout;
        uint16_t unit;
        uint16_t kept; // 0xFFFF: the record is left as it was
    } cases[] = {
        {0, 2, 2}, {1, 8, 8}, {2, 1, 1}, {0, 5, 0}, {2, 4, 0}, {3, 2, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout * 100 + c.unit);
        SeriesModel model(record.get(), 3, 0, 0);
        DeviceMemory image = ImageOf({SampleConfig()});
        CallerRecord summary(48, 0x5A);
        // Layouts 0 and 1 share the place of the unit, layout 2 has its own. Layout 3 uses the
        // first one only so that the record holds something to compare.
        const uint32_t unitAt = c.layout == 2 ? rec::summary::kUnitOffset2 : rec::summary::kUnitOffset01;
        platform::StoreLE16(summary.bytes.data() + unitAt, c.unit);
        // Taken after the size and the unit were written, so for layout 3 the comparison covers
        // the complete record as the caller passed it.
        const std::vector<uint8_t> before = summary.bytes;
        InformationRequest request;
        request.status = summary.get();
        request.statusLayout = c.layout;
        request.state = &state;
        ASSERT_TRUE(model.DecodeImage(&request, image));
        if (c.kept == 0xFFFF) {
            EXPECT_EQ(summary.bytes, before);
            continue;
        }
        EXPECT_EQ(summary.U16(unitAt), c.kept);
        EXPECT_EQ(summary.U32(4), 0u);
        // The last 16 of the 48 bytes hold the caller's arrays. Clearing them would lose what the
        // caller put there, so they must still show the fill.
        EXPECT_EQ(std::vector<uint8_t>(summary.bytes.begin() + 32, summary.bytes.end()),
                  std::vector<uint8_t>(16, 0x5A));
    }
}

// A password set through the library and not yet written survives a decode; without the mark the logger's
// password and bit are taken.
TEST_F(Type5SeriesDecode, PendingPasswordIsLeftAlone) {
    SeriesModel model(record.get(), 3, 0, 0);
    DeviceMemory image = ImageOf({SampleConfig()});
    std::strcpy(state.passwordText, "MINE");
    // SetStatusBits replaces the bits and does not add to them. The call with 0 further down
    // therefore removes the mark, and the final comparison sees the set bit alone.
    state.SetStatusBits(kType5PasswordPending);
    InformationRequest request;
    // The request names no record at all: the password is handled whenever a configuration is
    // decoded.
    request.state = &state;
    ASSERT_TRUE(model.DecodeImage(&request, image));
    EXPECT_EQ(std::string(state.passwordText), "MINE");
    // The configuration has its password bit set, yet the state must not take it over either. The
    // text and the bit belong together, and mixing them would describe a password that neither
    // side has.
    EXPECT_EQ(state.StatusBits(), kType5PasswordPending);

    state.SetStatusBits(0);
    ASSERT_TRUE(model.DecodeImage(&request, image));
    EXPECT_EQ(std::string(state.passwordText), "SECRET");
    EXPECT_EQ(state.StatusBits(), kType5PasswordSet);
}

// A data group goes to the group decode; no request or state is refused.
TEST_F(Type5SeriesDecode, ImageGoesToTheGroupDecodeOrIsRefused) {
    class GroupModel final : public Type5SeriesModel {
    public:
        using Type5SeriesModel::Type5SeriesModel;
        bool FormatFirmwareVersion(void*) override { return true; }
        bool GetModelName(char* buffer, uint32_t) override { return buffer[0] = '\0', true; }
        // Only notes which group was asked for. This shows the routing without needing a log in
        // the image, which is why the empty image below is enough.
        bool DecodeDataGroup(InformationRequest& request, DeviceMemory&) override {
            groups.push_back(request.statusWord);
            return true;
        }
        std::vector<uint32_t> groups;
    };
    GroupModel model(record.get(), 3, 0, 0);
    DeviceMemory image;
    InformationRequest request;
    request.state = &state;
    // A status word other than 0 names a data group and sends the request to DecodeDataGroup; with
    // 0, as in the tests above, the configuration is decoded.
    request.statusWord = 3;
    ASSERT_TRUE(model.DecodeImage(&request, image));
    EXPECT_EQ(model.groups, std::vector<uint32_t>{3});

    request.state = nullptr;
    EXPECT_FALSE(model.DecodeImage(&request, image));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    // Both refusals give the same code, so it is cleared to make the second call report by itself.
    // The null request also shows that the pointer is tested before its state is looked at.
    record->errorCode = 0;
    EXPECT_FALSE(model.DecodeImage(nullptr, image));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

// ---- the read lists ----

TEST_F(Type5SeriesDecode, ReadListOfTheConfiguration) {
    const struct {
        uint16_t major;
        uint16_t minor;
        std::vector<std::string> requests;
    } cases[] = {
        {3, 0, {"11", "22 000000 202", "22 000212 1"}}, // the memory option at 530
        {2, 0, {"11", "22 000000 202"}},                // no second configuration block
    };
    for (const auto& c : cases) {
        Type5Model model(record.get(), c.major, c.minor, 0);
        BlockListSet lists;
        InformationRequest request;
        request.state = &state;
        ASSERT_TRUE(model.BuildReadList(lists, &request));
        EXPECT_EQ(Requests(lists), c.requests);
    }
}

// A data group: the log memory in chunks, by log read from 0 up to the log size, or by memory read from the log
// start over the log size; the groups are checked when readings are asked for.
TEST_F(Type5SeriesDecode, ReadListOfADataGroup) {
    {
        Type5Model model(record.get(), 3, 0, 0);
        // Set by hand because no configuration is decoded here. 600 bytes are read as 256 + 256 +
        // 88, since one request carries at most 256 bytes: its count byte holds the count less
        // one.
        model.SetLogSize(600);
        CallerRecord summary(48);
        BlockListSet lists;
        InformationRequest request;
        request.state = &state;
        // A summary record counts as asking for readings and turns the group check on; the second
        // half leaves it out and expects the check off.
        request.status = summary.get();
        request.statusWord = 2;
        ASSERT_TRUE(model.BuildReadList(lists, &request));
        EXPECT_EQ(Requests(lists), (std::vector<std::string>{"11", "22 000000 202", "22 000212 1", "DD 000000 256",
                                                             "DD 000100 256", "DD 000200 88"}));
        EXPECT_EQ(model.WantedGroup(), 2u);
        EXPECT_NE(model.Flags() & Type5SeriesModel::kFlagCheckGroups, 0);
    }
    {
        Type9Model model(record.get(), 1, 0, 0);
        model.SetLogSize(300);
        // Set beforehand so that the test sees the flag being cleared. On a fresh model it might
        // be clear for other reasons.
        model.SetFlags(Type5SeriesModel::kFlagCheckGroups);
        BlockListSet lists;
        InformationRequest request;
        request.state = &state;
        request.statusWord = 1;
        ASSERT_TRUE(model.BuildReadList(lists, &request));
        // Type 9 at 1.0 has no option byte, so that read is missing. Its log starts at 8736, which
        // is 002220 in hexadecimal, and 300 bytes are split into 256 and 44.
        EXPECT_EQ(Requests(lists), (std::vector<std::string>{"11", "22 000000 202", "22 002220 256", "22 002320 44"}));
        EXPECT_EQ(model.Flags() & Type5SeriesModel::kFlagCheckGroups, 0);
        // Building the list also places the walk at the log start, so that the group decode begins
        // at the first header.
        EXPECT_EQ(model.HeaderAddress(), Type5SeriesModel::kLogStartOld);
    }
}

// The groups are checked (read whole, their checksum tested) whenever readings or current values are asked.
TEST_F(Type5SeriesDecode, GroupsAreCheckedForReadingsAndCurrentValues) {
    const struct {
        bool summary;
        bool current;
        bool checked;
    } cases[] = {{true, false, true}, {false, true, true}, {true, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        Type5Model model(record.get(), 3, 0, 0);
        model.SetLogSize(256);
        // The flag starts as the opposite of what is expected, so every row needs BuildReadList to
        // change it; a call that left it alone would fail in all four.
        model.SetFlags(c.checked ? 0 : Type5SeriesModel::kFlagCheckGroups);
        CallerRecord summary(48);
        CallerRecord current(24);
        BlockListSet lists;
        InformationRequest request;
        request.state = &state;
        request.status = c.summary ? summary.get() : nullptr;
        request.probe = c.current ? current.get() : nullptr;
        request.statusWord = 1;
        ASSERT_TRUE(model.BuildReadList(lists, &request));
        EXPECT_EQ((model.Flags() & Type5SeriesModel::kFlagCheckGroups) != 0, c.checked);
    }
}

// Until a configuration block told the log size, no group can be read: refused, not a read of 4 GB.
TEST_F(Type5SeriesDecode, ReadListRefusesAGroupOfAnUnknownLog) {
    Type5Model model(record.get(), 3, 0, 0);
    // kNone is the mark for a log size not yet known. As a number it would be an enormous length,
    // hence the refusal.
    ASSERT_EQ(model.LogSize(), Type5SeriesModel::kNone);
    BlockListSet lists;
    InformationRequest request;
    request.state = &state;
    request.statusWord = 1;
    EXPECT_FALSE(model.BuildReadList(lists, &request));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    // Requests for the configuration may already be in the list when the refusal comes, so the
    // test does not ask for an empty list, only for one without a log read.
    for (const std::string& r : Requests(lists)) {
        EXPECT_NE(r.substr(0, 2), "DD");
    }

    record->errorCode = 0;
    request.state = nullptr;
    EXPECT_FALSE(model.BuildReadList(lists, &request));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

TEST_F(Type5SeriesDecode, ExtendedInformationListReadsTheConfiguration) {
    Type5Model model(record.get(), 3, 0, 0);
    // The log size is known here, so the missing log requests below are due to the kind of request
    // and not to an unknown size.
    model.SetLogSize(1000);
    ExtendedInfoRequest request;
    request.kind = 1;
    request.state = &state;
    // Values left over from an earlier call: building the list has to reset both counters, or a
    // caller could take them for a result.
    request.sizeNeeded = 7;
    request.entryCount = 7;
    BlockListSet lists;
    ASSERT_TRUE(model.BuildExtendedInfoList(lists, &request));
    EXPECT_EQ(Requests(lists), (std::vector<std::string>{"11", "22 000000 202", "22 000212 1"}));
    EXPECT_EQ(request.sizeNeeded, 0u);
    EXPECT_EQ(request.entryCount, 0u);

    // Only kind 1 with status word 0 and a state is accepted. Each row breaks one of these
    // conditions, and the list must then stay empty, unlike a refused data group, where only log
    // reads are ruled out.
    const struct {
        uint32_t kind;
        uint32_t statusWord;
        bool withState;
        uint32_t code;
    } refused[] = {
        {2, 0, true, kErrorNotSupported}, {1, 1, true, kErrorNotSupported}, {1, 0, false, kErrorObjectMissing}};
    for (const auto& c : refused) {
        record->errorCode = 0;
        ExtendedInfoRequest bad;
        bad.kind = c.kind;
        bad.statusWord = c.statusWord;
        bad.state = c.withState ? &state : nullptr;
        BlockListSet none;
        EXPECT_FALSE(model.BuildExtendedInfoList(none, &bad));
        EXPECT_EQ(record->errorCode, c.code);
        EXPECT_EQ(none.Requests().Size(), 0u);
    }
}

// ---- the extended information ----

class Type5SeriesExtended : public Type5SeriesDecode {
protected:
    // Decodes into a buffer of `bufferSize` bytes (none for 0).
    bool Decode(Type5ProductModel& model, DeviceMemory& image, uint32_t bufferSize) {
        // Every call starts with a fresh request and a buffer full of 0xEE, so entries of an
        // earlier decode cannot pass for new ones. The request points into this vector, which
        // holds until the next call assigns it again.
        buffer.assign(bufferSize, 0xEE);
        request = ExtendedInfoRequest{};
        request.kind = 1;
        request.state = &state;
        // A null buffer asks for the size only: the decode succeeds, sets sizeNeeded and reports
        // no entries.
        request.buffer = bufferSize != 0 ? buffer.data() : nullptr;
        request.bufferSize = bufferSize;
        return model.DecodeExtendedInfo(&request, image, &device);
    }
    uint16_t U16(uint32_t at) const { return platform::LoadLE16(buffer.data() + at); }
    uint32_t U32(uint32_t at) const { return platform::LoadLE32(buffer.data() + at); }
    double F64(uint32_t at) const { return std::bit_cast<double>(platform::LoadLE64(buffer.data() + at)); }

    Type5Device device{record.get()};
    ExtendedInfoRequest request;
    std::vector<uint8_t> buffer;
};

// Twelve descriptors, their names packed behind them: the size counts the names; a buffer one byte short gets
// the size and no entry.
TEST_F(Type5SeriesExtended, DescriptorsAndTheirNamesFitTheSizeReported) {
    Type5Model model(record.get(), 3, 0, 0);
    DeviceMemory image = ImageOf({StatusBlock(3, 0, 0, 0, 60), SampleConfig()}); // item 43: Fahrenheit
    ASSERT_TRUE(Decode(model, image, 0));
    const uint32_t size = request.sizeNeeded;
    // Twelve descriptors take 12 x 28 = 336 bytes, their names 24, and two more bytes close the
    // list, 362 in all. A caller that allocated only for the descriptors would get no entry.
    EXPECT_EQ(size, 12u * 28 + 2 + 12 * 2); // one-letter names and their terminators
    EXPECT_EQ(request.entryCount, 0u);

    // A short buffer is no error: the call returns true, gives the size again and leaves every
    // byte untouched. The caller has to look at entryCount to see whether something was written.
    ASSERT_TRUE(Decode(model, image, size - 1));
    EXPECT_EQ(request.sizeNeeded, size);
    EXPECT_EQ(request.entryCount, 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(size - 1, 0xEE));

    ASSERT_TRUE(Decode(model, image, size));
    EXPECT_EQ(request.entryCount, 12u);
    // Compared by position, not looked up by letter, as "N" stands for two of the channels.
    const char* letters[12] = {"B", "A", "F", "T", "C", "N", "D", "M", "N", "V", "Z", "Y"};
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const uint32_t d = i * 28;
        EXPECT_EQ(U32(d), 28u);
        // 0xEE already has bit 1 set, so setting bits 0 and 1 gives 0xEF. An assignment of the
        // whole byte would lose the upper bits, which the decode leaves to the caller.
        EXPECT_EQ(buffer[d + rec::channel::kFlags], 0xEF); // bits 0 and 1 set, the others as they were
        EXPECT_EQ(buffer[d + 5], 0xEE);
        EXPECT_EQ(U16(d + rec::channel::kUnit), kScaleFahrenheit);
        EXPECT_LT(F64(d + rec::channel::kLow), F64(d + rec::channel::kHigh));
        // The name is given as an offset from the start of the buffer, not as a pointer, so the
        // result stays valid when the caller copies the buffer. It has to point behind the last
        // descriptor, at 336 or later.
        const uint32_t name = U32(d + rec::channel::kName);
        ASSERT_GE(name, 12u * 28);
        ASSERT_LT(name, size);
        EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data() + name), letters[i]);
    }
    // The list of names ends with two zero bytes, the extra 2 in the size above.
    EXPECT_EQ(buffer[size - 1], 0);
    EXPECT_EQ(buffer[size - 2], 0);
}

// The unit: the logger's when its configuration was read (the ranges follow it), else the library's default.
TEST_F(Type5SeriesExtended, RangesFollowTheUnit) {
    // Type 9 has a single descriptor, so 64 bytes are enough, and the accessors can read it at
    // offset 0.
    Type9Model model(record.get(), 1, 0, 0);
    ByteBuffer celsius = SampleConfig();
    At(celsius, at::kUnit) = 0x01;
    DeviceMemory inCelsius = ImageOf({celsius});
    DeviceMemory inFahrenheit = ImageOf({SampleConfig()});
    ASSERT_TRUE(Decode(model, inCelsius, 64));
    ASSERT_EQ(request.entryCount, 1u);
    EXPECT_EQ(U16(rec::channel::kUnit), kScaleCelsius);
    // Copied now because the next Decode overwrites the buffer.
    const double low = F64(rec::channel::kLow);
    const double high = F64(rec::channel::kHigh);
    ASSERT_TRUE(Decode(model, inFahrenheit, 64));
    EXPECT_EQ(U16(rec::channel::kUnit), kScaleFahrenheit);
    // The limits are converted together with the unit: 10 degrees Celsius would become 50
    // Fahrenheit. Changing only the unit would leave numbers that mean another temperature.
    EXPECT_NEAR(F64(rec::channel::kLow), low * 1.8 + 32, 0.01);
    EXPECT_NEAR(F64(rec::channel::kHigh), high * 1.8 + 32, 0.01);

    // An empty image is no error for the extended information: the descriptor is still given, in
    // the default unit.
    DeviceMemory nothing;
    ASSERT_TRUE(Decode(model, nothing, 64));
    // Compared with the setting itself and not with a fixed scale, so the test holds whatever
    // default the options contain.
    EXPECT_EQ(U16(rec::channel::kUnit), DefaultTemperatureScale());
}

TEST_F(Type5SeriesExtended, RefusedRequests) {
    Type5Model model(record.get(), 3, 0, 0);
    DeviceMemory image = ImageOf({SampleConfig()});
    request = ExtendedInfoRequest{};
    request.kind = 2;
    request.state = &state;
    EXPECT_FALSE(model.DecodeExtendedInfo(&request, image, &device));
    EXPECT_EQ(record->errorCode, kErrorNotSupported);
    // The kind is now right, so the missing device is the only reason left for the second refusal.
    request.kind = 1;
    record->errorCode = 0;
    EXPECT_FALSE(model.DecodeExtendedInfo(&request, image, nullptr));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);

    record->errorCode = 0;
    BlockListSet lists;
    // Writing is refused even for a request whose kind and state are accepted when reading. With a
    // null request the missing object is reported instead, so that test comes first. Neither call
    // may queue anything.
    EXPECT_FALSE(model.EncodeExtendedInfo(lists, &request, image));
    EXPECT_EQ(record->errorCode, kErrorNotSupported);
    record->errorCode = 0;
    EXPECT_FALSE(model.EncodeExtendedInfo(lists, nullptr, image));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    EXPECT_EQ(lists.Requests().Size(), 0u);
}

} // namespace
} // namespace kx
