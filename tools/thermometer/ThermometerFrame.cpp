/*
 * Builds, checks and finds thermometer frames in a byte stream. The scan looks for a frame among
 * received bytes that may hold noise, and the parser then takes one exact frame apart; both
 * compare the stored CRC with one computed over the bytes before it. ThermometerFraming sits on
 * top, passing on good frames only and wrapping reply bodies with the link word of their request.
 */
#include "tools/thermometer/ThermometerFrame.h"

#include "platform/ByteOrder.h"

#include <algorithm>

namespace kx::tools {

uint16_t ThermometerCrc(std::span<const uint8_t> bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits are taken lowest first, which is why the register shifts right and uses the
            // reflected polynomial.
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return static_cast<uint16_t>(crc ^ 0xFFFF);
}

Bytes BuildThermometerFrame(uint16_t linkWord, uint8_t code, std::span<const uint8_t> payload) {
    // L is a 16-bit field: a longer payload cannot be framed and is cut (the instrument never builds one).
    const size_t length = std::min<size_t>(payload.size(), 0xFFFF);
    Bytes frame(kThermometerOverhead + length);
    frame[0] = kThermometerLead;
    platform::StoreLE16(&frame[1], linkWord);
    frame[3] = code;
    platform::StoreLE16(&frame[4], static_cast<uint16_t>(length));
    std::copy(payload.begin(), payload.begin() + static_cast<ptrdiff_t>(length), frame.begin() + kThermometerHeader);
    const uint16_t crc = ThermometerCrc(std::span<const uint8_t>(frame).first(kThermometerHeader + length));
    platform::StoreLE16(&frame[kThermometerHeader + length], crc);
    return frame;
}

std::optional<ThermometerFrame> ParseThermometerFrame(std::span<const uint8_t> bytes) {
    if (bytes.size() < kThermometerOverhead || bytes[0] != kThermometerLead) {
        return std::nullopt;
    }
    const size_t length = platform::LoadLE16(&bytes[4]);
    // The size must match exactly, so trailing bytes are refused too: with L = 4 only 12 bytes
    // pass.
    if (bytes.size() != kThermometerOverhead + length) {
        return std::nullopt;
    }
    ThermometerFrame frame;
    frame.linkWord = platform::LoadLE16(&bytes[1]);
    frame.code = bytes[3];
    frame.payload.assign(bytes.begin() + kThermometerHeader,
                         bytes.begin() + static_cast<ptrdiff_t>(kThermometerHeader + length));
    frame.checksumGood = ThermometerCrc(bytes.first(kThermometerHeader + length)) ==
                         platform::LoadLE16(&bytes[kThermometerHeader + length]);
    return frame;
}

ThermometerScan ScanThermometerFrames(std::span<const uint8_t> received) {
    // Both remember the earliest candidate of their kind while the search goes on for a good frame
    // further in.
    std::optional<size_t> firstUnfinished;
    std::optional<ThermometerScan> firstBad;
    for (size_t start = 0; start < received.size(); ++start) {
        if (received[start] != kThermometerLead) {
            continue;
        }
        const std::span<const uint8_t> rest = received.subspan(start);
        if (rest.size() < kThermometerHeader) {
            firstUnfinished = firstUnfinished.value_or(start);
            continue;
        }
        const size_t length = kThermometerOverhead + platform::LoadLE16(&rest[4]);
        if (rest.size() < length) {
            firstUnfinished = firstUnfinished.value_or(start);
            continue;
        }
        // The CRC covers all but its own two bytes: with L = 0 the frame is 8 bytes and 6 are
        // covered.
        const size_t covered = length - 2;
        if (ThermometerCrc(rest.first(covered)) == platform::LoadLE16(&rest[covered])) {
            return {start, length, true};
        }
        if (!firstBad && !firstUnfinished) {
            firstBad = ThermometerScan{start, length, false};
        }
    }
    if (firstBad) {
        return *firstBad;
    }
    // With no candidate at all, everything received is noise and is skipped; otherwise the bytes
    // from the unfinished lead byte on are kept.
    return {firstUnfinished.value_or(received.size()), 0, false};
}

FrameScan ThermometerFraming::Scan(std::span<const uint8_t> received) const {
    const ThermometerScan scan = ScanThermometerFrames(received);
    if (scan.length != 0 && !scan.checksumGood) {
        // Dropped unanswered; nothing good follows it yet, or the scan would have chosen that.
        return {scan.skip + scan.length, 0};
    }
    return {scan.skip, scan.length};
}

Bytes ThermometerFraming::BuildReply(std::span<const uint8_t> request, std::span<const uint8_t> body) const {
    const uint16_t linkWord = request.size() >= 3 ? platform::LoadLE16(&request[1]) : 0;
    // Bytes 1 and 2 of the body hold L. They are passed over here because BuildThermometerFrame
    // writes L anew from the payload's size.
    if (body.size() < 3) {
        return {};
    }
    return BuildThermometerFrame(linkWord, body[0], body.subspan(3));
}

} // namespace kx::tools
