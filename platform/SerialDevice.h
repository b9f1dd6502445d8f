#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A serial line opened by device path: exclusive open, raw line settings, modem-control lines, queue
// counts, purge, non-blocking reads and time-bounded writes. Failures keep the platform's error code and a
// text naming the device for the connection's error context.
namespace kx::platform {

enum class SerialParity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class SerialStopBits : uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

// The character format of the line. Bytes always pass unchanged: no flow control, no translation, no
// parity checking of what comes in.
struct SerialSettings {
    uint32_t baudRate = 9600;
    uint8_t byteSize = 8; // 5 to 8
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One; // 1.5 only with 5-bit bytes, 2 only with 6 to 8
};

// What one read or write moved, and the code that made it stop short (0 when nothing went wrong).
struct SerialTransfer {
    size_t bytes = 0;
    uint32_t error = 0;
};

enum class SerialWait { Readable, TimedOut, Failed };

class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the device for this process alone. A device already open here or in another process is
    // refused as in use; a missing device as not found; a device the user may not open as access denied,
    // with the hint about the dialout group. An open device is closed first.
    bool Open(const std::string& path);
    // Closes the device; the device counts as closed afterwards even when the system reports a failure.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // A pseudo-terminal has no modem-control lines and no line speed: those calls succeed on it.
    bool IsPseudoTerminal() const { return pseudoTerminal_; }

    // Sets the character format; settings the system cannot take are refused with the invalid-parameter
    // code and leave the line as it was. Reads never wait.
    bool Configure(const SerialSettings& settings);
    static bool IsSupportedBaudRate(uint32_t baudRate);
    // A write of n bytes gives up after constantMs + n * perByteMs milliseconds (first: 2 and 100).
    void SetWriteTimeouts(uint32_t perByteMs, uint32_t constantMs);

    bool SetDtr(bool raised);
    bool SetRts(bool raised);
    bool SetBreak(bool on);

    // Discards whatever waits in the input and output queues.
    bool Purge();
    // Waits until everything written has left, at most timeoutMs.
    bool Drain(uint32_t timeoutMs);
    // Bytes waiting to be read and bytes not yet sent; 0 with the error recorded when the count fails.
    uint32_t InQueue();
    uint32_t OutQueue();

    // Takes what has arrived, at most count bytes, without waiting.
    SerialTransfer Read(void* buffer, size_t count);
    // Writes until all count bytes are taken or the write time-out passes; a write that stops short
    // always carries an error code.
    SerialTransfer Write(const void* data, size_t count);
    // Waits, without spinning, until bytes can be read or timeoutMs passes; a line that was hung up
    // fails with the device-not-connected code.
    SerialWait WaitReadable(uint32_t timeoutMs);

    // The most recent failure: the platform's code and a text that names the device.
    uint32_t LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

private:
    bool Fail(uint32_t code, const std::string& text);
    bool FailErrno(int error);
    bool FailIo(int error);
    bool FailNotOpen();
    bool HungUp() const;
    bool SetModemLine(int line, bool raised);
    bool ApplyLineControl(unsigned long request, const void* argument);

    int fd_ = -1;
    bool pseudoTerminal_ = false;
    std::string path_;
    uint32_t baudRate_ = 9600;
    uint32_t writePerByteMs_ = 2;
    uint32_t writeConstantMs_ = 100;
    uint32_t lastError_ = 0;
    std::string lastErrorText_;
};

} // namespace kx::platform
