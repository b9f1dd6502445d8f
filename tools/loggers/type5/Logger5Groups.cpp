#include "tools/loggers/type5/Logger5Groups.h"

#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Memory.h"
#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Memory.h"
#include "tools/loggers/type4/Logger4Scenario.h"

#include <algorithm>

namespace kx::tools::logger5 {

uint16_t Crc16Kermit(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0x8408 : crc >> 1);
        }
    }
    return crc;
}

namespace {

constexpr size_t kIdentityBytes = 12;

// The identity reply after its command byte: the built one, or the scenario's raw reply in its place; cut or
// padded with zeros to 12 bytes.
Bytes IdentityTail(const Bytes& reply, const std::map<uint8_t, Bytes>& rawReplies, uint8_t command) {
    const auto raw = rawReplies.find(command);
    const Bytes& whole = raw != rawReplies.end() ? raw->second : reply;
    Bytes tail;
    if (whole.size() > 1) {
        tail.assign(whole.begin() + 1,
                    whole.begin() + static_cast<ptrdiff_t>(std::min(whole.size(), 1 + kIdentityBytes)));
    }
    tail.resize(kIdentityBytes, 0);
    return tail;
}

// `count` bytes of a ring of `ring` bytes at `base` in the image, from offset `from` on, around the ring.
Bytes RingBytes(const Bytes& image, size_t base, size_t ring, size_t from, size_t count) {
    Bytes out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(image[base + (from + i) % ring]);
    }
    return out;
}

// Bytes of the image from `from`, as many as are there of `count`.
Bytes Span(const Bytes& image, size_t from, size_t count) {
    if (from >= image.size()) {
        return {};
    }
    const size_t n = std::min(count, image.size() - from);
    return Bytes(image.begin() + static_cast<ptrdiff_t>(from), image.begin() + static_cast<ptrdiff_t>(from + n));
}

// Type 1: the wrap option exists on generations 1 and 3 from revision 1, generation 2 from revision 2 (or
// revision 1 with a model id of 3 or more), and generation 4.
bool HasWrapOption(const logger1::Identity& id) {
    switch (id.generation) {
    case 1:
    case 3:
        return id.revision != 0;
    case 2:
        return id.revision >= 2 || (id.revision == 1 && id.modelId >= 3);
    case 4:
        return true;
    default:
        return false;
    }
}

struct Parts {
    Bytes identity;
    Bytes configuration;
    Bytes readings;
    Bytes dataArea;
};

std::optional<Parts> Type1Parts(const GroupSource& source, std::string& error) {
    std::optional<logger1::Logger1Scenario> scenario = logger1::ReadLogger1Scenario(source.scenario, error);
    if (!scenario) {
        return std::nullopt;
    }
    if (!scenario->clock) {
        scenario->clock = source.clock;
    }
    const logger1::Logger1Instrument logger(*scenario, source.nowMs);
    const logger1::Logger1Memory& memory = logger.Memory();
    const logger1::Identity& id = memory.Id();
    const Bytes& image = memory.Image();
    const uint32_t config = logger1::ConfigAreaSize(id.generation);
    Parts parts;
    parts.identity = IdentityTail(logger.StatusPayload(source.nowMs), scenario->rawReplies, logger1::kStatus);
    parts.configuration = Span(image, 0, config);
    const uint8_t option = static_cast<uint8_t>(memory.ItemValue(57, 0).value_or(0));
    const size_t area = image.size() > config ? image.size() - config : 0;
    if (HasWrapOption(id) && (option & 0x08) != 0) {
        // The ring of the memory word's bytes (as far as the memory goes), oldest first: from one row after
        // the write position (item 13), all but the row at the write position (word - one row's bytes; a
        // row with a counter is three bytes).
        const size_t ring = std::min<size_t>(memory.Word(), area);
        const size_t row = memory.RowBytes();
        const size_t count = ring > row ? memory.Word() - row : 0;
        if (ring != 0 && count <= ring) {
            const size_t position = memory.ItemValue(13, 0).value_or(0) % ring;
            parts.readings = RingBytes(image, config, ring, position + memory.RowBytes(), count);
        }
    } else {
        parts.readings = Span(image, config, std::min<size_t>(memory.ItemValue(13, 0).value_or(0), area));
    }
    if (memory.DataStart() != 0) {
        parts.dataArea = Span(image, memory.DataStart(), logger1::kDataAreaSize);
    }
    return parts;
}

std::optional<Parts> Type4Parts(const GroupSource& source, std::string& error) {
    std::optional<logger4::Logger4Scenario> scenario = logger4::ReadLogger4Scenario(source.scenario, error);
    if (!scenario) {
        return std::nullopt;
    }
    if (!scenario->clock) {
        scenario->clock = source.clock;
    }
    const logger4::Logger4Instrument logger(*scenario, source.nowMs);
    const logger4::Logger4Memory& memory = logger.Memory();
    const Bytes& image = memory.Image();
    const uint32_t config = memory.Config();
    Parts parts;
    parts.identity = IdentityTail(logger.IdentityPayload(source.nowMs), scenario->rawReplies, logger4::kIdentify);
    parts.configuration = Span(image, 0, config);
    const uint8_t option = static_cast<uint8_t>(memory.ItemValue(24, 0).value_or(0));
    const size_t region = std::min<size_t>(memory.Region(), image.size() - config);
    if ((option & 0x08) != 0) {
        // The ring of the readings region, oldest first: from one byte after the write position (item 13),
        // capacity - 1 bytes.
        const size_t capacity = memory.Capacity() != 0 ? memory.Capacity() : region;
        if (region != 0 && capacity >= 1) {
            const size_t position = memory.ItemValue(13, 0).value_or(0) % region;
            parts.readings = RingBytes(image, config, region, position + 1, std::min(capacity, region) - 1);
        }
    } else {
        parts.readings = Span(image, config, std::min<size_t>(memory.ItemValue(13, 0).value_or(0), region));
    }
    return parts;
}

} // namespace

std::optional<Bytes> BuildGroup(const GroupSource& source, std::string& error) {
    std::optional<Parts> parts;
    if (source.embeddedType == 1) {
        parts = Type1Parts(source, error);
    } else if (source.embeddedType == 4) {
        parts = Type4Parts(source, error);
    } else {
        error = "embedded logger type " + std::to_string(source.embeddedType) + " is neither 1 nor 4";
        return std::nullopt;
    }
    if (!parts) {
        return std::nullopt;
    }
    const size_t length =
        4 + parts->identity.size() + parts->configuration.size() + parts->readings.size() + parts->dataArea.size() + 2;
    if (length > 0xFFFFFF) {
        error = "the group of " + std::to_string(length) + " bytes is longer than its length field holds";
        return std::nullopt;
    }
    Bytes group{1, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16)};
    for (const Bytes* part : {&parts->identity, &parts->configuration, &parts->readings, &parts->dataArea}) {
        group.insert(group.end(), part->begin(), part->end());
    }
    const uint16_t crc = Crc16Kermit(group.data(), group.size());
    group.push_back(static_cast<uint8_t>(crc >> 8));
    group.push_back(static_cast<uint8_t>(crc));
    return group;
}

} // namespace kx::tools::logger5
