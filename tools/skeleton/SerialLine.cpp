#include "tools/skeleton/SerialLine.h"

#include <cmath>
#include <termios.h>

namespace kx::tools {

unsigned LineBitsPerCharacter(int fd) {
    termios line{};
    if (tcgetattr(fd, &line) != 0) {
        return 10;
    }
    unsigned data = 8;
    switch (line.c_cflag & CSIZE) {
    case CS5:
        data = 5;
        break;
    case CS6:
        data = 6;
        break;
    case CS7:
        data = 7;
        break;
    default:
        data = 8;
        break;
    }
    return 1 + data + ((line.c_cflag & PARENB) != 0 ? 1 : 0) + ((line.c_cflag & CSTOPB) != 0 ? 2 : 1);
}

uint64_t CharacterMicros(uint32_t rate, unsigned bits) {
    return rate == 0 ? 0 : (uint64_t{bits} * 1'000'000 + rate - 1) / rate;
}

namespace {

// The line level during sender bit `index`: start bit 0, data bits least significant first, stop bit 1,
// and idle (1) before the first and after the last character.
int LevelAt(std::span<const uint8_t> bytes, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(bytes.size()) * 10) {
        return 1;
    }
    const int64_t bit = index % 10;
    if (bit == 0) {
        return 0;
    }
    if (bit == 9) {
        return 1;
    }
    return bytes[static_cast<size_t>(index / 10)] >> (bit - 1) & 1;
}

} // namespace

Bytes GarbleAcrossRates(std::span<const uint8_t> bytes, uint32_t senderRate, uint32_t receiverRate) {
    if (senderRate == receiverRate) {
        return Bytes(bytes.begin(), bytes.end());
    }
    if (senderRate == 0 || receiverRate == 0) {
        return {};
    }
    const double senderBit = 1.0 / senderRate;
    const double receiverBit = 1.0 / receiverRate;
    const int64_t bitCount = static_cast<int64_t>(bytes.size()) * 10;
    const auto levelAtTime = [&](double time) {
        return LevelAt(bytes, static_cast<int64_t>(std::floor(time / senderBit)));
    };

    Bytes received;
    int64_t searchFrom = 0;
    for (;;) {
        // The next falling edge: a sender bit at 0 after one at 1.
        int64_t edge = searchFrom;
        while (edge < bitCount && !(LevelAt(bytes, edge) == 0 && LevelAt(bytes, edge - 1) == 1)) {
            ++edge;
        }
        if (edge >= bitCount) {
            break;
        }
        const double start = edge * senderBit;
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            value |= static_cast<uint8_t>(levelAtTime(start + (1.5 + bit) * receiverBit) << bit);
        }
        const double stopSample = start + 9.5 * receiverBit;
        received.push_back(levelAtTime(stopSample) == 1 ? value : 0);
        // The receiver looks for the next start edge after its stop-bit sample.
        searchFrom = std::max<int64_t>(edge + 1, static_cast<int64_t>(std::floor(stopSample / senderBit)) + 1);
    }
    return received;
}

} // namespace kx::tools
