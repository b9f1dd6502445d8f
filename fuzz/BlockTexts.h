#pragma once

// What the program's block decoders promise of every text they read: it lies inside the block, its zero byte
// too. Records may point at the same bytes, so the texts' lengths together may well exceed the block's size;
// each text on its own is found in it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::fuzz {

// True when the texts, each followed by its zero byte, stand one after another somewhere in the block. No
// texts, or one empty text (the decoders give it for a null pointer, one outside the block or a text without
// its terminator in the block), always hold.
inline bool TextsInBlock(const uint8_t* block, size_t size, const std::vector<std::string>& texts) {
    std::string run;
    for (const std::string& text : texts) {
        if (!text.empty()) {
            run += text;
            run.push_back('\0');
        }
    }
    if (run.empty()) {
        return true;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(run.data());
    return std::search(block, block + size, bytes, bytes + run.size()) != block + size;
}

inline bool TextInBlock(const uint8_t* block, size_t size, const std::string& text) {
    return TextsInBlock(block, size, {text});
}

} // namespace kx::fuzz
