// The brand-word 1.00 data file in process: its fields decoded from hand-laid headers (serial texts, channel
// bits, intervals, trip numbers, start times, the humidity table's counts), and whole files written by the
// fixture writer loaded into a type-1 device whose logging settings follow the file.
#include "files/KelvraDataFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/ChannelHumidity.h"
#include "devices/loggers/type1/Type1Model.h"
#include "files/DataFile.h"
#include "files/KelvraDataFileLayout.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using platform::LoadLE32;
using platform::StoreLE16;

// The first part is padded to four digits and the second to two while both fit, so 12 and 7 give
// "0012-07". A part outside its range is neither cut nor wrapped: 123 stays three digits long, and
// -5 keeps its own sign behind the separating dash, which gives "7305--5".
TEST(KelvraSerialText, FourDigitsAndTwoInRangeElseBothPartsWhole) {
    struct Case {
        uint32_t first;
        int16_t second;
        const char* text;
    };
    // The last row takes the largest unsigned 32-bit first part and the smallest signed 16-bit
    // second part, so a conversion through a narrower or differently signed type would show up
    // here.
    const Case cases[] = {
        {7305, 42, "7305-42"},   {12, 7, "0012-07"},
        {0, 0, "0000-00"},       {9999, 99, "9999-99"},
        {7305, 123, "7305-123"}, {7305, -5, "7305--5"},
        {12345, 42, "12345-42"}, {4294967295u, -32768, "4294967295--32768"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelvra::SerialText(c.first, c.second), c.text) << c.first << " " << c.second;
    }
}

// A header of one enabled temperature channel at 5 minutes, started 5 March 2024 10:00:00.
struct Header {
    // Zeroed, so whatever the constructor leaves alone reads as an absent channel, a zero length
    // or a zero count. A test then only has to set the bytes it is about.
    uint8_t bytes[kelvra::kHeaderSize] = {};
    Header() {
        // Eleven characters without the terminating null, because byte 11 is already the first
        // channel's present flag.
        std::memcpy(bytes, "kelvra 1.00", 11);
        // Three runs of four flags follow the magic, one flag per channel position: present from
        // byte 11, enabled from 15, humidity from 19.
        bytes[11] = 1;
        bytes[15] = 1;
        const uint16_t start[6] = {2024, 3, 5, 10, 0, 0};
        // Six little-endian words from byte 23: year at 23, month at 25, day at 27, hour at 29,
        // minute at 31 and second at 33. The start time cases below overwrite single words by
        // these offsets.
        for (int k = 0; k < 6; ++k) {
            StoreLE16(bytes + 23 + 2 * k, start[k]);
        }
        // Count 5 with unit 1 in byte 59 is five minutes, the 300 seconds expected wherever a case
        // leaves the interval alone.
        bytes[48] = 5;
        bytes[59] = 1;
        bytes[206] = 2;
        bytes[207] = 1;
    }
    // Stores the trip number as text, with its length in byte 81 and the digits from byte 82
    // without a terminator. Twenty characters are the most a header may announce, and the text is
    // copied unchecked, so callers must stay within that.
    void Trip(const char* digits) {
        bytes[81] = static_cast<uint8_t>(std::strlen(digits));
        std::memcpy(bytes + 82, digits, std::strlen(digits));
    }
    // Returns the decoder's code, 0 for an accepted header. The reason text is dropped, since the
    // tests compare codes only.
    uint32_t Decode(KelvraFileContent& content) const {
        std::string why;
        return kelvra::DecodeHeader(bytes, content, why);
    }
};

// The channels are the present ones in file order: the mask has a bit per channel by that order, and the channel
// before a humidity channel is the present one before it.
TEST(KelvraHeader, AnEnabledHumidityChannelEnablesTheChannelBeforeItButTheFirstHasNone) {
    struct Case {
        const char* name;
        uint8_t present[4], enabled[4], humidity[4];
        uint32_t mask;
        uint16_t count;
        // Indexed by file position like the three flag arrays, while the mask counts present
        // channels only. The two differ as soon as an absent channel lies between present ones.
        bool enabledAfter[4];
    };
    // Take "humidity at position 4": positions 1, 3 and 4 are present and get bits 0, 1 and 2. The
    // enabled humidity channel sets bit 2 and pulls in the present channel before it, bit 1, so
    // the mask is 0x6 and positions 3 and 4 end up enabled. The last row shows that a disabled
    // humidity channel pulls in nothing, and that a header with no enabled channel still decodes.
    const Case cases[] = {
        {"temperature only", {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, 0x1, 2, {1, 0, 0, 0}},
        {"humidity at position 2", {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, 0x3, 2, {1, 1, 0, 0}},
        {"humidity at position 1", {1, 1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, 0x1, 2, {1, 0, 0, 0}},
        {"humidity at position 4", {1, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0x6, 3, {0, 0, 1, 1}},
        {"humidity after an absent channel", {1, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, 0x3, 2, {1, 0, 1, 0}},
        {"four channels, two enabled", {1, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}, 0xA, 4, {0, 1, 0, 1}},
        {"a disabled humidity channel", {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, 0x0, 2, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Header h;
        for (int i = 0; i < 4; ++i) {
            h.bytes[11 + i] = c.present[i];
            h.bytes[15 + i] = c.enabled[i];
            h.bytes[19 + i] = c.humidity[i];
        }
        KelvraFileContent content;
        ASSERT_EQ(h.Decode(content), 0u) << c.name;
        EXPECT_EQ(content.activeMask, c.mask) << c.name;
        EXPECT_EQ(content.channelCount, c.count) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(content.channels[i].enabled, c.enabledAfter[i]) << c.name << " channel " << i;
        }
    }
}

TEST(KelvraHeader, IntervalsTripNumbersAndStartTimes) {
    struct Case {
        const char* name;
        // Edits a header that is valid as built, so a refusal can only come from what the row
        // changes.
        std::function<void(Header&)> change;
        uint32_t code;
        uint32_t interval;
        uint16_t trip;
    };
    // Units 2 and 3 are hours and days, so count 5 gives 18000 seconds with unit 2. Leading zeros
    // are allowed up to twenty digits, but the value must fit 16 bits: 65535 passes and 65536 is
    // refused. Twenty nines exceed even 64 bits, so they must be refused and not wrap to a small
    // number. Dates are checked against the calendar: 29 February exists in 2024 and not in 2023.
    const Case cases[] = {
        {"unit 2 count 5", [](Header& h) { h.bytes[59] = 2; }, 0, 18000, 0},
        {"unit 3", [](Header& h) { h.bytes[59] = 3; }, 0, 5 * 86400, 0},
        {"unit 9 counts as seconds", [](Header& h) { h.bytes[59] = 9; }, 0, 5, 0},
        {"count 255 days", [](Header& h) { h.bytes[48] = 255, h.bytes[59] = 3; }, 0, 255 * 86400, 0},
        {"count 0", [](Header& h) { h.bytes[48] = 0; }, kErrorFileCorrupt, 0, 0},
        {"trip 65535", [](Header& h) { h.Trip("65535"); }, 0, 300, 65535},
        {"trip 000000000000000000042", [](Header& h) { h.Trip("00000000000000000042"); }, 0, 300, 42},
        {"trip 65536", [](Header& h) { h.Trip("65536"); }, kErrorFileCorrupt, 0, 0},
        {"trip 99999999999999999999", [](Header& h) { h.Trip("99999999999999999999"); }, kErrorFileCorrupt, 0, 0},
        {"trip 1 2", [](Header& h) { h.Trip("1 2"); }, kErrorFileCorrupt, 0, 0},
        {"trip -1", [](Header& h) { h.Trip("-1"); }, kErrorFileCorrupt, 0, 0},
        {"trip length 21", [](Header& h) { h.bytes[81] = 21; }, kErrorFileCorrupt, 0, 0},
        {"description length 21", [](Header& h) { h.bytes[60] = 21; }, kErrorFileCorrupt, 0, 0},
        {"29 February 2024", [](Header& h) { StoreLE16(h.bytes + 25, 2), StoreLE16(h.bytes + 27, 29); }, 0, 300, 0},
        {"29 February 2023",
         [](Header& h) { StoreLE16(h.bytes + 23, 2023), StoreLE16(h.bytes + 25, 2), StoreLE16(h.bytes + 27, 29); },
         kErrorFileCorrupt, 0, 0},
        {"month 0", [](Header& h) { StoreLE16(h.bytes + 25, 0); }, kErrorFileCorrupt, 0, 0},
        {"day 0", [](Header& h) { StoreLE16(h.bytes + 27, 0); }, kErrorFileCorrupt, 0, 0},
        {"minute 60", [](Header& h) { StoreLE16(h.bytes + 31, 60); }, kErrorFileCorrupt, 0, 0},
        {"second 65535", [](Header& h) { StoreLE16(h.bytes + 33, 65535); }, kErrorFileCorrupt, 0, 0},
    };
    for (const Case& c : cases) {
        Header h;
        c.change(h);
        KelvraFileContent content;
        ASSERT_EQ(h.Decode(content), c.code) << c.name;
        // Fields are compared for accepted headers only; the zeros in the refused rows are never
        // looked at.
        if (c.code == 0) {
            EXPECT_EQ(content.intervalSeconds, c.interval) << c.name;
            EXPECT_EQ(content.tripNumber, c.trip) << c.name;
        }
    }
}

TEST(KelvraHumidityTable, AtMostFifteenPointsOfThirteenSubValues) {
    KelvraFileContent content;
    // A count byte, then six little-endian words with the values 1 to 6, so the last word read
    // back must be 6.
    uint8_t header[kelvra::kHumidityHeaderSize] = {15, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    uint32_t count = 0;
    std::string why;
    ASSERT_EQ(kelvra::DecodeHumidityHeader(header, content, count, why), 0u);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(content.humidityHeader[5], 6u);
    // 15 is the last count accepted. 16 is the first one refused, and 255 is the largest the byte
    // can hold.
    header[0] = 16;
    EXPECT_EQ(kelvra::DecodeHumidityHeader(header, content, count, why), kErrorFileCorrupt);
    header[0] = 255;
    EXPECT_EQ(kelvra::DecodeHumidityHeader(header, content, count, why), kErrorFileCorrupt);

    // Thirteen sub-values take 3 + 39 bytes; the values are tenths.
    uint8_t point[kelvra::kPointSize] = {};
    point[0] = 13;
    // The value is a signed word in tenths: the cast stores the bit pattern of -125, which must
    // come back as -12.5 and not as a large positive number.
    StoreLE16(point + 1, static_cast<uint16_t>(-125));
    // Each sub-value is three bytes, a word in tenths and then a code byte. For the last one, k =
    // 12, the word is 1201, read as 120.1, and its code 13 lands in byte 41, the last of the 42 in
    // use.
    for (int k = 0; k < 13; ++k) {
        StoreLE16(point + 3 + 3 * k, static_cast<uint16_t>(100 * k + 1));
        point[5 + 3 * k] = static_cast<uint8_t>(k + 1);
    }
    ASSERT_EQ(kelvra::DecodeHumidityPoint(point, content, why), 0u);
    ASSERT_EQ(content.humidityPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(content.humidityPoints[0].value, -12.5);
    EXPECT_DOUBLE_EQ(content.humidityPoints[0].subValues[12], 120.1);
    EXPECT_EQ(content.humidityPoints[0].codes[12], 13);
    // A fourteenth sub-value is refused before anything is appended, so the list keeps the single
    // point from the accepted call.
    point[0] = 14;
    EXPECT_EQ(kelvra::DecodeHumidityPoint(point, content, why), kErrorFileCorrupt);
    EXPECT_EQ(content.humidityPoints.size(), 1u);
}

// Whole files from the fixture writer, loaded into a type-1 device.
class KelvraLoad : public testing::Test {
protected:
    // Turns a JSON state into a data file by running the Python fixture writer. Both file names
    // are fixed, so each call replaces the file of the call before; load one before writing the
    // next.
    std::string Write(const std::string& json) {
        const std::string state = dir.File("state.json");
        // The stream is a temporary that closes at the end of this statement, so the JSON is on
        // disk before the script starts.
        std::ofstream(state) << json;
        const std::string path = dir.File("file.kvr");
        const std::string command = "python3 '" KX_SOURCE_DIR "/tools/loggers/type1/fixtures/kelvra_data_file.py' '" +
                                    state + "' '" + path + "' 2>&1";
        // A failed run is reported with its command but doesn't stop here; the path is returned
        // anyway, and the load that follows fails as well.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    // Loads the file: the device (null when refused) and the reader's code.
    std::unique_ptr<DeviceBase> Load(const std::string& path, uint32_t& code) {
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), FileStream::kOpenRead);
        // When the file can't be opened the function returns before it sets the code, so the
        // caller's value stays as it was.
        EXPECT_NE(file, nullptr);
        if (!file) {
            return nullptr;
        }
        DeviceBase* device = nullptr;
        const int32_t loaded = file->LoadIntoDevice(&device, 0);
        code = connection->errorCode;
        // The return value and the device pointer must agree: a device exists exactly when the
        // load reports success.
        EXPECT_EQ(loaded != 0, device != nullptr);
        // The file object goes away when this function returns, so its decoded content is kept in
        // the fixture, where tests read it after the load. Each load replaces the content of the
        // one before.
        if (auto* kelvra = dynamic_cast<KelvraDataFile*>(file.get())) {
            content = kelvra->Content();
        }
        // The caller owns the device from here on, and it has to work without the file it was
        // loaded from.
        return std::unique_ptr<DeviceBase>(device);
    }

    // The interval the loaded device reports in its readings header.
    uint32_t Interval(DeviceBase& device) {
        // The buffer announces its own size, 56, in its first word before the call; the interval
        // is read back from the 32-bit word at byte 16.
        std::vector<uint8_t> download(56);
        platform::StoreLE32(download.data(), 56);
        InformationRequest request;
        request.download = download.data();
        EXPECT_EQ(device.GetInfo(&request, 0), 1);
        return LoadLE32(download.data() + 16);
    }

    test::TempDir dir{"kelvra-load"};
    // The tests hold their devices in local variables, which are destroyed before the fixture, so
    // this connection outlives each device loaded through it.
    test::ScopedConnection connection;
    KelvraFileContent content;
};

// Every interval the file holds is the device's, whatever a logger's own fields could keep; below a minute the
// start command carries the seconds option (bit 2 of its option byte).
TEST_F(KelvraLoad, EveryIntervalTheFileHoldsIsTheDevices) {
    struct Case {
        const char* name;
        const char* json;
        uint32_t interval;
    };
    // The longest interval, 255 days, is 22032000 seconds or 367200 minutes, more than 16 bits
    // hold in either unit. The rows of 59 and 60 seconds lie on either side of the one-minute
    // limit for the seconds option.
    const Case cases[] = {
        {"unit 2 count 4", R"({"version": [2, 1], "interval": [4, 2], "readings": [[70], [71]]})", 14400},
        {"unit 2 count 5", R"({"version": [2, 1], "interval": [5, 2], "readings": [[70], [71]]})", 18000},
        {"unit 1 count 255", R"({"version": [3, 1], "interval": [255, 1]})", 255 * 60},
        {"unit 3 count 255", R"({"version": [4, 0], "interval": [255, 3]})", 255 * 86400},
        {"generation 9, 30 seconds", R"({"version": [9, 0], "interval": [30, 0], "readings": [[70]]})", 30},
        {"generation 9, unit 9 counts as seconds", R"({"version": [9, 0], "interval": [90, 9]})", 90},
        {"generation 2, 59 seconds", R"({"version": [2, 1], "interval": [59, 0]})", 59},
        {"generation 1, 60 seconds", R"({"version": [1, 0], "interval": [60, 0]})", 60},
    };
    for (const Case& c : cases) {
        uint32_t code = 0;
        std::unique_ptr<DeviceBase> device = Load(Write(c.json), code);
        ASSERT_NE(device, nullptr) << c.name << " " << std::hex << code;
        EXPECT_EQ(content.intervalSeconds, c.interval) << c.name;
        // The same number is checked at both ends: as decoded from the file, and as the device
        // reports it after loading.
        EXPECT_EQ(Interval(*device), c.interval) << c.name;
        auto* model = dynamic_cast<Type1Model*>(device->Model());
        ASSERT_NE(model, nullptr);
        // The option depends on the length of the interval and not on the file's unit: 90 seconds
        // under unit 9 leaves the bit clear, while 30 and 59 seconds set it.
        EXPECT_EQ((model->StartOptions() & 0x04) != 0, c.interval < 60) << c.name;
    }
}

// The humidity table goes to the first humidity channel: its six header words into words 1, 2, 4, 5, 6 and 7 of
// the channel's seven (the third stays 0) and its points, values in tenths; a later humidity channel has none.
TEST_F(KelvraLoad, TheHumidityTableGoesToTheFirstHumidityChannel) {
    const char* json = R"({"version": [4, 0], "channels": [{"present": 1, "enabled": 1, "setting": 9},
        {"present": 1, "enabled": 1, "humidity": 1}, {"present": 1, "humidity": 1}],
        "humidity": {"header": [11, 22, 33, 44, 55, 66], "points": [{"value": -125, "subs": [[0, 0], [1000, 250]]},
                                                                   {"value": 300, "subs": [[50, 10]]}]},
        "readings": [[100, 120, 7]]})";
    uint32_t code = 0;
    std::unique_ptr<DeviceBase> device = Load(Write(json), code);
    ASSERT_NE(device, nullptr) << std::hex << code;
    // As loaded, and as made again from the records the device keeps when it is asked for its information.
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "after an information read" : "as loaded");
        if (asked) {
            EXPECT_NE(Interval(*device), 0u);
        }
        // Fetched anew in each pass, since the read above may have replaced the channel objects.
        // Slot 0 is the temperature channel, so the two humidity channels are slots 1 and 2.
        auto* first = static_cast<HumidityChannel*>(device->State()->GetOwned(1));
        auto* second = static_cast<HumidityChannel*>(device->State()->GetOwned(2));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(first->GetChannelType(), kChannelHumidity);
        const uint16_t header[7] = {11, 22, 0, 33, 44, 55, 66};
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(first->TableHeader()[k], header[k]) << k;
            EXPECT_EQ(second->TableHeader()[k], 0u) << k;
        }
        // The pair [1000, 250] is a value in tenths and a count, so it becomes 100.0 with count
        // 250; in the second point [50, 10] becomes 5.0 with count 10.
        ASSERT_EQ(first->PointCount(), 2);
        EXPECT_DOUBLE_EQ(first->Points()[0].key, -12.5);
        ASSERT_EQ(first->Points()[0].pairCount, 2u);
        EXPECT_EQ(first->Points()[0].pairs[1].count, 250u);
        EXPECT_DOUBLE_EQ(first->Points()[0].pairs[1].value, 100.0);
        EXPECT_DOUBLE_EQ(first->Points()[1].key, 30.0);
        EXPECT_EQ(first->Points()[1].pairs[0].count, 10u);
        EXPECT_DOUBLE_EQ(first->Points()[1].pairs[0].value, 5.0);
        EXPECT_EQ(second->PointCount(), 0);
        // The file has three present channels, so the slot after them stays empty.
        EXPECT_EQ(device->State()->GetOwned(3), nullptr);
    }
}

TEST_F(KelvraLoad, ATemperatureFileEndsAfterItsReadingsAndKeepsItsSerialText) {
    const char* json = R"({"serial": [7305, 42], "channels": [{"present": 1, "enabled": 1}, {"present": 1}],
                           "readings": [[1, 2], [3, 4], [5, 6]]})";
    uint32_t code = 0;
    const std::string path = Write(json);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at its end, the stream's position is the file size: the header and one byte for each
    // of two channels in three readings, with nothing behind them.
    EXPECT_EQ(static_cast<size_t>(in.tellg()), kelvra::kHeaderSize + 3 * 2u);
    // The device is dropped at once; the checks below use the content this load left in the
    // fixture.
    ASSERT_NE(Load(path, code), nullptr);
    EXPECT_EQ(content.serialText, "7305-42");
    EXPECT_FALSE(content.HasHumidity());
    // Readings stay raw bytes in file order, one reading after another with its channels side by
    // side.
    EXPECT_EQ(content.readings, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    // A humidity table behind a file without a humidity channel is no part of it.
    ASSERT_EQ(
        Load(Write(R"({"channels": [{"present": 1, "enabled": 1}], "tail": "000000000000000000000000000000"})"), code),
        nullptr);
    // Bytes left over behind the readings make the whole file corrupt; they are not skipped.
    EXPECT_EQ(code, kErrorFileCorrupt);
}

// The word below 30 is the settings flag the start carries: the status record's flag bit 0.
TEST_F(KelvraLoad, TheBelowThirtyWordGivesStatusFlagBitZero) {
    // 29 and 30 are the two sides of the limit: 29 still sets the flag and 30 doesn't.
    for (const int word : {12, 29, 30, 100}) {
        uint32_t code = 0;
        std::unique_ptr<DeviceBase> device =
            Load(Write(R"({"readings": [[70]], "below30": )" + std::to_string(word) + "}"), code);
        ASSERT_NE(device, nullptr) << word;
        std::vector<uint8_t> information(264);
        // As with the readings header, the buffer's first word states its size before the call.
        platform::StoreLE32(information.data(), 264);
        InformationRequest request;
        request.information = information.data();
        ASSERT_EQ(device->GetInfo(&request, 0), 1);
        // Only bit 0 of the word at byte 24 is compared, so other status flags may have any value.
        EXPECT_EQ(platform::LoadLE16(information.data() + 24) & 1, word < 30 ? 1 : 0) << word;
    }
}

// The fuzz target's seeds (files behind their magic) are files that load.
TEST_F(KelvraLoad, TheFuzzSeedsLoad) {
    const std::string folder = KX_SOURCE_DIR "/fuzz/corpus/KelvraDataFile/";
    for (const char* name : {"gen1-one-sensor", "gen2-two-sensors", "gen3-humidity", "gen4-empty", "gen9-seconds-hours",
                             "gen9-seconds", "gen3-table-13-points", "gen2-three-channels-hours",
                             "gen4-four-channels-days", "gen9-humidity-first-seconds", "gen3-no-readings-unit-9"}) {
        std::ifstream in(folder + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = dir.File(name);
        // The seeds are stored without the eleven magic bytes, so these are put back in front to
        // make a whole file. Binary mode keeps the body unchanged, and the temporary stream closes
        // before the load opens the path.
        std::ofstream(path, std::ios::binary) << "kelvra 1.00" << body;
        uint32_t code = 0;
        // A seed that fails to load is reported by name and the loop goes on, so one run shows
        // each such seed; a seed that can't be opened ends the test above.
        EXPECT_NE(Load(path, code), nullptr) << name << " " << std::hex << code;
    }
}

} // namespace
} // namespace kx
