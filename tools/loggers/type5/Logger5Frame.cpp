/*
 * Builds messages for the line and takes heard requests apart. Outgoing bodies all pass through
 * Frame; incoming bytes are measured by RequestLength, which both ScanRequest and Unframe use, so
 * the two agree on where a request ends. No state is kept between calls.
 */
#include "tools/loggers/type5/Logger5Frame.h"

#include "tools/loggers/type5/Logger5Groups.h"

namespace kx::tools::logger5 {

uint8_t LeadOf(uint8_t type) {
    return type == 9 ? kLead9 : kLead5;
}

Bytes Frame(uint8_t lead, std::span<const uint8_t> body) {
    Bytes frame{lead};
    frame.insert(frame.end(), body.begin(), body.end());
    const uint16_t crc = Crc16Kermit(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc));
    return frame;
}

Bytes StatusRequest(uint8_t lead) {
    const uint8_t body[] = {kStatus};
    return Frame(lead, body);
}

Bytes Echo(uint8_t command, uint32_t address, uint32_t count) {
    // The count byte holds count - 1, so 256 goes out as FF; a count of 0 would wrap to FF too.
    return {command, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address), static_cast<uint8_t>(count - 1)};
}

Bytes MemoryRequest(uint8_t lead, uint8_t command, uint32_t address, uint32_t count, std::span<const uint8_t> data) {
    Bytes body = Echo(command, address, count);
    body.insert(body.end(), data.begin(), data.end());
    return Frame(lead, body);
}

std::optional<size_t> RequestLength(std::span<const uint8_t> p) {
    if (p.size() < 2) {
        return 0;
    }
    switch (p[1]) {
    case kStatus:
        return 1 + 1 + 2;
    case kRead:
    case kLogRead:
        return 1 + kEchoLength + 2;
    case kWrite:
        if (p.size() < 6) {
            return 0;
        }
        // p[5] is one less than the data length: with p[5] = 0 a write is 1 + 5 + 0 + 1 + 2 = 9
        // bytes.
        return 1 + kEchoLength + size_t{p[5]} + 1 + 2;
    default:
        return std::nullopt;
    }
}

std::optional<Request> Unframe(std::span<const uint8_t> bytes) {
    const std::optional<size_t> length = RequestLength(bytes);
    // An exact match is required, which also guarantees at least four bytes for the indexing and
    // the size - 2 below.
    if (!length || *length == 0 || *length != bytes.size()) {
        return std::nullopt;
    }
    Request request;
    request.command = bytes[1];
    if (request.command != kStatus) {
        request.address = uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 8 | bytes[4];
        request.count = uint32_t{bytes[5]} + 1;
        if (request.command == kWrite) {
            request.data.assign(bytes.begin() + 1 + kEchoLength, bytes.end() - 2);
        }
    }
    const uint16_t crc = Crc16Kermit(bytes.data(), bytes.size() - 2);
    // A bad CRC is only recorded; the decoded fields are still returned.
    request.crcGood = bytes[bytes.size() - 2] == (crc >> 8) && bytes.back() == (crc & 0xFF);
    return request;
}

FrameScan ScanRequest(std::span<const uint8_t> heard, uint8_t lead) {
    size_t start = 0;
    while (start < heard.size() && heard[start] != lead) {
        ++start;
    }
    if (start == heard.size()) {
        return {start, 0};
    }
    const std::optional<size_t> length = RequestLength(heard.subspan(start));
    if (!length) {
        // RequestLength gives nothing only after seeing the command byte, so both bytes are there.
        return {start, 2};
    }
    if (*length == 0 || heard.size() - start < *length) {
        return {start, 0};
    }
    return {start, *length};
}

} // namespace kx::tools::logger5
