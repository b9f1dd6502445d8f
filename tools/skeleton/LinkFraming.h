#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// How a simulated instrument cuts requests out of the byte stream and frames its replies. Each instrument
// simulator plugs in the framing of its own wire protocol.
namespace kx::tools {

using Bytes = std::vector<uint8_t>;

// The outcome of looking at the bytes received so far: drop the first `skip` bytes (they cannot start a
// request), then the next `length` bytes form one complete request; length 0 asks for more bytes.
struct FrameScan {
    size_t skip = 0;
    size_t length = 0;
};

class Framing {
public:
    virtual ~Framing() = default;
    virtual FrameScan Scan(std::span<const uint8_t> received) const = 0;
    // The bytes to send for a reply body, in answer to the request.
    virtual Bytes BuildReply(std::span<const uint8_t> request, std::span<const uint8_t> body) const = 0;
    // Spoils the checksum of a built reply; the checksum sits in the last byte unless a framing says otherwise.
    virtual void SpoilChecksum(Bytes& reply) const;
};

// Requests of one fixed length; replies go out as given.
class FixedLengthFraming : public Framing {
public:
    explicit FixedLengthFraming(size_t requestLength);
    FrameScan Scan(std::span<const uint8_t> received) const override;
    Bytes BuildReply(std::span<const uint8_t> request, std::span<const uint8_t> body) const override;

private:
    size_t requestLength_;
};

// The checksum of the bytes before it, as it goes on the wire.
using ChecksumHook = std::function<Bytes(std::span<const uint8_t> covered)>;

// The 8-bit sum of the bytes.
Bytes Sum8Checksum(std::span<const uint8_t> covered);

// Frames that begin with a start byte, carry the payload length in a little-endian field of their header
// and end with a checksum over everything before it.
struct FrameLayout {
    uint8_t startByte = 0x02;
    size_t headerSize = 2;   // bytes before the payload, the start byte included
    size_t lengthOffset = 1; // where the payload length sits in the header
    size_t lengthSize = 1;   // 1 or 2
    size_t checksumSize = 1; // bytes the checksum hook gives
    ChecksumHook checksum = Sum8Checksum;
};

// Bytes that cannot begin a request are dropped, and so is a request whose checksum does not match, as an
// instrument would. A reply body is the frame without its checksum: the framing appends it.
class ChecksummedFraming : public Framing {
public:
    // Throws std::invalid_argument for a layout that cannot describe a frame.
    explicit ChecksummedFraming(FrameLayout layout);
    FrameScan Scan(std::span<const uint8_t> received) const override;
    Bytes BuildReply(std::span<const uint8_t> request, std::span<const uint8_t> body) const override;

private:
    FrameLayout layout_;
};

} // namespace kx::tools
