/*
 * Checks which defaults FillDefaults writes into records the caller owns, and how far into each it
 * writes. A test builds byte buffers that begin with their own size, hangs them on an
 * InformationRequest, lets the model fill them, then reads words and doubles back at fixed
 * offsets. Buffers are pre-filled with 0xEE, so a field the model skipped is told apart from one
 * it set to zero. The tests change the process-wide options, which the fixture saves before each
 * test and puts back afterwards.
 */
#include "devices/thermometer/Type7Model.h"

#include "core/channels/ChannelRecord.h"
#include "core/settings/OptionsSettings.h"
#include "link/DeviceBase.h"
#include "platform/SettingsStore.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

// The defaults the model gives a caller's records.
namespace kx {
namespace {

using testing::ScopedConnection;

// A record of the size, its bytes 0xEE, in a buffer that goes on past it: what lies past its end must stay.
std::vector<uint8_t> Record(uint32_t size) {
    // The floor of 48 keeps the checks inside the buffer: a record that claims 33 bytes still gets
    // 56, so the word at 44 can be read to show it was not written.
    std::vector<uint8_t> record(std::max<size_t>(size, 48) + 8, 0xEE);
    std::memcpy(record.data(), &size, sizeof size);
    return record;
}

// Puts the low byte first: the bytes 0x34 0x12 give 0x1234. The shift binds tighter than the or,
// so no inner parentheses are needed.
uint16_t U16(const std::vector<uint8_t>& r, size_t offset) {
    return static_cast<uint16_t>(r[offset] | r[offset + 1] << 8);
}
uint32_t U32(const std::vector<uint8_t>& r, size_t offset) {
    // The upper word is widened before the shift; as a promoted signed int, a word with its top
    // bit set would not fit after moving up 16 bits.
    return U16(r, offset) | static_cast<uint32_t>(U16(r, offset + 2)) << 16;
}
// Copied rather than read through a pointer, since offsets such as 52 and 60 are not multiples of
// 8 and need not be aligned for a double.
double Real(const std::vector<uint8_t>& r, size_t offset) {
    double value;
    std::memcpy(&value, r.data() + offset, sizeof value);
    return value;
}
// Takes the end of the record from its own first four bytes, so it relies on the model leaving the
// size as the caller set it. For a size of 46 it checks bytes 46 to 55.
void ExpectTailUntouched(const std::vector<uint8_t>& r) {
    uint32_t size;
    std::memcpy(&size, r.data(), sizeof size);
    for (size_t i = size; i < r.size(); ++i) {
        EXPECT_EQ(r[i], 0xEE) << "byte " << i << " lies past the record";
    }
}

class Type7DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GetOptionsSettings();
        // Dates month first in the settings; the C locale has no say for an id it is not.
        kx::platform::SettingsStore profile = kx::platform::SettingsStore::ProfileFile("WIN.INI");
        // In the Windows intl section 1 stands for day-month-year, so a locale id that leaves the
        // choice to the settings gives 0 in the low two bits of the display flags. A failed write
        // ends SetUp and the test body is not run.
        ASSERT_TRUE(profile.WriteValue("intl", "iDate", kx::platform::SettingsValue(uint32_t{1})));
    }
    void TearDown() override { GetOptionsSettings() = saved_; }

    test::ScratchSettings settings_;
    OptionsSettings saved_{};
    ScopedConnection record_;
};

TEST_F(Type7DefaultsTest, FillTheRecordsGiven) {
    Type7Model model(record_.get());
    std::vector<uint8_t> about = Record(152);
    std::vector<uint8_t> information = Record(264);
    std::vector<uint8_t> memory = Record(74);
    std::vector<uint8_t> timing = Record(106);
    // The word at 10 becomes 5, low byte first, which the model has to replace with the scale set
    // in the options below.
    timing[10] = 5; // no scale: the library's
    timing[11] = 0;
    std::vector<uint8_t> display = Record(46);
    GetOptionsSettings().api.temperatureScale = kScaleCelsius;
    GetOptionsSettings().lib.localeId = 0x0430; // no locale of its own: the settings decide
    InformationRequest request;
    // The request carries bare pointers; the vectors stay the owners and have to outlive the call.
    request.about = about.data();
    request.information = information.data();
    request.memory = memory.data();
    request.timing = timing.data();
    request.display = display.data();
    EXPECT_TRUE(model.FillDefaults(request));

    EXPECT_EQ(U32(about, 4), 7u);
    EXPECT_EQ(U32(information, 4), 7u);
    EXPECT_EQ(U16(information, 8), 10);
    EXPECT_EQ(U16(information, 10), 1);
    EXPECT_EQ(U16(information, 12), 1);
    EXPECT_EQ(U16(information, 16), 3);
    EXPECT_EQ(U16(information, 48), 64);
    EXPECT_EQ(U16(information, 50), 64);
    EXPECT_EQ(U16(memory, 28), 64);

    // The fill leaves 0xE in these four bits, so 0xF shows that bit 0 was set as well.
    EXPECT_EQ(U16(timing, 4) & 0x000F, 0x000F);
    EXPECT_EQ(U16(timing, 6), 0);
    EXPECT_EQ(U16(timing, 8), 3);
    EXPECT_EQ(U16(timing, 10), kScaleCelsius);
    EXPECT_EQ(Real(timing, 52), 0.0);
    EXPECT_EQ(Real(timing, 60), 15300.0);
    EXPECT_EQ(Real(timing, 68), 255.0);
    EXPECT_EQ(Real(timing, 76), 255.0);
    EXPECT_EQ(Real(timing, 84), 60.0);
    EXPECT_EQ(Real(timing, 92), 1.0);

    EXPECT_EQ(U32(display, 4), 7u);
    // Pairs of byte offset and expected word, covering the record from 12 to its last word at 44.
    // The 15s at 34 and 44 hold when no name limit was set on the model; the next test sets some.
    const std::pair<size_t, uint16_t> words[] = {{12, 12}, {14, 0},  {16, 255}, {18, 20},  {20, 16}, {22, 8},
                                                 {24, 20}, {26, 20}, {28, 200}, {30, 200}, {32, 20}, {34, 15},
                                                 {36, 15}, {38, 20}, {40, 200}, {42, 20},  {44, 15}};
    for (const auto& [offset, value] : words) {
        EXPECT_EQ(U16(display, offset), value) << "display word at " << offset;
    }
    // The fill would give 2 here, so 0 shows that both bits were written.
    EXPECT_EQ(U16(display, 8) & 0x0003, 0) << "day first";
    for (const auto* r : {&about, &information, &memory, &timing, &display}) {
        ExpectTailUntouched(*r);
    }
}

TEST_F(Type7DefaultsTest, TheDisplayRecordTakesWhatItsSizeHoldsAndTheDateOrder) {
    // Only the low two bits of the flags word change: 0xEEEE becomes 0xEEED for month first and
    // 0xEEEC otherwise, day first and year first alike. The sizes sit on the edges of the groups:
    // nothing below 34 bytes, the words at 34 to 38 from 40 bytes, those at 40 to 44 from 46.
    const struct {
        const char* name;
        uint32_t size;
        uint32_t localeId;
        uint16_t flags;     // the word at 8 afterwards
        bool written;       // anything written at all
        bool nameLimits;    // 34 to 38
        bool furtherLimits; // 40 to 44
    } cases[] = {
        {"33 bytes: nothing", 33, 0x0430, 0xEEEE, false, false, false},
        {"34 bytes", 34, 0x0430, 0xEEEC, true, false, false},
        {"40 bytes: the first three name limits", 40, 0x0430, 0xEEEC, true, true, false},
        {"45 bytes", 45, 0x0430, 0xEEEC, true, true, false},
        {"46 bytes: all", 46, 0x0430, 0xEEEC, true, true, true},
        {"the C locale writes month first", 46, 0x0400, 0xEEED, true, true, true},
        // The report languages write dates as the library's own tables say, whatever the system has.
        {"English writes month first", 46, 9, 0xEEED, true, true, true},
        {"English (United States) writes month first", 46, 0x0409, 0xEEED, true, true, true},
        {"German writes day first", 46, 7, 0xEEEC, true, true, true},
        {"Japanese writes year first", 46, 0x0411, 0xEEEC, true, true, true},
    };
    // No locale but "C" to be found, so that none of the system's speaks for a report language.
    const kx::test::NoLocales noLocales;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type7Model model(record_.get());
        // Limits unlike the default 15, so that the words at 34 and 44 show they come from the
        // model: limit 0 lands at 34 and limit 3 at 44.
        model.SetNameLimit(0, 31);
        model.SetNameLimit(3, 34);
        GetOptionsSettings().lib.localeId = c.localeId;
        std::vector<uint8_t> display = Record(c.size);
        InformationRequest request;
        request.display = display.data();
        EXPECT_TRUE(model.FillDefaults(request));
        EXPECT_EQ(U16(display, 4), c.written ? 7 : 0xEEEE);
        EXPECT_EQ(U16(display, 8), c.flags);
        EXPECT_EQ(U16(display, 34), c.nameLimits ? 31 : 0xEEEE);
        EXPECT_EQ(U16(display, 44), c.furtherLimits ? 34 : 0xEEEE);
        ExpectTailUntouched(display);
    }
}

TEST_F(Type7DefaultsTest, ChannelsGetTheProbesLimitsInTheirScale) {
    // The probe's range is -40 to 300 degrees Celsius: 300 × 1.8 + 32 = 572 Fahrenheit, 300 +
    // 273.15 = 573.15 Kelvin, and -40 is the same in Celsius and Fahrenheit. Where the channel
    // names a scale, the library's is a different one, so taking the wrong source fails the case.
    const struct {
        const char* name;
        uint16_t scale;        // of the channel's entry
        uint16_t libraryScale; // the library's
        uint16_t expectedScale;
        double low, high;
    } cases[] = {
        {"Celsius", kScaleCelsius, kScaleFahrenheit, kScaleCelsius, -40.0, 300.0},
        {"Fahrenheit", kScaleFahrenheit, kScaleCelsius, kScaleFahrenheit, -40.0, 572.0},
        {"Kelvin", kScaleKelvin, kScaleCelsius, kScaleKelvin, 233.15, 573.15},
        {"no scale: the library's", 0, kScaleFahrenheit, kScaleFahrenheit, -40.0, 572.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type7Model model(record_.get());
        GetOptionsSettings().api.temperatureScale = c.libraryScale;
        ChannelRecord channel{};
        channel.size = ChannelRecord::kSize;
        // Nonzero on purpose: the model has to reset both fields to 0.
        channel.channelValues[0] = 5;
        channel.counterWord = 9;
        channel.entries[3].scale = c.scale;
        ChannelRecord tooSmall{};
        tooSmall.size = ChannelRecord::kSize - 1;
        // The null entry and the record one byte short must be passed over without failing the
        // call, which still returns true.
        void* channels[] = {&channel, nullptr, &tooSmall};
        InformationRequest request;
        request.channels = channels;
        request.channelCount = 3;
        EXPECT_TRUE(model.FillDefaults(request));
        // The record is packed: its fields are copied out before they are compared.
        const uint16_t types = channel.types, currentType = channel.currentType, flags = channel.flags;
        const uint16_t bitCount = channel.bitCount;
        const uint32_t firstValue = channel.channelValues[0], counter = channel.counterWord;
        EXPECT_EQ(types, 8);
        EXPECT_EQ(currentType, 8);
        EXPECT_EQ(flags & 1, 1);
        EXPECT_EQ(bitCount, 12);
        EXPECT_EQ(firstValue, 0u);
        EXPECT_EQ(counter, 0u);
        const ChannelRecordEntry& entry = channel.entries[3];
        const uint16_t scale = entry.scale;
        const double low = entry.lowLimit, high = entry.highLimit, allowedLow = entry.allowedLow,
                     rangeHigh = entry.rangeHigh;
        EXPECT_EQ(scale, c.expectedScale);
        EXPECT_NEAR(low, c.low, 1e-3);
        EXPECT_NEAR(high, c.high, 1e-3);
        EXPECT_NEAR(allowedLow, c.low, 1e-3);
        EXPECT_NEAR(rangeHigh, c.high, 1e-3);
        // The short record started out all zero, so a filled one would show 8 here.
        const uint16_t leftTypes = tooSmall.types;
        EXPECT_EQ(leftTypes, 0) << "a record too small is left";
    }
}

} // namespace
} // namespace kx
