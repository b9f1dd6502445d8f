#pragma once

#include "link/DeviceBase.h"

#include <cstddef>
#include <cstdint>

// What a type-5, type-9 (or type-11) device handle keeps between exported calls: the password and its flags.
namespace kx {

// Bits of the state word.
enum : uint32_t {
    kType5PasswordSet = 0x00000001,     // a password is set (item 30)
    kType5PasswordPending = 0x80000000, // set through the library, not yet written: a decode leaves it alone
};

class Type5DeviceState final : public DeviceState {
public:
    // The password text and its terminator.
    static constexpr size_t kPasswordCapacity = 32;

    explicit Type5DeviceState(ConnectionRecord* owner);
    ~Type5DeviceState() override;

    // Clear, then the identification block, the state word and the first word zeroed; the password stays. 0.
    uint32_t Reset() override;
    // ClearFlags.
    void Clear() override;
    // Zeroes the 16-bit flag word.
    void ClearFlags() override;
    // Owns nothing: none.
    void* GetOwned(uint32_t index) override;
    // Owns nothing: ignored.
    void SetOwned(uint32_t index, void* object) override;

    char passwordText[kPasswordCapacity] = {};
};

} // namespace kx
