#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A small byte-stream scrambler for values the library keeps out of plain sight (the user database path in
// the settings store, its own memory-file record). Three rings of key bytes, derived from a key text, give a
// key stream that is XORed into the data; in chained mode each byte is also XORed with the previous
// scrambled byte, so a change early in the data spreads to everything after it. Data scrambled under one key
// reads back only under the same key, the same mode and the same ring positions.
namespace kx {

// One ring of key bytes and the position of the next byte it gives.
struct KeyRing {
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
};

class KeyRingScrambler {
public:
    static constexpr uint32_t kRingCount = 3;
    // The number of bytes the key text is expanded into; the rings share them out in order.
    static constexpr uint32_t kExpandedKeyLength = 72;
    static constexpr uint32_t kChained = 1;

    // Three empty rings, keyed at once when the text is not empty. A non-zero direction unscrambles; chaining
    // mode 1 chains, any other value does not.
    explicit KeyRingScrambler(std::string_view keyText = {}, uint32_t direction = 0, uint32_t chaining = 0);

    // Derives the rings from the key text. A ring that already holds bytes keeps them, so keying a keyed
    // scrambler again changes nothing (and says so by returning false). An empty key text derives nothing and
    // is refused with false, leaving the rings as they were.
    bool SetKey(std::string_view keyText);
    bool IsKeyed() const;

    void SetDirection(uint32_t direction) { direction_ = direction; }
    void SetChaining(uint32_t chaining) { chaining_ = chaining; }
    uint32_t GetChaining() const { return chaining_; }

    // Moves every ring to position n modulo its length.
    void Seek(uint32_t n);
    // Moves every ring to its first byte.
    void Rewind();

    // Scrambles or unscrambles the bytes in place, as the direction says. An unkeyed scrambler has a key
    // stream of zeros.
    void Transform(uint8_t* bytes, size_t count);

    const std::array<KeyRing, kRingCount>& Rings() const { return rings_; }

private:
    uint8_t NextKeyByte();

    std::array<KeyRing, kRingCount> rings_;
    uint32_t direction_ = 0;
    uint32_t chaining_ = 0;
    uint8_t unscrambleFeedback_ = 0;
    uint8_t scrambleFeedback_ = 0;
};

} // namespace kx
