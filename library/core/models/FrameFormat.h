#pragma once

#include <cstdint>

// How one device family frames its messages: the lead byte put in front of every request before its
// checksum is appended, and the length of the header taken off the front of every reply. The device type
// it was made for is also the family whose model the device object makes when it has none yet.
namespace kx {

struct ConnectionRecord;

class FrameFormat {
public:
    FrameFormat(ConnectionRecord* connection, uint32_t deviceType) : connection_(connection), deviceType_(deviceType) {}
    virtual ~FrameFormat() = default;
    FrameFormat(const FrameFormat&) = delete;
    FrameFormat& operator=(const FrameFormat&) = delete;

    virtual uint16_t GetReplyHeaderLength() const = 0;
    virtual uint8_t GetLeadByte() const = 0;

    ConnectionRecord* Connection() const { return connection_; }
    uint32_t DeviceType() const { return deviceType_; }

private:
    ConnectionRecord* connection_;
    uint32_t deviceType_;
};

} // namespace kx
