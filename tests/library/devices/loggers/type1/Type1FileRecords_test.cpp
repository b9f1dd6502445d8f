// The records a type-1 device built from a data file keeps: their bytes written and read back the same, every
// malformed form of them refused, and the channels they describe made again as they were.
#include "devices/loggers/type1/Type1FileRecords.h"

#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelHumidity.h"
#include "platform/ByteOrder.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// The first four bytes hold the record's own length, little-endian, and the rest keep the fill:
// Sized(8, 0) is 08 00 00 00 00 00 00 00. The size must be at least 4, because the length is
// stored over the first bytes without a check.
Bytes Sized(uint32_t size, uint8_t fill) {
    Bytes record(size, fill);
    platform::StoreLE32(record.data(), size);
    return record;
}

// Counts and values depend on the position and the key, so a shifted or swapped pair shows in a
// comparison: pair 3 of Point(30, 16) has count 60 and value 1.5 + 3 = 4.5. Pairs past the count
// stay zero from the initialisation.
CalibrationPoint Point(double key, uint16_t pairs) {
    CalibrationPoint point{};
    point.key = key;
    point.pairCount = pairs;
    for (uint16_t k = 0; k < pairs; ++k) {
        point.pairs[k].count = static_cast<uint16_t>(20 * k);
        point.pairs[k].value = 0.5 * k + key / 10;
    }
    return point;
}

// A temperature channel and a humidity channel with a header and two points.
Type1FileRecords Sample() {
    Type1FileRecords records;
    // These four records differ in size and fill, so two that changed places would not compare
    // equal. MalformedBytesAreRefused works out its offsets from the same sizes; a change here has
    // to be made there too.
    records.information = Sized(264, 0x11);
    records.settings = Sized(74, 0x22);
    records.header = Sized(56, 0x33);
    records.display = Sized(36, 0x44);
    Type1FileChannel temperature;
    temperature.type = kChannelTemperature;
    temperature.kind = 2;
    temperature.sensorCode = 9;
    temperature.options = 1;
    Type1FileChannel humidity;
    humidity.type = kChannelHumidity;
    humidity.kind = 1;
    humidity.options = 2;
    // Gives 100, 101, 0, 103, 104, 105, 106, so a zero word in the middle has to keep its place.
    for (uint16_t k = 0; k < 7; ++k) {
        humidity.tableHeader[k] = static_cast<uint16_t>(k == 2 ? 0 : 100 + k);
    }
    // The second point has 16 pairs, the highest count that is accepted, since 17 is refused
    // below.
    humidity.points = {Point(-12.5, 13), Point(30, 16)};
    records.channels = {temperature, humidity};
    // One record for each channel, matched by index. 1876 bytes is the longest accepted; 1877 is
    // refused below.
    records.channelRecords = {Sized(1876, 0x55), Sized(1876, 0x66)};
    return records;
}

// A failed ASSERT leaves this function but not the test that called it, so a caller's loop goes
// on.
void ExpectSame(const Type1FileRecords& a, const Type1FileRecords& b) {
    EXPECT_EQ(a.information, b.information);
    EXPECT_EQ(a.settings, b.settings);
    EXPECT_EQ(a.header, b.header);
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.channelRecords, b.channelRecords);
    // The sizes have to agree before the loop, which indexes both lists by the length of the
    // first.
    ASSERT_EQ(a.channels.size(), b.channels.size());
    for (size_t i = 0; i < a.channels.size(); ++i) {
        const Type1FileChannel& x = a.channels[i];
        const Type1FileChannel& y = b.channels[i];
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.sensorCode, y.sensorCode);
        EXPECT_EQ(x.options, y.options);
        EXPECT_EQ(std::memcmp(x.tableHeader, y.tableHeader, sizeof x.tableHeader), 0);
        ASSERT_EQ(x.points.size(), y.points.size());
        for (size_t p = 0; p < x.points.size(); ++p) {
            // Doubles are compared exactly, so a key rounded on its way through the bytes would
            // fail.
            EXPECT_EQ(x.points[p].key, y.points[p].key);
            ASSERT_EQ(x.points[p].pairCount, y.points[p].pairCount);
            for (uint16_t k = 0; k < x.points[p].pairCount; ++k) {
                EXPECT_EQ(x.points[p].pairs[k].count, y.points[p].pairs[k].count);
                EXPECT_EQ(x.points[p].pairs[k].value, y.points[p].pairs[k].value);
            }
        }
    }
}

TEST(Type1FileRecords, WrittenAndReadBackTheSame) {
    for (const size_t channels : {size_t{0}, size_t{2}}) {
        Type1FileRecords records = Sample();
        // Both lists are cut together, because a channel without its record is not encoded at all.
        records.channels.resize(channels);
        records.channelRecords.resize(channels);
        records.settings.clear(); // a record not given
        const Bytes bytes = EncodeFileRecords(records);
        // Empty output is how the encoder refuses, so even records without channels must give some
        // bytes.
        ASSERT_FALSE(bytes.empty());
        Type1FileRecords read;
        ASSERT_TRUE(DecodeFileRecords(bytes, read)) << channels;
        ExpectSame(read, records);
        // Encoding again also catches what ExpectSame does not compare.
        EXPECT_EQ(EncodeFileRecords(read), bytes);
    }
}

// Bytes that are not the layout are refused whole, and leave what was read before as it was.
TEST(Type1FileRecords, MalformedBytesAreRefused) {
    const Bytes good = EncodeFileRecords(Sample());
    ASSERT_FALSE(good.empty());
    // Places in the sample's bytes: the four records behind the two words, then the first channel.
    const size_t information = 4;
    // Each record stands behind a four-byte length, hence the added 4s: 4 + 268 + 78 + 60 + 40 =
    // 450.
    const size_t firstChannel = 4 + (4 + 264) + (4 + 74) + (4 + 56) + (4 + 36);
    const size_t firstDescription = firstChannel + 4 + 1876;
    // The temperature channel has no points, so its description ends after 24 bytes and the next
    // channel's length follows: 2330 + 24 + 4 + 1876 = 4234.
    const size_t secondDescription = firstDescription + 24 + 4 + 1876;
    const size_t firstPoint = secondDescription + 24;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> forge;
    };
    // Each case spoils one thing in valid bytes. In a description the options are at offset 6 and
    // the point count at 22; in a point the pair count follows the eight-byte key. With 263 in the
    // size word the length in front still says 264, so the two disagree.
    const Case cases[] = {
        {"format 2", [](Bytes& b) { b[0] = 2; }},
        {"five channels", [](Bytes& b) { b[2] = 5; }},
        {"a record length of 3", [&](Bytes& b) { platform::StoreLE32(b.data() + information, 3); }},
        {"a record length above 4096", [&](Bytes& b) { platform::StoreLE32(b.data() + information, 4097); }},
        {"a record length past the end", [&](Bytes& b) { platform::StoreLE32(b.data() + information, 0xFFFFFFFFu); }},
        {"a size word that is not the length", [&](Bytes& b) { platform::StoreLE32(b.data() + information + 4, 263); }},
        {"a channel record of 0 bytes", [&](Bytes& b) { platform::StoreLE32(b.data() + firstChannel, 0); }},
        {"a channel record above 1876", [&](Bytes& b) { platform::StoreLE32(b.data() + firstChannel, 1877); }},
        {"option bit 2", [&](Bytes& b) { b[firstDescription + 6] = 4; }},
        {"16 points", [&](Bytes& b) { platform::StoreLE16(b.data() + secondDescription + 22, 16); }},
        {"17 pairs", [&](Bytes& b) { platform::StoreLE16(b.data() + firstPoint + 8, 17); }},
        {"a byte after the end", [](Bytes& b) { b.push_back(0); }},
        {"the last byte missing", [](Bytes& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.forge(bytes);
        Type1FileRecords read = Sample();
        // An 8-byte record is neither what the bytes hold (264) nor what a new object has (none),
        // so a decoder that stored or cleared it before refusing would be caught.
        read.information = Sized(8, 0);
        EXPECT_FALSE(DecodeFileRecords(bytes, read)) << c.name;
        EXPECT_EQ(read.information, Sized(8, 0)) << c.name;
    }
    // Every shorter prefix has to be refused, the empty one included, wherever the cut falls.
    // ASSERT stops at the first length that is accepted.
    for (size_t length = 0; length < good.size(); ++length) {
        Type1FileRecords read;
        ASSERT_FALSE(DecodeFileRecords(std::span<const uint8_t>(good.data(), length), read)) << length;
    }
}

// What does not fit the layout is not written: the caller gets no bytes.
TEST(Type1FileRecords, RecordsThatDoNotFitAreNotWritten) {
    struct Change {
        const char* name;
        std::function<void(Type1FileRecords&)> change;
    };
    // Each change breaks one rule. The extra byte, for example, makes the record 265 bytes long
    // while its size word still says 264.
    const Change changes[] = {
        {"five channels",
         [](Type1FileRecords& r) {
             // Both lists grow to five, so the channel count is the only thing wrong and not a
             // missing record.
             r.channels.resize(5, r.channels[0]);
             r.channelRecords.resize(5, r.channelRecords[0]);
         }},
        {"a channel without its record", [](Type1FileRecords& r) { r.channelRecords.pop_back(); }},
        {"an empty channel record", [](Type1FileRecords& r) { r.channelRecords[0].clear(); }},
        {"a size word that is not the length", [](Type1FileRecords& r) { r.information.push_back(0); }},
        {"a record above 4096", [](Type1FileRecords& r) { r.display = Sized(4097, 0); }},
        {"sixteen points", [](Type1FileRecords& r) { r.channels[1].points.resize(16, Point(1, 1)); }},
        {"seventeen pairs", [](Type1FileRecords& r) { r.channels[1].points[0].pairCount = 17; }},
    };
    for (const Change& c : changes) {
        Type1FileRecords records = Sample();
        c.change(records);
        EXPECT_TRUE(EncodeFileRecords(records).empty()) << c.name;
    }
}

// A channel a file's reader makes is described and made again the same; other channels, sensor codes the table
// channel does not know and points for a channel without any are refused.
TEST(Type1FileRecords, ChannelsAreMadeAgainFromTheirDescriptions) {
    test::ScopedConnection connection;
    const Type1FileRecords sample = Sample();
    for (const Type1FileChannel& description : sample.channels) {
        std::unique_ptr<Channel> channel = MakeFileChannel(connection.get(), description);
        ASSERT_NE(channel, nullptr) << description.type;
        EXPECT_EQ(channel->GetChannelType(), description.type);
        EXPECT_EQ(channel->SensorCode(), description.sensorCode);
        // The argument is a bit and not an index: the temperature channel has options 1 and
        // answers yes to 1 and no to 2, the humidity channel the other way round.
        EXPECT_EQ(channel->HasOption(1), (description.options & 1) != 0);
        EXPECT_EQ(channel->HasOption(2), (description.options & 2) != 0);
        Type1FileChannel again;
        ASSERT_TRUE(DescribeFileChannel(*channel, again));
        Type1FileRecords a;
        Type1FileRecords b;
        a.channels = {description};
        b.channels = {again};
        // ExpectSame compares whole record sets, so both sides get the same filler record and only
        // the descriptions can differ.
        a.channelRecords = b.channelRecords = {Sized(1876, 0)};
        ExpectSame(b, a);
    }
    // The cast relies on the second sample channel being the humidity one; the pointer below takes
    // over ownership at once.
    auto* humidity = static_cast<HumidityChannel*>(MakeFileChannel(connection.get(), sample.channels[1]).release());
    std::unique_ptr<Channel> owned(humidity);
    EXPECT_EQ(humidity->TableHeader()[0], 100u);
    EXPECT_EQ(humidity->TableHeader()[2], 0u);
    EXPECT_EQ(humidity->PointCount(), 2);

    // Each refusal starts again from the accepted temperature description, so one changed field is
    // the reason for it.
    Type1FileChannel refused = sample.channels[0];
    refused.sensorCode = 4;
    EXPECT_EQ(MakeFileChannel(connection.get(), refused), nullptr) << "sensor code 4";
    refused = sample.channels[0];
    refused.points = {Point(1, 1)};
    EXPECT_EQ(MakeFileChannel(connection.get(), refused), nullptr) << "points of a temperature channel";
    refused = sample.channels[0];
    refused.type = kChannelCounter;
    EXPECT_EQ(MakeFileChannel(connection.get(), refused), nullptr) << "a counter";
    // MakeFileChannel refuses a counter, so the general factory has to make the one
    // DescribeFileChannel is tried on.
    std::unique_ptr<Channel> counter = ChannelFactory(connection.get(), kChannelCounter, 1);
    ASSERT_NE(counter, nullptr);
    Type1FileChannel described;
    EXPECT_FALSE(DescribeFileChannel(*counter, described));
}

// The fuzz target's seeds read, and their channels are made.
TEST(Type1FileRecords, TheFuzzSeedsRead) {
    test::ScopedConnection connection;
    const std::string folder = KX_SOURCE_DIR "/fuzz/corpus/Type1FileRecords/";
    for (const char* name : {"no-channels", "one-temperature", "temperature-humidity", "four-channels"}) {
        std::ifstream in(folder + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Type1FileRecords records;
        ASSERT_TRUE(DecodeFileRecords(bytes, records)) << name;
        // The loop does not run for a seed without channels; for that one, reading is the whole
        // check.
        for (const Type1FileChannel& channel : records.channels) {
            EXPECT_NE(MakeFileChannel(connection.get(), channel), nullptr) << name;
        }
    }
}

} // namespace
} // namespace kx
