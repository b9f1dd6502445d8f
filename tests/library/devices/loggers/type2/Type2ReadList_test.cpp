#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "link/DeviceBase.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

// The type-2 read lists: which requests an information request puts into the lists, byte by byte, the
// range reads of the readings memory, and the tag writes with their acknowledgements.
namespace kx::type2test {
namespace {

std::string Hex(const ByteBuffer& block) {
    std::string text;
    char two[4];
    for (uint32_t i = 0; i < block.Length(); ++i) {
        std::snprintf(two, sizeof two, "%s%02X", i == 0 ? "" : " ", block.Data()[i]);
        text += two;
    }
    return text;
}

std::vector<std::string> Requests(BlockListSet& lists) {
    std::vector<std::string> out;
    for (const ByteBuffer& block : lists.Requests()) {
        out.push_back(Hex(block));
    }
    return out;
}

// The range reads of the readings memory; the first one's place in the lists.
std::vector<std::string> Ranges(BlockListSet& lists, size_t* first = nullptr) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lists.Requests().Size(); ++i) {
        if (lists.Requests()[i].Data()[0] == Type2Model::kCommandRangeRead) {
            if (out.empty() && first != nullptr) {
                *first = i;
            }
            out.push_back(Hex(lists.Requests()[i]));
        }
    }
    return out;
}

struct ListCase {
    const char* name;
    Versions versions;
    bool about; // an about record only
    std::vector<std::string> requests;
};

const ListCase kLists[] = {
    {"about record, version 2.4 on firmware 2.52: serial, settings page, channel page",
     {2, 4, 2, 52},
     true,
     {"E2 03 80 05 08", "E2 03 7E 80 80", "E2 03 7E 00 80"}},
    {"about record, version 3.0 on firmware 3.01: serial and configuration page only",
     {3, 0, 3, 1},
     true,
     {"E2 03 80 05 08", "E2 03 75 60 80"}},
    {"status record, version 2.5 on firmware 2.52: the layout-2 channel table, no channel tags",
     {2, 5, 2, 52},
     false,
     {"E2 03 7D F0 02", "D1 06 1D 02 03 14 09 07", "D1 09 0E 15 06 08 0A 05 0B 04 6E", "E2 03 75 60 80",
      "E8 04 00 A0 08 01", "E2 03 75 60 80", "E2 03 7E 00 80", "E2 03 7E 80 80"}},
    {"status record, version 3.0 on firmware 3.01: nine channel tags and five pages",
     {3, 0, 3, 1},
     false,
     {"E2 03 7D F0 02", "D1 06 1D 02 03 6F 09 07", "D1 09 0E 15 06 08 0A 05 0B 04 6E", "D1 01 51", "D1 01 52",
      "D1 01 53", "D1 01 54", "D1 01 55", "D1 01 56", "D1 01 57", "D1 01 58", "D1 01 59", "E2 03 75 60 80",
      "E2 03 7E 00 80", "E2 03 7E 80 80", "E2 03 7F 00 80", "E2 03 7F 80 80"}},
};

TEST(Type2ReadList, RequestsOfAnInformationRequestAsBytes) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        Type2DeviceState state(record.get());
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        uint8_t about[kAboutRecordSize] = {};
        uint8_t information[kInformationRecordSize] = {};
        InformationRequest request;
        (c.about ? request.about : request.information) = c.about ? static_cast<void*>(about) : information;
        request.state = &state;
        state.SetItemValue(0, 21);
        state.SetItemValue(1, 22);
        BlockListSet lists;
        ASSERT_TRUE(model.BuildReadList(lists, &request));
        EXPECT_EQ(Requests(lists), c.requests);
        // A configuration read starts the values of items 21 and 22 afresh; an about read leaves them.
        EXPECT_EQ(state.ItemValue(0), c.about ? 21u : 0u);
        EXPECT_EQ(state.ItemValue(1), c.about ? 22u : 0u);
        // Every request has its echo and its reply block, the reply room for the request and its answer.
        ASSERT_EQ(lists.Replies().Size(), lists.Requests().Size());
        ASSERT_EQ(lists.Expected().Size(), lists.Requests().Size());
        for (size_t i = 0; i < lists.Requests().Size(); ++i) {
            EXPECT_GT(lists.Replies()[i].Length(), lists.Requests()[i].Length());
        }
    }
}

// A current-value request: tag 111 where the logger has it, text pages 1 and 2, one read of the channels'
// type codes with both options, and with channel tags a read of each raw-count channel's own tag (second
// option): that channel's value is read from its definition, not by type code. Without channel tags every
// channel is read by its type code.
TEST(Type2ReadList, CurrentValueRequests) {
    struct Case {
        const char* name;
        Versions versions;
        std::vector<std::string> requests;
        std::vector<uint16_t> flags; // of the tag reads, in order
    };
    const Case cases[] = {
        {"version 3.0 on firmware 3.01",
         {3, 0, 3, 1},
         {"D1 01 6F", "E2 03 7E 00 80", "E2 03 7E 80 80", "D1 02 11 18", "D1 01 51"},
         {0, Type2Model::kTagReadFirstOption | Type2Model::kTagReadSecondOption, Type2Model::kTagReadSecondOption}},
        {"version 2.4 on firmware 2.52",
         {2, 4, 2, 52},
         {"E2 03 7E 00 80", "E2 03 7E 80 80", "D1 03 10 11 18"},
         {Type2Model::kTagReadFirstOption | Type2Model::kTagReadSecondOption}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        Type2DeviceState state(record.get());
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        const auto add = [&](uint32_t index, uint16_t type, uint16_t code) {
            std::unique_ptr<Channel> channel = ChannelFactory(record.get(), type, 2);
            ASSERT_NE(channel, nullptr);
            state.SetOwned(index, channel.release());
            state.SetChannelTypeCode(index, code);
        };
        add(0, kChannelComposite, 16);
        state.ChannelAt(0)->SelectSubChannel(kChannelRawCount);
        ASSERT_EQ(state.ChannelAt(0)->GetChannelType(), kChannelRawCount);
        add(1, kChannelComposite, 17);
        add(2, kChannelHumidity, 24);
        add(3, kChannelComposite, 0); // no type code: not read by one
        state.SetChannelCount(4);
        std::vector<uint8_t> probe(4 * 24, 0);
        InformationRequest request;
        request.probe = probe.data();
        request.channelCount = 4;
        request.state = &state;
        BlockListSet lists;
        ASSERT_TRUE(model.BuildReadList(lists, &request)) << std::hex << record->errorCode;
        EXPECT_EQ(Requests(lists), c.requests);
        std::vector<uint16_t> flags;
        for (const ByteBuffer& reply : lists.Replies()) {
            if (reply.address == Type2Model::kCommandTagRead && reply.Data() != nullptr && reply.Length() > 0 &&
                (reply.flags & Type2Model::kTagReadBlock) != 0) {
                flags.push_back(reply.flags & (Type2Model::kTagReadFirstOption | Type2Model::kTagReadSecondOption));
            }
        }
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(Type2ReadList, RequestWithoutDeviceStateIsRefused) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {3, 0, 3, 1});
    InformationRequest request;
    BlockListSet lists;
    EXPECT_FALSE(model.BuildReadList(lists, &request));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
    EXPECT_FALSE(model.BuildReadList(lists, nullptr));
    EXPECT_EQ(lists.Requests().Size(), 0u);
}

TEST(Type2ReadList, TagReadOfCodesTheLoggerLacksAddsNothing) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 52}); // no channel tags, no tag 111
    BlockListSet lists;
    EXPECT_TRUE(model.RequestTags(lists, false, false, {81, 82, 111}));
    EXPECT_EQ(lists.Requests().Size(), 0u);
    // The reply of a tag read: the command, the length byte and each entry's length; the device's framing adds
    // the closing 0 as the payload check. The codes are not echoed.
    EXPECT_TRUE(model.RequestTags(lists, true, false, {5, 0xFF, 6}));
    ASSERT_EQ(lists.Requests().Size(), 1u);
    EXPECT_EQ(Hex(lists.Requests()[0]), "D1 01 05");
    EXPECT_EQ(lists.Replies()[0].Length(), 2u + 5u);
    EXPECT_EQ(lists.Replies()[0].address, Type2Model::kCommandTagRead);
    EXPECT_EQ(lists.Replies()[0].flags & Type2Model::kTagReadFirstOption, Type2Model::kTagReadFirstOption);
}

struct RangeCase {
    const char* name;
    Versions versions;
    uint32_t memoryCount; // as the status reply gave it (bits)
    bool wrapped;
    std::vector<std::string> requests;
    uint32_t readPosition;
};

const RangeCase kRanges[] = {
    {"four-byte addresses, 2000 units: 960, 960 and 80",
     {3, 0, 3, 1},
     2000,
     false,
     {"E1 08 00 00 00 00 00 00 03 BF", "E1 08 00 00 03 C0 00 00 07 7F", "E1 08 00 00 07 80 00 00 07 CF"},
     0},
    {"byte addresses, 300 bytes: 124, 124 and 52",
     {2, 6, 2, 52},
     2400,
     false,
     {"E1 04 00 00 00 7B", "E1 04 00 7C 00 F7", "E1 04 00 F8 01 2B"},
     0},
    {"four-byte addresses, a part block rounded up to whole bytes",
     {3, 0, 3, 1},
     12,
     false,
     {"E1 08 00 00 00 00 00 00 00 0F"},
     0},
};

TEST(Type2ReadList, ReadingsMemoryRangesAsBytes) {
    for (const RangeCase& c : kRanges) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        Type2DeviceState state(record.get());
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        model.SetStatusWord(c.wrapped ? 0x0100 : 0);
        state.SetMemoryCount(c.memoryCount);
        uint8_t status[64] = {};
        InformationRequest request;
        request.status = status;
        request.state = &state;
        BlockListSet lists;
        ASSERT_TRUE(model.BuildReadList(lists, &request));
        EXPECT_EQ(Ranges(lists), c.requests);
        EXPECT_EQ(state.ReadPosition(), c.readPosition);
    }
}

TEST(Type2ReadList, WrappedMemoryIsReadFromThePositionRoundToIt) {
    ScopedConnection record;
    Type2DeviceState state(record.get());
    Type2Model model(record.get());
    SetVersions(model, {3, 0, 3, 1});
    model.SetStatusWord(0x0100);
    state.SetMemoryCount(239000);
    uint8_t status[64] = {};
    InformationRequest request;
    request.status = status;
    request.state = &state;
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &request));
    // The oldest row of the ring (8 bits, the width without channels) is not one the logger counts: the
    // readings start at the row after it.
    EXPECT_EQ(state.ReadPosition(), 239008u);
    const std::vector<std::string> ranges = Ranges(lists);
    ASSERT_EQ(ranges.size(), 2u + 249u);
    EXPECT_EQ(ranges[0], "E1 08 00 03 A5 A0 00 03 A9 5F");
    EXPECT_EQ(ranges[1], "E1 08 00 03 A9 60 00 03 A9 7F");
    EXPECT_EQ(ranges[2], "E1 08 00 00 00 00 00 00 03 BF");
    EXPECT_EQ(ranges.back(), "E1 08 00 03 A2 00 00 03 A5 97");
}

TEST(Type2ReadList, ReadingsBeyondTheMemoryAreReportedAndCutToIt) {
    ScopedConnection record;
    Type2DeviceState state(record.get());
    Type2Model model(record.get());
    SetVersions(model, {3, 0, 3, 1});
    state.SetMemoryCount(240000 + 800);
    uint8_t status[64] = {};
    InformationRequest request;
    request.status = status;
    request.state = &state;
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &request));
    EXPECT_EQ(record->errorCode, kErrorFamilyConsistency);
    EXPECT_EQ(record->extendedError, 800u / 8u); // the excess in samples of the (default) 8-bit width
    size_t first = 0;
    const std::vector<std::string> ranges = Ranges(lists, &first);
    ASSERT_EQ(ranges.size(), 250u);
    EXPECT_EQ(ranges.back(), "E1 08 00 03 A5 C0 00 03 A9 7F");
    // Reply block of a four-byte-address read: the command and length byte, the echo of the addresses, then
    // an eighth of the units read.
    const ByteBuffer& reply = lists.Replies()[first + 1];
    EXPECT_EQ(reply.Length(), 960u / 8u + 8u + 2u);
    EXPECT_EQ(reply.address, 960u / 8u);
    EXPECT_EQ(reply.regionLength, 960u / 8u);
    EXPECT_EQ(Hex(lists.Expected()[first]), "E1 80 00 00 00 00 00 00 03 BF");
}

TEST(Type2ReadList, TagWriteAndItsAcknowledgement) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 52});
    ByteBuffer write;
    const uint8_t interval[] = {0x12, 0x03};
    ASSERT_TRUE(model.BuildTagEntry(write, 5, interval, -1, false));
    EXPECT_EQ(Hex(write), "05 01 12 03 15");
    ByteBuffer previous = write;
    BlockListSet lists;
    EXPECT_EQ(model.AddTagWrite(lists, write, &previous, false), 0u); // unchanged: nothing to write
    EXPECT_EQ(lists.Requests().Size(), 0u);
    EXPECT_EQ(model.AddTagWrite(lists, write, &previous, true), kAreaKeyed);
    ASSERT_EQ(lists.Requests().Size(), 1u);
    EXPECT_EQ(Hex(lists.Requests()[0]), "D0 06 05 01 12 03 15 00");
    EXPECT_EQ(Hex(lists.Expected()[0]), "D0 01");

    // An odd payload gets a 0 byte; a tag the logger lacks leaves the block out when asked to.
    ASSERT_TRUE(model.BuildTagEntry(write, 21, interval, 1, false));
    EXPECT_EQ(Hex(write), "15 01 12 00 06");
    ASSERT_TRUE(model.BuildTagEntry(write, 111, interval, 2, true));
    EXPECT_EQ(write.areaKind, 0u);
    record->errorCode = 0;
    EXPECT_FALSE(model.BuildTagEntry(write, 27, interval, 2, false));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
}

// The request's length byte counts the tag entry and the closing check behind it: an entry of 253 bytes
// (125 words) is the longest a request carries; one of 255 (a channel definition the logger holds at 126
// words) is refused with its code, and nothing is queued.
TEST(Type2ReadList, ATagEntryLongerThanARequestCarriesIsRefused) {
    struct Case {
        uint32_t words;
        bool queued;
    };
    const Case cases[] = {{125, true}, {126, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ScopedConnection record;
        Type2Model model(record.get());
        SetVersions(model, {3, 1, 3, 1});
        const std::vector<uint8_t> payload(2 * c.words, 0x5A);
        ByteBuffer write;
        ASSERT_TRUE(model.BuildTagEntry(write, 81, payload.data(), static_cast<int32_t>(payload.size()), false));
        ASSERT_EQ(write.Length(), 2 * c.words + 3);
        BlockListSet lists;
        EXPECT_EQ(model.AddTagWrite(lists, write, nullptr, true), c.queued ? kAreaKeyed : 0u);
        if (c.queued) {
            ASSERT_EQ(lists.Requests().Size(), 1u);
            EXPECT_EQ(lists.Requests()[0].Data()[1], 2 * c.words + 4);
            EXPECT_EQ(record->errorCode, kErrorNone);
        } else {
            EXPECT_EQ(record->errorCode, kErrorObjectMissing);
            EXPECT_EQ(lists.Requests().Size(), 0u);
            EXPECT_EQ(lists.Expected().Size(), 0u);
            EXPECT_EQ(lists.Replies().Size(), 0u);
        }
    }
}

TEST(Type2ReadList, OldYearTagWritesItsBytesSwapped) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 52});
    ByteBuffer write;
    const uint8_t year[] = {0x07, 0xEA};
    ASSERT_TRUE(model.MakeTag29Entry(&write, 29, year));
    EXPECT_EQ(Hex(write), "1D 01 EA 07 F1");
    // The model's own year comes out high byte first, as the decode reads tag 29.
    model.SetYearBytes(0x07, 0xE9);
    ASSERT_TRUE(model.MakeTag29Entry(&write, 29, nullptr));
    EXPECT_EQ(Hex(write), "1D 01 07 E9 F2");
    EXPECT_FALSE(model.MakeTag29Entry(&write, 5, year));
    EXPECT_FALSE(model.MakeTag29Entry(nullptr, 29, year));
    SetVersions(model, {2, 5, 2, 52});
    EXPECT_FALSE(model.MakeTag29Entry(&write, 29, year));
}

TEST(Type2ReadList, NumberedReadsByFirmware) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 50});
    BlockListSet lists;
    EXPECT_FALSE(model.AddTransfer(lists, 5, 0, false, false));
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
    SetVersions(model, {3, 0, 3, 1});
    EXPECT_FALSE(model.AddTransfer(lists, 10, 0, false, false));
    EXPECT_FALSE(model.AddTransfer(lists, 34, 0, false, false));
    EXPECT_TRUE(model.AddTransfer(lists, 31, 9, false, false)); // no such page: nothing to read
    EXPECT_EQ(lists.Requests().Size(), 0u);
    // The text pages are numbered reads like the others: a firmware that serves none serves no page.
    for (const Versions& v : {Versions{2, 4, 2, 51}, Versions{3, 0, 4, 0}, Versions{3, 0, 1, 60}}) {
        SCOPED_TRACE(::testing::Message() << "firmware " << v.identMajor << "." << v.identMinor);
        SetVersions(model, v);
        record->errorCode = kErrorNone;
        EXPECT_FALSE(model.AddTransfer(lists, 31, 0, false, false));
        EXPECT_FALSE(model.AddTransfer(lists, 31, 1, false, false));
        EXPECT_EQ(record->errorCode, v.identMajor == 2 ? kErrorInitialisedVersion : kErrorNone);
        EXPECT_EQ(lists.Requests().Size(), 0u);
    }
    SetVersions(model, {2, 4, 2, 51});
    model.AddTransfer(lists, 31, 1, false, false);
    EXPECT_STREQ(record->errorContext, "2.51");
    SetVersions(model, {3, 0, 3, 1});
    ASSERT_TRUE(model.AddTransfer(lists, 11, 1, true, true));
    EXPECT_EQ(Hex(lists.Requests()[0]), "E2 03 7E 80 80");
    EXPECT_EQ(lists.Requests()[0].flags, Type2Model::kReadFirstOption | Type2Model::kReadSecondOption);
}

} // namespace
} // namespace kx::type2test
