/*
 * Builds, undoes and finds frames of a lead byte, a payload and a one-byte sum whose tail may
 * travel bit-reversed. Frame sums first and reverses afterwards, while Unframe goes the opposite
 * way; both use ReverseTail, which is its own inverse. ScanRequest searches a stream for a
 * request, relying on the caller's length function and on Unframe for the sum.
 */
#include "tools/loggers/type4/Logger4Frame.h"

namespace kx::tools::b3 {

uint8_t Sum8(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (const uint8_t byte : bytes) {
        sum += byte;
    }
    return static_cast<uint8_t>(sum);
}

uint8_t ReverseBits(uint8_t byte) {
    uint8_t reversed = 0;
    // Bit 0 enters first and is pushed to the top by the later shifts: 0xA0 becomes 0x05.
    for (int bit = 0; bit < 8; ++bit) {
        reversed = static_cast<uint8_t>(reversed << 1 | ((byte >> bit) & 1));
    }
    return reversed;
}

namespace {

void ReverseTail(Bytes& frame, ReverseFrom from) {
    if (from == kPlain) {
        return;
    }
    for (size_t i = from; i < frame.size(); ++i) {
        frame[i] = ReverseBits(frame[i]);
    }
}

} // namespace

Bytes Frame(std::span<const uint8_t> payload, ReverseFrom from) {
    Bytes frame{kLead};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The sum must be added before the reversal, which covers it too. Payload A0 gives B3 A0 53,
    // and reversed after the lead byte B3 05 CA.
    frame.push_back(Sum8(frame));
    ReverseTail(frame, from);
    return frame;
}

std::optional<Unframed> Unframe(std::span<const uint8_t> frame, ReverseFrom from) {
    // Two bytes are the least for the slices below; exactly two give an empty payload.
    if (frame.size() < 2 || frame[0] != kLead) {
        return std::nullopt;
    }
    Bytes plain(frame.begin(), frame.end());
    ReverseTail(plain, from);
    Unframed out;
    out.from = from;
    out.sumGood = Sum8(std::span<const uint8_t>(plain).first(plain.size() - 1)) == plain.back();
    out.payload.assign(plain.begin() + 1, plain.end() - 1);
    return out;
}

FrameScan ScanRequest(std::span<const uint8_t> heard, const PayloadLength& lengthOf,
                      std::span<const ReverseFrom> readings) {
    size_t start = 0;
    for (;;) {
        while (start < heard.size() && heard[start] != kLead) {
            ++start;
        }
        // A length of 0 asks for more bytes. Without a lead byte start equals the size, so
        // everything heard is dropped.
        if (start + 1 >= heard.size()) {
            return {start, 0};
        }
        const std::span<const uint8_t> rest = heard.subspan(start + 1);
        bool waiting = false;
        size_t firstComplete = 0;
        for (const ReverseFrom from : readings) {
            // The bytes after the lead byte as this reading has them (index i of rest is frame index i + 1).
            Bytes plain(rest.begin(), rest.end());
            if (from != kPlain) {
                for (size_t i = from - 1; i < plain.size(); ++i) {
                    plain[i] = ReverseBits(plain[i]);
                }
            }
            const std::optional<size_t> length = lengthOf(plain);
            if (!length) {
                continue;
            }
            // The extra byte is the sum.
            if (*length == 0 || plain.size() < *length + 1) {
                waiting = true;
                continue;
            }
            const size_t frameLength = *length + 2;
            const std::optional<Unframed> frame = Unframe(heard.subspan(start, frameLength), from);
            if (frame && frame->sumGood) {
                return {start, frameLength};
            }
            firstComplete = firstComplete ? firstComplete : frameLength;
        }
        if (waiting) {
            return {start, 0};
        }
        if (firstComplete != 0) {
            return {start, firstComplete};
        }
        ++start; // a lead byte that starts no request
    }
}

} // namespace kx::tools::b3
