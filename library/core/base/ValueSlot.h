#pragma once

#include <cstdint>

// One stored 32-bit value that an encoder takes from a record and hands on to a later step.
namespace kx {

class ValueSlot {
public:
    uint32_t Get() const { return value_; }
    void Set(uint32_t value) { value_ = value; }

private:
    uint32_t value_ = 0;
};

} // namespace kx
