/*
 * Builds, splits and finds the 0x82 messages. Frame and FrameInner append the pair CheckPair works
 * out, and Unframe runs ChecksHold over the same bytes, both through Sums, so the two sides agree
 * on one rule. ScanRequest goes by the lead byte and the count alone.
 */
#include "tools/loggers/type10/Logger10Frame.h"

namespace kx::tools::logger10 {

namespace {

// The two running sums modulo 255 over the bytes.
std::array<unsigned, 2> Sums(std::span<const uint8_t> bytes) {
    unsigned s1 = 0;
    unsigned s2 = 0;
    for (const uint8_t byte : bytes) {
        s1 = (s1 + byte) % 255;
        s2 = (s2 + s1) % 255;
    }
    return {s1, s2};
}

} // namespace

std::array<uint8_t, 2> CheckPair(std::span<const uint8_t> bytes) {
    const auto [s1, s2] = Sums(bytes);
    // C0 brings the second sum to 0 and leaves the first at -s2, which C1 then cancels. Bytes 1, 2
    // give s1 = 3, s2 = 4, so C0 = 248 and C1 = 255 - 251 = 4. Both values lie in 1 to 255.
    const unsigned c0 = 255 - (s1 + s2) % 255;
    const unsigned c1 = 255 - (s1 + c0) % 255;
    return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c1)};
}

bool ChecksHold(std::span<const uint8_t> message) {
    const auto [s1, s2] = Sums(message);
    return s1 == 0 && s2 == 0;
}

Bytes Frame(uint8_t address, uint8_t command, std::span<const uint8_t> body) {
    Bytes frame{kLead, address, command, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    const std::array<uint8_t, 2> check = CheckPair(frame);
    frame.insert(frame.end(), check.begin(), check.end());
    return frame;
}

Bytes FrameInner(uint8_t address, std::span<const uint8_t> inner) {
    Bytes frame{kLead, address};
    frame.insert(frame.end(), inner.begin(), inner.end());
    const std::array<uint8_t, 2> check = CheckPair(frame);
    frame.insert(frame.end(), check.begin(), check.end());
    return frame;
}

std::optional<Message> Unframe(std::span<const uint8_t> message) {
    if (message.size() < kHeadLength + kCheckLength || message[0] != kLead) {
        return std::nullopt;
    }
    const size_t count = size_t{message[3]} << 8 | message[4];
    if (message.size() != kHeadLength + count + kCheckLength) {
        return std::nullopt;
    }
    Message out;
    out.address = message[1];
    out.command = message[2];
    out.body.assign(message.begin() + kHeadLength, message.begin() + static_cast<ptrdiff_t>(kHeadLength + count));
    // A failed check is reported and not refused, so the caller can still log the command and
    // body.
    out.checksHold = ChecksHold(message);
    return out;
}

FrameScan ScanRequest(std::span<const uint8_t> heard) {
    size_t start = 0;
    for (;;) {
        while (start < heard.size() && heard[start] != kLead) {
            ++start;
        }
        if (heard.size() - start < kHeadLength) {
            return {start, 0};
        }
        const size_t count = size_t{heard[start + 3]} << 8 | heard[start + 4];
        if (count > kMostBody) {
            // Only this one byte is dropped, since a real lead byte may lie among the bytes just
            // read as a head.
            ++start; // a lead byte that starts no request
            continue;
        }
        const size_t length = kHeadLength + count + kCheckLength;
        if (heard.size() - start < length) {
            return {start, 0};
        }
        return {start, length};
    }
}

} // namespace kx::tools::logger10
