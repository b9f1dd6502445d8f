// Connection holders over a real pseudo-terminal, and the rest a port takes between uses.
#include "link/Connection.h"
#include "link/PortRegistry.h"
#include "link/SerialPort.h"
#include "platform/Clock.h"
#include "tests/library/link/LinkTestSupport.h"
#include "tools/skeleton/PtyPair.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(ConnectionCreate, MakesTheHolderOfEachTypeOrRefusesIt) {
    ScopedConnection record;
    const struct {
        uint32_t type;
        const char* portName;
        bool made;
        bool hasLink;
    } cases[] = {
        {kConnectionTypeNull, nullptr, true, false},
        {kConnectionTypeDirect, nullptr, true, true},
        {kConnectionTypeSerial, "COM3", true, true},
        {kConnectionTypeSerial, "", false, false},
        {kConnectionTypeSerial, nullptr, false, false},
        {4, "COM3", false, false},
        {0, nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The rows share one record; without this reset a refused row could pass on the code left
        // by the refused row before it.
        record->errorCode = 0;
        std::unique_ptr<Connection> connection = Connection::Create(record.get(), c.type, c.portName);
        // ASSERT leaves the test on a mismatch, so the calls below never go through a null holder.
        ASSERT_EQ(connection != nullptr, c.made);
        EXPECT_EQ(record->errorCode, c.made ? 0u : kErrorInterfaceKind);
        if (c.made) {
            EXPECT_EQ(connection->Link() != nullptr, c.hasLink);
            EXPECT_EQ(connection->PortName(), c.portName != nullptr ? c.portName : "");
            EXPECT_EQ(connection->Open(), false); // no link, or a link without port and profile
            // The Open that just failed still counts as a use, so the count is 1, not 0.
            EXPECT_EQ(connection->UseCount(), 1u);
        }
    }
    // Without a record there is nowhere to put an error code, so null is the whole answer.
    EXPECT_EQ(Connection::Create(nullptr, kConnectionTypeNull, nullptr), nullptr);
}

TEST(ConnectionUse, LinkClosesOnlyWhenTheLastUseIsReleased) {
    StoreTestProfile();
    tools::PtyPair pty;
    MapPort(kTestPort, pty.SlavePath());
    ScopedConnection record;
    std::unique_ptr<Connection> connection = Connection::Create(record.get(), kConnectionTypeSerial, "COM7");
    ASSERT_NE(connection, nullptr);
    // This pointer is used only while the holder lives; nothing reads it after connection.reset().
    CommLink* link = connection->Link();
    link->SetPort(kTestPort);
    ASSERT_TRUE(link->SelectProfile(kTestModel, 0));

    ASSERT_TRUE(connection->Open()) << record->errorContext;
    ASSERT_TRUE(connection->Open());
    EXPECT_EQ(connection->UseCount(), 2u);
    connection->Release();
    EXPECT_TRUE(link->IsOpen());
    connection->Release();
    EXPECT_FALSE(link->IsOpen());
    EXPECT_EQ(connection->UseCount(), 0u);

    // A holder that goes with its link open closes it: the port is free for the next user.
    ASSERT_TRUE(connection->Open());
    // One use is still counted here, so the close has to come from the destructor rather than from
    // Release.
    connection.reset();
    ScopedConnection other;
    SerialPort next(other.get());
    next.SetPort(kTestPort);
    ASSERT_TRUE(next.SelectProfile(kTestModel, 0));
    EXPECT_TRUE(next.Open()) << other->errorContext;
}

TEST(PortRegistry, ReopeningWithinTheGapWaitsForTheRestAndAFirstOpenNeverWaits) {
    platform::FakeClock clock;
    platform::ScopedClock installed(clock);
    PortRegistry& registry = PortRegistry::Instance();

    registry.Acquire(41, 10);
    EXPECT_EQ(clock.SleptMilliseconds(), 0u);
    registry.Release(41);
    clock.Advance(3);
    registry.Acquire(41, 10);
    // Of the gap of 10 ms, 3 have passed since the release, so Acquire sleeps the other 7.
    EXPECT_EQ(clock.SleptMilliseconds(), 7u);

    registry.Release(41);
    clock.Advance(25);
    registry.Acquire(41, 10);
    registry.Acquire(42, 10);
    // The total is cumulative, so 7 again means that neither call slept: 25 ms is past the gap of
    // 10, and port 42 has no earlier release.
    EXPECT_EQ(clock.SleptMilliseconds(), 7u);
}

} // namespace
} // namespace kx::test
