/*
 * Runs Type7Model's hooks on exchanges without a real line and checks what they change in the
 * blocks and in the model. For the speed rules, RunLists passes each exchange of a list through
 * the hooks to a RateInstrument, which answers only if both sides use the same rate;
 * ExpectAgreement then reads the instrument's log. Model and instrument each keep their own idea
 * of the rate, and the tests check that the two meet again after each switch or fault. The other
 * tests call the hooks directly to check cut memory reads, the filled-in clock and the parsing of
 * replies. Many steps build on state left by earlier ones, so their order matters.
 */
#include "devices/thermometer/Type7Model.h"

#include "core/base/BlockList.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "devices/thermometer/ThermometerCommands.h"
#include "link/DeviceBase.h"
#include "platform/WallClock.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The model's observers, run the way the device runs them on each exchange: the request hook, the speed
// approval, the reply and expected-reply hooks, then, on a good reply, the reply observer.
namespace kx {
namespace {

using testing::Bytes;
using testing::CommandReply;
using testing::DataOf;
using testing::Identity;
using testing::MemoryReply;
using testing::ScopedConnection;

// A parameter of 0 means the block names no rate of its own and goes at the profile's 9600.
uint32_t RateOf(const ByteBuffer& block) {
    return block.exchangeParameter != 0 ? block.exchangeParameter : 9600;
}

// Each entry is the id, a zero and the size in four bytes, lowest first: 900 (0x384) becomes 84 03
// 00 00. Areas left out are simply not mentioned, and the model keeps the sizes it had for them.
ByteBuffer AreaTable(const std::vector<std::pair<uint8_t, uint32_t>>& sizes) {
    Bytes table;
    for (const auto& [id, size] : sizes) {
        table.insert(table.end(), {id, 0, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                   static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)});
    }
    return CommandReply(0xC3, table);
}

// The mask is payload byte 0 and the transfer size bytes 4 and 5, low byte first. The payload is
// twelve bytes long; the model ignores one that is too short.
ByteBuffer LinkStatus(uint8_t mask, uint16_t transferSize) {
    return CommandReply(0xB9, {mask, 0, 0, 0, static_cast<uint8_t>(transferSize),
                               static_cast<uint8_t>(transferSize >> 8), 0, 0, 0, 0, 0, 0});
}

// An instrument at the far end of the line as the speed rules see it. It hears only what is sent at the
// rate it listens at, answers at that rate, and moves to the rate of an accepted speed request after its
// answer. Faults: a speed request that never reaches it, or whose answer is lost after it switched.
struct RateInstrument {
    // The mask and transfer size are what the instrument reports; rate is what it listens at now,
    // and only an accepted speed request moves it. The two fault counters go down by one with each
    // request they hit, so a value of 1 spoils one speed request and leaves later ones alone.
    uint8_t mask = 0x48;
    uint16_t transferSize = 64;
    uint32_t rate = 9600;
    bool refuseSpeed = false;
    int dropNextSpeedRequest = 0;
    int loseNextSpeedReply = 0;

    // The instrument's rate is noted before a switch takes effect, so a speed request shows the
    // rate it was heard at and not the one it asked for. The field answered is false for a request
    // that was dropped or unheard, and also for one whose answer was lost.
    struct Entry {
        uint8_t code;
        uint32_t requestRate;
        uint32_t replyRate;
        uint32_t instrumentRate;
        bool answered;
    };
    std::vector<Entry> log;

    // The answer to a request, or none.
    bool Answer(const ByteBuffer& request, const ByteBuffer& reply, ByteBuffer& answer) {
        const uint8_t code = request.Data()[0];
        Entry entry{code, RateOf(request), RateOf(reply), rate, false};
        // Both blocks count: the request must go out at the instrument's rate, and the port must
        // listen for the reply at that rate too. One wrong rate is enough to lose the exchange.
        const bool heard = entry.requestRate == rate && entry.replyRate == rate;
        // Tested before the rates are, so a dropped request uses up the counter whether or not it
        // would have been heard.
        if (code == kThermometerSetSpeed && dropNextSpeedRequest > 0) {
            --dropNextSpeedRequest;
            log.push_back(entry);
            return false;
        }
        if (!heard) {
            log.push_back(entry);
            return false;
        }
        entry.answered = true;
        switch (code) {
        case kThermometerIdentity:
            answer = Identity().Reply();
            break;
        case kThermometerLinkStatus:
            answer = LinkStatus(mask, transferSize);
            break;
        case kThermometerSetSpeed:
            // A refusal is a proper answer with payload 1. It counts as answered, and the rate
            // stays where it was.
            answer = CommandReply(0xBB, {static_cast<uint8_t>(refuseSpeed ? 1 : 0)});
            if (!refuseSpeed) {
                // Byte 3 of the request, the first after the code and the two length bytes, holds
                // the speed code. From here on the instrument hears only the new rate.
                rate = DecodeSpeedCode(request.Data()[3]);
            }
            // The switch above has already happened, so the instrument is at the new rate while
            // the caller sees a failed exchange. This is the state the 9600 request of the prefix
            // has to settle.
            if (loseNextSpeedReply > 0) {
                --loseNextSpeedReply;
                entry.answered = false;
            }
            break;
        case kThermometerAreaTable:
            answer = AreaTable({{1, 120}, {2, 900}, {3, 40}});
            break;
        default:
            // Other commands get twelve zero bytes under the request code plus one, which is
            // enough where the test looks only at the rates.
            answer = CommandReply(static_cast<uint8_t>(code + 1), Bytes(12, 0));
            break;
        }
        log.push_back(entry);
        return entry.answered;
    }
};

// Runs the lists through the hooks against the instrument; a failed exchange that may not be given up
// quietly stops the run. Answers the number of exchanges that went through.
int RunLists(Type7Model& model, BlockListSet& lists, RateInstrument& instrument, uint32_t linkHighest = 115200) {
    int done = 0;
    const SystemTime time{2024, 3, 2, 5, 10, 7, 9, 0};
    for (size_t i = 0; i < lists.Requests().Size(); ++i) {
        ByteBuffer request = lists.Requests()[i];
        ByteBuffer reply = lists.Replies()[i];
        ByteBuffer expected = lists.Expected()[i];
        model.PrepareRequest(request);
        // The request hook marks an exchange as not to be sent by setting the kind to 0. This has
        // to be looked at before the approval and before the instrument sees the block.
        if (request.areaKind == 0) {
            continue; // skipped, and counted as done
        }
        // The approval runs after the request hook, because it works on the rate the hook filled
        // in and may still lower it.
        if ((request.flags & 0x0040) != 0) {
            DeviceRequest exchange;
            exchange.Init(&reply, &request, &expected);
            EXPECT_TRUE(model.FamilyCheck(&exchange, linkHighest));
        }
        // The reply block must be prepared before the instrument answers, since its rate is half
        // of what decides whether the exchange is heard.
        model.PrepareReply(reply);
        model.PrepareExpected(expected);
        ByteBuffer answer;
        if (!instrument.Answer(request, reply, answer)) {
            // A quiet failure moves on to the next exchange, which lets the second speed request
            // of a prefix repair the first. A failure without the flag ends the run.
            if ((request.flags & kBlockGiveUpQuietly) == 0) {
                return done;
            }
            continue;
        }
        // Reached only with an answer, so the reply observer isn't told of a speed request that
        // failed.
        model.OnReply(answer, &time);
        ++done;
    }
    return done;
}

// The three records ask for the configuration, the clock and the area table. Each has a prefix of
// two speed requests, so with identity and link status in front the list holds 2 + 3 * 3 = 11
// exchanges at speed level 0.
void InformationList(Type7Model& model, BlockListSet& lists) {
    uint8_t record[8] = {};
    InformationRequest request;
    request.about = record;
    request.information = record;
    request.memory = record;
    EXPECT_TRUE(model.BuildReadList(lists, &request));
}

// Every exchange the instrument heard and answered went at the rate it listened at, and nothing but a
// speed request given up quietly went unheard.
void ExpectAgreement(const RateInstrument& instrument, int allowedUnheard = 0) {
    int unheard = 0;
    for (const RateInstrument::Entry& e : instrument.log) {
        SCOPED_TRACE("code " + std::to_string(e.code) + " at " + std::to_string(e.requestRate) + "/" +
                     std::to_string(e.replyRate) + ", instrument at " + std::to_string(e.instrumentRate));
        // Speed requests are exempt from the rate checks, as a fault may leave them unheard; they
        // are only counted. A refused one was answered and doesn't count as unheard.
        if (e.code != kThermometerSetSpeed) {
            EXPECT_TRUE(e.answered);
            EXPECT_EQ(e.requestRate, e.instrumentRate);
            EXPECT_EQ(e.replyRate, e.instrumentRate);
        } else if (!e.answered) {
            ++unheard;
        }
    }
    EXPECT_LE(unheard, allowedUnheard);
}

// The list has eleven exchanges, but the six speed requests are skipped, which leaves five. The
// second round builds its list after the mask is known and must give the same, with no 9600
// request in front. A line rate of 0 stands for the profile's rate.
TEST(Type7SpeedNegotiation, AMaskBelow16KeepsEverythingAtTheProfilesRate) {
    ScopedConnection record;
    Type7Model model(record.get());
    RateInstrument instrument;
    instrument.mask = 0x0F;
    for (int round = 0; round < 2; ++round) {
        BlockListSet lists;
        InformationList(model, lists);
        const int exchanges = RunLists(model, lists, instrument);
        EXPECT_EQ(exchanges, 5) << "identify, link status, configuration, clock, area table; no speed request";
    }
    EXPECT_EQ(model.SpeedLevel(), 0u);
    EXPECT_EQ(model.LinkSpeed(), 9600u);
    EXPECT_EQ(model.LineRate(), 0u);
    for (const RateInstrument::Entry& e : instrument.log) {
        EXPECT_NE(e.code, kThermometerSetSpeed);
        EXPECT_EQ(e.requestRate, 9600u);
    }
}

// Mask 0x48 has the bit 0x40, the code for 57600, and 0x08, the code for 9600. The first list
// sends identity and link status at 9600, learns the mask from the reply, and switches in the
// first prefix. The later lists start with the instrument still at 57600.
TEST(Type7SpeedNegotiation, AMaskOf0x48RunsAt57600OnceSwitched) {
    ScopedConnection record;
    Type7Model model(record.get());
    RateInstrument instrument;
    instrument.mask = 0x48;
    BlockListSet first;
    InformationList(model, first);
    RunLists(model, first, instrument);
    EXPECT_EQ(model.SpeedLevel(), 0x48u);
    EXPECT_EQ(model.LinkSpeed(), 57600u);
    EXPECT_EQ(model.LineRate(), 57600u);
    EXPECT_EQ(instrument.rate, 57600u);
    ExpectAgreement(instrument);
    // One speed request: the first prefix switches up, the others find the line there.
    int speedRequests = 0;
    for (const RateInstrument::Entry& e : instrument.log) {
        speedRequests += e.code == kThermometerSetSpeed ? 1 : 0;
    }
    EXPECT_EQ(speedRequests, 1);
    EXPECT_EQ(instrument.log.back().requestRate, 57600u);

    // The next list starts by bringing the instrument back to 9600 for its identity request, then up again.
    instrument.log.clear();
    BlockListSet second;
    InformationList(model, second);
    RunLists(model, second, instrument);
    ExpectAgreement(instrument);
    // Guards the fixed indexes below, which would otherwise read past a log that is too short.
    ASSERT_GE(instrument.log.size(), 3u);
    EXPECT_EQ(instrument.log[0].code, kThermometerSetSpeed);
    // The request to go back to 9600 must itself be sent at 57600, where the instrument still
    // listens. Only the identity request after it goes at 9600.
    EXPECT_EQ(instrument.log[0].requestRate, 57600u);
    EXPECT_EQ(instrument.log[1].code, kThermometerIdentity);
    EXPECT_EQ(instrument.log[1].requestRate, 9600u);
    EXPECT_EQ(instrument.rate, 57600u);

    // A preparation sequence right after it runs at the rate in force, from its link status request on.
    instrument.log.clear();
    BlockListSet prepare;
    // This sequence has no 9600 request in front, so its first command must go out at the rate the
    // last list left.
    ASSERT_TRUE(model.AddTransfer(prepare, kType7OperationPrepare, 0, false, false));
    RunLists(model, prepare, instrument);
    ExpectAgreement(instrument);
    EXPECT_EQ(instrument.log.front().code, kThermometerLinkStatus);
    EXPECT_EQ(instrument.log.front().requestRate, 57600u);
}

// The instrument offers 115200 but the link manages 38400, so the approval lowers the code in the
// request. LinkSpeed keeps what the instrument can do, while LineRate shows what is in force;
// mixing the two up would put the port at a rate the instrument never took.
TEST(Type7SpeedNegotiation, TheLinksHighestRateCapsTheRateAsked) {
    ScopedConnection record;
    Type7Model model(record.get());
    RateInstrument instrument;
    instrument.mask = 0xF8; // up to 115200
    BlockListSet lists;
    InformationList(model, lists);
    RunLists(model, lists, instrument, 38400);
    ExpectAgreement(instrument);
    EXPECT_EQ(model.LinkSpeed(), 115200u);
    EXPECT_EQ(instrument.rate, 38400u);
    EXPECT_EQ(model.LineRate(), 38400u);
}

// Each case spoils the first speed request in another way. With a lost answer the instrument has
// moved while the model saw a failure; with a dropped request it hasn't moved; with a refusal it
// stays at 9600 for the whole run. The commands must be answered in each case, and in the first
// two a later prefix reaches 57600.
TEST(Type7SpeedNegotiation, PortAndInstrumentAgreeAgainAfterASpeedRequestGoesWrong) {
    const struct {
        const char* name;
        std::function<void(RateInstrument&)> fault;
        uint32_t rateAfterwards; // the instrument's, after the first list
    } cases[] = {
        {"the answer is lost after the switch", [](RateInstrument& i) { i.loseNextSpeedReply = 1; }, 57600},
        {"the request never arrives", [](RateInstrument& i) { i.dropNextSpeedRequest = 1; }, 57600},
        {"the instrument refuses", [](RateInstrument& i) { i.refuseSpeed = true; }, 9600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        Type7Model model(record.get());
        RateInstrument instrument;
        c.fault(instrument);
        BlockListSet lists;
        InformationList(model, lists);
        RunLists(model, lists, instrument);
        // The first prefix's fill-in request failed or was refused: the command behind it ran at 9600 (its
        // 9600 request settled the line); later prefixes switch up.
        ExpectAgreement(instrument, 2);
        EXPECT_EQ(instrument.rate, c.rateAfterwards);
        // Applies the same rule as RateOf: a line rate of 0 is the profile's 9600.
        EXPECT_EQ(model.LineRate() == 0 ? 9600u : model.LineRate(), instrument.rate);
    }
}

// Calls the request hook and the approval directly, without an instrument. The mask changes from
// 0x0F to 0x48 halfway, so the same fill-in request is first skipped and then given a rate.
TEST(Type7SpeedNegotiation, SpeedRequestsAreSkippedWithSpeedLevel0AndFilledInOtherwise) {
    ScopedConnection record;
    Type7Model model(record.get());
    ThermometerCommands commands(record.get());
    // Makes a speed request as a list would hold it before sending. A rate of 0 leaves the speed
    // code to be filled in by the request hook. No expected block is needed, since only the
    // request is looked at.
    auto speedRequest = [&](uint32_t baud) {
        ByteBuffer reply;
        ByteBuffer request;
        DeviceRequest exchange;
        exchange.Init(&reply, &request, nullptr);
        EXPECT_TRUE(commands.RequestSetSpeed(exchange, baud, 1));
        return request;
    };
    ByteBuffer b9 = LinkStatus(0x0F, 64);
    model.OnReply(b9, nullptr);
    ByteBuffer fillIn = speedRequest(0);
    model.PrepareRequest(fillIn);
    EXPECT_EQ(fillIn.areaKind, 0u) << "skipped";
    EXPECT_EQ(fillIn.Data()[3], 0);

    b9 = LinkStatus(0x48, 64);
    model.OnReply(b9, nullptr);
    fillIn = speedRequest(0);
    model.PrepareRequest(fillIn);
    EXPECT_EQ(fillIn.areaKind, kType7ReplyKind);
    EXPECT_EQ(fillIn.Data()[3], 0x40);
    // Two rates meet in one block: byte 3 names the rate asked for, here 0x40 for 57600, while
    // exchangeParameter is the rate the request itself travels at.
    EXPECT_EQ(fillIn.exchangeParameter, 9600u) << "sent at the rate the instrument listens at";

    // The approval for the link's highest rate: capped, and the capped rate's code written back.
    DeviceRequest exchange;
    exchange.Init(nullptr, &fillIn, nullptr);
    EXPECT_TRUE(model.FamilyCheck(&exchange, 19200));
    // The approval changes the block in place, so the next call starts from the lowered code. A
    // limit of 19200 turns 0x40 into 0x10, and 14400 then turns that into 0x08. A limit of 0
    // leaves no rate to ask for and is refused.
    EXPECT_EQ(fillIn.Data()[3], 0x10);
    EXPECT_TRUE(model.FamilyCheck(&exchange, 14400));
    EXPECT_EQ(fillIn.Data()[3], 0x08) << "a rate without a code asks for 9600";
    EXPECT_FALSE(model.FamilyCheck(&exchange, 0));
    ByteBuffer other = CommandReply(0xA0, {});
    exchange.Init(nullptr, &other, nullptr);
    EXPECT_FALSE(model.FamilyCheck(&exchange, 115200)) << "not a speed request";
    EXPECT_FALSE(model.FamilyCheck(nullptr, 115200));

    // A speed request refused by the approval is not sent: the line stays known, and the prefix's 9600 request
    // that follows has nothing to settle.
    ByteBuffer settle = speedRequest(9600);
    settle.flags |= kBlockGiveUpQuietly;
    model.PrepareRequest(settle);
    EXPECT_EQ(settle.areaKind, 0u);
    EXPECT_EQ(model.LineRate(), 0u);

    // The identity and link-status requests make the instrument tell its rates again.
    ByteBuffer identity = CommandReply(0xA0, {});
    model.PrepareRequest(identity);
    EXPECT_EQ(model.SpeedLevel(), 0u);
    EXPECT_EQ(model.LinkSpeed(), 0u);
}

// Memory reads past an area's end, as a list built before the area table shrank the area.
TEST(Type7ReadClamping, ReadsStopAtTheAreasEnd) {
    for (uint16_t transferSize : {9, 64, 1024}) {
        SCOPED_TRACE("transfer size " + std::to_string(transferSize));
        ScopedConnection record;
        Type7Model model(record.get());
        Identity identity;
        // Must be above the area sizes, as a size larger than the capacity would be taken as 0.
        identity.capacity = 100000;
        identity.readings = 100; // 900 bytes of 9-byte readings
        ByteBuffer a1 = identity.Reply();
        ASSERT_TRUE(model.TakeIdentity(a1));
        model.OnReply(a1, nullptr);
        ByteBuffer b9 = LinkStatus(0x08, transferSize);
        model.OnReply(b9, nullptr);
        ByteBuffer c3 = AreaTable({{2, 900}});
        model.OnReply(c3, nullptr);
        uint8_t scratch[8] = {};
        InformationRequest request;
        request.download = scratch;
        BlockListSet lists;
        ASSERT_TRUE(model.BuildReadList(lists, &request));

        // The readings area is now 500 bytes.
        ByteBuffer smaller = AreaTable({{2, 500}});
        model.OnReply(smaller, nullptr);
        uint32_t read = 0;
        for (size_t i = 0; i < lists.Requests().Size(); ++i) {
            ByteBuffer requestBlock = lists.Requests()[i];
            ByteBuffer reply = lists.Replies()[i];
            ByteBuffer expected = lists.Expected()[i];
            if (requestBlock.Data()[0] != kThermometerReadMemory) {
                continue;
            }
            // Noted before the hooks run, so the test judges by the address as the list had it.
            const uint32_t address = requestBlock.address;
            // The request, reply and expected blocks have to be cut alike. If only the request
            // were shortened, the instrument's shorter answer wouldn't match the length the reply
            // is checked against.
            model.PrepareRequest(requestBlock);
            model.PrepareReply(reply);
            model.PrepareExpected(expected);
            if (address >= 500) {
                EXPECT_EQ(requestBlock.areaKind, 0u) << address;
                EXPECT_EQ(reply.areaKind, 0u);
                EXPECT_EQ(expected.areaKind, 0u);
                continue;
            }
            const uint16_t n = static_cast<uint16_t>(requestBlock.regionLength);
            EXPECT_LE(address + n, 500u);
            EXPECT_EQ(requestBlock.Data()[9] | requestBlock.Data()[10] << 8, n);
            EXPECT_EQ(reply.regionLength, n);
            // The reply has 11 bytes in front of the data, and its length field counts 8 of them
            // plus the data. For the read cut to 52 bytes that is 63 bytes in all and a length
            // field of 60.
            EXPECT_EQ(reply.Length(), 11u + n);
            EXPECT_EQ(reply.Data()[1] | reply.Data()[2] << 8, n + 8);
            EXPECT_EQ(reply.Data()[9] | reply.Data()[10] << 8, n);
            EXPECT_EQ(expected.Data()[1] | expected.Data()[2] << 8, n + 8);
            EXPECT_EQ(expected.Data()[9] | expected.Data()[10] << 8, n);
            read += n;
        }
        EXPECT_EQ(read, 500u) << "the whole area and not a byte past it";
    }
}

// From 950 to the end at 1000 there are 50 bytes, so the read of 100 is cut to 50. The expected
// bytes show it: length 58 is 50 + 8, and B6 03 is the address 950, low byte first. A read that
// starts at 1000 has nothing left and is skipped.
TEST(Type7ReadClamping, AReadOf100BytesAt950OfA1000ByteAreaIsCutTo50) {
    ScopedConnection record;
    Type7Model model(record.get());
    Identity identity;
    identity.capacity = 5000;
    ByteBuffer a1 = identity.Reply();
    model.OnReply(a1, nullptr);
    ByteBuffer c3 = AreaTable({{1, 1000}});
    model.OnReply(c3, nullptr);
    ThermometerCommands commands(record.get());
    for (uint32_t address : {950u, 1000u}) {
        ByteBuffer reply;
        ByteBuffer request;
        ByteBuffer expected;
        DeviceRequest exchange;
        exchange.Init(&reply, &request, &expected);
        ASSERT_TRUE(commands.ReadMemory(exchange, 1, address, 100));
        model.PrepareRequest(request);
        model.PrepareReply(reply);
        model.PrepareExpected(expected);
        if (address == 1000) {
            EXPECT_EQ(request.areaKind, 0u);
            continue;
        }
        EXPECT_EQ(request.regionLength, 50u);
        EXPECT_EQ(DataOf(expected), (Bytes{0xD5, 58, 0, 1, 0, 0xB6, 0x03, 0, 0, 50, 0}));
    }

    // A write past the area's end is sent whole, for the instrument to refuse: cut short, it would leave
    // the area half written, and skipped, it would count as done.
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest exchange;
    exchange.Init(&reply, &request, &expected);
    const Bytes data(100, 0x5A);
    ASSERT_TRUE(commands.WriteMemory(exchange, 1, 950, 100, data.data()));
    // Kept from before the hooks, so the comparison shows that they leave a write untouched.
    const Bytes written = DataOf(request);
    const uint32_t kind = request.areaKind;
    ASSERT_EQ(kind, kType7DatabaseKind);
    model.PrepareRequest(request);
    model.PrepareReply(reply);
    model.PrepareExpected(expected);
    EXPECT_EQ(DataOf(request), written);
    EXPECT_EQ(request.areaKind, kind);
    EXPECT_EQ(request.regionLength, 100u);
}

// Makes the request as it stands in a list. The time is due only when PrepareRequest runs, so that
// a request waiting in a list doesn't carry an old one.
ByteBuffer SetClockRequest(ConnectionRecord* connection) {
    ThermometerCommands commands(connection);
    ByteBuffer reply;
    ByteBuffer request;
    DeviceRequest exchange;
    exchange.Init(&reply, &request, nullptr);
    EXPECT_TRUE(commands.SetClock(exchange));
    return request;
}

// Gives the seconds since 1970 without time zones or checks on the arguments. Years are counted
// from March, which puts a leap day at the end of its year. For 2024-03-05 the era is 5, the year
// within it 24 and the day of the year 4, so doe is 8770 and the result is 730485 + 8770 - 719468
// = 19787 days.
int64_t Seconds(int year, int month, int day, int hour, int minute, int second) {
    // Days from 1970-01-01 by the civil calendar.
    const int y = year - (month <= 2 ? 1 : 0);
    // Integer division rounds toward zero, so a negative year is shifted by 399 to round down
    // instead.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t{era} * 146097 + doe - 719468;
    // The day count is 64 bits wide because the last second of 2099 in the clock test is beyond
    // the range of a signed 32-bit number.
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// The clock goes out in BCD: second, minute, hour, a zero, day, month, then the year in two parts.
// Byte 6 is the number of years since the last multiple of four, and bytes 7 and 8 hold that
// multiple, low half first. So 2023 is written as 3 with 20 20 (2020 + 3), 2024 as 0 with 24 20,
// and 2100 as 0 with 00 21. The offset is in seconds and must carry through day, month and year.
TEST(Type7ClockFilling, WritesTheComputersClockPlusTheOffsetAsARealDate) {
    const struct {
        const char* name;
        int64_t now;
        int32_t offset;
        Bytes clock; // payload bytes 0 to 8
    } cases[] = {
        {"a plain time", Seconds(2024, 3, 5, 10, 7, 9), 0, {0x09, 0x07, 0x10, 0, 0x05, 0x03, 0, 0x24, 0x20}},
        {"across midnight into a new year",
         Seconds(2023, 12, 31, 23, 59, 50),
         15,
         {0x05, 0x00, 0x00, 0, 0x01, 0x01, 0, 0x24, 0x20}},
        {"back across midnight into the old year",
         Seconds(2024, 1, 1, 0, 0, 5),
         -10,
         {0x55, 0x59, 0x23, 0, 0x31, 0x12, 3, 0x20, 0x20}},
        {"into a leap day", Seconds(2024, 2, 28, 23, 59, 59), 1, {0x00, 0x00, 0x00, 0, 0x29, 0x02, 0, 0x24, 0x20}},
        {"a day and a half on",
         Seconds(2021, 6, 30, 12, 0, 0),
         129600,
         {0x00, 0x00, 0x00, 0, 0x02, 0x07, 1, 0x20, 0x20}},
        {"the century's turn", Seconds(2099, 12, 31, 23, 59, 59), 1, {0x00, 0x00, 0x00, 0, 0x01, 0x01, 0, 0x00, 0x21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock has to be in place before PrepareRequest runs, as the bytes it writes depend
        // on the current time.
        platform::FakeWallClock wall(c.now);
        platform::ScopedWallClock installed(wall);
        ScopedConnection record;
        Type7Model model(record.get());
        model.SetClockOffset(c.offset);
        ByteBuffer request = SetClockRequest(record.get());
        model.PrepareRequest(request);
        // The length 12 covers the nine clock bytes and the three zeros added below.
        Bytes expected = {0xB6, 12, 0};
        expected.insert(expected.end(), c.clock.begin(), c.clock.end());
        expected.insert(expected.end(), {0, 0, 0});
        EXPECT_EQ(DataOf(request), expected);
    }
}

// One model takes all the replies in turn, and each step relies on what the earlier ones left: the
// capacity of 1000 limits the area sizes, and the transfer size decides the reads near the end.
TEST(Type7ReplyObserver, TakesWhatTheRepliesTell) {
    platform::FakeWallClock wall(Seconds(2024, 3, 5, 10, 7, 9));
    platform::ScopedWallClock installed(wall);
    ScopedConnection record;
    Type7Model model(record.get());

    Identity identity;
    identity.capacity = 1000;
    identity.readings = 33;
    ByteBuffer a1 = identity.Reply();
    EXPECT_TRUE(model.OnReply(a1, nullptr));
    EXPECT_EQ(model.MemoryCapacity(), 1000u);
    EXPECT_EQ(model.ReadingCount(), 33u);
    // Filled with 0xFF so that reading it by mistake would change the capacity.
    ByteBuffer shortA1 = CommandReply(0xA1, Bytes(10, 0xFF));
    EXPECT_TRUE(model.OnReply(shortA1, nullptr));
    EXPECT_EQ(model.MemoryCapacity(), 1000u) << "a reply too short is not read";

    // The name limits in item order (12 to 15: bytes 1, 0, 2, 3); a reply too short for them is not read.
    ByteBuffer b1 = CommandReply(0xB1, {21, 22, 23, 24, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(model.OnReply(b1, nullptr));
    EXPECT_EQ(model.NameLimit(0), 22);
    EXPECT_EQ(model.NameLimit(1), 21);
    EXPECT_EQ(model.NameLimit(2), 23);
    EXPECT_EQ(model.NameLimit(3), 24);
    ByteBuffer shortB1 = CommandReply(0xB1, {1, 2, 3});
    EXPECT_TRUE(model.OnReply(shortB1, nullptr));
    EXPECT_EQ(model.NameLimit(0), 22);

    // The clock reference: the exchange time; from the cache, the computer's clock when none was taken.
    ByteBuffer b5 = CommandReply(0xB5, Bytes(12, 0));
    EXPECT_TRUE(model.OnReply(b5, nullptr));
    EXPECT_EQ(model.ClockReference().year, 2024);
    EXPECT_EQ(model.ClockReference().hour, 10);
    const SystemTime exchanged{2025, 1, 3, 2, 4, 5, 6, 7};
    model.OnReply(b5, &exchanged);
    EXPECT_EQ(model.ClockReference().year, 2025);
    EXPECT_EQ(model.ClockReference().second, 6);
    model.OnReply(b5, nullptr);
    EXPECT_EQ(model.ClockReference().year, 2025) << "kept: one was taken";

    // Link status; one too short changes nothing; a transfer size below 9 still gives finite reads.
    ByteBuffer b9 = LinkStatus(0x48, 5);
    model.OnReply(b9, nullptr);
    EXPECT_EQ(model.TransferSize(), 5u);
    // Carries the mask 0x80, which would show up in the speed level if the short reply were read.
    ByteBuffer shortB9 = CommandReply(0xB9, {0x80, 0, 0});
    model.OnReply(shortB9, nullptr);
    EXPECT_EQ(model.SpeedLevel(), 0x48u);

    // Area tables: whole entries only, sizes above the capacity taken as 0, L never trusted past the data.
    const struct {
        const char* name;
        ByteBuffer block;
        // The sizes of areas 0 to 3 after this row, starting from what the row before left, so the
        // rows can't be reordered. In the second row eleven bytes hold one whole entry of six:
        // area 1 becomes 50, and the part entry for area 2 leaves it at 300. With the capacity at
        // 1000, a size of 1000 is kept and 1001 becomes 0.
        std::vector<uint32_t> sizes;
    } tables[] = {
        {"four entries", AreaTable({{0, 10}, {1, 200}, {2, 300}, {3, 40}}), {10, 200, 300, 40}},
        {"L no multiple of 6: the last part entry is left",
         CommandReply(0xC3, {1, 0, 50, 0, 0, 0, 2, 0, 60, 0, 0}),
         {10, 50, 300, 40}},
        {"a size above the capacity counts as 0", AreaTable({{3, 1001}, {2, 1000}}), {10, 50, 1000, 0}},
        {"ids of 4 and more are left", AreaTable({{4, 5}, {200, 6}}), {10, 50, 1000, 0}},
        {"L announces more than the reply holds",
         CommandReply(0xC3, {1, 0, 70, 0, 0, 0, 2, 0}, 600),
         {10, 70, 1000, 0}},
        {"area sizes written", CommandReply(0xC0, {2, 0, 80, 0, 0, 0}), {10, 70, 80, 0}},
        {"L = 0 parses nothing", CommandReply(0xC3, {1, 0, 1, 0, 0, 0}, 0), {10, 70, 80, 0}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // A copy, because the rows are const and OnReply takes a block it may change.
        ByteBuffer block = t.block;
        EXPECT_TRUE(model.OnReply(block, nullptr));
        for (uint32_t area = 0; area < 4; ++area) {
            EXPECT_EQ(model.AreaSize(area), t.sizes[area]) << "area " << area;
        }
    }

    uint8_t scratch[8] = {};
    InformationRequest request;
    request.download = scratch;
    // The transfer size is still 5, too small to subtract the 8 header bytes from, so the chunk is
    // 8. Area 2 holds 80 bytes and cuts nothing: 27 bytes are read as 8, 8, 8 and 3, which makes
    // the four reads counted below.
    model.SetReadingCount(3); // 27 bytes in chunks of 8
    BlockListSet lists;
    ASSERT_TRUE(model.BuildReadList(lists, &request));
    uint32_t reads = 0;
    for (const ByteBuffer& block : lists.Requests()) {
        if (block.Data()[0] == kThermometerReadMemory) {
            EXPECT_LE(block.regionLength, 8u);
            ++reads;
        }
    }
    EXPECT_EQ(reads, 4u);

    // Blocks of other kinds are not command replies.
    ByteBuffer memory = MemoryReply(1, 0, {0xA1, 64, 0});
    EXPECT_TRUE(model.OnReply(memory, nullptr));
    ByteBuffer empty;
    EXPECT_TRUE(model.OnReply(empty, nullptr));
}

// Covers small helpers that need little or no model state. ListsArea goes by both the code and the
// length field: area 2 isn't found when the length is 0, although its byte is there, nor under
// code 0xC0.
TEST(Type7SharedRoutines, AnswerTheirCases) {
    ScopedConnection record;
    Type7Model model(record.get());
    EXPECT_TRUE(Type7Model::ListsArea(CommandReply(0xD6, {2, 3, 1}), 3));
    EXPECT_FALSE(Type7Model::ListsArea(CommandReply(0xD6, {2, 3, 1}), 4));
    EXPECT_TRUE(Type7Model::ListsArea(CommandReply(0xD0, {2}), 2));
    EXPECT_FALSE(Type7Model::ListsArea(CommandReply(0xD0, {2}, 0), 2)) << "L counts";
    EXPECT_FALSE(Type7Model::ListsArea(CommandReply(0xC0, {2}), 2));

    EXPECT_FALSE(Type7Model::IsPrintableText(nullptr));
    EXPECT_FALSE(Type7Model::IsPrintableText(""));
    EXPECT_TRUE(Type7Model::IsPrintableText("Probe 1"));
    EXPECT_FALSE(Type7Model::IsPrintableText("two\nlines"));
    EXPECT_TRUE(Type7Model::BothZero(0, 0));
    EXPECT_FALSE(Type7Model::BothZero(0, 1));

    ThermometerCommands commands(record.get());
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest exchange;
    exchange.Init(&reply, &request, &expected);
    const ThermometerAreaSize sizes[] = {{2, 500}};
    ASSERT_TRUE(commands.WriteAreaSizes(exchange, sizes));
    // Works on the exchange that WriteAreaSizes has just filled, so that call comes first. The
    // reply gets a result byte of 0 behind code and length, while the expected block ends after
    // the length and so leaves the result open.
    ASSERT_TRUE(model.MakeAreaSizeReply(exchange));
    EXPECT_EQ(DataOf(reply), (Bytes{0xC1, 1, 0, 0}));
    EXPECT_EQ(reply.address, 0xC1u);
    EXPECT_EQ(DataOf(expected), (Bytes{0xC1, 1, 0}));
    EXPECT_GE(reply.Capacity(), 9u);
}

} // namespace
} // namespace kx
