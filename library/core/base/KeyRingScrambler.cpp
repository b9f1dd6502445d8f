#include "core/base/KeyRingScrambler.h"

namespace kx {

namespace {

// Spreads the key text over the expanded length. All arithmetic wraps at 8 bits: the running value s takes
// (c + i) * 17 for each key byte c at step i, and each output byte mixes c, s and the key byte after c.
std::array<uint8_t, KeyRingScrambler::kExpandedKeyLength> ExpandKey(std::string_view keyText) {
    std::array<uint8_t, KeyRingScrambler::kExpandedKeyLength> out{};
    const size_t length = keyText.size();
    uint8_t s = 0;
    for (uint32_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<uint8_t>(keyText[i % length]);
        const auto next = static_cast<uint8_t>(keyText[(i + 1) % length]);
        s = static_cast<uint8_t>(s + static_cast<uint8_t>((c + i) * 17u));
        out[i] = static_cast<uint8_t>(c * s + next);
    }
    return out;
}

} // namespace

KeyRingScrambler::KeyRingScrambler(std::string_view keyText, uint32_t direction, uint32_t chaining)
    : direction_(direction), chaining_(chaining) {
    if (!keyText.empty()) {
        SetKey(keyText);
    }
}

bool KeyRingScrambler::SetKey(std::string_view keyText) {
    // The expansion takes the key bytes modulo the text's length: an empty text has no bytes to give.
    if (keyText.empty()) {
        return false;
    }
    const std::array<uint8_t, kExpandedKeyLength> expanded = ExpandKey(keyText);
    // With n rings the lengths are base, base + 1, ... base + n - 1, together no more than the expansion.
    const uint32_t base = (kExpandedKeyLength - kRingCount * (kRingCount - 1) / 2) / kRingCount;
    bool changed = false;
    size_t next = 0;
    for (uint32_t i = 0; i < kRingCount; ++i) {
        const uint32_t length = base + i;
        KeyRing& ring = rings_[i];
        if (ring.bytes.empty()) {
            ring.bytes.assign(expanded.begin() + static_cast<std::ptrdiff_t>(next),
                              expanded.begin() + static_cast<std::ptrdiff_t>(next + length));
            ring.position = 0;
            changed = true;
        }
        next += length;
    }
    return changed;
}

bool KeyRingScrambler::IsKeyed() const {
    for (const KeyRing& ring : rings_) {
        if (ring.bytes.empty()) {
            return false;
        }
    }
    return true;
}

void KeyRingScrambler::Seek(uint32_t n) {
    for (KeyRing& ring : rings_) {
        ring.position = ring.bytes.empty() ? 0 : static_cast<uint32_t>(n % ring.bytes.size());
    }
}

void KeyRingScrambler::Rewind() {
    Seek(0);
}

uint8_t KeyRingScrambler::NextKeyByte() {
    uint8_t k = 0;
    for (KeyRing& ring : rings_) {
        if (ring.bytes.empty()) {
            continue;
        }
        k ^= ring.bytes[ring.position];
        ring.position = ring.position + 1 < ring.bytes.size() ? ring.position + 1 : 0;
    }
    return k;
}

void KeyRingScrambler::Transform(uint8_t* bytes, size_t count) {
    const bool chained = chaining_ == kChained;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t in = bytes[i];
        const uint8_t k = NextKeyByte();
        if (direction_ != 0) {
            bytes[i] = static_cast<uint8_t>(in ^ unscrambleFeedback_ ^ k);
            if (chained) {
                unscrambleFeedback_ = in;
            }
        } else {
            bytes[i] = static_cast<uint8_t>(in ^ scrambleFeedback_ ^ k);
            if (chained) {
                scrambleFeedback_ = bytes[i];
            }
        }
    }
}

} // namespace kx
