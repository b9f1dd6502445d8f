// The transaction engine over a real pseudo-terminal, with the simulated instrument at the far end.
#include "core/base/ReplyLength.h"
#include "link/CommLink.h"
#include "link/SerialPort.h"
#include "platform/Clock.h"
#include "platform/LastError.h"
#include "tests/library/link/LinkTestSupport.h"
#include "tests/library/link/MemoryLink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using tools::Fault;
using tools::LinkRule;

const Bytes kRequest = Frame({0x10, 0x20});
const Bytes kReply = Frame({0x11, 0xAA, 0xBB, 0xCC});

uint64_t Now() {
    return platform::SystemClock().NowMilliseconds();
}

LinkRule Answer(Fault fault = {}, uint32_t times = 0, uint32_t delayMs = 0) {
    return {kRequest, {Body(kReply), delayMs, std::move(fault)}, times};
}

class CommLinkTest : public testing::Test {
protected:
    void SetUp() override { StoreTestProfile(); }

    // A simulated instrument answering by the rules, and a link on its port; an open link, as a device
    // object keeps it for the length of an operation, unless asked otherwise.
    void Connect(std::vector<LinkRule> rules, bool open = true) {
        peer_ = StartPeer(std::move(rules));
        MapPort(kTestPort, peer_->DevicePath());
        link_ = std::make_unique<SerialPort>(record_.get());
        link_->SetPort(kTestPort);
        if (open) {
            ASSERT_TRUE(link_->SelectProfile(kTestModel, 0));
            ASSERT_TRUE(link_->Open()) << record_->errorContext;
        }
    }

    uint32_t Error() const { return record_->errorCode; }

    ScopedConnection record_;
    std::unique_ptr<tools::LinkPeer> peer_;
    std::unique_ptr<SerialPort> link_;
};

TEST_F(CommLinkTest, CleanExchangeOpensTheLinkForItsLengthAndDeliversTheReply) {
    Connect({Answer()}, false);
    TestExchange exchange(kRequest, kReply, kWaitMustArrive);
    EXPECT_TRUE(RunWithRetries(*link_, exchange.Get()));
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(exchange.ReplyBytes(), kReply);
    EXPECT_FALSE(link_->IsOpen());
    EXPECT_THAT(peer_->Requests(), ElementsAre(kRequest));

    const LinkStatistics& statistics = link_->Statistics();
    EXPECT_EQ(statistics.exchanges, 1u);
    EXPECT_EQ(statistics.firstAttemptSuccesses, 1u);
    EXPECT_EQ(statistics.failures, 0u);
    EXPECT_EQ(statistics.flags & kLinkLastExchangeSucceeded, kLinkLastExchangeSucceeded);
    EXPECT_EQ(Bytes(statistics.lastReply.Data(), statistics.lastReply.Data() + statistics.lastReply.Length()), kReply);
    EXPECT_EQ(statistics.lastRequest.Length(), kRequest.size());
}

// An exchange that opens the link for its length stops when the profile's line settings are refused: no
// request goes out on a line that was never set.
TEST_F(CommLinkTest, ProfileTheLineCannotTakeEndsTheExchangeBeforeAnyRequest) {
    const struct {
        const char* name;
        uint32_t baudRate;
        uint8_t byteSize;
    } cases[] = {
        {"no rate", 0, 8},
        {"no byte size", 9600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommProfile profile = TestProfile();
        profile.baudRate = c.baudRate;
        profile.byteSize = c.byteSize;
        StoreTestProfile(profile);
        Connect({Answer()}, false);
        TestExchange exchange(kRequest, kReply, kWaitMustArrive);
        EXPECT_FALSE(RunWithRetries(*link_, exchange.Get()));
        EXPECT_EQ(Error(), kErrorBadArgument);
        EXPECT_FALSE(link_->IsOpen());
        EXPECT_FALSE(peer_->WaitForRequests(1, 100));
        EXPECT_TRUE(peer_->ReceivedBytes().empty());
        link_.reset();
        peer_.reset();
    }
}

// However the profile paces the bytes, the message goes out whole and takes at least the time its pacing
// asks. A profile without any pacing (no per-byte time, no message constant) gives the send a budget of 0.
TEST_F(CommLinkTest, EveryPacingSendsTheWholeMessageInItsTime) {
    const struct {
        const char* name;
        uint16_t txDelay, txMultiplier;
    } cases[] = {
        {"no pacing at all", 0, 0},
        {"byte by byte", 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommProfile profile = TestProfile();
        profile.txDelay = c.txDelay;
        profile.txMultiplier = c.txMultiplier;
        profile.txMsgConstant = 0;
        StoreTestProfile(profile);
        Connect({Answer()});
        TestExchange exchange(kRequest, kReply, kWaitMustArrive);
        const uint64_t start = Now();
        EXPECT_TRUE(RunWithRetries(*link_, exchange.Get()));
        EXPECT_GE(Now() - start, uint64_t{std::max(c.txDelay, c.txMultiplier)} * kRequest.size());
        EXPECT_THAT(peer_->Requests(), ElementsAre(kRequest));
        EXPECT_EQ(peer_->ReceivedBytes(), kRequest);
        link_.reset();
        peer_.reset();
    }
}

struct FaultCase {
    const char* name;
    Fault fault;
    uint32_t times; // how many replies carry the fault (0: all)
    int16_t waitItem;
    uint32_t code;     // the connection's code at the end
    uint32_t attempts; // exchanges the link made
};

TEST_F(CommLinkTest, EachInjectedFaultEndsWithItsCodeAfterItsAttempts) {
    const FaultCase cases[] = {
        {"noise before the frame", Fault::NoiseBefore({0x55, 0x66, 0x77}), 0, kWaitMustArrive, 0, 1},
        {"extra bytes after it", Fault::ExtraAfter({0x88, 0x99}), 0, kWaitMustArrive, 0, 1},
        {"a flipped bit in the length", Fault::FlipBit(9), 0, kWaitMustArrive, kErrorUnexpectedReplyContent, 3},
        {"a flipped bit once", Fault::FlipBit(9), 1, kWaitMustArrive, 0, 2},
        {"a short reply", Fault::ShortReply(3), 0, kWaitPartly, kErrorReplySize, 3},
        {"silence", Fault::Silence(), 0, kWaitMustNotArrive, kErrorNoResponse, 3},
        {"silence twice", Fault::Silence(), 2, kWaitPartly, 0, 3},
        {"a reply later than its time", Fault::LateReply(20000), 0, kWaitMustNotArrive, kErrorNoResponse, 3},
        {"a hang-up", Fault::HangUp(), 0, kWaitMustArrive, kErrorGeneral, 3},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LinkRule> rules{Answer(c.fault, c.times)};
        if (c.times != 0) {
            rules.push_back(Answer());
        }
        Connect(std::move(rules));
        TestExchange exchange(kRequest, kReply, c.waitItem);
        EXPECT_EQ(RunWithRetries(*link_, exchange.Get()), c.code == 0);
        EXPECT_EQ(Error(), c.code);
        EXPECT_EQ(link_->Statistics().exchanges, c.attempts);
        EXPECT_EQ(link_->Statistics().failures, c.code == 0 ? c.attempts - 1 : c.attempts);
        EXPECT_FALSE(link_->RetryWanted());
        if (c.code == 0) {
            EXPECT_EQ(exchange.ReplyBytes(), kReply);
        }
        if (c.code == kErrorGeneral) {
            EXPECT_THAT(record_->errorContext, HasSubstr("COM7"));
            EXPECT_THAT(record_->errorContext, HasSubstr("hung up"));
        }
        link_.reset();
        peer_.reset();
    }
}

// The trailing checksum of a fixed-length reply is the device object's to verify: the engine delivers the
// reply as it came.
TEST_F(CommLinkTest, FixedReplyWithABadChecksumIsDeliveredForTheDeviceToRefuse) {
    Connect({Answer(Fault::BadChecksum())});
    TestExchange exchange(kRequest, kReply, kWaitMustArrive);
    ASSERT_TRUE(RunWithRetries(*link_, exchange.Get()));
    EXPECT_EQ(link_->Statistics().exchanges, 1u);
    EXPECT_FALSE(TrailingChecksumMatches(exchange.reply.Data(), exchange.reply.Length(), 2));
    EXPECT_TRUE(TrailingChecksumMatches(kReply.data(), uint32_t(kReply.size()), 2));
}

// Without an expected reply's first byte to look for (a request that starts with 0x00), the reply is
// compared from its very first byte.
TEST_F(CommLinkTest, ReplyDifferingFromTheExpectedBytesFailsByWhereItDiffers) {
    const Bytes request{0x00, 0x31, 0x32};
    const struct {
        Bytes reply;
        uint32_t code;
    } cases[] = {
        {{0x01, 0x31, 0x32}, kErrorUnexpectedReply},
        {{0x00, 0x39, 0x32}, kErrorUnexpectedReplyContent},
        {{0x00, 0x31, 0x32}, 0},
    };
    for (const auto& c : cases) {
        peer_ = std::make_unique<tools::LinkPeer>(
            std::make_unique<tools::FixedLengthFraming>(request.size()),
            std::make_unique<tools::LinkScript>(std::vector<LinkRule>{{{}, {c.reply, 0, {}}, 0}}));
        peer_->Start();
        MapPort(kTestPort, peer_->DevicePath());
        link_ = std::make_unique<SerialPort>(record_.get());
        link_->SetPort(kTestPort);
        ASSERT_TRUE(link_->SelectProfile(kTestModel, 0));
        ASSERT_TRUE(link_->Open());
        TestExchange exchange(request, request, kWaitMustArrive, request.size());
        EXPECT_EQ(RunWithRetries(*link_, exchange.Get()), c.code == 0);
        EXPECT_EQ(Error(), c.code);
        EXPECT_EQ(link_->Statistics().exchanges, c.code == 0 ? 1u : 3u);
        // A leading 0x00 goes out alone, the rest after it: the instrument sees the whole request.
        EXPECT_EQ(peer_->Requests().front(), request);
        link_.reset();
        peer_.reset();
    }
}

TEST_F(CommLinkTest, RetryPromptAnsweredZeroStartsTheRetriesAgainAndNonZeroGivesUp) {
    ProgressLog progress;
    progress.Attach(record_.get());
    size_t prompts = 0;
    progress.answer = [&](uint32_t code, uintptr_t) { return code == 2 && ++prompts > 1 ? 1 : 0; };
    Connect({Answer(Fault::Silence())});
    TestExchange exchange(kRequest, kReply, kWaitMustNotArrive);
    EXPECT_FALSE(RunWithRetries(*link_, exchange.Get()));
    EXPECT_EQ(Error(), kErrorCancelled);
    EXPECT_EQ(progress.Count(2), 2u);
    EXPECT_EQ(link_->Statistics().exchanges, 6u);
    for (const auto& [code, value] : progress.calls) {
        if (code == 2) {
            EXPECT_EQ(value, 3u);
        }
    }

    // A restart that meets an instrument that answers again ends in success.
    progress.calls.clear();
    progress.answer = nullptr;
    Connect({Answer(Fault::Silence(), 3), Answer()});
    TestExchange second(kRequest, kReply, kWaitPartly);
    EXPECT_TRUE(RunWithRetries(*link_, second.Get()));
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(progress.Count(2), 1u);
    EXPECT_EQ(link_->Statistics().exchanges, 4u);
}

// A caller that makes no further attempts (product identification probing) sees the failure of its only
// attempt, tolerated or not: a silent port must not seem to hold a device.
TEST_F(CommLinkTest, WithoutAPromptAfterTheLastAttemptTheFailureStaysOrIsTolerated) {
    const struct {
        const char* name;
        uint16_t flags;
        uint16_t replyOptions;
        bool withCallback;
        uint32_t options;
        uint32_t code;
        uint32_t attempts;
    } cases[] = {
        {"failure tolerated", kBlockGiveUpQuietly, 0, true, 0, 0, 3},
        {"step-back bits set", 0, 0x0002, true, 0, kErrorNoResponse, 3},
        {"no callback", 0, 0, false, 0, kErrorNoResponse, 3},
        {"no retries", 0, 0, true, kLinkOptionNoRetries, kErrorNoResponse, 1},
        {"failure tolerated, no retries", kBlockGiveUpQuietly, 0, true, kLinkOptionNoRetries, kErrorNoResponse, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressLog progress;
        record_->callback = nullptr;
        if (c.withCallback) {
            progress.Attach(record_.get());
        }
        Connect({Answer(Fault::Silence())});
        link_->SetOptions(c.options);
        TestExchange exchange(kRequest, kReply, kWaitMustNotArrive);
        exchange.request.flags = c.flags;
        exchange.request.replyOptions = c.replyOptions;
        EXPECT_EQ(RunWithRetries(*link_, exchange.Get()), c.code == 0);
        EXPECT_EQ(Error(), c.code);
        EXPECT_FALSE(link_->RetryWanted());
        EXPECT_EQ(link_->Statistics().exchanges, c.attempts);
        EXPECT_EQ(link_->Attempt(), c.attempts);
        EXPECT_EQ(progress.Count(2), 0u);
        link_.reset();
        peer_.reset();
    }
    record_->callback = nullptr;
}

TEST_F(CommLinkTest, CancelFromTheProgressCallbackStopsWithoutRetrying) {
    const struct {
        const char* name;
        uint16_t txDelay;    // nonzero: the request goes out byte by byte, with a call after each
        uint32_t code;       // the code whose call cancels
        size_t callsBefore;  // calls with that code answered 0 first
        size_t requestsSeen; // requests the instrument got
        size_t bytesSeen;    // bytes the instrument got
    } cases[] = {
        {"before the request is sent", 0, 1, 0, 0, 0},
        {"while the request is sent", 5, 4, 0, 0, 1},
        {"while the reply is awaited", 0, 4, 1, 1, kRequest.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommProfile profile = TestProfile();
        profile.txDelay = c.txDelay;
        StoreTestProfile(profile);
        ProgressLog progress;
        progress.Attach(record_.get());
        size_t seen = 0;
        progress.answer = [&](uint32_t code, uintptr_t) { return code == c.code && seen++ >= c.callsBefore ? 1 : 0; };
        Connect({Answer(Fault::Silence())});
        TestExchange exchange(kRequest, kReply, kWaitMustArrive);
        const uint64_t start = Now();
        EXPECT_FALSE(RunWithRetries(*link_, exchange.Get()));
        EXPECT_EQ(Error(), kErrorCancelled);
        EXPECT_EQ(progress.Count(1), 1u);
        EXPECT_EQ(progress.Count(2), 0u);
        // Cancelled at once, not after the reply's wait of two seconds.
        EXPECT_LT(Now() - start, 1500u);
        if (c.requestsSeen > 0) {
            EXPECT_TRUE(peer_->WaitForRequests(c.requestsSeen, 5000));
        } else {
            EXPECT_FALSE(peer_->WaitForRequests(1, 100));
        }
        EXPECT_EQ(peer_->ReceivedBytes().size(), c.bytesSeen);
        link_.reset();
        peer_.reset();
    }
    record_->callback = nullptr;
}

TEST_F(CommLinkTest, WakeUpByteGoesBeforeTheFirstMessageAndEveryRetry) {
    CommProfile profile = TestProfile();
    profile.wakeUpDelay = 5;
    StoreTestProfile(profile);
    Connect({Answer({}, 2), Answer(Fault::Silence(), 1), Answer()});
    TestExchange exchange(kRequest, kReply, kWaitPartly);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunWithRetries(*link_, exchange.Get()));
    }

    Bytes expected;
    for (bool wakeUp : {true, false, false, true}) {
        if (wakeUp) {
            expected.push_back(0x00);
        }
        expected.insert(expected.end(), kRequest.begin(), kRequest.end());
    }
    EXPECT_EQ(peer_->ReceivedBytes(), expected);
}

TEST_F(CommLinkTest, VariableLengthRepliesEndAtTheirAnnouncedLengthOrChecksum) {
    const Bytes longReply = Frame({0x11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const Bytes nominal = Frame({0x11, 1}); // the least the reply can be
    Bytes withExtra = longReply;
    withExtra.insert(withExtra.end(), {0x02, 0x05});
    const struct {
        const char* name;
        Bytes body;
        Fault fault;
        uint16_t descriptor;
        uint32_t code;
        Bytes reply;
    } cases[] = {
        {"announced length", Body(longReply), {}, MakeReplyLengthDescriptor(3, 1, 1), 0, longReply},
        {"bytes behind the announced end are kept", Body(longReply), Fault::ExtraAfter({0x02, 0x05}),
         MakeReplyLengthDescriptor(3, 1, 1), 0, withExtra},
        {"announced but cut short",
         Body(longReply),
         Fault::ShortReply(9),
         MakeReplyLengthDescriptor(3, 1, 1),
         kErrorReplySize,
         {}},
        {"checksum at the nominal length", Body(nominal), {}, 0, 0, nominal},
        {"no end before the size cap", Bytes(kMaxReplyLength + 100, 0x02), {}, 0, kErrorReplySize, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect({{kRequest, {c.body, 0, c.fault}, 0}});
        TestExchange exchange(kRequest, nominal, kWaitPartly, 1);
        exchange.reply.flags = kBlockVariableLength;
        exchange.reply.replyLengthDescriptor = c.descriptor;
        EXPECT_EQ(RunWithRetries(*link_, exchange.Get()), c.code == 0);
        EXPECT_EQ(Error(), c.code);
        if (c.code == 0) {
            // Bytes behind the announced end are kept when they came with the reply's last bytes; on a real
            // line they may also come a moment later, when the reply has already ended without them.
            const Bytes got = exchange.ReplyBytes();
            if (c.fault.kind == tools::FaultKind::ExtraAfter && got.size() == longReply.size()) {
                EXPECT_EQ(got, longReply);
            } else {
                EXPECT_EQ(got, c.reply);
            }
            EXPECT_EQ(exchange.reply.regionLength, got.size());
        }
        EXPECT_LE(exchange.reply.Capacity(), kMaxReplyLength);
        link_.reset();
        peer_.reset();
    }
}

TEST_F(CommLinkTest, StatisticsReachTheCallbackOnlyWhenTheDebugFlagAsks) {
    ProgressLog progress;
    progress.Attach(record_.get());
    Connect({Answer(Fault::Silence(), 1), Answer()});
    TestExchange exchange(kRequest, kReply, kWaitPartly);
    ASSERT_TRUE(RunWithRetries(*link_, exchange.Get()));
    EXPECT_EQ(progress.Count(4096), 0u);

    SetLinkDebugFlags(kLinkDebugReportStatistics);
    ASSERT_TRUE(RunWithRetries(*link_, exchange.Get()));
    SetLinkDebugFlags(0);
    ASSERT_EQ(progress.Count(4096), 1u);
    const auto call =
        std::find_if(progress.calls.begin(), progress.calls.end(), [](auto& c) { return c.first == 4096; });
    EXPECT_EQ(call->second, reinterpret_cast<uintptr_t>(&link_->Statistics()));
    EXPECT_EQ(link_->Statistics().exchanges, 3u);
    EXPECT_EQ(link_->Statistics().highestAttempt, 1u);
    record_->callback = nullptr;
}

// A progress callback may close the handle that owns the link and the connection while the link waits in
// it, or while it reports the statistics of a failed last attempt: the exchange then ends without touching
// either again.
TEST_F(CommLinkTest, CallbackThatDestroysTheLinkOrItsConnectionEndsTheExchangeSafely) {
    const struct {
        const char* name;
        uint32_t code; // the progress code whose call destroys
        bool destroyLink;
        int16_t waitItem;
    } cases[] = {
        {"link destroyed while the reply is awaited", 4, true, kWaitMustArrive},
        {"connection destroyed while the reply is awaited", 4, false, kWaitMustArrive},
        {"connection destroyed by the statistics of the last attempt", 4096, false, kWaitMustNotArrive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRecord* record = ConnectionRecord::Create(nullptr);
        ProgressLog progress;
        progress.Attach(record);
        auto link = std::make_unique<SerialPort>(record);
        link->SetOptions(kLinkOptionNoRetries);
        progress.answer = [&](uint32_t code, uintptr_t) {
            if (code == c.code && record != nullptr) {
                if (c.destroyLink) {
                    link->Close();
                    link.reset();
                } else {
                    ConnectionRecord::Destroy(record);
                    record = nullptr;
                }
            }
            return 0;
        };
        SetLinkDebugFlags(kLinkDebugReportStatistics);
        Connect({Answer(Fault::Silence())}, false);
        link->SetPort(kTestPort);
        SerialPort* raw = link.get();
        TestExchange exchange(kRequest, kReply, c.waitItem);
        platform::SetThreadLastError(0);
        EXPECT_FALSE(raw->Transact(exchange.Get()));
        SetLinkDebugFlags(0);
        if (!c.destroyLink) {
            EXPECT_EQ(platform::GetThreadLastError(), kErrorCancelled);
            EXPECT_FALSE(link->RetryWanted());
        }
        link.reset();
        ConnectionRecord::Destroy(record);
    }
}

TEST_F(CommLinkTest, FailedExchangeLeavesItsBuffersInTheConnection) {
    Connect({Answer(Fault::FlipBit(12))});
    TestExchange exchange(kRequest, kReply, kWaitMustArrive);
    ASSERT_FALSE(RunWithRetries(*link_, exchange.Get()));
    EXPECT_EQ(Error(), kErrorUnexpectedReplyContent);
    const ByteBuffer* kept = record_->buffers.buffers;
    EXPECT_EQ(Bytes(kept[0].Data(), kept[0].Data() + kept[0].Length()), exchange.ReplyBytes());
    EXPECT_EQ(Bytes(kept[1].Data(), kept[1].Data() + kept[1].Length()), kRequest);
    EXPECT_EQ(kept[2].Length(), 2u);
}

TEST_F(CommLinkTest, EmptyMessagesNeedNoLine) {
    SerialPort link(record_.get());
    ByteBuffer empty;
    EXPECT_TRUE(link.Send(&empty));
    EXPECT_TRUE(link.Receive(&empty, 0x02));
    EXPECT_FALSE(link.IsOpen());

    ByteBuffer request;
    request.PutByte(0x02);
    EXPECT_FALSE(link.Send(&request));
    EXPECT_EQ(Error(), kErrorPortInUse);
    EXPECT_STREQ(record_->errorContext, "COM0");
    EXPECT_FALSE(link.Transact({&empty, &request, nullptr}));
    EXPECT_EQ(Error(), kErrorBadArgument);

    // A link opens for an exchange only with a profile for the request's model and a port.
    ByteBuffer reply;
    reply.SetLength(1);
    EXPECT_FALSE(link.Transact({&reply, &request, &empty}));
    EXPECT_EQ(Error(), kErrorInternal);
    request.exchangeSelector = kTestModel;
    EXPECT_FALSE(link.Transact({&reply, &request, &empty}));
    EXPECT_EQ(Error(), kErrorPortInUse);
    EXPECT_STREQ(record_->errorContext, "COM0");
}

// A trailing checksum that matches at the nominal length ends a variable-length reply there, whether or not
// the reply announced a greater length.
TEST(CommLinkReceive, ChecksumMatchAtTheNominalLengthEndsTheReplyWhateverItAnnounced) {
    // 02 04 11 01 18 22 sum: byte 4 is the 8-bit sum of the four bytes before it.
    const Bytes longReply = Frame({0x11, 0x01, 0x18, 0x22});
    ASSERT_EQ(tools::Sum8Checksum(Bytes(longReply.begin(), longReply.begin() + 4))[0], longReply[4]);
    const uint32_t nominal = 5;
    const struct {
        const char* name;
        uint16_t descriptor;
    } cases[] = {
        {"length announced", MakeReplyLengthDescriptor(3, 1, 1)},
        {"no length announced", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeClock clock;
        platform::ScopedClock installed(clock);
        ScopedConnection record;
        MemoryLink link(record.get(), TestProfile());
        link.Open();
        link.Deliver(longReply, nominal);
        ByteBuffer reply;
        reply.flags = kBlockVariableLength;
        reply.replyLengthDescriptor = c.descriptor;
        reply.replyChecksumType = 2;
        reply.extraWait = 100;
        reply.SetLength(nominal);
        EXPECT_TRUE(link.Receive(&reply, kFrameStart));
        EXPECT_EQ(record->errorCode, 0u);
        EXPECT_EQ(Bytes(reply.Data(), reply.Data() + reply.Length()),
                  Bytes(longReply.begin(), longReply.begin() + nominal));
        EXPECT_EQ(link.Taken(), nominal);
    }
}

// A variable-length reply whose bytes never stop and never end it by its framing is noise or a reply gone
// wrong: it is cut off at the size cap and never handed on, whether its bytes were kept or thrown away as
// noise before a start byte.
TEST(CommLinkReceive, VariableReplyThatNeverEndsIsCutOffAtTheSizeCap) {
    const struct {
        const char* name;
        uint8_t byte;
        uint32_t code;
    } cases[] = {
        {"bytes from the start byte on", kFrameStart, kErrorReplySize},
        {"noise without the start byte", 0x55, kErrorNoResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeClock clock;
        platform::ScopedClock installed(clock);
        ScopedConnection record;
        MemoryLink link(record.get(), TestProfile());
        link.Open();
        // 64 bytes a poll: far faster than the idle period lets the reply end.
        link.Deliver(Bytes(kMaxReplyLength + 1000, c.byte), 64);
        ByteBuffer reply;
        reply.flags = kBlockVariableLength;
        reply.replyChecksumType = 2;
        reply.extraWait = 100;
        reply.SetLength(5);
        EXPECT_FALSE(link.Receive(&reply, kFrameStart));
        EXPECT_EQ(record->errorCode, c.code);
        EXPECT_EQ(link.Taken(), kMaxReplyLength);
        EXPECT_LE(reply.Capacity(), kMaxReplyLength);
        EXPECT_EQ(reply.Length(), 5u);
    }
}

// Models 12 to 14 allow 4 ms a byte, while their line at 2400 baud brings one every 4.17 ms. A 2,000-byte
// reply whose bytes keep coming takes longer than its bytes are allowed, and is still received whole.
TEST(CommLinkReceive, SteadyReplySlowerThanItsTimePerByteIsReceivedWhole) {
    platform::FakeClock clock;
    platform::ScopedClock installed(clock);
    ScopedConnection record;
    CommProfile profile{};
    ASSERT_TRUE(DefaultCommProfile(profile, 12, kPortKindSerial));
    ASSERT_EQ(profile.rxMultiplier, 4);
    MemoryLink link(record.get(), profile);
    link.Open();
    Bytes bytes(2000);
    bytes[0] = kFrameStart;
    bytes[1] = 0xD0; // 2000, low byte first
    bytes[2] = 0x07;
    for (size_t i = 3; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    // 240 characters a second: 10 bits each at 2400 baud.
    link.DeliverPaced(bytes, 240);

    ByteBuffer reply;
    reply.flags = kBlockVariableLength | kBlockLengthLittleEndian;
    reply.replyLengthDescriptor = MakeReplyLengthDescriptor(0, 1, 2);
    reply.replyChecksumType = 2;
    reply.AddItem(0, 1);
    reply.regionLength = 8;
    reply.SetLength(8);
    ASSERT_FALSE(TrailingChecksumMatches(bytes.data(), reply.Length(), 2));
    const uint64_t start = clock.NowMilliseconds();
    EXPECT_TRUE(link.Receive(&reply, kFrameStart));
    EXPECT_EQ(record->errorCode, 0u);
    EXPECT_EQ(Bytes(reply.Data(), reply.Data() + reply.Length()), bytes);
    EXPECT_EQ(reply.regionLength, 2000u);
    // Longer than the first-byte limit, 4 ms for each byte and the idle period together.
    const uint64_t allowed = profile.tx2RxDelay[0] + 2 * 4 + bytes.size() * 4 + profile.rxMaxIdlePeriod;
    EXPECT_GT(clock.NowMilliseconds() - start, allowed);
}

// A reply its line brings at 9600 baud, one byte a millisecond, is waited for until its bytes start to come
// and then left to gather on the line for as long as the bytes it still owes need there (never past the
// poll interval): it is read in a few large reads, not one a byte, and still ends as its last byte comes. A
// reply that stops short still ends when its time is up, not later.
TEST(CommLinkReceive, PacedReplyGathersOnTheLineBetweenReads) {
    constexpr uint32_t kLength = 300;
    constexpr uint32_t kCharactersPerSecond = 960; // 10 bits each at 9600 baud
    Bytes bytes(kLength);
    bytes[0] = kFrameStart;
    bytes[1] = kLength & 0xFF; // the whole length, low byte first
    bytes[2] = kLength >> 8;
    for (size_t i = 3; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_FALSE(TrailingChecksumMatches(bytes.data(), 8, 2));
    const struct {
        const char* name;
        bool variable;
        uint32_t delivered;
        bool whole;
    } cases[] = {
        {"fixed length", false, kLength, true},
        {"announced length", true, kLength, true},
        {"fixed length, half of it comes", false, kLength / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeClock clock;
        platform::ScopedClock installed(clock);
        ScopedConnection record;
        CommProfile profile = TestProfile();
        profile.rxDelay = 30;
        profile.rxMultiplier = 2;
        MemoryLink link(record.get(), profile);
        link.Open();
        link.wakeOnArrival = true;
        const uint64_t start = clock.NowMilliseconds();
        link.DeliverPaced(Bytes(bytes.begin(), bytes.begin() + c.delivered), kCharactersPerSecond);
        ByteBuffer reply;
        if (c.variable) {
            reply.flags = kBlockVariableLength | kBlockLengthLittleEndian;
            reply.replyLengthDescriptor = MakeReplyLengthDescriptor(0, 1, 2);
            reply.replyChecksumType = 2;
            reply.SetLength(8);
        } else {
            reply.SetLength(kLength);
        }
        reply.extraWait = 100;
        const uint64_t budget = MakeReplyRules(reply, profile, 0).budget;
        EXPECT_EQ(link.Receive(&reply, kFrameStart), c.whole);
        const uint64_t took = clock.NowMilliseconds() - start;
        const uint64_t lastByte = (uint64_t{c.delivered} * 1000 + kCharactersPerSecond - 1) / kCharactersPerSecond;
        // At most one read per poll interval while the bytes come, and a few to finish.
        EXPECT_LE(link.reads, lastByte / profile.rxDelay + 3);
        if (c.whole) {
            EXPECT_EQ(record->errorCode, 0u);
            EXPECT_EQ(Bytes(reply.Data(), reply.Data() + reply.Length()), bytes);
            EXPECT_GE(took, lastByte);
            EXPECT_LE(took, lastByte + 2);
        } else {
            EXPECT_EQ(record->errorCode, kErrorReplySize);
            EXPECT_GT(took, budget);
            EXPECT_LE(took, budget + profile.rxDelay);
        }
    }
}

// Time differences are taken on a 64-bit millisecond count: across the point where a 32-bit tick count
// would wrap to 0, a silent reply is still waited for its whole budget and a post-message delay is still kept.
TEST(CommLinkTiming, WaitsKeepTheirTimesWhereA32BitTickCountWouldWrap) {
    const uint64_t wrap = uint64_t{1} << 32;
    const CommProfile profile = TestProfile();
    {
        SCOPED_TRACE("a silent reply");
        platform::FakeClock clock(wrap - 0x100);
        platform::ScopedClock installed(clock);
        ScopedConnection record;
        MemoryLink link(record.get(), profile);
        link.Open();
        ByteBuffer silent;
        silent.extraWait = 400;
        silent.SetLength(5);
        EXPECT_FALSE(link.Receive(&silent, kFrameStart));
        EXPECT_EQ(record->errorCode, kErrorNoResponse);
        EXPECT_GT(clock.NowMilliseconds(), wrap);
        EXPECT_GE(clock.SleptMilliseconds(), silent.extraWait + silent.Length() * profile.rxMultiplier);
    }
    {
        SCOPED_TRACE("a post-message delay");
        platform::FakeClock clock(wrap - 0x100);
        platform::ScopedClock installed(clock);
        ScopedConnection record;
        ProgressLog progress;
        progress.Attach(record.get());
        MemoryLink link(record.get(), profile);
        link.Open();
        const Bytes frame = Frame({0x11});
        link.Deliver(frame, 0);
        ByteBuffer reply;
        reply.afterReplyDelay = 400;
        reply.SetLength(static_cast<uint32_t>(frame.size()));
        ASSERT_TRUE(link.Receive(&reply, kFrameStart));
        const uint64_t replyEnded = clock.NowMilliseconds();
        const uint64_t owed = uint64_t{profile.postMessageDelay} + reply.afterReplyDelay;
        ASSERT_GT(replyEnded + owed, wrap);

        // The next exchange: a one-byte request that wants no reply.
        ByteBuffer none;
        ByteBuffer request;
        request.exchangeSelector = 1;
        request.PutByte(kFrameStart);
        ByteBuffer expected;
        ASSERT_TRUE(link.Transact({&none, &request, &expected}));
        const std::vector<uint64_t> ready = progress.TimesOf(1);
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0] - replyEnded, owed);
        EXPECT_EQ(link.sent, Bytes{kFrameStart});
    }
}

// The link's own waits under a fake clock, to the millisecond: the start-up delay after opening, the retry
// wait that grows by its increment with every attempt, the quiet time after a reply (the profile's
// post-message delay and the reply's own) and the delay before a request leaves (the profile's and the
// request's). Each attempt reports its request ready before a byte of it is written.
TEST(CommLinkTiming, WaitsKeepTheirExactTimes) {
    platform::FakeClock clock;
    platform::ScopedClock installed(clock);
    ScopedConnection record;
    CommProfile profile = TestProfile();
    profile.startupDelay = 60;
    profile.postMessageDelay = 45;
    profile.retryIncrement = 40;
    profile.retryDelay = 30;
    profile.preMessageDelay = 7;
    MemoryLink link(record.get(), profile);
    const Bytes request = Frame({0x10, 0x20});
    const Bytes answer = Frame({0x11, 0xAA, 0xBB, 0xCC});
    link.answers = {{}, {}, answer, answer};
    ProgressLog progress;
    progress.Attach(record.get());
    std::vector<size_t> sentWhenReady;
    progress.answer = [&](uint32_t code, uintptr_t) {
        if (code == 1) {
            sentWhenReady.push_back(link.sent.size());
        }
        return 0;
    };
    const uint64_t opened = clock.NowMilliseconds();
    link.Open();

    TestExchange first(request, answer, kWaitPartly);
    first.reply.afterReplyDelay = 20;
    ASSERT_TRUE(RunWithRetries(link, first.Get()));
    const uint64_t secondCalled = clock.NowMilliseconds();
    TestExchange second(request, answer, kWaitMustArrive);
    second.request.preSendDelay = 40;
    ASSERT_TRUE(RunWithRetries(link, second.Get()));
    record->callback = nullptr;

    const std::vector<uint64_t> ready = progress.TimesOf(1);
    ASSERT_EQ(ready.size(), 4u);
    EXPECT_EQ(ready[0] - opened, 60u);
    // The retry wait runs from the end of a failed attempt's receive to the next attempt.
    ASSERT_EQ(link.receiveEnds.size(), 4u);
    EXPECT_EQ(ready[1] - link.receiveEnds[0], 40u * 1 + 30);
    EXPECT_EQ(ready[2] - link.receiveEnds[1], 40u * 2 + 30);
    EXPECT_EQ(ready[3] - secondCalled, 45u + 20);
    EXPECT_EQ(link.Statistics().idleBeforeSend, 45u + 20);
    ASSERT_EQ(link.writeTimes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(link.writeTimes[i] - ready[i], i < 3 ? 7u : 7u + 40) << "attempt " << i;
    }
    EXPECT_EQ(sentWhenReady, (std::vector<size_t>{0, 5, 10, 15}));
    EXPECT_EQ(link.Statistics().exchanges, 4u);
}

struct PacingCase {
    const char* name;
    uint16_t txDelay, txMultiplier, txMsgConstant, preMessageDelay, preSendDelay;
    Bytes request;
    std::vector<uint32_t> writes;
    uint64_t slept;
};

// Timing rules of the send, under a fake clock that counts every millisecond slept.
TEST(CommLinkSend, PacesItsBytesAndWaitsAsTheProfileSays) {
    const PacingCase cases[] = {
        {"all at once, then the bytes' time", 0, 2, 0, 0, 0, {1, 2, 3, 4}, {4}, 4 * 2},
        {"byte by byte", 3, 1, 5, 4, 6, {1, 2, 3}, {1, 1, 1}, 4 + 6 + 3 * 3 + 5},
        {"a leading zero alone", 0, 2, 0, 0, 0, {0, 7, 8}, {1, 2}, 2 + 2 * 2},
        {"no pacing at all", 0, 0, 0, 0, 0, {1, 2, 3}, {3}, 0},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeClock clock;
        platform::ScopedClock installed(clock);
        ScopedConnection record;
        CommProfile profile = TestProfile();
        profile.txDelay = c.txDelay;
        profile.txMultiplier = c.txMultiplier;
        profile.txMsgConstant = c.txMsgConstant;
        profile.preMessageDelay = c.preMessageDelay;
        MemoryLink link(record.get(), profile);
        link.Open();
        ByteBuffer request;
        request.Append(c.request.data(), uint32_t(c.request.size()));
        request.preSendDelay = c.preSendDelay;
        EXPECT_TRUE(link.Send(&request));
        EXPECT_EQ(link.sent, c.request);
        EXPECT_EQ(link.writes, c.writes);
        EXPECT_EQ(clock.SleptMilliseconds(), c.slept);
    }
}

// The link counts as awake only once a wake-up byte went out: a profile without a wake-up delay leaves it
// asleep, so that a later profile with one still wakes the instrument before its first message.
TEST(CommLinkSend, WakeUpByteMarksTheLinkAwakeOnlyWhenItWasSent) {
    platform::FakeClock clock;
    platform::ScopedClock installed(clock);
    ScopedConnection record;
    CommProfile profile = TestProfile();
    MemoryLink link(record.get(), profile);
    link.Open();
    const Bytes message{0x02, 0x01, 0x10, 0x13};
    ByteBuffer request;
    request.Append(message.data(), uint32_t(message.size()));
    const struct {
        const char* name;
        uint16_t wakeUpDelay;
        bool wakeUp;
    } steps[] = {
        {"no wake-up delay: no wake-up byte", 0, false},
        {"a wake-up delay from now on: the first message wakes", 5, true},
        {"awake: no further wake-up byte", 5, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        profile.wakeUpDelay = step.wakeUpDelay;
        link.SetStoredProfile(profile);
        ASSERT_TRUE(link.LoadProfile());
        link.sent.clear();
        const uint64_t slept = clock.SleptMilliseconds();
        EXPECT_TRUE(link.Send(&request));
        Bytes expected = message;
        if (step.wakeUp) {
            expected.insert(expected.begin(), 0x00);
        }
        EXPECT_EQ(link.sent, expected);
        // The wake-up delay, then one millisecond for each byte of the message.
        EXPECT_EQ(clock.SleptMilliseconds() - slept, (step.wakeUp ? 5u : 0u) + message.size());
    }
}

// A message that does not leave whole is a failed send with its reason, never a success, and never an
// endless wait for an output queue that does not empty.
TEST(CommLinkSend, MessageThatCannotLeaveFailsTheSend) {
    for (const bool stuck : {true, false}) {
        SCOPED_TRACE(stuck ? "output queue never empties" : "write takes nothing");
        platform::FakeClock clock;
        platform::ScopedClock installed(clock);
        ScopedConnection record;
        CommProfile profile = TestProfile();
        profile.txMultiplier = 0;
        MemoryLink link(record.get(), profile);
        link.Open();
        link.stuckOutput = stuck;
        link.writeLimit = 0;
        ByteBuffer request;
        request.Append("\x02\x01\x10\x13", 4);
        EXPECT_FALSE(link.Send(&request));
        EXPECT_EQ(record->errorCode, kErrorGeneral);
        EXPECT_THAT(record->errorContext, HasSubstr("MEM1"));
        EXPECT_LT(clock.NowMilliseconds(), 2000u);
    }
}

TEST(CommProfileRescale, MovesPerCharacterTimesToTheNewRateOrReloads) {
    CommProfile stored{};
    ASSERT_TRUE(DefaultCommProfile(stored, 7, kPortKindSerial));
    stored.baudRate = 19200;
    stored.txDelay = 0;
    stored.txMultiplier = 2;
    stored.rxMultiplier = 30;
    ASSERT_TRUE(StoreCommProfile(stored, 7, kPortKindSerial));

    CommProfile copy = stored;
    EXPECT_FALSE(RescaleCommProfile(copy, 19200, 7, kPortKindSerial));
    copy.baudRate = 9600;
    EXPECT_FALSE(RescaleCommProfile(copy, 0, 7, kPortKindSerial));

    // From one character time at the model's own 9600 baud (1.04 ms) to one at 4800 (2.08 ms).
    ASSERT_TRUE(RescaleCommProfile(copy, 4800, 7, kPortKindSerial));
    EXPECT_EQ(copy.baudRate, 4800u);
    EXPECT_EQ(copy.txDelay, 1);
    EXPECT_EQ(copy.txMultiplier, 3);
    EXPECT_EQ(copy.rxMultiplier, 31);
    // Faster than the model's rate a zero time stays zero instead of wrapping round.
    copy = stored;
    ASSERT_TRUE(RescaleCommProfile(copy, 115200, 7, kPortKindSerial));
    EXPECT_EQ(copy.txDelay, 0);
    EXPECT_EQ(copy.txMultiplier, 1);

    // A stored profile at the model's own rate, as every loaded profile is: asked for no rate it is
    // reloaded as it is; asked for another, it moves to that rate.
    ASSERT_TRUE(DefaultCommProfile(stored, 7, kPortKindSerial));
    copy = stored;
    copy.txDelay = 77;
    copy.baudRate = 4800;
    ASSERT_TRUE(RescaleCommProfile(copy, 0, 7, kPortKindSerial));
    EXPECT_EQ(copy.baudRate, 9600u);
    EXPECT_EQ(copy.txDelay, stored.txDelay);
    ASSERT_TRUE(RescaleCommProfile(copy, 4800, 7, kPortKindSerial));
    EXPECT_EQ(copy.baudRate, 4800u);
    EXPECT_EQ(copy.txDelay, 1);
    EXPECT_EQ(copy.txMultiplier, 3);
    EXPECT_EQ(copy.rxMultiplier, 3);
    EXPECT_EQ(copy.retryCount, stored.retryCount);
    EXPECT_FALSE(RescaleCommProfile(copy, 19200, 15, kPortKindSerial));
    EXPECT_EQ(copy.baudRate, 4800u);
}

} // namespace
} // namespace kx::test
