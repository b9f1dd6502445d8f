#pragma once

#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// What a type-13/14 device handle keeps of its logger between exported calls: where the readings lie, the
// use limit, the password and its switches, and the logger's one channel, which the decode makes anew.
namespace kx {

class Channel;

// Bits of flagWord.
enum : uint32_t {
    kType13UsesLimited = 0x00000001,   // the logger limits its uses (item 19)
    kType13StateFlag = 0x00000002,     // the flag GetStateFlags reports
    kType13PasswordItem6 = 0x00010000, // password switch: item 37 bit 6
    kType13PasswordItem5 = 0x00020000, // password switch: item 37 bit 5
    kType13PasswordPending = 0x80000000, // a password set through the library, not yet written
};

class Type13State final : public DeviceState {
public:
    // 1868 bytes of readings memory, in bits.
    static constexpr uint32_t kCapacityBits = 1868 * 8;
    // The password text and its terminator.
    static constexpr size_t kPasswordCapacity = 34;

    explicit Type13State(ConnectionRecord* owner);
    ~Type13State() override;

    // Clear (which lets the channel go), then every field below set to 0 and the password emptied; 0.
    uint32_t Reset() override;
    // Lets the channel go (ClearFlags).
    void Clear() override;
    // Deletes the channel object; channelCount becomes 0.
    void ClearFlags() override;
    // Index 0: the channel object (a Channel*); any other index: none.
    void* GetOwned(uint32_t index) override;
    // Index 0: deletes the channel held and takes the Channel*; other indexes are ignored (the object stays
    // with the caller).
    void SetOwned(uint32_t index, void* object) override;

    Channel* GetChannel() const { return channel_.get(); }

    // End of the logged data, in bits from address 0 (item 12 x 8).
    uint32_t endBits = 0;
    uint32_t capacityBits = 0;
    // The first reading's position in bits from address 0 (item 15 x 8; on a wrapped memory the end).
    int32_t markBits = 0;
    // 1 after a decode.
    int32_t channelFlag = 0;
    // The high byte of the readings extraction flags: 0 for these loggers.
    uint16_t extractionHigh = 0;
    uint16_t channelCount = 0;
    uint32_t flagWord = 0;
    // The uses left (item 18, less one while readings are held).
    int16_t useCount = 0;
    // The password (item 26), at most 4 decimal digits, terminated.
    char passwordText[kPasswordCapacity] = {};

private:
    std::unique_ptr<Channel> channel_;
};

} // namespace kx
