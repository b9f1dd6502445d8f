/*
 * Frames payloads between a lead byte and an 8-bit sum, and finds such frames in a stream of heard
 * bytes. Everything after the lead byte may travel with its bits reversed, so ScanRequest and
 * UnframeEitherWay try the plain reading first and let the sum decide.
 */
#include "tools/skeleton/A5Frame.h"

namespace kx::tools::a5 {

uint8_t Sum8(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (const uint8_t byte : bytes) {
        sum += byte;
    }
    return static_cast<uint8_t>(sum);
}

uint8_t ReverseBits(uint8_t byte) {
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed = static_cast<uint8_t>(reversed << 1 | ((byte >> bit) & 1));
    }
    return reversed;
}

Bytes Frame(std::span<const uint8_t> payload, bool reversed) {
    Bytes frame{kLead};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The sum covers the lead byte and is taken before the reversal, which then turns the sum byte
    // too but not the lead.
    frame.push_back(Sum8(frame));
    if (reversed) {
        for (size_t i = 1; i < frame.size(); ++i) {
            frame[i] = ReverseBits(frame[i]);
        }
    }
    return frame;
}

std::optional<Unframed> Unframe(std::span<const uint8_t> frame, bool reversed) {
    if (frame.size() < 2 || frame[0] != kLead) {
        return std::nullopt;
    }
    Bytes plain(frame.begin(), frame.end());
    if (reversed) {
        for (size_t i = 1; i < plain.size(); ++i) {
            plain[i] = ReverseBits(plain[i]);
        }
    }
    Unframed out;
    out.reversed = reversed;
    out.sumGood = Sum8(std::span<const uint8_t>(plain).first(plain.size() - 1)) == plain.back();
    out.payload.assign(plain.begin() + 1, plain.end() - 1);
    return out;
}

std::optional<Unframed> UnframeEitherWay(std::span<const uint8_t> frame) {
    std::optional<Unframed> plain = Unframe(frame, false);
    if (!plain || plain->sumGood) {
        return plain;
    }
    std::optional<Unframed> reversed = Unframe(frame, true);
    // When neither reading has a good sum, the plain one is returned with sumGood false.
    return reversed && reversed->sumGood ? reversed : plain;
}

FrameScan ScanRequest(std::span<const uint8_t> heard, const PayloadLength& lengthOf) {
    size_t start = 0;
    for (;;) {
        while (start < heard.size() && heard[start] != kLead) {
            ++start;
        }
        if (start + 1 >= heard.size()) {
            // A length of 0 asks for more bytes; start tells how many heard bytes precede the
            // possible frame.
            return {start, 0};
        }
        const std::span<const uint8_t> rest = heard.subspan(start + 1);
        bool waiting = false;
        size_t firstComplete = 0;
        for (const bool reversed : {false, true}) {
            Bytes plain(rest.begin(), rest.end());
            if (reversed) {
                for (uint8_t& byte : plain) {
                    byte = ReverseBits(byte);
                }
            }
            const std::optional<size_t> length = lengthOf(plain);
            if (!length) {
                continue;
            }
            // The extra byte is the sum. A 13-byte payload needs 14 bytes after the lead, and its
            // frame is 15 long.
            if (*length == 0 || plain.size() < *length + 1) {
                waiting = true;
                continue;
            }
            const size_t frameLength = *length + 2;
            const std::optional<Unframed> frame = Unframe(heard.subspan(start, frameLength), reversed);
            if (frame && frame->sumGood) {
                return {start, frameLength};
            }
            firstComplete = firstComplete ? firstComplete : frameLength;
        }
        // Waiting comes before a complete frame with a bad sum, since the other bit order may
        // still prove good once more bytes arrive.
        if (waiting) {
            return {start, 0};
        }
        if (firstComplete != 0) {
            return {start, firstComplete};
        }
        ++start; // a lead byte that starts no request
    }
}

} // namespace kx::tools::a5
