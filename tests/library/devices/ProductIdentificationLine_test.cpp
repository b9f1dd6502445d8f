// Product identification over a real line: the test family's device stands behind one device type, its
// simulated instrument at the far end of a pseudo-terminal that the settings map to the connection's port,
// and the factory refuses every other type. The instrument sees what identification really sends: one
// identity request per pass of the answering type, never a retry inside the exchange, and the port is let go
// whenever the search ends without a device.
#include "devices/ProductIdentification.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/OptionsSettings.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "tests/library/link/LinkTestSupport.h"
#include "tests/library/link/TestFamily.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kx::test {
namespace {

constexpr uint32_t kPort = 29; // used by no other test of this program
// The one device type the factory has a device object for.
constexpr uint32_t kAnsweringType = 9;

std::unique_ptr<DeviceBase> OneFamilyFactory(ConnectionRecord* connection, uint32_t type) {
    if (type != kAnsweringType) {
        ReportError(connection, kErrorDeviceTypeNotSupported);
        return nullptr;
    }
    // The test family's device asks the instrument for its identity on the link identification attached.
    // That link has no comm profile yet and cannot open: the identity exchange selects the family's profile
    // and opens the line itself. Device flags 0: its block reads report no progress of their own, so the
    // callback hears the search only.
    return std::make_unique<TestFamilyDevice>(connection, 0);
}

// The test profile with a shorter wait for the replies that must arrive: silent probes cost less.
CommProfile QuickProfile() {
    CommProfile profile = TestProfile();
    profile.tx2RxDelay[kWaitMustArrive] = 500;
    return profile;
}

class IdentificationOnALine : public testing::Test {
protected:
    void SetUp() override {
        savedPasses_ = GetOptionsSettings().api.productIdRetryCount;
        StoreTestProfile(QuickProfile());
        line_ = StartInstrument();
        MapPort(kPort, line_.peer->DevicePath());
        record_->parameters.kind = kConnectionKindSerial;
        record_->parameters.mode = static_cast<int16_t>(kConnectionTypeDirect);
        record_->parameters.SetPort(kPort);
        log_.Attach(record_.get());
    }
    void TearDown() override { GetOptionsSettings().api.productIdRetryCount = savedPasses_; }

    // The identity requests the instrument received.
    size_t IdentityRequests() const { return line_.instrument->Count(kOpIdentity); }

    // What the search told the callback: code 5 and the code-3 steps; the link's own codes are left out.
    std::vector<std::pair<uint32_t, uintptr_t>> SearchProgress() const {
        std::vector<std::pair<uint32_t, uintptr_t>> heard;
        for (const auto& call : log_.calls) {
            if (call.first == 5 || call.first == 3) {
                heard.push_back(call);
            }
        }
        return heard;
    }

    // Whether another link can have the port: no device object holds it open.
    static bool PortIsFree() { return test::PortIsFree(kPort); }

    ScopedConnection record_;
    InstrumentOnALine line_;
    ProgressLog log_;
    uint16_t savedPasses_ = 0;
};

TEST_F(IdentificationOnALine, TheAnsweringTypeIsAskedOncePerPass) {
    using Steps = std::vector<std::pair<uint32_t, uintptr_t>>;
    const auto steps = [](uint32_t announced, size_t done) {
        Steps heard{{5, announced}};
        heard.insert(heard.end(), done, {3, 1});
        return heard;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> order;
        uint16_t passes;
        TestInstrument::FaultPlan faults;
        bool found;
        size_t identityRequests;
        Steps progress;
    };
    const auto silentAt = [](size_t first) {
        return [first](size_t n, const Bytes&) { return n < first ? tools::Fault::Silence() : tools::Fault{}; };
    };
    const Case cases[] = {
        {"answers on the first pass", {}, 2, nullptr, true, 1, steps(28, 9)},
        // Types 0 to 8 refused, 9 silent, 10 to 13 refused; then 0 to 8 again before 9 answers.
        {"silent on the first pass, answers on the second", {}, 2, silentAt(1), true, 2, steps(28, 14 + 9)},
        {"an order of the one type, silent on every pass", {kAnsweringType}, 3, silentAt(99), false, 3, steps(3, 3)},
        {"an order of the one type, answers on the third pass", {kAnsweringType}, 3, silentAt(2), true, 3, steps(3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh instrument for each case: its faults count the requests from its start.
        line_ = StartInstrument();
        MapPort(kPort, line_.peer->DevicePath());
        line_.instrument->SetFaults(c.faults);
        log_.calls.clear();
        GetOptionsSettings().api.productIdRetryCount = c.passes;
        record_->parameters.identifyOrder = c.order;

        std::unique_ptr<DeviceBase> device(ProductIdentify(record_.get(), &OneFamilyFactory));
        EXPECT_EQ(device != nullptr, c.found) << std::hex << record_->errorCode;
        EXPECT_EQ(IdentityRequests(), c.identityRequests) << "one request per pass, no retry inside it";
        EXPECT_EQ(SearchProgress(), c.progress);
        if (device) {
            EXPECT_EQ(device->State()->Flags() & 0x3u, 0x3u) << "marked as the identified device";
            ASSERT_NE(device->Holder(), nullptr);
            CommLink* link = device->Holder()->Link();
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->Port(), static_cast<int32_t>(kPort));
            EXPECT_EQ(link->Options() & kLinkOptionNoRetries, 0u) << "retries allowed again for the device's work";
        } else {
            // The last probe's own reason: the instrument never answered.
            EXPECT_NE(record_->errorCode, kErrorNone);
            EXPECT_NE(record_->errorCode, kErrorDeviceTypeNotSupported);
        }
        device.reset();
        EXPECT_TRUE(PortIsFree());
    }
}

} // namespace
} // namespace kx::test
