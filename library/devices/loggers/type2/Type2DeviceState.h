#pragma once

#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// What a type-2 device handle keeps of its logger between exported calls: the password text and the
// password switches, the copies of the battery items, the channel objects the decode builds, and the
// readings position the read lists work from.
//
// The base's status word carries the password switches: bit 16 and bit 17 are the options given to
// SetPassword, bit 31 marks a password set through the library that is not yet written (the decode then
// leaves the password text alone; the encoder writes it and clears the bit). Reset leaves bit 17 alone set.
namespace kx {

class Channel;

// Bits of the status word.
enum : uint32_t {
    kType2PasswordFirst = 0x00010000,
    kType2PasswordSecond = 0x00020000,
    kType2PasswordPending = 0x80000000,
};

class Type2DeviceState final : public DeviceState {
public:
    static constexpr uint32_t kChannelSlots = 16;
    // The password text and its terminator.
    static constexpr size_t kPasswordCapacity = 32;

    explicit Type2DeviceState(ConnectionRecord* owner);
    ~Type2DeviceState() override;

    // Releases the channels, then clears the item copies, the readings position, the item-21/22 values, the
    // tag-21 bytes and the password text, and sets the status word to bit 17 alone.
    uint32_t Reset() override;
    // Releases what the state owns (ClearFlags).
    void Clear() override;
    // Deletes the sixteen channel objects and sets the channel count to 0.
    void ClearFlags() override;
    // The channel at the index (a Channel*), none above 15.
    void* GetOwned(uint32_t index) override;
    // Takes a Channel* for the index, deleting the one held there before; the one held there, handed in again,
    // stays. Above 15 nothing is taken: the object stays with the caller.
    void SetOwned(uint32_t index, void* object) override;

    Channel* ChannelAt(uint32_t index) const { return index < kChannelSlots ? channels_[index].get() : nullptr; }
    // The logger's sensor type code of the channel at the index (16 to 19, 24, 25, 61 to 63, 70 to 73), as
    // the decode put it into the channel; 0 for an empty place.
    uint16_t ChannelTypeCode(uint32_t index) const;
    void SetChannelTypeCode(uint32_t index, uint16_t code);
    // The places of the table in use (the decode raises it as it puts channels in); at most 16.
    uint16_t ChannelCount() const { return channelCount_; }
    void SetChannelCount(uint16_t count) { channelCount_ = count < kChannelSlots ? count : kChannelSlots; }

    // The two words set at construction (112 and 2) and kept through Reset.
    uint16_t FirstFixedWord() const { return fixedWords_[0]; }
    uint16_t SecondFixedWord() const { return fixedWords_[1]; }

    // Copies of item 1 (the battery status word) and items 2 to 4 (the battery counters), by item number.
    uint16_t BatteryItem(uint32_t item) const { return item >= 1 && item <= 4 ? batteryItems_[item - 1] : 0; }
    void SetBatteryItem(uint32_t item, uint16_t value) {
        if (item >= 1 && item <= 4) {
            batteryItems_[item - 1] = value;
        }
    }

    // The readings memory as the logger reported it: the memory count (tag 8) and the tag-7 count, and
    // where the readings read stands (position and bit offset).
    uint32_t MemoryCount() const { return memoryCount_; }
    void SetMemoryCount(uint32_t count) { memoryCount_ = count; }
    uint32_t Tag7Count() const { return tag7Count_; }
    void SetTag7Count(uint32_t count) { tag7Count_ = count; }
    uint32_t ReadPosition() const { return readPosition_; }
    void SetReadPosition(uint32_t position) { readPosition_ = position; }
    uint16_t BitOffset() const { return bitOffset_; }
    void SetBitOffset(uint16_t offset) { bitOffset_ = offset; }

    // The values of items 21 and 22 (index 0 and 1) and the two bytes of tag 21.
    uint32_t ItemValue(uint32_t index) const { return index < 2 ? itemValues_[index] : 0; }
    void SetItemValue(uint32_t index, uint32_t value) {
        if (index < 2) {
            itemValues_[index] = value;
        }
    }
    uint8_t Tag21Byte(uint32_t index) const { return index < 2 ? tag21_[index] : 0; }
    void SetTag21Byte(uint32_t index, uint8_t value) {
        if (index < 2) {
            tag21_[index] = value;
        }
    }

    // The password text, zero-terminated.
    const char* Password() const { return password_; }
    // Copies at most kPasswordCapacity - 1 characters of the text (none for null); a longer text is cut.
    void SetPassword(const char* text);

private:
    uint16_t fixedWords_[2] = {112, 2};
    uint16_t batteryItems_[4] = {};
    uint32_t memoryCount_ = 0;
    uint32_t tag7Count_ = 0;
    uint32_t readPosition_ = 0;
    uint16_t bitOffset_ = 0;
    uint16_t channelCount_ = 0;
    uint32_t itemValues_[2] = {};
    uint8_t tag21_[2] = {};
    char password_[kPasswordCapacity] = {};
    std::unique_ptr<Channel> channels_[kChannelSlots];
};

} // namespace kx
