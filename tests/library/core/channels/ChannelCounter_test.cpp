/*
 * Checks the counter channel in its two forms, a rate and a raw count, built on one connection.
 * Settings are written and read by number; several of them are derived from others, so a write to
 * one can change what another returns. The tests follow a count from the scale factor through
 * scaling up and down to the value shown, its status bits and the display table. Later cases build
 * on settings left by earlier ones, so the order of the writes matters.
 */
#include "tests/library/core/channels/ChannelTesting.h"

#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/ChannelCounter.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LiveConnection;
using test::Make;
using test::Put;

class CounterChannelTest : public ::testing::Test {
protected:
    // The connection is declared before the channels that are built on it, so it is destroyed
    // after them.
    LiveConnection connection;
    std::unique_ptr<CounterChannel> rate = Make<CounterChannel>(connection.get(), kChannelCounter, 1);
    std::unique_ptr<CounterChannel> raw = Make<CounterChannel>(connection.get(), kChannelCounter, 6);
};

// T must have the width of the setting, because GetSetting receives nothing but the address to
// write to. A failed read is reported with the number and returns zero.
template <class T> T Get(const Channel& channel, uint32_t number) {
    T value{};
    EXPECT_EQ(channel.GetSetting(number, &value), 1u) << number;
    return value;
}

TEST_F(CounterChannelTest, SettingsAndUnitCodes) {
    EXPECT_FALSE(rate->RawForm());
    EXPECT_TRUE(raw->RawForm());
    // Settings 7 and 8 never hold 0: a written 0 reads back as 1.
    Put<uint32_t>(*rate, 7, 0);
    EXPECT_EQ(Get<uint32_t>(*rate, 7), 1u);
    Put<uint16_t>(*rate, 8, 0);
    EXPECT_EQ(Get<uint16_t>(*rate, 8), 1);

    // A unit code and its length in seconds are two views of one setting: code 2 written to 13
    // makes 12 read 3600. An unknown code such as 9 turns both into their all-ones values.
    const struct {
        uint32_t number;
        uint16_t code;
        uint32_t seconds;
    } codes[] = {{13, 2, 3600}, {13, 0, 1}, {13, 9, 0xFFFFFFFF}, {18, 1, 60}, {18, 3, 86400}};
    for (const auto& c : codes) {
        Put<uint16_t>(*rate, c.number, c.code);
        EXPECT_EQ(Get<uint32_t>(*rate, c.number - 1), c.seconds) << c.number << "/" << c.code;
        EXPECT_EQ(Get<uint16_t>(*rate, c.number), c.code < 4 ? c.code : 0xFFFF);
    }
    Put<uint32_t>(*rate, 12, 86400);
    EXPECT_EQ(Get<uint16_t>(*rate, 13), 3);
    // No unit lasts 90 seconds, so the code reads 0xFFFF.
    Put<uint32_t>(*rate, 12, 90);
    EXPECT_EQ(Get<uint16_t>(*rate, 13), 0xFFFF);
    Put<uint16_t>(*rate, 16, 3);
    EXPECT_EQ(Get<uint16_t>(*rate, 16), 3);
    EXPECT_FALSE(rate->PutSetting(11, nullptr));
    EXPECT_EQ(rate->GetSetting(19, nullptr), 0u);
    EXPECT_FALSE(rate->SetUnit(4));
    EXPECT_TRUE(rate->SetUnit(kUnitRawCounts));
}

TEST_F(CounterChannelTest, RateFactorBringsCountsIntoSixteenBits) {
    // The factor is multiplier / 2^shift, so 251 with shift 6 stands for 3.92. Averaging 4 makes
    // it four times as large by lowering the shift to 4, and a divisor of 0.5 doubles it with
    // shift 5. The last two cases drive the calculation to its limits, where the multiplier must
    // still fit in 16 bits and not become 0.
    const struct {
        uint32_t countScale;
        double high;
        double divisor;
        uint16_t unitCode;
        uint32_t averaging;
        uint16_t multiplier;
        uint16_t shift;
    } cases[] = {
        {1000, 100.0, 0.0, 0, 0, 392, 0}, // a one-second unit divides by nothing
        {10, 100.0, 0.0, 0, 0, 251, 6},
        {10, 100.0, 0.0, 0, 4, 251, 4},
        {1, 100.0, 0.0, 0, 0, 1, 0},
        {10, 100.0, 0.0, 1, 0, 1, 0},
        {10, 100.0, 0.5, 0, 0, 251, 5},
        {4000000000u, 1e9, 0.0, 0, 0, 65535, 0},
        {4000000000u, 1e300, 1e-300, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        // Every case writes all five inputs, because the channel keeps the settings of the case
        // before.
        Put<uint32_t>(*rate, 7, c.countScale);
        Put<double>(*rate, 11, c.high);
        Put<double>(*rate, 14, c.divisor);
        Put<uint16_t>(*rate, 13, c.unitCode);
        Put<uint32_t>(*rate, 10, c.averaging);
        EXPECT_EQ(Get<uint16_t>(*rate, 8), c.multiplier) << c.countScale << " x " << c.high;
        EXPECT_EQ(Get<uint16_t>(*rate, 9), c.shift) << c.countScale << " x " << c.high;
    }
}

TEST_F(CounterChannelTest, ScalesCountsUpAndDown) {
    Put<uint16_t>(*rate, 8, 251);
    Put<uint16_t>(*rate, 9, 6);
    uint32_t value = 1000;
    // Up multiplies and then shifts: 1000 * 251 = 251000, and 251000 / 64 gives 3921 with the
    // fraction dropped.
    EXPECT_TRUE(rate->ScaleCountUp(value, 1));
    EXPECT_EQ(value, 3921u);
    uint32_t remainder = 0;
    // Down reverses the steps: 3921 * 64 = 250944, which divided by 251 is 999 with remainder 195.
    // The count lost in scaling up does not come back.
    EXPECT_TRUE(rate->ScaleCountDown(value, 15, &remainder));
    EXPECT_EQ(value, 999u);
    EXPECT_EQ(remainder, 195u);
    // The second argument decides whether scaling applies: 1 and 15 scale, 16 succeeds without
    // changing the value, and 0 and 17 are refused.
    EXPECT_TRUE(rate->ScaleCountUp(value, 16));
    EXPECT_EQ(value, 999u);
    EXPECT_FALSE(rate->ScaleCountUp(value, 0));
    EXPECT_FALSE(rate->ScaleCountDown(value, 17, nullptr));
    Put<uint16_t>(*rate, 8, 65535);
    Put<uint16_t>(*rate, 9, 0);
    value = 0xFFFFFFFF;
    EXPECT_TRUE(rate->ScaleCountUp(value, 1));
    EXPECT_EQ(value, 0xFFFFFFFFu); // kept within 32 bits
    Put<uint16_t>(*rate, 9, 200);
    EXPECT_TRUE(rate->ScaleCountDown(value, 1, nullptr));
    EXPECT_EQ(value, 0xFFFFFFFFu);

    // The raw form scales by a plain shift taken from setting 15: 5 * 2^3 = 40 and back.
    Put<uint16_t>(*raw, 15, 3);
    value = 5;
    EXPECT_TRUE(raw->ScaleCountUp(value, 2));
    EXPECT_EQ(value, 40u);
    EXPECT_TRUE(raw->ScaleCountDown(value, 2, &remainder));
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(remainder, 0u);
    // Shifting a 32-bit value by 40 is undefined in C++, so this case must be handled apart and
    // give 0.
    Put<uint16_t>(*raw, 15, 40);
    EXPECT_TRUE(raw->ScaleCountDown(value, 2, nullptr));
    EXPECT_EQ(value, 0u);
}

TEST_F(CounterChannelTest, FillRatioShiftCountsHalvings) {
    Put<uint32_t>(*rate, 17, 1);
    Put<double>(*rate, 14, 1.0);
    Put<uint32_t>(*rate, 7, 1);
    Put<double>(*rate, 11, 1.0);
    // 1000000 / 65535 is 15.26, and halving it to 7.63, 3.81, 1.91 and 0.95 takes four steps. A
    // ratio of exactly 1, as in the next check, needs none.
    EXPECT_EQ(LoggingSetup::FillRatioShift(*rate, 1000000), 4u);
    EXPECT_EQ(LoggingSetup::FillRatioShift(*rate, 65535), 0u);
    Put<double>(*rate, 14, 0.0); // a product of 0: 65535
    EXPECT_EQ(LoggingSetup::FillRatioShift(*rate, 1000000), 4u);
    Put<double>(*rate, 14, 16.0);
    EXPECT_EQ(LoggingSetup::FillRatioShift(*rate, 1000000), 0u);
    Put<double>(*rate, 11, -1.0); // a ratio below 0 ends after 32 halvings, never loops
    EXPECT_EQ(LoggingSetup::FillRatioShift(*rate, 0xFFFFFFFF), 32u);
}

TEST_F(CounterChannelTest, ValuesOfCounts) {
    double value = 9.0;
    EXPECT_FALSE(rate->ReadValue(nullptr, &value, 5, nullptr)); // no high value yet
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(connection.Error(), kErrorGeneral);

    Put<uint32_t>(*rate, 7, 10);
    Put<double>(*rate, 11, 100.0);
    Put<uint16_t>(*rate, 13, 1); // per minute
    ChannelCompanion thirtySeconds;
    thirtySeconds.value = 30.0;
    ChannelCompanion fourBits;
    fourBits.bits = 4;
    // With scale 10, count 5 is 50 per minute; counted over 30 seconds it is 100. Count 20 would
    // be 200 and is held at the high value 100 with a status bit. A companion of four bits keeps
    // the low four bits of 20, which is 4, hence 40.
    const struct {
        uint32_t raw;
        const ChannelCompanion* companion;
        double divisor;
        double expected;
        uint16_t status;
    } cases[] = {{5, nullptr, 0.0, 50.0, 0},
                 {5, &thirtySeconds, 0.0, 100.0, 0},
                 {20, nullptr, 0.0, 100.0, kStatusAboveRange},
                 {5, nullptr, 2.0, 25.0, 0},
                 {20, &fourBits, 0.0, 40.0, 0}};
    for (const auto& c : cases) {
        Put<double>(*rate, 14, c.divisor);
        uint16_t status = 0;
        EXPECT_TRUE(rate->ReadValue(&status, &value, c.raw, c.companion)) << c.raw;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.raw;
        EXPECT_EQ(status, c.status) << c.raw;
    }
    uint16_t count = 0;
    uint16_t rounded = 0;
    Put<double>(*rate, 14, 2.0);
    // The way back undoes the divisor and the scale: 25 * 2 / 10 = 5.
    EXPECT_TRUE(rate->ValueToCount(&count, &rounded, 25.0, 0, true));
    EXPECT_EQ(count, 5);
    double low = -1.0;
    double high = 0.0;
    EXPECT_TRUE(rate->GetChannelRange(&low, &high, 0));
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 100.0);

    // The raw form shows the counter with its decimals, up to what its width can count.
    Put<uint16_t>(*raw, 16, 1);
    // One byte counts to 255, which is 25.5 with one decimal, so 1234 is held there and flagged.
    const struct {
        uint32_t raw;
        double expected;
        uint16_t status;
    } rawCases[] = {{1234, 25.5, kStatusAboveRange}, {200, 20.0, 0}, {7, 0.7, 0}};
    for (const auto& c : rawCases) {
        uint16_t status = 0;
        EXPECT_TRUE(raw->ReadValue(&status, &value, c.raw, nullptr));
        EXPECT_DOUBLE_EQ(value, c.expected) << c.raw;
        EXPECT_EQ(status, c.status) << c.raw;
    }
    EXPECT_TRUE(raw->GetNativeRange(&low, &high, 0));
    EXPECT_DOUBLE_EQ(high, 25.5);
    Put<uint16_t>(*raw, 16, 200); // a width beyond 8 bytes is taken as 8
    EXPECT_TRUE(raw->GetRangeForward(&low, &high, 0));
    EXPECT_DOUBLE_EQ(high, 18446744073709551615.0 / 10.0);
    EXPECT_TRUE(raw->ValueToCount(&count, &rounded, 123.4, 0, true));
    EXPECT_EQ(rounded, 1234);
}

TEST_F(CounterChannelTest, DisplayTableInTheCountingForm) {
    Put<uint32_t>(*rate, 7, 1000); // one unit per count
    Put<double>(*rate, 11, 1000.0);
    Put<int16_t>(*rate, 4, 2);
    uint8_t table[kDisplayTableBytes];
    uint32_t size = 0;
    // A null-free call fills two bytes per count; at precision 2, count 7 is 7.00, giving the
    // digits 700 after a blank.
    ASSERT_TRUE(rate->BuildDisplayTable(table, size, 1)); // always encoding B
    EXPECT_EQ(size, kDisplayTableBytes);
    EXPECT_EQ(table[2 * 7], 0xE7); // 7.00 with m = 100
    EXPECT_EQ(table[2 * 7 + 1], 0x00);
    EXPECT_EQ(table[2 * 3], 0xE3);
}

} // namespace
} // namespace kx
