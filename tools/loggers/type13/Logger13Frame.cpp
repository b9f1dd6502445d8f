/*
 * Builds and takes apart the logger's requests and replies. ScanRequest finds a request in the
 * bytes heard by the length its first byte stands for, and Unframe then splits it and notes
 * whether its lead byte and sum hold, leaving the verdict to the caller. Seal and ReadReply add
 * the sum last, so that it covers all bytes before it.
 */
#include "tools/loggers/type13/Logger13Frame.h"

namespace kx::tools::logger13 {

namespace {

// The whole length of a request that starts with this byte; 0 for a byte that starts none.
size_t RequestLength(uint8_t first) {
    if (first == kRead) {
        return kReadRequestLength;
    }
    return first >= kFirstWrite && first <= kLastWrite ? first : 0;
}

uint8_t High(bool region3, uint16_t address) {
    return static_cast<uint8_t>((address >> 8) | (region3 ? 0x80 : 0x00));
}

} // namespace

uint8_t Sum(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (const uint8_t byte : bytes) {
        sum += byte;
    }
    return static_cast<uint8_t>(sum);
}

Bytes Seal(std::span<const uint8_t> request) {
    Bytes sealed(request.begin(), request.end());
    // The lead byte goes in first because the sum covers it: 86 00 00 08 gets A3 and then 31, from
    // 0x86 + 0x08 + 0xA3 = 0x131.
    sealed.push_back(kLead);
    sealed.push_back(Sum(sealed));
    return sealed;
}

Bytes ReadRequest(bool region3, uint16_t address, uint8_t length) {
    const uint8_t bytes[] = {kRead, static_cast<uint8_t>(address), High(region3, address), length};
    return Seal(bytes);
}

Bytes WriteRequest(bool region3, uint16_t address, std::span<const uint8_t> data) {
    Bytes request{static_cast<uint8_t>(data.size() + 6), static_cast<uint8_t>(address), High(region3, address),
                  static_cast<uint8_t>(data.size())};
    request.insert(request.end(), data.begin(), data.end());
    return Seal(request);
}

uint8_t ReplyHeader(size_t length) {
    // The mask holds the count to the low five bits, which leaves bits 5 and 6 clear for a
    // caller's extra bits; up to 12 data bytes fit without wrapping.
    return static_cast<uint8_t>(0x80 | ((0x10 + length + 3) & 0x1F));
}

Bytes ReadReply(std::span<const uint8_t> data, uint8_t extraHeaderBits) {
    Bytes reply{static_cast<uint8_t>(ReplyHeader(data.size()) | extraHeaderBits)};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(Sum(reply));
    return reply;
}

std::optional<Request> Unframe(std::span<const uint8_t> bytes) {
    // RequestLength gives 0, 6 or 7 to 14, so a match means at least 6 bytes and the fixed
    // positions below exist.
    if (bytes.empty() || RequestLength(bytes[0]) != bytes.size()) {
        return std::nullopt;
    }
    Request request;
    request.write = bytes[0] != kRead;
    request.region3 = (bytes[2] & 0x80) != 0;
    request.high = static_cast<uint8_t>(bytes[2] & 0x7F);
    request.address = static_cast<uint16_t>(bytes[1] | request.high << 8);
    request.length = bytes[3];
    if (request.write) {
        request.data.assign(bytes.begin() + 4, bytes.end() - 2);
    }
    request.leadGood = bytes[bytes.size() - 2] == kLead;
    request.sumGood = Sum(bytes.first(bytes.size() - 1)) == bytes.back();
    return request;
}

// From 00 86 00 00 08 A3 31 the scan passes over the 00 and returns start 1 with length 6; a
// length of 0 means no whole request yet.
FrameScan ScanRequest(std::span<const uint8_t> heard) {
    size_t start = 0;
    for (; start < heard.size(); ++start) {
        const size_t length = RequestLength(heard[start]);
        if (length == 0) {
            continue;
        }
        if (heard.size() - start < length) {
            return {start, 0};
        }
        if (heard[start + length - 2] == kLead) {
            return {start, length};
        }
    }
    return {start, 0};
}

} // namespace kx::tools::logger13
