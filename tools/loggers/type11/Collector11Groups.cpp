/*
 * Builds a collector's data group from the scenario text of a type-3 logger. BuildGroup simulates
 * the logger, ContentsOf selects what is kept of its status reply and memory, and LayGroup joins
 * the parts behind a kind and length and adds the checksum. A refused scenario or an oversized
 * group gives nullopt with the reason in error.
 */
#include "tools/loggers/type11/Collector11Groups.h"

#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"

#include <algorithm>

namespace kx::tools::collector11 {

// Works low bit first, hence 0x8408, which is 0x1021 with its bits reversed. The single byte 0x01
// gives 0x1189, no bytes give 0.
uint16_t Type6Crc(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0x8408 : crc >> 1);
        }
    }
    return crc;
}

GroupContents ContentsOf(const logger3::Logger3Memory& memory, const Bytes& statusReply) {
    GroupContents contents;
    // Guards the step past the command byte, which an empty reply does not have.
    if (statusReply.size() > 1) {
        contents.status.assign(statusReply.begin() + 1,
                               statusReply.begin() +
                                   static_cast<ptrdiff_t>(std::min(statusReply.size(), 1 + kStatusBytes)));
    }
    // Keeps the header at offset 16 when the reply is short.
    contents.status.resize(kStatusBytes, 0);
    contents.header = memory.Header();
    // Oldest first: unwrapped the count's readings, wrapped the ring's (the capacity less one).
    std::vector<uint8_t> readings = memory.Readings();
    size_t keep = std::min<size_t>(readings.size(), memory.Capacity());
    if (memory.Wrapped()) {
        // The wrapped count less one of the newest.
        const uint64_t wrappedCount = memory.ItemValue(24).value_or(0);
        // A count of 101 keeps the 100 newest. Testing for 2 first also stops 0 - 1 from wrapping
        // round to a huge number.
        keep = std::min<size_t>(keep, wrappedCount >= 2 ? static_cast<size_t>(wrappedCount - 1) : 0);
        contents.readings.assign(readings.end() - static_cast<ptrdiff_t>(keep), readings.end());
    } else {
        contents.readings.assign(readings.begin(), readings.begin() + static_cast<ptrdiff_t>(keep));
    }
    return contents;
}

std::optional<Bytes> LayGroup(const GroupContents& contents, bool checksum, std::string& error) {
    const size_t length =
        4 + contents.status.size() + contents.header.size() + contents.readings.size() + (checksum ? 2 : 0);
    if (length > 0xFFFFFF) {
        error = "the group of " + std::to_string(length) + " bytes is longer than its length field holds";
        return std::nullopt;
    }
    // Low byte first: a length of 300 (0x12C) is stored as 2C 01 00.
    Bytes group{kGroupKind, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                static_cast<uint8_t>(length >> 16)};
    for (const Bytes* part : {&contents.status, &contents.header, &contents.readings}) {
        group.insert(group.end(), part->begin(), part->end());
    }
    if (checksum) {
        // Taken before the checksum is appended, over a length field that already counts its two
        // bytes.
        const uint16_t crc = Type6Crc(group.data(), group.size());
        group.push_back(static_cast<uint8_t>(crc >> 8));
        group.push_back(static_cast<uint8_t>(crc));
    }
    return group;
}

std::optional<Bytes> BuildGroup(const GroupSource& source, std::string& error) {
    std::optional<logger3::Logger3Scenario> scenario = logger3::ReadLogger3Scenario(source.scenario, error);
    if (!scenario) {
        return std::nullopt;
    }
    // A clock in the scenario takes precedence over the source's.
    if (!scenario->clock) {
        scenario->clock = source.clock;
    }
    const logger3::Logger3Instrument logger(*scenario, source.nowMs);
    // The status reply as the logger gives it: built, or the scenario's raw reply in its place.
    const auto raw = scenario->rawReplies.find(logger3::kStatus);
    const Bytes status = raw != scenario->rawReplies.end() ? raw->second : logger.StatusPayload(source.nowMs);
    return LayGroup(ContentsOf(logger.Memory(), status), source.checksum, error);
}

} // namespace kx::tools::collector11
