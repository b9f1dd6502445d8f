#pragma once

#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// What the device states of the loggers that keep their channel objects and one password text share (types
// 1, 3, 4 and 10): the channel objects the model builds, owned in slots 0 up to the family's count (a slot
// above it takes nothing: the object stays with the caller), and the password text with its terminator.
//
// Clear releases what the state owns (ClearFlags); ClearFlags deletes every channel object and zeroes the word
// after the state block; Reset runs the base's (Clear, ClearFlags, the block, the status word and the flag word
// zeroed) and empties the password text. A family's state adds its own words and clears them in its Reset.
namespace kx {

class Channel;

class LoggerChannelState : public DeviceState {
public:
    // The most slots a family's state has (a type-1 device built from a data file holds four channels).
    static constexpr uint32_t kMostSlots = 4;
    // The password text and its terminator (at most 31 characters of text).
    static constexpr size_t kPasswordCapacity = 32;

    ~LoggerChannelState() override;

    uint32_t Reset() override;
    void Clear() override;
    void ClearFlags() override;
    // The channel object at the index (a Channel*), none at or above the slot count.
    void* GetOwned(uint32_t index) override;
    // Takes a Channel* for the index, deleting the one held there before; at or above the slot count nothing
    // is taken (the object stays with the caller).
    void SetOwned(uint32_t index, void* object) override;

    // The slots that hold channels now.
    uint32_t ChannelSlots() const { return slots_; }
    Channel* ChannelAt(uint32_t index) const { return index < slots_ ? owned_[index].get() : nullptr; }

    // The password text, zero-terminated.
    const char* Password() const { return password_; }
    // Copies the text (length characters, or up to its terminator for a negative length; none is empty); a
    // text longer than kPasswordCapacity - 1 characters is refused (false, nothing changed).
    bool SetPassword(const char* text, int32_t length);

protected:
    // A state with `slots` channel slots (at most kMostSlots).
    LoggerChannelState(ConnectionRecord* owner, uint32_t slots);
    // Another slot count (at most kMostSlots); the objects held stay where they are.
    void SetChannelSlots(uint32_t slots);

private:
    uint32_t slots_;
    char password_[kPasswordCapacity] = {};
    std::unique_ptr<Channel> owned_[kMostSlots];
};

} // namespace kx
