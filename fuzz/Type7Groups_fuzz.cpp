// The thermometer's group decoders (database, readings, users) over arbitrary area images: the images come
// from the instrument, or from a file the images were saved to.
//
// Input: a 10-byte header, then the areas.
//   0      the group: value % 3 gives 1 (database), 2 (readings) or 4 (users)
//   1      the layout: value % 4
//   2      bit 0: generation 1; bits 1-2: the records' scale (0 Celsius, 1 Fahrenheit, 2 Kelvin);
//          bit 3: the instrument supports the orientation flags
//   3      bytes the buffer falls short of the size the query answers (0: exactly that size)
//   4-5    the reading count, low byte first
//   6-7    the length of area 1 (database), low byte first
//   8-9    the length of area 2 (readings), low byte first
// Then area 1, area 2, and area 3 (passwords) with whatever bytes remain; areas are cut where the input
// ends.
//
// Invariants: a size query and a decode into a buffer answer the same size; a failure answers no size and
// no records; records are written only into a buffer that holds them all, and every text they point to
// lies inside the buffer, terminated there.
#include "devices/thermometer/Type7GroupDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 10;
constexpr uint16_t kScales[] = {1, 2, 8, 1};

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void CheckText(const std::vector<uint8_t>& buffer, const char* text) {
    if (text == nullptr) {
        return;
    }
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    Check(at >= buffer.data() && at < buffer.data() + buffer.size());
    Check(std::memchr(at, 0, static_cast<size_t>(buffer.data() + buffer.size() - at)) != nullptr);
}

void CheckRecords(uint32_t group, uint32_t layout, const std::vector<uint8_t>& buffer, uint32_t count) {
    if (group == 1) {
        const size_t header = layout >= 2 ? sizeof(KxDatabaseHeader) : 0;
        const size_t stride = layout == 3 ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
        Check(header + stride * count <= buffer.size());
        for (uint32_t i = 0; i < count; ++i) {
            KxDatabaseRecordEx record{};
            std::memcpy(&record, buffer.data() + header + stride * i, stride);
            CheckText(buffer, record.record.processName);
            CheckText(buffer, record.record.productName);
            if (layout == 3) {
                // The corrective actions run up to an empty text, all inside the buffer.
                for (const char* at = record.correctiveActions; at != nullptr && *at != '\0';
                     at += std::strlen(at) + 1) {
                    CheckText(buffer, at);
                }
            }
        }
    } else if (group == 2) {
        const size_t stride = layout == 2 ? sizeof(KxReadingRecordEx) : sizeof(KxReadingRecord);
        Check(stride * count <= buffer.size());
        for (uint32_t i = 0; i < count; ++i) {
            KxReadingRecordEx record{};
            std::memcpy(&record, buffer.data() + stride * i, stride);
            CheckText(buffer, record.reading.processName);
            CheckText(buffer, record.reading.productName);
            CheckText(buffer, record.reading.userName);
            if (layout == 2) {
                CheckText(buffer, record.correctiveAction);
            }
        }
    } else {
        Check(sizeof(KxUserRecord) * count <= buffer.size());
        for (uint32_t i = 0; i < count; ++i) {
            KxUserRecord record{};
            std::memcpy(&record, buffer.data() + sizeof record * i, sizeof record);
            CheckText(buffer, record.password);
            CheckText(buffer, record.pin);
            CheckText(buffer, record.name);
        }
    }
}

kx::type7::GroupResult Decode(uint32_t group, uint32_t layout, const kx::type7::GroupImages& images,
                              kx::type7::GroupBuffer buffer) {
    if (group == 1) {
        return kx::type7::DecodeDatabaseGroup(images, layout, buffer);
    }
    if (group == 2) {
        return kx::type7::DecodeReadingsGroup(images, layout, buffer);
    }
    std::vector<kx::type7::DecodedUser> users;
    const kx::type7::GroupResult result = kx::type7::DecodeUsersGroup(images, layout, buffer, users);
    Check(result.ok || users.empty());
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    const uint32_t groups[] = {1, 2, 4};
    const uint32_t group = groups[data[0] % 3];
    const uint32_t layout = data[1] % 4;
    const size_t shortBy = data[3];
    const std::span<const uint8_t> rest(data + kHeaderBytes, size - kHeaderBytes);
    const size_t databaseLength = std::min<size_t>(data[6] | data[7] << 8, rest.size());
    const size_t readingsLength = std::min<size_t>(data[8] | data[9] << 8, rest.size() - databaseLength);

    // Each area in a block of its own, so that a read past its end is caught.
    const std::vector<uint8_t> database(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(databaseLength));
    const std::vector<uint8_t> readings(rest.begin() + static_cast<ptrdiff_t>(databaseLength),
                                        rest.begin() + static_cast<ptrdiff_t>(databaseLength + readingsLength));
    const std::vector<uint8_t> passwords(rest.begin() + static_cast<ptrdiff_t>(databaseLength + readingsLength),
                                         rest.end());
    kx::type7::GroupImages images;
    images.database = database;
    images.readings = readings;
    images.passwords = passwords;
    images.generation2 = (data[2] & 0x01) == 0;
    images.scale = kScales[(data[2] >> 1) & 0x03];
    images.supportedFlags = (data[2] & 0x08) != 0 ? 3 : 0;
    images.readingCount = static_cast<uint32_t>(data[4] | data[5] << 8);

    const kx::type7::GroupResult query = Decode(group, layout, images, {});
    Check(query.count == 0);
    if (!query.ok) {
        Check(query.sizeNeeded == 0);
        return 0;
    }
    std::vector<uint8_t> buffer(query.sizeNeeded > shortBy ? query.sizeNeeded - shortBy : 0, 0xEE);
    const kx::type7::GroupResult full =
        Decode(group, layout, images, {buffer.data(), static_cast<uint32_t>(buffer.size())});
    Check(full.ok && full.sizeNeeded == query.sizeNeeded);
    if (layout == 0 || buffer.size() < full.sizeNeeded) {
        // A size query, or a buffer too small: nothing written.
        Check(full.count == 0);
        Check(std::all_of(buffer.begin(), buffer.end(), [](uint8_t byte) { return byte == 0xEE; }));
        return 0;
    }
    CheckRecords(group, layout, buffer, full.count);
    return 0;
}
