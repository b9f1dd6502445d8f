// What a template answers for the thermometer's limits and channel records it holds none of, as a caller
// sees it with the library loaded by name: a new template answers the thermometer's defaults (a reading
// delay range, name widths, most counts and one probe channel with the family's specification range), so
// that a database begun from nothing has limits to be edited within; a template that holds records of its
// own keeps answering those; a template or request of no type with defaults answers zeros as before.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kx::platform::LoadLE16;
using kx::platform::LoadLE32;
using kx::platform::StoreLE16;
using kx::platform::StoreLE32;

constexpr uint32_t kInformationSize = 264;
constexpr uint32_t kSettingsSize = 74;
constexpr uint32_t kFileSize = 56;
constexpr uint32_t kChannelSize = 1876;
constexpr uint32_t kDisplaySize = 106;
constexpr uint32_t kLimitsSize = 40;
constexpr uint32_t kThermometer = 7;
constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;

// The channel record as a caller reads it: the channel mask at byte 6, one 108-byte entry per channel type
// from byte 68 with its scale first and its measuring range as doubles at its bytes 58 and 66.
constexpr uint32_t kChannelMask = 6;
constexpr uint32_t kFirstEntry = 68;
constexpr uint32_t kEntrySize = 108;
constexpr uint32_t kRangeLow = 58;
constexpr uint32_t kRangeHigh = 66;

// A record as a caller hands it over: its size first, zeros, and a tail of 0xEE behind it that must stay.
class CallerRecord {
public:
    explicit CallerRecord(uint32_t size, uint32_t type = 0) : bytes_(size + 16, 0xEE) {
        std::memset(bytes_.data(), 0, size);
        StoreLE32(bytes_.data(), size);
        if (type != 0) {
            StoreLE32(bytes_.data() + 4, type);
        }
    }
    uint8_t* get() { return bytes_.data(); }
    uint16_t U16(uint32_t at) const { return LoadLE16(bytes_.data() + at); }
    uint32_t U32(uint32_t at) const { return LoadLE32(bytes_.data() + at); }
    void SetU16(uint32_t at, uint16_t value) { StoreLE16(bytes_.data() + at, value); }
    double Real(uint32_t at) const {
        double value = 0.0;
        std::memcpy(&value, bytes_.data() + at, sizeof value);
        return value;
    }
    void SetReal(uint32_t at, double value) { std::memcpy(bytes_.data() + at, &value, sizeof value); }
    bool TailUntouched() const {
        for (size_t i = LoadLE32(bytes_.data()); i < bytes_.size(); ++i) {
            if (bytes_[i] != 0xEE) {
                return false;
            }
        }
        return true;
    }
    bool ZeroFrom(uint32_t from) const {
        for (size_t i = from; i < LoadLE32(bytes_.data()); ++i) {
            if (bytes_[i] != 0) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
};

// The limits record's fields that the editor reads: offset, name.
struct LimitField {
    uint32_t at;
    const char* name;
};
constexpr LimitField kLimitFields[] = {
    {14, "lowest reading delay"},
    {16, "highest reading delay"},
    {18, "process/location storage width"},
    {20, "password width"},
    {22, "PIN width"},
    {24, "product storage width"},
    {26, "user-name storage width"},
    {28, "most processes/locations"},
    {30, "most products"},
    {32, "most users"},
    {34, "process/location width"},
    {36, "product width"},
    {38, "user-name width"},
};

// The records the database editor reads from a template, with the types it gives them.
struct EditorRecords {
    CallerRecord information{kInformationSize, kThermometer};
    CallerRecord settings{kSettingsSize};
    CallerRecord file{kFileSize};
    CallerRecord channel{kChannelSize};
    CallerRecord display{kDisplaySize};
    CallerRecord limits;
    void* channels[1] = {channel.get()};
    explicit EditorRecords(uint32_t limitsSize = kLimitsSize, uint32_t limitsType = kThermometer)
        : limits(limitsSize, limitsType) {}
};

// The measuring range of the channel named by the highest set bit of the mask, and that channel's scale.
struct ChannelRange {
    bool present = false;
    uint16_t scale = 0;
    double low = 0.0;
    double high = 0.0;
};

ChannelRange RangeOf(const CallerRecord& channel) {
    ChannelRange range;
    const uint16_t mask = channel.U16(kChannelMask);
    if (mask == 0) {
        return range;
    }
    int number = 15;
    while ((mask & (1u << number)) == 0) {
        --number;
    }
    const uint32_t entry = kFirstEntry + static_cast<uint32_t>(number) * kEntrySize;
    range.present = true;
    range.scale = channel.U16(entry);
    range.low = channel.Real(entry + kRangeLow);
    range.high = channel.Real(entry + kRangeHigh);
    return range;
}

class NewTemplateDefaults : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        saved.size = sizeof saved;
        ASSERT_EQ(getApiParams(&saved), 1);
        SetLibraryScale(kCelsius);
    }
    void TearDown() override {
        for (DeviceHandle* handle : handles) {
            closeDevice(handle);
        }
        setApiParams(&saved);
    }

    void SetLibraryScale(uint16_t scale) {
        KxApiParams params = saved;
        params.temperatureScale = scale;
        ASSERT_EQ(setApiParams(&params), 1);
    }

    DeviceHandle* Keep(DeviceHandle* handle) {
        EXPECT_NE(handle, nullptr);
        if (handle != nullptr) {
            handles.push_back(handle);
        }
        return handle;
    }

    // The editor's read of a template: every record, one channel, flag 0.
    void Read(DeviceHandle* handle, EditorRecords& records) {
        ASSERT_EQ(getInfo(handle, records.information.get(), records.settings.get(), records.file.get(), 1,
                          records.channels, records.display.get(), records.limits.get(), 0),
                  1)
            << std::hex << getLastError(handle);
        EXPECT_TRUE(records.information.TailUntouched());
        EXPECT_TRUE(records.channel.TailUntouched());
        EXPECT_TRUE(records.limits.TailUntouched());
    }

    kx::test::LoadedLibrary library;
    kx::test::TempDir folder{"new-template-defaults"};
    KxApiParams saved{};
    std::vector<DeviceHandle*> handles;
    decltype(&Kestralogix_CreateTemplate) createTemplate = KX_RESOLVE(library, Kestralogix_CreateTemplate);
    decltype(&Kestralogix_CreateDevice) createDevice = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
    decltype(&Kestralogix_SaveFile) saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&GetApiParams) getApiParams = KX_RESOLVE(library, GetApiParams);
    decltype(&SetApiParams) setApiParams = KX_RESOLVE(library, SetApiParams);
};

// A new template read as the editor reads a new database: the thermometer's limits and its probe channel,
// whose range holds the limits a user types.
TEST_F(NewTemplateDefaults, ANewTemplateAnswersTheThermometersLimitsAndChannel) {
    DeviceHandle* made = Keep(createTemplate(nullptr));
    ASSERT_NE(made, nullptr);
    EditorRecords records;
    Read(made, records);

    const uint16_t expected[] = {0, 255, 20, 16, 8, 20, 20, 200, 200, 20, 15, 15, 20};
    for (size_t i = 0; i < std::size(kLimitFields); ++i) {
        EXPECT_EQ(records.limits.U16(kLimitFields[i].at), expected[i]) << kLimitFields[i].name;
    }
    EXPECT_EQ(records.limits.U32(0), kLimitsSize);
    EXPECT_EQ(records.limits.U32(4), kThermometer) << "the record keeps its type";

    const ChannelRange range = RangeOf(records.channel);
    ASSERT_TRUE(range.present) << "the probe's channel is named in the mask";
    EXPECT_EQ(range.scale, kCelsius);
    EXPECT_DOUBLE_EQ(range.low, -40.0);
    EXPECT_DOUBLE_EQ(range.high, 300.0);
    EXPECT_EQ(records.channel.U16(kChannelMask) & (records.channel.U16(kChannelMask) - 1), 0)
        << "one channel type, no more";

    // A longer limits record gets the fields behind byte 40 too, a shorter one only what it holds.
    EditorRecords longer(46);
    Read(made, longer);
    EXPECT_EQ(longer.limits.U16(16), 255);
    EXPECT_EQ(longer.limits.U16(44), 15) << "the fourth name limit";
    EditorRecords shorter(36);
    Read(made, shorter);
    EXPECT_EQ(shorter.limits.U16(18), 20);
    EXPECT_EQ(shorter.limits.U16(16), 0) << "a record under 40 bytes gets no fixed limits";
    EXPECT_EQ(shorter.limits.U16(34), 0) << "nor the display widths";
}

// The range comes in the scale the caller's channel entry asks for; an entry that asks for none gets the
// library's scale.
TEST_F(NewTemplateDefaults, TheChannelRangeComesInTheScaleAsked) {
    struct Case {
        const char* name;
        uint16_t libraryScale;
        uint16_t asked; // 0: the entries ask for no scale
        uint16_t scale;
        double low;
        double high;
    };
    const Case cases[] = {
        {"library Celsius, none asked", kCelsius, 0, kCelsius, -40.0, 300.0},
        {"library Fahrenheit, none asked", kFahrenheit, 0, kFahrenheit, -40.0, 572.0},
        {"library Celsius, Fahrenheit asked", kCelsius, kFahrenheit, kFahrenheit, -40.0, 572.0},
        {"library Fahrenheit, Celsius asked", kFahrenheit, kCelsius, kCelsius, -40.0, 300.0},
    };
    DeviceHandle* made = Keep(createTemplate(nullptr));
    ASSERT_NE(made, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLibraryScale(c.libraryScale);
        EditorRecords records;
        for (uint32_t entry = 0; entry < 16 && c.asked != 0; ++entry) {
            records.channel.SetU16(kFirstEntry + entry * kEntrySize, c.asked);
        }
        Read(made, records);
        const ChannelRange range = RangeOf(records.channel);
        ASSERT_TRUE(range.present);
        EXPECT_EQ(range.scale, c.scale);
        // The library converts temperatures in single precision.
        EXPECT_NEAR(range.low, c.low, 1e-4);
        EXPECT_NEAR(range.high, c.high, 1e-4);
    }
}

// Records the template holds are answered as held, given with SetInfo or loaded from a template file; the
// file keeps the limits record but no channel records, so a loaded thermometer template answers the probe's
// channel again.
TEST_F(NewTemplateDefaults, ATemplatesOwnRecordsAreAnsweredAsHeld) {
    DeviceHandle* made = Keep(createTemplate(nullptr));
    ASSERT_NE(made, nullptr);
    EditorRecords own;
    own.limits.SetU16(14, 2);
    own.limits.SetU16(16, 60);
    own.limits.SetU16(30, 3);
    own.channel.SetU16(kChannelMask, 1);
    own.channel.SetU16(kFirstEntry, kCelsius);
    own.channel.SetReal(kFirstEntry + kRangeLow, -10.0);
    own.channel.SetReal(kFirstEntry + kRangeHigh, 50.0);
    ASSERT_EQ(setInfo(made, own.information.get(), own.settings.get(), nullptr, 1, own.channels, own.display.get(),
                      own.limits.get(), 0),
              1)
        << std::hex << getLastError(made);

    EditorRecords held;
    Read(made, held);
    EXPECT_EQ(held.limits.U16(14), 2);
    EXPECT_EQ(held.limits.U16(16), 60);
    EXPECT_EQ(held.limits.U16(30), 3);
    EXPECT_EQ(held.limits.U16(28), 0) << "what the held record leaves 0 stays 0";
    ChannelRange range = RangeOf(held.channel);
    ASSERT_TRUE(range.present);
    EXPECT_EQ(held.channel.U16(kChannelMask), 1);
    EXPECT_DOUBLE_EQ(range.low, -10.0);
    EXPECT_DOUBLE_EQ(range.high, 50.0);

    const std::string path = folder.Path() + "/held.kxt";
    ASSERT_EQ(saveFile(made, path.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(made);
    DeviceHandle* loaded = Keep(createDevice());
    ASSERT_EQ(loadFile(loaded, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(loaded);
    EditorRecords reopened;
    Read(loaded, reopened);
    EXPECT_EQ(reopened.limits.U16(16), 60);
    EXPECT_EQ(reopened.limits.U16(30), 3);
    range = RangeOf(reopened.channel);
    ASSERT_TRUE(range.present);
    EXPECT_DOUBLE_EQ(range.low, -40.0);
    EXPECT_DOUBLE_EQ(range.high, 300.0);
}

// Only a request or template of the thermometer's type gets its defaults: a limits record of another type,
// or records that name no type to a template made from no device, come back zero as before.
TEST_F(NewTemplateDefaults, OtherTypesGetNoThermometerDefaults) {
    DeviceHandle* made = Keep(createTemplate(nullptr));
    ASSERT_NE(made, nullptr);

    EditorRecords otherType(kLimitsSize, 5);
    StoreLE32(otherType.information.get() + 4, 5);
    Read(made, otherType);
    EXPECT_TRUE(otherType.limits.ZeroFrom(8));
    EXPECT_EQ(otherType.limits.U32(4), 5u);
    EXPECT_TRUE(otherType.channel.ZeroFrom(4));

    EditorRecords untyped(kLimitsSize, 0);
    StoreLE32(untyped.information.get() + 4, 0);
    Read(made, untyped);
    EXPECT_TRUE(untyped.limits.ZeroFrom(4));
    EXPECT_TRUE(untyped.channel.ZeroFrom(4));

    // A template made from a device of another type answers no thermometer records even when asked for them.
    EditorRecords fromOther(kLimitsSize, 5);
    StoreLE32(fromOther.information.get() + 4, 5);
    ASSERT_EQ(setInfo(made, fromOther.information.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
    EditorRecords asked;
    Read(made, asked);
    EXPECT_TRUE(asked.limits.ZeroFrom(8));
    EXPECT_TRUE(asked.channel.ZeroFrom(4));
}

} // namespace
