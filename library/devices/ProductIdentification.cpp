#include "devices/ProductIdentification.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "link/SerialPort.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

#include <string>
#include <vector>

namespace kx {

namespace {

// The version record each probe asks for: u32 size first, the rest zeroed.
constexpr uint32_t kVersionRecordSize = 22;

// The state flag bits that mark a device object as the identified one.
constexpr uint32_t kIdentifiedStateFlags = 0x0003;

// The rest after every probe that found nothing, and the further rest unless the device answered as
// another type: the instrument gets a moment to drop what it was doing before the next request.
constexpr uint32_t kRestAfterProbeMs = 5;
constexpr uint32_t kFurtherRestMs = 1;

enum : uint32_t {
    kProgressSteps = 3,
    kProgressStart = 5,
};

// One search on one connection. Every progress callback may close the handle that owns the record, or
// replace the record; after each, the search makes sure the record is still the one it started with
// before it reads or records anything in it.
class Search {
public:
    Search(ConnectionRecord* connection, DeviceFactoryFunction factory)
        : connection_(connection), serial_(ConnectionSerial(connection)), factory_(factory) {}

    DeviceBase* Run();

private:
    bool Live() const { return IsLiveConnection(connection_, serial_); }

    // Reports progress; false when the search ends there: the callback answered non-zero (cancelled) or
    // the record did not survive it (cancelled, told to the thread).
    bool Progress(uint32_t code, uintptr_t value);
    // Ends the search as cancelled.
    DeviceBase* Cancel() {
        ReportError(Live() ? connection_ : nullptr, kErrorCancelled);
        return nullptr;
    }

    // Asks one device type. The device object when it answered; null otherwise, with the search's end
    // told through `ended`.
    std::unique_ptr<DeviceBase> Probe(uint32_t deviceType, uint16_t pass, bool& ended);

    ConnectionRecord* connection_;
    uint64_t serial_;
    DeviceFactoryFunction factory_;

    // The connection parameters, read once: a callback may change the record's identify order while
    // the search walks through it.
    std::vector<uint32_t> order_;
    uint32_t connectionType_ = 0;
    std::string portName_;
    int32_t port_ = 0;
};

bool Search::Progress(uint32_t code, uintptr_t value) {
    const int32_t answer = connection_->CallProgress(code, value);
    if (!Live() || answer != 0) {
        Cancel();
        return false;
    }
    return true;
}

std::unique_ptr<DeviceBase> Search::Probe(uint32_t deviceType, uint16_t pass, bool& ended) {
    ended = false;
    std::unique_ptr<DeviceBase> device = factory_(connection_, deviceType);
    if (!device) {
        // A type without a device class, or no memory for one: one step done, on to the next type.
        ended = !Progress(kProgressSteps, 1);
        return nullptr;
    }
    DeviceState* state = device->State();
    if (state != nullptr) {
        state->SetFlags(state->Flags() & ~kIdentifiedStateFlags);
    }

    device->AttachConnection(connectionType_, portName_.empty() ? nullptr : portName_.c_str());
    if (CommLink* link = device->Holder() != nullptr ? device->Holder()->Link() : nullptr) {
        link->SetPort(port_);
        link->SetAttempt(pass);
        // A type that does not answer is not asked again inside the exchange: the passes are the retries.
        link->SetOptions(link->Options() | kLinkOptionNoRetries);
    }
    uint8_t version[kVersionRecordSize] = {};
    platform::StoreLE32(version, kVersionRecordSize);
    const bool answered = device->GetVersionInfo(version, 1) != 0;
    // The device object is this search's own, so it outlived whatever the callback did; the record may not.
    if (!Live()) {
        Cancel();
        ended = true;
        return nullptr;
    }
    if (answered) {
        if (CommLink* link = device->Holder() != nullptr ? device->Holder()->Link() : nullptr) {
            link->SetOptions(link->Options() & ~kLinkOptionNoRetries);
            link->SetAttempt(0);
        }
        if (state != nullptr) {
            state->SetFlags(state->Flags() | kIdentifiedStateFlags);
        }
        return device;
    }

    if (!Progress(kProgressSteps, 1)) {
        ended = true;
        return nullptr;
    }
    device.reset();
    const uint32_t error = PendingError(connection_);
    if (IsPortOpenFailure(error)) {
        // No other type gets through a port that cannot be opened.
        ended = true;
        return nullptr;
    }
    platform::CurrentClock().SleepMilliseconds(kRestAfterProbeMs);
    if (IsFinalProbeError(error)) {
        ended = true;
        return nullptr;
    }
    if (error != kErrorOtherDeviceType) {
        platform::CurrentClock().SleepMilliseconds(kFurtherRestMs);
    }
    return nullptr;
}

DeviceBase* Search::Run() {
    if (connection_ == nullptr || serial_ == 0) {
        return nullptr;
    }
    ReportError(connection_, kErrorNone);

    const ConnectionParameters& parameters = connection_->parameters;
    order_ = parameters.identifyOrder;
    connectionType_ = static_cast<uint32_t>(static_cast<int32_t>(parameters.mode));
    portName_ = parameters.text1;
    port_ = static_cast<int32_t>(parameters.port);

    const uint32_t count = order_.empty() ? kDefaultIdentifyCount : static_cast<uint32_t>(order_.size());
    const uint16_t passes = GetOptionsSettings().api.productIdRetryCount;
    if (!Progress(kProgressStart, static_cast<uintptr_t>(count) * passes)) {
        return nullptr;
    }

    for (uint16_t pass = 0; pass < passes; ++pass) {
        for (uint32_t j = 0; j < count; ++j) {
            // A cancel that an exchange recorded ends the search here, and so does a callback that is
            // no longer code.
            if (PendingError(connection_) == kErrorCancelled || IsInvalidContext(connection_)) {
                return Cancel();
            }
            bool ended = false;
            std::unique_ptr<DeviceBase> device = Probe(order_.empty() ? j : order_[j], pass, ended);
            if (device) {
                return device.release();
            }
            if (ended) {
                return nullptr;
            }
        }
    }

    // The last device answered as another type: none of the types tried is the one on the line.
    if (PendingError(connection_) == kErrorOtherDeviceType) {
        ReportError(connection_, kErrorDeviceTypeNotSupported);
    }
    return nullptr;
}

} // namespace

bool IsFinalProbeError(uint32_t code) {
    // The device answered, but is not one this library can use (versions, family checks, refusals);
    // trying other types would not change that.
    return (code >= 0x20000014 && code <= 0x20000018) || (code >= 0x2000002F && code <= 0x20000032) ||
           code == 0x20000037 || code == 0x2000003B || code == 0x2000003C || code == 0x20000044;
}

DeviceBase* ProductIdentify(ConnectionRecord* connection) {
    return ProductIdentify(connection, &DeviceBaseFactory);
}

DeviceBase* ProductIdentify(ConnectionRecord* connection, DeviceFactoryFunction factory) {
    if (factory == nullptr) {
        factory = &DeviceBaseFactory;
    }
    return Search(connection, factory).Run();
}

} // namespace kx
