#pragma once

// Bytes written out by hand in the simulators' tests, and the bytes they got shown the same way: two hex digits a
// byte, one blank between them ("82 00 A0"); frames of the loggers that close a frame with a one-byte sum, built
// by hand from the wire's rules.
#include "tools/skeleton/LinkFraming.h"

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

// The byte with its bit order reversed (bit 0 becomes bit 7).
inline uint8_t Flip(uint8_t byte) {
    uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (byte & (1 << bit)) {
            out = static_cast<uint8_t>(out | (0x80 >> bit));
        }
    }
    return out;
}

// The lead byte, the payload and the one-byte sum of both; the bytes from index `from` of the frame on (0: none)
// bit by bit reversed.
inline Bytes SumFramed(uint8_t lead, const Bytes& payload, size_t from = 0) {
    Bytes frame{lead};
    unsigned sum = lead;
    for (const uint8_t byte : payload) {
        frame.push_back(byte);
        sum += byte;
    }
    frame.push_back(static_cast<uint8_t>(sum));
    for (size_t i = from == 0 ? frame.size() : from; i < frame.size(); ++i) {
        frame[i] = Flip(frame[i]);
    }
    return frame;
}

} // namespace kx::tools::hextest
