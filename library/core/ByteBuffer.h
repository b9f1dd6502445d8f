#pragma once

#include <cstdint>
#include <vector>

// A growable byte buffer. Its full form, with the block header, comes with the transaction engine.
namespace kx {

class ByteBuffer {
public:
    ByteBuffer() = default;
    // Gives the memory back; the buffer is empty afterwards.
    void Release() { std::vector<uint8_t>().swap(data_); }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

} // namespace kx
