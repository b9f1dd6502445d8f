#pragma once

// Bytes written out by hand in the simulators' tests, and the bytes they got shown the same way: two hex digits a
// byte, one blank between them ("82 00 A0").
#include "tools/LinkFraming.h"

#include <cstdio>
#include <string>

namespace kx::tools::hextest {

inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string HexOf(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", byte);
        text += two;
    }
    return text;
}

} // namespace kx::tools::hextest
