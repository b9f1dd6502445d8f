#include "link/SerialPort.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "link/PortRegistry.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "platform/SystemError.h"

namespace kx {

namespace {

// A closed port rests this long before it is opened again.
constexpr uint32_t kPortRestMs = 10;
// Opening tries, and the pause between them, when the profile asks for no retries.
constexpr uint16_t kDefaultOpenTries = 3;
constexpr uint32_t kOpenRetryPauseMs = 10;
// The bit of the connection kind that makes the port dial through a modem.
constexpr uint32_t kConnectionModemBit = 0x100;

// The rates a port is asked for, fastest first; the first the line can run is its highest.
constexpr uint32_t kSettableBaudRates[] = {128000, 115200, 57600, 56000, 38400, 19200, 14400, 9600, 7200, 4800, 2400};
constexpr uint32_t kSlowestBaudRate = 1200;

uint32_t HighestSettableBaud() {
    for (uint32_t rate : kSettableBaudRates) {
        if (platform::SerialDevice::IsSupportedBaudRate(rate)) {
            return rate;
        }
    }
    return kSlowestBaudRate;
}

// What a user refused a serial device must do.
constexpr const char* kDialoutHint = " (the user must be in the dialout group)";

// The port name with the line's own account of the failure (which names the device); the port name
// goes first unless the text would not fit the context.
std::string PortFailureText(const std::string& portName, const std::string& reason) {
    if (reason.empty()) {
        return portName;
    }
    const std::string text = portName + ": " + reason;
    return text.size() < kContextTextCapacity ? text : reason;
}

} // namespace

PortOpenFailure DescribePortOpenFailure(uint32_t systemCode, const std::string& portName, const std::string& devicePath,
                                        const std::string& deviceText) {
    switch (systemCode) {
    case platform::kSystemErrorFileNotFound:
        return {systemCode, devicePath};
    case platform::kSystemErrorAccessDenied:
        return {systemCode, devicePath + kDialoutHint};
    default:
        return {kErrorPortInUse, PortFailureText(portName, deviceText)};
    }
}

bool IsPortOpenFailure(uint32_t code) {
    return code == kErrorPortInUse || code == platform::kSystemErrorFileNotFound ||
           code == platform::kSystemErrorAccessDenied;
}

SerialPort::SerialPort(ConnectionRecord* owner) : CommLink(owner, kPortKindSerial) {}

SerialPort::~SerialPort() {
    Close();
}

std::string SerialPort::PortName() const {
    return platform::PortName(Port() > 0 ? static_cast<uint32_t>(Port()) : 0);
}

std::string SerialPort::DevicePath() const {
    return platform::PortDevicePath(Port() > 0 ? static_cast<uint32_t>(Port()) : 0, [](const std::string& name) {
        return platform::SettingsStore::LocalMachine().ReadText("Ports", name);
    });
}

std::string SerialPort::FailureText() const {
    return PortFailureText(PortName(), device_.LastErrorText());
}

bool SerialPort::ModemMode() const {
    return OwnerValid() && (Owner()->parameters.kind & kConnectionModemBit) != 0;
}

void SerialPort::SetControlLines(bool raised) {
    device_.SetDtr(raised);
    device_.SetRts(raised);
    if (raised) {
        device_.SetBreak(false);
    }
}

bool SerialPort::LoadProfile() {
    profileLoaded_ = modelId_ >= 0 && GetStoredCommProfile(profile_, static_cast<uint32_t>(modelId_), PortKind());
    return profileLoaded_;
}

bool SerialPort::Open() {
    if (!profileLoaded_ || Port() <= 0 || Owner() == nullptr) {
        return false;
    }
    if (IsOpen()) {
        return true;
    }
    const uint32_t port = static_cast<uint32_t>(Port());
    PortRegistry::Instance().Acquire(port, kPortRestMs);
    CommLink::Open();
    const std::string path = DevicePath();
    const uint16_t tries = RetryCount() != 0 ? RetryCount() : kDefaultOpenTries;
    for (uint16_t i = 0; i < tries && !device_.Open(path); ++i) {
        Sleep(kOpenRetryPauseMs);
    }
    if (!IsOpen()) {
        const PortOpenFailure failure =
            DescribePortOpenFailure(device_.LastError(), PortName(), path, device_.LastErrorText());
        Report(failure.code, failure.context);
        return false;
    }
    if (!ModemMode()) {
        SetControlLines(true);
    }
    maxBaud_ = HighestSettableBaud();
    // A line starts at the stored profile of its model, as the store holds it now; a rate an exchange asks
    // for is set by that exchange's own profile selection.
    LoadProfile();
    if (!ApplySettings()) {
        // A line the profile cannot be put on is not kept: held, it would answer the next Open as ready
        // with its settings never made, and keep every other link off the port.
        if (IsOpen()) {
            device_.Close();
            PortRegistry::Instance().Release(port);
        }
        return false;
    }
    if (ModemMode()) {
        std::string reply;
        const uint32_t error = dialler_.Dial(device_, Owner()->parameters, reply);
        if (error != 0) {
            Close();
            Report(error, error == kErrorModemNotConnected ? reply : std::string());
            return false;
        }
    }
    ClearError();
    return true;
}

bool SerialPort::ApplySettings() {
    if (!IsOpen()) {
        return true;
    }
    // The working copy as it is: the rate an exchange asked for is in it, and reloading the stored profile
    // here would put the line back at the model's own rate.
    if (!profileLoaded_) {
        Report(kErrorInternal);
        return false;
    }
    if (Owner() == nullptr || profile_.baudRate == 0 || profile_.byteSize == 0) {
        Report(kErrorBadArgument);
        return false;
    }
    platform::SerialSettings settings;
    settings.baudRate = profile_.baudRate;
    settings.byteSize = profile_.byteSize;
    settings.parity = static_cast<platform::SerialParity>(profile_.parity);
    settings.stopBits = static_cast<platform::SerialStopBits>(profile_.stopBits);
    if (!device_.Configure(settings)) {
        Report(kErrorPortInUse, FailureText());
        device_.Close();
        PortRegistry::Instance().Release(static_cast<uint32_t>(Port()));
        return false;
    }
    if (!ModemMode()) {
        SetControlLines(true);
    }
    // A write may take twice the time its bytes need on the line, plus a little.
    device_.SetWriteTimeouts(10000 / profile_.baudRate + 1, 100);
    return true;
}

void SerialPort::Close() {
    CommLink::Close();
    if (!IsOpen()) {
        return;
    }
    Purge();
    if (ModemMode()) {
        dialler_.HangUp(device_);
    } else {
        SetControlLines(false);
    }
    const bool errorPending = ErrorCode() != 0;
    if (!device_.Close() && !errorPending) {
        Report(kErrorPortClose, FailureText());
    }
    PortRegistry::Instance().Release(static_cast<uint32_t>(Port()));
}

bool SerialPort::Purge() {
    return IsOpen() && device_.Purge();
}

uint32_t SerialPort::Read(void* buffer, uint32_t count) {
    return static_cast<uint32_t>(device_.Read(buffer, count).bytes);
}

uint32_t SerialPort::InQueue() {
    return IsOpen() ? device_.InQueue() : 0;
}

uint32_t SerialPort::OutQueue() {
    return IsOpen() ? device_.OutQueue() : 0;
}

uint32_t SerialPort::Write(const void* data, uint32_t count) {
    return static_cast<uint32_t>(device_.Write(data, count).bytes);
}

bool SerialPort::WaitForInput(uint32_t milliseconds) {
    return IsOpen() && device_.WaitReadable(milliseconds) != platform::SerialWait::Failed;
}

} // namespace kx
