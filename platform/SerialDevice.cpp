/*
 * Drives a termios line through one non-blocking descriptor, fd_, which is negative while the
 * device is closed. Open has to come first: it also sets pseudoTerminal_, which Configure and the
 * line-control calls consult. Configure then makes the line raw and keeps the baud rate from which
 * Drain works out its sleeps. Read and Write never block in the system call itself; the waiting is
 * done by poll in Write and WaitReadable. Failures end in Fail, whose code and text stay until the
 * next failure replaces them.
 */
#include "platform/SerialDevice.h"

#include "platform/Clock.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace kx::platform {

namespace {

struct BaudRate {
    uint32_t rate;
    speed_t speed;
};

constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const BaudRate* FindBaudRate(uint32_t rate) {
    for (const BaudRate& entry : kBaudRates) {
        if (entry.rate == rate) {
            return &entry;
        }
    }
    return nullptr;
}

// The device numbers the kernel gives the slave ends of pseudo-terminals.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// The bits that make up the character format. Configure clears them before setting new ones and
// compares the same bits on the read-back, so a flag added to FormatFlags belongs here too.
constexpr tcflag_t kFormatFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// Has to pass before FormatFlags runs, since the byte size becomes an array index there. Enum
// values cast from numbers outside the named range are refused as well.
bool ValidSettings(const SerialSettings& settings) {
    if (!SerialDevice::IsSupportedBaudRate(settings.baudRate) || settings.byteSize < 5 || settings.byteSize > 8 ||
        settings.parity > SerialParity::Space) {
        return false;
    }
    switch (settings.stopBits) {
    case SerialStopBits::One:
        return true;
    case SerialStopBits::OneAndHalf:
        return settings.byteSize == 5;
    case SerialStopBits::Two:
        return settings.byteSize > 5;
    }
    return false;
}

tcflag_t FormatFlags(const SerialSettings& settings) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tcflag_t flags = kSizes[settings.byteSize - 5];
    switch (settings.parity) {
    case SerialParity::None:
        break;
    case SerialParity::Odd:
        flags |= PARENB | PARODD;
        break;
    case SerialParity::Even:
        flags |= PARENB;
        break;
    case SerialParity::Mark:
        // CMSPAR makes the parity bit constant, and PARODD then picks its value: 1 for mark, 0 for
        // space.
        flags |= PARENB | CMSPAR | PARODD;
        break;
    case SerialParity::Space:
        flags |= PARENB | CMSPAR;
        break;
    }
    // A UART sends 1.5 stop bits when two are asked for with 5-bit bytes.
    if (settings.stopBits != SerialStopBits::One) {
        flags |= CSTOPB;
    }
    return flags;
}

// Milliseconds from now until the deadline, as poll() takes them.
int RemainingMilliseconds(uint64_t deadline) {
    const uint64_t now = SystemClock().NowMilliseconds();
    // A passed deadline gives 0, not a negative number, which poll() would take as a wait without
    // end.
    return now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, INT_MAX));
}

} // namespace

SerialDevice::~SerialDevice() {
    Close();
}

bool SerialDevice::Open(const std::string& path) {
    Close();
    path_ = path;
    // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from
    // blocking; O_NOCTTY keeps the line from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return FailErrno(errno);
    }
    // The advisory lock refuses a second open in any process, root's included (the exclusive-use flag
    // below does not hold for root).
    int error = 0;
    // Reading the attributes serves as a test: a file that is no terminal fails with ENOTTY.
    termios current{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (tcgetattr(fd, &current) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        return FailErrno(error);
    }
    struct stat status {};
    pseudoTerminal_ = fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
                      major(status.st_rdev) >= kPtySlaveMajorFirst && major(status.st_rdev) <= kPtySlaveMajorLast;
    // fd_ is set last, so a failed open leaves the object closed, while path_ is already there for
    // the error text.
    fd_ = fd;
    return true;
}

bool SerialDevice::Close() {
    if (fd_ < 0) {
        return true;
    }
    // The exclusive-use flag lives on the terminal, which may outlive this descriptor.
    ioctl(fd_, TIOCNXCL);
    const int result = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    pseudoTerminal_ = false;
    // Linux has released the descriptor even when close reports EINTR, so that is no failure and
    // close is not repeated: the number may already belong to another file.
    if (result != 0 && error != EINTR) {
        return FailErrno(error);
    }
    return true;
}

bool SerialDevice::IsSupportedBaudRate(uint32_t baudRate) {
    return FindBaudRate(baudRate) != nullptr;
}

// Reads the line's present state, changes a copy, applies it and reads it back. If the device took
// only part of it, the state read at the start is restored. baudRate_ changes only on success, so
// Drain keeps working with the rate last accepted.
bool SerialDevice::Configure(const SerialSettings& settings) {
    if (fd_ < 0) {
        return FailNotOpen();
    }
    if (!ValidSettings(settings)) {
        return Fail(kSystemErrorInvalidParameter,
                    path_ + ": unsupported line settings (" + std::to_string(settings.baudRate) + " baud, " +
                        std::to_string(settings.byteSize) + " bits, parity code " +
                        std::to_string(static_cast<int>(settings.parity)) + ", stop-bits code " +
                        std::to_string(static_cast<int>(settings.stopBits)) + ")");
    }
    termios previous{};
    if (tcgetattr(fd_, &previous) != 0) {
        return FailIo(errno);
    }
    termios wanted = previous;
    cfmakeraw(&wanted);
    // cfmakeraw turns IXON off but leaves these three flags alone. It also clears IGNBRK, so
    // setting that flag has to come after it; with it set, an incoming break delivers no byte.
    wanted.c_iflag &= ~(IXOFF | IXANY | INPCK);
    wanted.c_iflag |= IGNBRK;
    wanted.c_cflag &= ~(kFormatFlags | CRTSCTS);
    // CLOCAL makes the line ignore the carrier signal, so a device that never raises it can still
    // be used; CREAD enables the receiver.
    wanted.c_cflag |= FormatFlags(settings) | CLOCAL | CREAD;
    // Zero for both lets a read return at once with whatever is queued. cfmakeraw may set VMIN to
    // 1, so these lines have to stay below it.
    wanted.c_cc[VMIN] = 0;
    wanted.c_cc[VTIME] = 0;
    const speed_t speed = FindBaudRate(settings.baudRate)->speed;
    cfsetispeed(&wanted, speed);
    cfsetospeed(&wanted, speed);
    if (tcsetattr(fd_, TCSANOW, &wanted) != 0) {
        return FailIo(errno);
    }
    // The system takes settings it can only partly honour without complaint; read them back. A
    // pseudo-terminal always carries 8-bit bytes without parity and has no line speed.
    if (!pseudoTerminal_) {
        termios applied{};
        if (tcgetattr(fd_, &applied) != 0) {
            return FailIo(errno);
        }
        if ((applied.c_cflag & kFormatFlags) != (wanted.c_cflag & kFormatFlags) || cfgetospeed(&applied) != speed ||
            cfgetispeed(&applied) != speed) {
            tcsetattr(fd_, TCSANOW, &previous);
            return Fail(kSystemErrorInvalidParameter, path_ + ": the device does not support these line settings");
        }
    }
    baudRate_ = settings.baudRate;
    return true;
}

void SerialDevice::SetWriteTimeouts(uint32_t perByteMs, uint32_t constantMs) {
    writePerByteMs_ = perByteMs;
    writeConstantMs_ = constantMs;
}

bool SerialDevice::SetDtr(bool raised) {
    return SetModemLine(TIOCM_DTR, raised);
}

bool SerialDevice::SetRts(bool raised) {
    return SetModemLine(TIOCM_RTS, raised);
}

bool SerialDevice::SetBreak(bool on) {
    return ApplyLineControl(on ? TIOCSBRK : TIOCCBRK, nullptr);
}

// The two requests change just the bits given, so moving DTR leaves RTS as it is.
bool SerialDevice::SetModemLine(int line, bool raised) {
    return ApplyLineControl(raised ? TIOCMBIS : TIOCMBIC, &line);
}

bool SerialDevice::ApplyLineControl(unsigned long request, const void* argument) {
    if (fd_ < 0) {
        return FailNotOpen();
    }
    if (ioctl(fd_, request, argument) == 0) {
        return true;
    }
    const int error = errno;
    // A pseudo-terminal answers requests it has no lines for with one of these errors, which
    // counts as success; on a real line the same errors are failures.
    if (pseudoTerminal_ && (error == ENOTTY || error == EINVAL)) {
        return true;
    }
    return FailIo(error);
}

bool SerialDevice::Purge() {
    if (fd_ < 0) {
        return FailNotOpen();
    }
    return tcflush(fd_, TCIOFLUSH) == 0 || FailIo(errno);
}

bool SerialDevice::Drain(uint32_t timeoutMs) {
    if (fd_ < 0) {
        return FailNotOpen();
    }
    const uint64_t deadline = SystemClock().NowMilliseconds() + timeoutMs;
    // Ten bits per character (start, eight data, stop), rounded up: 9600 baud gives 19599 / 9600 =
    // 2 ms, 115200 gives 1. Rounding up keeps the sleep below from being 0 while bytes are queued.
    // The divisor is not zero, as baudRate_ starts at 9600 and Configure stores only rates from
    // the table.
    const uint32_t characterMs = (10000 + baudRate_ - 1) / baudRate_;
    for (;;) {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0) {
            return FailIo(errno);
        }
        if (queued <= 0) {
            // What the driver has handed to the hardware still has to leave its buffer.
            return tcdrain(fd_) == 0 || FailIo(errno);
        }
        const int remaining = RemainingMilliseconds(deadline);
        if (remaining == 0) {
            return Fail(kSystemErrorTimeout, path_ + ": output did not drain in time");
        }
        // An estimate of the time the queue needs: 480 bytes at 9600 baud give 960 ms. The sleep
        // is cut to the time left, and then the queue is counted again.
        const uint64_t sendingMs = static_cast<uint64_t>(queued) * characterMs;
        SystemClock().SleepMilliseconds(static_cast<uint32_t>(std::min<uint64_t>(remaining, sendingMs)));
    }
}

uint32_t SerialDevice::InQueue() {
    int count = 0;
    if (fd_ < 0) {
        FailNotOpen();
    } else if (ioctl(fd_, FIONREAD, &count) != 0) {
        FailIo(errno);
    } else {
        return static_cast<uint32_t>(std::max(count, 0));
    }
    return 0;
}

uint32_t SerialDevice::OutQueue() {
    int count = 0;
    if (fd_ < 0) {
        FailNotOpen();
    } else if (ioctl(fd_, TIOCOUTQ, &count) != 0) {
        FailIo(errno);
    } else {
        return static_cast<uint32_t>(std::max(count, 0));
    }
    return 0;
}

SerialTransfer SerialDevice::Read(void* buffer, size_t count) {
    if (fd_ < 0) {
        FailNotOpen();
        return {0, lastError_};
    }
    if (count == 0) {
        return {};
    }
    ssize_t result;
    do {
        result = ::read(fd_, buffer, count);
    } while (result < 0 && errno == EINTR);
    if (result > 0) {
        return {static_cast<size_t>(result), 0};
    }
    // With nothing queued a read answers at once: 0 bytes, or "try again"; a hung-up line also reads 0.
    if ((result < 0 && errno != EAGAIN) || (result == 0 && HungUp())) {
        // errno is passed by value before FailIo polls the line, since that poll may change it. A
        // read of 0 bytes sets no errno, so a hang-up found that way goes in as EIO.
        FailIo(result < 0 ? errno : EIO);
        return {0, lastError_};
    }
    return {};
}

SerialTransfer SerialDevice::Write(const void* data, size_t count) {
    if (fd_ < 0) {
        FailNotOpen();
        return {0, lastError_};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // One deadline covers the whole call, not each chunk: with 2 ms per byte and a constant of 100
    // ms, 500 bytes get 1100 ms.
    const uint64_t deadline =
        SystemClock().NowMilliseconds() + writeConstantMs_ + static_cast<uint64_t>(count) * writePerByteMs_;
    size_t written = 0;
    while (written < count) {
        const ssize_t result = ::write(fd_, bytes + written, count - written);
        if (result > 0) {
            written += static_cast<size_t>(result);
            continue;
        }
        if (result < 0 && errno != EAGAIN && errno != EINTR) {
            FailIo(errno);
            return {written, lastError_};
        }
        // Reached when the output buffer is full or a signal interrupted the write. A poll cut
        // short by a signal goes round the loop again, where the fixed deadline still holds.
        pollfd entry{fd_, POLLOUT, 0};
        const int remaining = RemainingMilliseconds(deadline);
        if (remaining == 0 || (poll(&entry, 1, remaining) == 0)) {
            Fail(kSystemErrorTimeout, path_ + ": write timed out after " + std::to_string(written) + " of " +
                                          std::to_string(count) + " bytes");
            return {written, lastError_};
        }
    }
    return {written, 0};
}

SerialWait SerialDevice::WaitReadable(uint32_t timeoutMs) {
    if (fd_ < 0) {
        FailNotOpen();
        return SerialWait::Failed;
    }
    // Fixed before the loop, so a signal that interrupts poll does not restart the full wait. With
    // a timeoutMs of 0 the line is looked at without waiting.
    const uint64_t deadline = SystemClock().NowMilliseconds() + timeoutMs;
    for (;;) {
        pollfd entry{fd_, POLLIN, 0};
        const int result = poll(&entry, 1, RemainingMilliseconds(deadline));
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailErrno(errno);
            return SerialWait::Failed;
        }
        if (result == 0) {
            return SerialWait::TimedOut;
        }
        // A line that was hung up reports itself readable too; only bytes still queued count.
        if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            int queued = 0;
            if (ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0) {
                return SerialWait::Readable;
            }
            FailIo(EIO);
            return SerialWait::Failed;
        }
        return SerialWait::Readable;
    }
}

// poll reports POLLHUP without being asked, so the event mask is empty, and the zero time-out
// makes this a look rather than a wait.
bool SerialDevice::HungUp() const {
    pollfd entry{fd_, 0, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP) != 0;
}

// Returning false lets callers end with "return Fail(...)" or put a failure helper after "||".
bool SerialDevice::Fail(uint32_t code, const std::string& text) {
    lastError_ = code;
    lastErrorText_ = text;
    return false;
}

bool SerialDevice::FailErrno(int error) {
    std::string text = path_ + ": ";
    switch (error) {
    case EACCES:
    case EPERM:
        text += ErrnoText(error) + " (the user must be in the dialout group)";
        break;
    case EBUSY:
        text += ErrnoText(error) + " (the port is in use)";
        break;
    case ENOTTY:
        text += "not a serial device";
        break;
    default:
        text += ErrnoText(error);
        break;
    }
    return Fail(SystemErrorFromErrno(error), text);
}

// A hang-up takes precedence over the error of the call that ran into it. Open and Close use
// FailErrno directly, because fd_ is negative when they report.
bool SerialDevice::FailIo(int error) {
    if (fd_ >= 0 && HungUp()) {
        return Fail(kSystemErrorDeviceNotConnected, path_ + ": the line was hung up");
    }
    return FailErrno(error);
}

// path_ survives Close, so the text still names the last device tried; the general name is for an
// object that has no path yet.
bool SerialDevice::FailNotOpen() {
    return Fail(kSystemErrorInvalidHandle, (path_.empty() ? std::string("serial device") : path_) + ": not open");
}

} // namespace kx::platform
