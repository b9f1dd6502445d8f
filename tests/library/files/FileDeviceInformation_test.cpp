// The template device's information records: the header record in its full and its older short layout,
// the about record's name text, and the fields a thermometer template answers as the thermometer does.
#include "core/base/ConnectionRecord.h"
#include "devices/DeviceFactories.h"
#include "files/FileDevice.h"
#include "link/DeviceBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes in the host's order and checks no bounds, so the caller keeps at + 4 within the
// record.
uint32_t Le32(const Bytes& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutLe32(Bytes& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// The offsets used here, such as 12 and 28, are not multiples of 8, so the value is copied out
// instead of read through a double pointer.
double Real(const Bytes& bytes, size_t at) {
    double value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Reads up to the first zero byte, so one must lie at or after the offset inside the record.
std::string TextAt(const Bytes& bytes, size_t at) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + at);
}

// The first word is the record's size and the second its device type, so size must be at least 8.
// The 0xEE filler shows which bytes a call left alone.
Bytes Record(uint32_t size, uint32_t type) {
    Bytes record(size, 0xEE);
    PutLe32(record, 0, size);
    PutLe32(record, 4, type);
    return record;
}

// Writes the terminator too, so the text needs size() + 1 bytes of room.
void PutText(Bytes& bytes, size_t at, const std::string& text) {
    std::memcpy(bytes.data() + at, text.c_str(), text.size() + 1);
}

// Gives each test a fresh template device on its own connection record. Tests store records with
// Set and read them back in a chosen size with GetHeader.
class FileDeviceInformationTest : public testing::Test {
protected:
    void SetUp() override {
        connection = ConnectionRecord::Create(nullptr);
        std::unique_ptr<DeviceBase> made = DeviceBaseFactory(connection, kFileDeviceType);
        device.reset(dynamic_cast<FileDevice*>(made.release()));
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // The device was made with this connection, so it is released before the connection is
        // destroyed.
        device.reset();
        ConnectionRecord::Destroy(connection);
    }

    // A null argument leaves that record out of the request, so a test can store one kind without
    // supplying the others.
    void Set(Bytes* information, Bytes* about = nullptr, Bytes* timing = nullptr) {
        InformationRequest request;
        request.information = information != nullptr ? information->data() : nullptr;
        request.about = about != nullptr ? about->data() : nullptr;
        request.timing = timing != nullptr ? timing->data() : nullptr;
        ASSERT_EQ(device->SetInfo(&request, 0), 1);
    }

    // The size picks the layout and the type must match the template's, or the record comes back
    // as it was sent.
    Bytes GetHeader(uint32_t size, uint32_t type = 7) {
        Bytes record = Record(size, type);
        InformationRequest request;
        request.information = record.data();
        EXPECT_EQ(device->GetInfo(&request, 0), 1);
        return record;
    }

    // A plain pointer owned by the fixture: SetUp creates the record and TearDown destroys it.
    ConnectionRecord* connection = nullptr;
    std::unique_ptr<FileDevice> device;
};

// Its 53 characters fit the 128-byte name field of the full layout but not the 32-byte field of
// the short one.
const std::string kLongName = "Walk-in freezer probe by the loading dock, north wall";

TEST_F(FileDeviceInformationTest, TheHeaderRecordInItsFullAndItsShortLayout) {
    Bytes full(264);
    PutLe32(full, 0, 264);
    PutLe32(full, 4, 7);
    // Each byte from 8 to 67 gets its own offset as its value, so a block copied to the wrong
    // place shows up.
    for (size_t i = 8; i < 68; ++i) {
        full[i] = static_cast<uint8_t>(i);
    }
    PutText(full, 68, kLongName);
    // In the full layout the name runs from 68 to 195, the model text from 196 to 259, and the
    // last word sits at 260.
    PutText(full, 196, "Model T7");
    PutLe32(full, 260, 0xA1B2C3D4);
    Set(&full);

    EXPECT_EQ(GetHeader(264), full);
    // Compared from byte 4, because the size word holds 169 here and 264 in the stored record.
    const Bytes cut = GetHeader(169);
    EXPECT_EQ(Bytes(cut.begin() + 4, cut.end()), Bytes(full.begin() + 4, full.begin() + 169))
        << "169 bytes and more take the full layout";

    // One byte less switches to the short layout: name at 68, model text at 100 and last word at
    // 164, which ends exactly at 168.
    const Bytes shortest = GetHeader(168);
    EXPECT_EQ(Bytes(shortest.begin() + 4, shortest.begin() + 68), Bytes(full.begin() + 4, full.begin() + 68));
    EXPECT_EQ(TextAt(shortest, 68), kLongName.substr(0, 31)) << "cut to its 32 bytes with its terminator";
    EXPECT_EQ(TextAt(shortest, 100), "Model T7");
    EXPECT_EQ(Le32(shortest, 164), 0xA1B2C3D4u);
    // Only bytes 100 to 103 are left for the model text, so three letters and the terminator fit.
    const Bytes shorter = GetHeader(104);
    EXPECT_EQ(TextAt(shorter, 100), "Mod");
    EXPECT_EQ(GetHeader(120, 5), Record(120, 5)) << "a record of another device type is left alone";

    // A short record stored: its model text and last word go to their places in the full layout.
    Bytes old = Record(168, 7);
    // Clears the filler so that unused bytes have a known value when the whole record is compared
    // at the end.
    std::fill(old.begin() + 8, old.end(), 0);
    PutText(old, 68, "Dairy");
    PutText(old, 100, "Older model");
    PutLe32(old, 164, 0x01020304);
    Set(&old);
    const Bytes back = GetHeader(264);
    EXPECT_EQ(TextAt(back, 68), "Dairy");
    EXPECT_EQ(TextAt(back, 196), "Older model");
    EXPECT_EQ(Le32(back, 260), 0x01020304u);
    // The short name field ends at 100 and the full one at 196. The long name stored earlier
    // reached byte 120, so leftovers of it would show here.
    EXPECT_EQ(Bytes(back.begin() + 100, back.begin() + 196), Bytes(96, 0));
    EXPECT_EQ(GetHeader(168), old) << "and the same record comes back in the short layout";
}

TEST_F(FileDeviceInformationTest, TheAboutRecordCarriesTheNameText) {
    Bytes about = Record(kAboutRecordSize, 7);
    PutText(about, 8, "SERIAL");
    PutText(about, 24, "Cold room 2");
    Set(nullptr, &about);
    // The about record alone sets the template's type, from its second word; no header record has
    // been stored.
    EXPECT_EQ(device->TemplateType(), 7u);
    EXPECT_EQ(TextAt(GetHeader(264), 68), "Cold room 2");

    // Sent with type 0, so the 7 found afterwards was written by the call.
    Bytes read = Record(kAboutRecordSize, 0);
    ASSERT_EQ(device->GetAboutInfo(read.data(), 0), 1);
    EXPECT_EQ(Le32(read, 4), 7u);
    EXPECT_EQ(read[8], 0) << "a template has no serial text";
    EXPECT_EQ(TextAt(read, 24), "Cold room 2");
    Bytes small = Record(30, 0);
    ASSERT_EQ(device->GetAboutInfo(small.data(), 0), 1);
    // Built with an explicit length so the terminator is compared as well: 30 - 24 leaves 6 bytes,
    // five characters and the zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.data()) + 24, 6), std::string("Cold \0", 6))
        << "the text stays inside the record";

    // A name text of the full 128 bytes and more keeps a terminator in the header record.
    Bytes longer = Record(kAboutRecordSize, 7);
    // Fills the text to the record's end with no terminator, so the device has to cut it: 127
    // letters and a zero make up the 128-byte field.
    std::fill(longer.begin() + 24, longer.end(), 'n');
    Set(nullptr, &longer);
    EXPECT_EQ(TextAt(GetHeader(264), 68), std::string(127, 'n'));
}

TEST_F(FileDeviceInformationTest, AThermometerTemplateAnswersTheThermometersFixedTimingFields) {
    // Builds a 106-byte record with its size at 0, the scale at 10 and the values 100, 101 and 102
    // at offsets 12, 20 and 28.
    const auto timingWith = [](uint16_t scale) {
        Bytes timing(106, 0);
        PutLe32(timing, 0, 106);
        std::memcpy(timing.data() + 10, &scale, 2);
        for (int i = 0; i < 3; ++i) {
            const double value = 100.0 + i;
            std::memcpy(timing.data() + 12 + 8 * i, &value, 8);
        }
        return timing;
    };
    // Type 5 is the counterpart: it has to return the stored record unchanged, while type 7 has
    // further fields filled in.
    for (const uint32_t type : {7u, 5u}) {
        SCOPED_TRACE(type);
        // The header goes in with the timing record because its type word decides how the template
        // answers. The device is kept between rounds, so the second round also changes its type.
        Bytes header = Record(264, type);
        Bytes timing = timingWith(2);
        Set(&header, nullptr, &timing);
        Bytes read(106, 0xEE);
        PutLe32(read, 0, 106);
        InformationRequest request;
        request.timing = read.data();
        ASSERT_EQ(device->GetInfo(&request, 0), 1);
        EXPECT_EQ(read[10], 2) << "the scale the template holds";
        EXPECT_EQ(Real(read, 12), 100.0);
        EXPECT_EQ(Real(read, 28), 102.0);
        if (type != 7) {
            EXPECT_EQ(read, timing) << "other types add nothing";
            continue;
        }
        // The stored record had zero here and in the later non-zero fields, so these values come
        // from the device and not from the template's data.
        EXPECT_EQ(read[4], 0x0F);
        EXPECT_EQ(read[8], 3);
        EXPECT_EQ(Real(read, 52), 0.0);
        EXPECT_EQ(Real(read, 60), 15300.0);
        EXPECT_EQ(Real(read, 68), 255.0);
        EXPECT_EQ(Real(read, 76), 255.0);
        EXPECT_EQ(Real(read, 84), 60.0);
        EXPECT_EQ(Real(read, 92), 1.0);
        // The read buffer was filled with 0xEE, so zeros here show that the tail was written.
        EXPECT_EQ(Bytes(read.begin() + 100, read.end()), Bytes(6, 0));
    }
}

// Channel records are held in memory: a read gets as many as were stored, the rest zeroed; a record whose
// size word is too small for one drops them all and is refused with its code.
TEST_F(FileDeviceInformationTest, ChannelRecordsComeBackAndAMalformedOneDropsThemAll) {
    std::vector<Bytes> stored;
    // Different fill bytes make a swap of the two records visible.
    for (uint8_t seed : {0x11, 0x22}) {
        Bytes channel(kChannelRecordSize, seed);
        PutLe32(channel, 0, kChannelRecordSize);
        stored.push_back(channel);
    }
    // The request carries a table of pointers, one per record; the table and the records live
    // until SetInfo returns.
    const auto setChannels = [&](std::vector<Bytes>& channels) {
        std::vector<void*> pointers;
        for (Bytes& channel : channels) {
            pointers.push_back(channel.data());
        }
        InformationRequest request;
        request.channels = pointers.data();
        request.channelCount = static_cast<uint16_t>(pointers.size());
        return device->SetInfo(&request, 0);
    };
    const auto getChannels = [&](uint16_t count) {
        std::vector<Bytes> read(count, Bytes(kChannelRecordSize, 0xEE));
        std::vector<void*> pointers;
        for (Bytes& channel : read) {
            // Each record states its own size before the call, and the filler behind it shows
            // whether the rest was overwritten.
            PutLe32(channel, 0, kChannelRecordSize);
            pointers.push_back(channel.data());
        }
        InformationRequest request;
        request.channels = pointers.data();
        request.channelCount = count;
        EXPECT_EQ(device->GetInfo(&request, 0), 1);
        return read;
    };
    // A record with nothing stored for it still keeps its size word; only the bytes after it are
    // zero.
    Bytes zeroed(kChannelRecordSize, 0);
    PutLe32(zeroed, 0, kChannelRecordSize);

    ASSERT_EQ(setChannels(stored), 1);
    std::vector<Bytes> read = getChannels(3);
    EXPECT_EQ(read[0], stored[0]);
    EXPECT_EQ(read[1], stored[1]);
    EXPECT_EQ(read[2], zeroed) << "more asked than stored: the rest is zero";

    std::vector<Bytes> malformed = stored;
    // The first record stays well formed, so the failure comes from the second: a size of 3
    // doesn't even cover the 4-byte size word.
    PutLe32(malformed[1], 0, 3);
    // Cleared so that the code checked below can only come from this call.
    connection->errorCode = 0;
    EXPECT_EQ(setChannels(malformed), 0);
    EXPECT_EQ(connection->errorCode, 0x20000019u);
    // Asks for both records, which shows that neither the valid first one nor the earlier pair was
    // kept.
    read = getChannels(2);
    EXPECT_EQ(read[0], zeroed) << "the channel records held before are dropped too";
    EXPECT_EQ(read[1], zeroed);
}

} // namespace
} // namespace kx
