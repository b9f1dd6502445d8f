#pragma once

#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// What a type-3 device handle keeps of its logger between exported calls: the password text and its
// switches, and the two objects the model hands it (index 0 and 1: the sensor channel the decode builds,
// and a second one the model may keep beside it).
//
// The base's status word: bit 16 and bit 17 are the password switches given to SetPassword (bit 17 the
// password-set flag item 30, bit 16 the protection flag item 14); bit 31 marks a password given through the
// library that is not yet written (the decode then leaves the text alone; the encoder writes it, the switches
// set or cleared as they stand, and clears the bit).
namespace kx {

class Channel;

enum : uint32_t {
    kType3PasswordItem14 = 0x00010000,
    kType3PasswordItem30 = 0x00020000,
    kType3PasswordPending = 0x80000000,
};

class Type3DeviceState final : public DeviceState {
public:
    static constexpr uint32_t kOwnedSlots = 2;
    // The password text and its terminator.
    static constexpr size_t kPasswordCapacity = 32;

    explicit Type3DeviceState(ConnectionRecord* owner);
    ~Type3DeviceState() override;

    // Clear, then zeroes the block, the status word and the flag word, and empties the password text.
    uint32_t Reset() override;
    // Releases what the state owns (ClearFlags).
    void Clear() override;
    // Deletes both owned objects and zeroes the word after the state block.
    void ClearFlags() override;
    // The object at the index (a Channel*), none above 1.
    void* GetOwned(uint32_t index) override;
    // Takes a Channel* for the index, deleting the one held there before; above 1 nothing is taken (the
    // object stays with the caller).
    void SetOwned(uint32_t index, void* object) override;

    Channel* ChannelAt(uint32_t index) const { return index < kOwnedSlots ? owned_[index].get() : nullptr; }

    // The password text, zero-terminated.
    const char* Password() const { return password_; }
    // Copies the text (length characters, or up to its terminator for a negative length; none is empty); a
    // text longer than kPasswordCapacity - 1 characters is refused (false, nothing changed).
    bool SetPassword(const char* text, int32_t length);

private:
    char password_[kPasswordCapacity] = {};
    std::unique_ptr<Channel> owned_[kOwnedSlots];
};

} // namespace kx
