// Each family's device takes what its simulated instrument answers to the device's own requests, exchange by
// exchange as the block engine runs them on a line (fuzz/DeviceReplyRun.h): the identification, then the read
// list for every record. The simulators frame their replies with their own code (tools/), so the device's
// un-framing, checksum check and splitting are checked against an independent framing, and the request frames
// against an independent reading of them. The exchanges are the seeds of the fuzz targets of the device-level
// reply handling (fuzz/corpus/DeviceReplies, and DeviceRepliesType2 for the type-2 logger): with
// KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the files there are still what the
// simulators answer.
#include "core/base/BlockList.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/SimulatedFamilies.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kx {
namespace {

TEST(DeviceReplies, EachDeviceTakesWhatItsSimulatedInstrumentAnswers) {
    const bool write = test::fuzzseeds::Writing();
    for (const test::SimulatedFamily& family : test::SimulatedFamilies()) {
        if (family.replyTarget == nullptr) {
            continue;
        }
        SCOPED_TRACE(family.name);
        std::unique_ptr<tools::SimulatedLogger> simulator = test::MakeSimulated(family);
        ASSERT_NE(simulator, nullptr);
        test::ScopedConnection connection;
        fuzz::DeviceReplyRun run(connection.get(), family.deviceType, *fuzz::IdentificationOf(family.deviceType));
        ASSERT_NE(run.Device(), nullptr);
        fuzz::DeviceReplyInput input(static_cast<uint8_t>(family.deviceType));
        test::RunAgainst(family, *simulator, run, input);
        EXPECT_GT(run.Count(), 2u) << "the identity taken, the read list is built";
        test::fuzzseeds::Seed(family.replyTarget, family.name, input.Bytes(), write);
    }
}

// What each logger's device read from its simulated instrument it can hand back: the records it reads from
// what it kept encode into a configuration to write. The exchanges, behind the header of the encoders' fuzz
// target (every record handed back, none changed), seed it (fuzz/corpus/ConfigurationEncode).
TEST(DeviceReplies, WhatEachLoggerReadItsConfigurationEncodes) {
    const bool write = test::fuzzseeds::Writing();
    for (const test::SimulatedFamily& family : test::SimulatedFamilies()) {
        const uint32_t type = family.deviceType;
        if (type != 1 && type != 3 && type != 5 && type != 9 && type != 10 && type != 13 && type != 14) {
            continue;
        }
        SCOPED_TRACE(family.name);
        std::unique_ptr<tools::SimulatedLogger> simulator = test::MakeSimulated(family);
        ASSERT_NE(simulator, nullptr);
        test::ScopedConnection connection;
        fuzz::DeviceReplyRun run(connection.get(), type, *fuzz::IdentificationOf(type));
        ASSERT_NE(run.Device(), nullptr);
        fuzz::DeviceReplyInput input(static_cast<uint8_t>(type));
        test::RunAgainst(family, *simulator, run, input);

        // Every record the read list was read for, read from what the device kept, then handed back.
        InformationRequest& request = run.Everything();
        ASSERT_EQ(run.Device()->GetInfo(&request, 0), 1) << std::hex << connection->errorCode;
        request.state = run.Device()->State();
        BlockListSet lists;
        EXPECT_TRUE(run.Device()->Model()->EncodeConfiguration(lists, &request, run.Device()->WriteSide().Image()))
            << std::hex << connection->errorCode;

        std::vector<uint8_t> seed{static_cast<uint8_t>(type), 0x7F, 0xFF, 0, 0, 0};
        seed.insert(seed.end(), input.Bytes().begin() + 1, input.Bytes().end());
        test::fuzzseeds::Seed("ConfigurationEncode", family.name, seed, write);
    }
}

} // namespace
} // namespace kx
