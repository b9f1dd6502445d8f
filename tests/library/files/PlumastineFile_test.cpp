// The Plumastine data file read in process: its header check at open, the log loaded into a type-4 device
// (records, limits in each unit, the custom-data texts), and bad input, from files that the format's fixture
// writer makes (tools/loggers/type4/fixtures/plumastine_file.py).
#include "files/PlumastineFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/OptionsSettings.h"
#include "files/DataFile.h"
#include "files/PlumastineContent.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/files/PlumastineFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kx {
namespace {

using platform::LoadLE16;
using platform::LoadLE32;
using test::plumastine::PutBytes;
using test::plumastine::ReadBytes;
using test::plumastine::WriteFile;

constexpr uint32_t kRead = FileStream::kOpenRead;
// The temperature entry of a channel record (channel kind 8).
constexpr int kTemperatureEntry = 3;

// A type-4 logger of version 2.1 with one channel, ten readings, ten minutes apart.
std::string State(const std::string& channel = R"({"sensor": 2, "low": 350, "high": 450, "hysteresis": 10,
                                                   "name": "Cold room", "unit": "°F"})",
                  const std::string& more = "") {
    return R"({"version": "2.1", "capacity": 2000, "year_offset": 30, "interval": 10, "serial": "0C 12 30 45",
               "text16": "Walk-in", "password": "12", "start": "2024-03-06T06:20:00",
               "latest": "2024-03-06T08:00:00", "clock": "2024-03-06T08:03:00",
               "readings": [60, 61, 62, 63, 64, 65, 66, 67, 68, 69], "texts": ["Checked by", "Kitchen 2"],
               "channels": [)" +
           channel + "]" + more + "}";
}

std::string Forged(const std::string& forge) {
    return State(R"({"sensor": 2, "low": 350, "high": 450, "hysteresis": 10})", R"(, "forge": )" + forge);
}

class PlumastineFileTest : public testing::Test {
protected:
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    void TearDown() override {
        GetOptionsSettings().lib.flags = savedFlags;
        ConnectionRecord::Destroy(connection);
    }

    std::string Write(const std::string& state, const std::string& name = "log.plm") {
        const std::string path = folder.File(name);
        EXPECT_TRUE(WriteFile(state, path));
        return path;
    }
    // Opens and loads the file; the device, or null with the error left in the connection.
    std::unique_ptr<DeviceBase> Load(const std::string& path, uint32_t cycle = 0) {
        std::unique_ptr<FileStream> file = OpenDataFile(connection, path.c_str(), kRead);
        if (!file) {
            return nullptr;
        }
        DeviceBase* device = reinterpret_cast<DeviceBase*>(1);
        const int32_t loaded = file->LoadIntoDevice(&device, cycle);
        EXPECT_EQ(loaded != 0, device != nullptr);
        return std::unique_ptr<DeviceBase>(loaded != 0 ? device : nullptr);
    }
    std::string Context() const { return connection->errorContext; }

    struct Records {
        std::vector<uint8_t> information = std::vector<uint8_t>(264);
        std::vector<uint8_t> memory = std::vector<uint8_t>(74);
        std::vector<uint8_t> download = std::vector<uint8_t>(56);
        std::vector<uint8_t> display = std::vector<uint8_t>(52);
        ChannelRecord channel{};
        void* channels[1] = {&channel};
    };
    // The device's information with the channel's temperature entry asked in the scale.
    bool Info(DeviceBase& device, Records& r, uint16_t scale) {
        for (std::vector<uint8_t>* record : {&r.information, &r.memory, &r.download, &r.display}) {
            platform::StoreLE32(record->data(), static_cast<uint32_t>(record->size()));
        }
        r.channel.size = ChannelRecord::kSize;
        r.channel.entries[kTemperatureEntry].scale = scale;
        InformationRequest request;
        request.information = r.information.data();
        request.memory = r.memory.data();
        request.download = r.download.data();
        request.display = r.display.data();
        request.channels = r.channels;
        request.channelCount = 1;
        return device.GetInfo(&request, 0) != 0;
    }

    test::TempDir folder{"plumastine"};
    ConnectionRecord* connection = nullptr;
    uint32_t savedFlags = GetOptionsSettings().lib.flags;
};

// The header is checked when the file is opened: three zero bytes at 21 and a version the type-4 family
// knows (the version byte 12 is offered as 1.2).
TEST_F(PlumastineFileTest, TheHeaderIsCheckedAtOpen) {
    struct Case {
        const char* name;
        std::string state;
        uint32_t code; // 0: opens
    };
    const Case cases[] = {
        {"version 2.1", State(), 0},
        {"version 1.2", R"({"version": "1.2", "channels": [{"sensor": 1}], "readings": [7]})", 0},
        {"a non-zero byte at 22", Forged(R"({"zero_bytes": [0, 1, 0]})"), kErrorFileVersion},
        {"version 1.4", Forged(R"({"version_byte": 14})"), kErrorFileVersion},
        {"version 3.0", Forged(R"({"version_byte": 30})"), kErrorFileVersion},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases) {
        files.emplace_back(c.state, folder.File("header" + std::to_string(files.size()) + ".plm"));
    }
    ASSERT_TRUE(test::plumastine::WriteFiles(files));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string& path = files[i].second;
        std::unique_ptr<FileStream> file = OpenDataFile(connection, path.c_str(), kRead);
        if (c.code != 0) {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(connection->errorCode, c.code);
            EXPECT_EQ(Context(), path);
            continue;
        }
        ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
        // The kind callers have always seen for this file: the brand-word data file's.
        EXPECT_EQ(file->GetKind(), kKindKelvraDataFile);
        FileAttributes attributes{16, 0, 0, 0, 0};
        ASSERT_EQ(file->GetAttributes(&attributes), 1);
        EXPECT_EQ(attributes.kind, kKindKelvraDataFile);
    }
    EXPECT_STREQ(PlumastineFile::GetMagic(), "Plumastine Data File");
}

// The loaded device answers the logger the file was written from: the readings' count, interval and times,
// the serial text, the password, the limits, and the two texts as the custom-data record.
TEST_F(PlumastineFileTest, TheLogLoadsIntoATypeFourDevice) {
    std::unique_ptr<DeviceBase> device = Load(Write(State()));
    ASSERT_NE(device, nullptr) << std::hex << connection->errorCode << " " << Context();
    Records r;
    ASSERT_TRUE(Info(*device, r, kScaleFahrenheit)) << std::hex << connection->errorCode;
    EXPECT_EQ(LoadLE32(r.download.data() + 12), 10u) << "readings";
    EXPECT_EQ(LoadLE32(r.download.data() + 16), 600u) << "interval";
    // The first reading, nine intervals before the latest.
    EXPECT_EQ(LoadLE16(r.download.data() + 20), 2024);
    EXPECT_EQ(LoadLE16(r.download.data() + 28), 6);
    EXPECT_EQ(LoadLE16(r.download.data() + 30), 30);
    const std::string information(r.information.begin(), r.information.end());
    EXPECT_NE(information.find("Walk-in"), std::string::npos) << "the logger's text";
    const ChannelRecordEntry& entry = r.channel.entries[kTemperatureEntry];
    EXPECT_DOUBLE_EQ(entry.lowLimit, 35.0);
    EXPECT_DOUBLE_EQ(entry.highLimit, 45.0);
    EXPECT_DOUBLE_EQ(entry.classWidth, 1.0);
    char password[8] = {};
    EXPECT_EQ(device->GetPassword(password, 0xFFFF, sizeof password, 0), 1);
    EXPECT_STREQ(password, "12");

    uint8_t custom[518] = {};
    ASSERT_EQ(device->GetCustomData(custom, sizeof custom), 518u);
    EXPECT_EQ(LoadLE32(custom), 518u);
    EXPECT_EQ(LoadLE16(custom + 4), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(custom + 6), "Checked by");
    EXPECT_STREQ(reinterpret_cast<const char*>(custom + 6 + 256), "Kitchen 2");
}

// The unit text names the scale the logger showed its limits in. Values in whole degrees Fahrenheit are
// whole numbers on that scale (rounded there, halves away from zero); values with tenths are kept as they
// are. The logger keeps tenths of a degree Fahrenheit, which is all a kelvin value can come back as.
TEST_F(PlumastineFileTest, LimitsFollowTheUnitText) {
    struct Case {
        const char* name;
        const char* unit;
        int low, high, hysteresis; // tenths of a degree Fahrenheit, as written
        uint16_t scale;
        double lowOut, highOut, hysteresisOut, tolerance;
    };
    const Case cases[] = {
        {"°F whole", "°F", 350, 450, 10, kScaleFahrenheit, 35.0, 45.0, 1.0, 1e-9},
        {"°F tenths", "°F", 355, 451, 15, kScaleFahrenheit, 35.5, 45.1, 1.5, 1e-9},
        {"°C whole: 40 °F is 4 °C", "°C", 400, 500, 10, kScaleCelsius, 4.0, 10.0, 1.0, 1e-6},
        {"°C tenths are kept", "°C", 401, 500, 10, kScaleCelsius, 4.5, 10.0, 0.5555555555, 1e-6},
        {"K whole: 40 °F is 278 K", "K", 400, 500, 10, kScaleKelvin, 278.0, 283.0, 1.0, 0.06},
        {"K tenths are kept", "K", 405, 500, 10, kScaleKelvin, 277.872222, 283.15, 0.5555555555, 1e-5},
        {"an unknown text keeps Fahrenheit", "deg", 400, 500, 10, kScaleCelsius, 4.4444444, 10.0, 0.5555555555, 1e-6},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases) {
        const std::string channel = R"({"sensor": 2, "unit": ")" + std::string(c.unit) + R"(", "low": )" +
                                    std::to_string(c.low) + R"(, "high": )" + std::to_string(c.high) +
                                    R"(, "hysteresis": )" + std::to_string(c.hysteresis) + "}";
        files.emplace_back(State(channel), folder.File("limits" + std::to_string(files.size()) + ".plm"));
    }
    ASSERT_TRUE(test::plumastine::WriteFiles(files));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::unique_ptr<DeviceBase> device = Load(files[i].second);
        ASSERT_NE(device, nullptr) << std::hex << connection->errorCode;
        Records r;
        ASSERT_TRUE(Info(*device, r, c.scale));
        const ChannelRecordEntry& entry = r.channel.entries[kTemperatureEntry];
        EXPECT_EQ(entry.scale, c.scale);
        EXPECT_NEAR(entry.lowLimit, c.lowOut, c.tolerance);
        EXPECT_NEAR(entry.highLimit, c.highOut, c.tolerance);
        EXPECT_NEAR(entry.classWidth, c.hysteresisOut, c.tolerance);
    }
}

// A file holds one log: any other cycle is refused with its number.
TEST_F(PlumastineFileTest, OnlyLogCycleZeroLoads) {
    const std::string path = Write(State());
    EXPECT_EQ(Load(path, 1), nullptr);
    EXPECT_EQ(connection->errorCode, kErrorLogCycleMissing);
    EXPECT_EQ(connection->extendedError, 1u);
    EXPECT_EQ(Context(), path);
}

// Every forged field is refused as a corrupt file with the path, before anything is allocated for it;
// the checksum only when checksums are verified.
TEST_F(PlumastineFileTest, ForgedFieldsAreACorruptFile) {
    struct Case {
        const char* name;
        std::string state;
        const char* reason; // the decoder's, or null when the decoder takes the bytes and the load refuses them
    };
    const Case cases[] = {
        {"a channel block without its marker", Forged(R"({"marker": 0})"),
         "a channel block does not begin with its marker"},
        {"seventeen channels", Forged(R"({"channel_count": 17})"), "the channel count is above 16"},
        {"two channels on a one-channel logger", State(R"({"sensor": 2}, {"sensor": 3})"), nullptr},
        {"a width of 0 bits", Forged(R"({"bits": 0})"), "the width of a reading is not 1 to 32 bits"},
        {"a width of 33 bits", Forged(R"({"bits": 33})"), "the width of a reading is not 1 to 32 bits"},
        {"a width of 16 bits, which the logger does not keep", Forged(R"({"bits": 16, "reading_count": 5})"), nullptr},
        {"65535 readings in a file of ten", Forged(R"({"reading_count": 65535})"),
         "the readings run past the end of the file"},
        {"2^32 - 1 readings of 32 bits", Forged(R"({"reading_count": 4294967295, "bits": 32})"),
         "the reading count is above 65535"},
        {"an interval of 49711 days", Forged(R"({"unit_code": 5, "unit_count": 49711})"),
         "the logging interval does not fit 32 bits"},
        {"an interval of 49710 days, past the logger's minutes", Forged(R"({"unit_code": 5, "unit_count": 49710})"),
         nullptr},
        {"an interval of 90 seconds", Forged(R"({"unit_code": 2, "unit_count": 90})"), nullptr},
        {"a text of 65535 characters", Forged(R"({"text_lengths": [65535, null]})"),
         "a text is longer than 255 characters"},
        {"a second text past the file", Forged(R"({"text_lengths": [null, 200]})"),
         "a text runs past the end of the file"},
        {"bytes after the checksum", Forged(R"({"tail": 1})"), "bytes follow the checksum"},
        {"a wrong checksum", Forged(R"({"checksum": 1})"), nullptr},
        {"an identity of another version than the header's", Forged(R"({"version_byte": 20})"), nullptr},
        {"a wrapped memory", State(R"({"sensor": 2})", R"(, "option_byte": 8)"), nullptr},
        {"more readings than the memory holds", State(R"({"sensor": 2})", R"(, "capacity": 0)"), nullptr},
        {"a limit beyond 16 bits of tenths", State(R"({"sensor": 2, "low": 40000})"), nullptr},
        {"a time before the year offset", State(R"({"sensor": 2})", R"(, "start": "2010-01-01T00:00:00")"), nullptr},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases) {
        files.emplace_back(c.state, folder.File("forged" + std::to_string(files.size()) + ".plm"));
    }
    ASSERT_TRUE(test::plumastine::WriteFiles(files));
    GetOptionsSettings().lib.flags |= 1;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string& path = files[i].second;
        const std::vector<uint8_t> bytes = ReadBytes(path);
        PlumastineContent content;
        std::string why;
        EXPECT_EQ(DecodePlumastine(bytes.data(), bytes.size(), content, why), c.reason == nullptr);
        EXPECT_EQ(why, c.reason == nullptr ? "" : c.reason);
        EXPECT_EQ(Load(path), nullptr);
        EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
        EXPECT_EQ(Context(), path);
    }
    // A checksum is compared only when checksums are verified.
    GetOptionsSettings().lib.flags &= ~1u;
    EXPECT_NE(Load(Write(Forged(R"({"checksum": 1})"))), nullptr);
}

// The packed readings take (bits x count + 7) / 8 bytes: a last partial byte is a byte of the file.
TEST_F(PlumastineFileTest, ALastPartialByteIsRead) {
    struct Case {
        uint32_t count;
        bool whole;
        size_t bytes;
    };
    // Ten bytes of readings in the file, read as 4-bit readings.
    const Case cases[] = {{20, true, 10}, {19, true, 10}, {21, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<uint8_t> bytes =
            ReadBytes(Write(Forged(R"({"bits": 4, "reading_count": )" + std::to_string(c.count) + "}")));
        PlumastineContent content;
        std::string why;
        EXPECT_EQ(DecodePlumastine(bytes.data(), bytes.size(), content, why), c.whole) << why;
        if (c.whole) {
            EXPECT_EQ(content.readings.size(), c.bytes);
            EXPECT_EQ(content.readingsEnd + 4, bytes.size());
        }
    }
}

// A valid header before a 100 MB tail is no Plumastine file: refused by its size, nothing read.
TEST_F(PlumastineFileTest, AHugeTailIsRefusedByItsSize) {
    const std::string path = Write(State());
    ASSERT_EQ(::truncate(path.c_str(), 100 << 20), 0);
    EXPECT_EQ(Load(path), nullptr);
    EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
    EXPECT_EQ(Context(), path);
}

// Every prefix of each fixture gives its code with the path: too short to be recognised, or a corrupt file.
TEST_F(PlumastineFileTest, EveryPrefixGivesItsCode) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {State(), folder.File("whole21.plm")},
        {R"({"version": "1.2", "text18": "Bay 4", "delay": 45, "interval": 15, "interval_unit": 2,
             "channels": [{"sensor": 10, "unit": "°C", "low": 400, "high": 500}], "readings": [1, 2, 3],
             "texts": ["", "Kitchen"]})",
         folder.File("whole12.plm")},
    };
    ASSERT_TRUE(test::plumastine::WriteFiles(files));
    const std::string path = folder.File("prefix.plm");
    for (const auto& [state, whole] : files) {
        const std::vector<uint8_t> bytes = ReadBytes(whole);
        ASSERT_GT(bytes.size(), 64u);
        ASSERT_NE(Load(whole), nullptr) << "the whole file loads";
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(n);
            PutBytes(path, bytes, n);
            EXPECT_EQ(Load(path), nullptr);
            EXPECT_EQ(connection->errorCode, n < 64 ? kErrorUnknownFileFormat : kErrorFileCorrupt);
            EXPECT_EQ(Context(), path);
        }
    }
}

} // namespace
} // namespace kx
