/*
 * Turns a scenario into the byte images of the three memory areas and parses such images back. The
 * builders append fields to a growing byte vector and patch in distances and offsets once the
 * positions they name are known. The readers check lengths and checksums before taking fields out.
 * Passwords are matched to users by position alone, so the database has to be read first: it
 * creates the users whose flags and passwords the password reader then fills in.
 */
#include "tools/thermometer/ThermometerMemory.h"

#include "platform/ByteOrder.h"
#include "tools/thermometer/ThermometerFrame.h"

#include <algorithm>

namespace kx::tools {

namespace {

// One byte each for version, flags and entry offset, then two 32-bit numbers: 3 + 4 + 4 = 11.
constexpr size_t kDatabaseHeader = 11;
// The record sizes follow from their fields: 4 PIN bytes + 20 name bytes = 24 here, and 2 flag
// bytes + 16 password bytes = 18 below. Change a field width and its record size together, because
// the readers step by the record size.
constexpr size_t kUserRecord = 24;
constexpr size_t kUserNameField = 20;
constexpr size_t kPasswordRecord = 18;
constexpr size_t kPasswordField = 16;

// Grows the vector first and takes the address afterwards, since the resize may move the bytes.
void Append16(Bytes& bytes, uint16_t value) {
    const size_t at = bytes.size();
    bytes.resize(at + 2);
    platform::StoreLE16(&bytes[at], value);
}

void Append32(Bytes& bytes, uint32_t value) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    platform::StoreLE32(&bytes[at], value);
}

// The CRC is computed over the bytes present before the call, so everything it must cover, length
// fields included, has to be final by then.
void AppendChecksum(Bytes& bytes) {
    Append16(bytes, ThermometerCrc(bytes));
}

// Expects the span to end exactly with the stored CRC; callers cut off whatever follows the image
// in its area.
bool ChecksumHolds(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 &&
           ThermometerCrc(bytes.first(bytes.size() - 2)) == platform::LoadLE16(&bytes[bytes.size() - 2]);
}

// A field of fixed width, zero-padded; the text is cut to the width.
void AppendField(Bytes& bytes, const Bytes& text, size_t width) {
    const size_t used = std::min(text.size(), width);
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(used));
    // After the insert the size is already up by used, so adding width - used lands on the full
    // width: a 5-byte name in a 20-byte field gets 15 zeros. A text that fills the field gets no
    // terminator.
    bytes.resize(bytes.size() + width - used, 0);
}

// A field read back: the bytes before the first zero.
Bytes ReadField(std::span<const uint8_t> field) {
    // With no zero in the field the search stops at its end, so a text of full width comes back
    // whole.
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return Bytes(field.begin(), end);
}

// A zero-terminated text of the pool at an offset; nothing when it does not end before `limit`.
std::optional<Bytes> ReadPoolText(std::span<const uint8_t> image, size_t offset, size_t limit) {
    // The limit passed in is where the checksum starts, so a CRC byte that happens to be zero
    // cannot end a text.
    if (offset >= limit) {
        return std::nullopt;
    }
    const auto begin = image.begin() + static_cast<ptrdiff_t>(offset);
    const auto end = std::find(begin, image.begin() + static_cast<ptrdiff_t>(limit), uint8_t{0});
    if (end == image.begin() + static_cast<ptrdiff_t>(limit)) {
        return std::nullopt;
    }
    return Bytes(begin, end);
}

} // namespace

// Starts with all nibbles at 0xF, so unused places already mean no digit. An even digit sets the
// high nibble and resets the low one to 0xF, which the next digit replaces: "123" gives 12 3F FF
// FF. Digits past the eighth are dropped, and the characters must be '0' to '9'.
std::array<uint8_t, 4> EncodePin(const std::string& digits) {
    std::array<uint8_t, 4> field{0xFF, 0xFF, 0xFF, 0xFF};
    for (size_t i = 0; i < digits.size() && i < 8; ++i) {
        const uint8_t digit = static_cast<uint8_t>(digits[i] - '0');
        uint8_t& byte = field[i / 2];
        byte = i % 2 == 0 ? static_cast<uint8_t>((digit << 4) | 0x0F) : static_cast<uint8_t>((byte & 0xF0) | digit);
    }
    return field;
}

std::string DecodePin(std::span<const uint8_t, 4> field) {
    std::string digits;
    for (size_t i = 0; i < 8; ++i) {
        const uint8_t nibble = i % 2 == 0 ? field[i / 2] >> 4 : field[i / 2] & 0x0F;
        // Stops at any nibble above 9, not just the 0xF filler, so 12 3F FF FF gives "123".
        if (nibble > 9) {
            break;
        }
        digits += static_cast<char>('0' + nibble);
    }
    return digits;
}

// Lays the image out in one pass: header, entries with their sub-entries, text pool, user table,
// checksum. Offsets that point forward are written as zero and patched later. Positions are kept
// as indexes, not pointers, because the vector reallocates as it grows.
Bytes BuildDatabaseArea(const ThermometerScenario& scenario) {
    const bool second = scenario.SecondGeneration();
    Bytes image(kDatabaseHeader, 0);
    image[0] = scenario.initialised;
    image[1] = static_cast<uint8_t>((scenario.manualOrder ? 0x01 : 0) | (scenario.locationsFirst ? 0x02 : 0));
    image[2] = static_cast<uint8_t>(kDatabaseHeader);

    // Places in the image that take a pool offset once the pool's place is known: where the offset goes,
    // which pool text it names, and the position it counts from (0, or the sub-entry's start).
    struct PoolReference {
        size_t at;
        size_t text;
        size_t base;
    };
    std::vector<PoolReference> references;
    // Points at the texts inside the scenario instead of copying them; the scenario outlives this
    // function's use of them.
    std::vector<const Bytes*> pool;

    size_t previousEntry = 0;
    for (size_t e = 0; e < scenario.entries.size(); ++e) {
        const ThermometerEntry& entry = scenario.entries[e];
        const size_t start = image.size();
        if (e > 0) {
            // Writes the previous entry's forward distance now that this entry's start is known;
            // the last entry keeps its 0. In the first generation an entry at 11 with a 4-byte
            // name and one sub-entry takes 7 + 4 + 12 = 23 bytes, so the next starts at 34 and
            // both distances between them are 23.
            platform::StoreLE16(&image[previousEntry], static_cast<uint16_t>(start - previousEntry));
        }
        Append16(image, 0);
        Append16(image, static_cast<uint16_t>(e > 0 ? start - previousEntry : 0));
        image.push_back(static_cast<uint8_t>(entry.subs.size()));
        image.push_back(0);
        image.push_back(static_cast<uint8_t>(entry.name.size()));
        image.insert(image.end(), entry.name.begin(), entry.name.end());
        previousEntry = start;

        size_t previousSub = 0;
        for (size_t s = 0; s < entry.subs.size(); ++s) {
            const ThermometerSubEntry& sub = entry.subs[s];
            const size_t subStart = image.size();
            if (second) {
                if (s > 0) {
                    platform::StoreLE16(&image[previousSub], static_cast<uint16_t>(subStart - previousSub));
                }
                Append16(image, 0);
                Append16(image, static_cast<uint16_t>(s > 0 ? subStart - previousSub : 0));
                previousSub = subStart;
            }
            image.push_back(sub.alarms);
            image.push_back(0);
            Append16(image, static_cast<uint16_t>(sub.upper));
            Append16(image, static_cast<uint16_t>(sub.lower));
            image.push_back(sub.delay);
            // Notes where the name offset belongs before its four zero bytes are appended. The
            // pool index is taken before the name is pushed, so it is the name's own.
            references.push_back({image.size(), pool.size(), second ? 0 : subStart});
            pool.push_back(&sub.name);
            Append32(image, 0);
            if (second) {
                image.push_back(static_cast<uint8_t>(sub.actions.size()));
                for (const Bytes& action : sub.actions) {
                    references.push_back({image.size(), pool.size(), 0});
                    pool.push_back(&action);
                    Append32(image, 0);
                }
            } else {
                image.push_back(0);
            }
        }
    }

    // An empty text still takes its terminating zero, so its offset names a valid place in the
    // pool.
    std::vector<size_t> poolOffsets;
    for (const Bytes* text : pool) {
        poolOffsets.push_back(image.size());
        image.insert(image.end(), text->begin(), text->end());
        image.push_back(0);
    }
    // With one entry at 11 and a 4-byte name, the sub-entry starts at 22. In the first generation
    // the pool follows at 34 and the stored name offset is 34 - 22 = 12; in the second, without
    // corrective actions, the pool is at 38 and 38 is stored.
    for (const PoolReference& reference : references) {
        platform::StoreLE32(&image[reference.at], static_cast<uint32_t>(poolOffsets[reference.text] - reference.base));
    }

    // At this point the image's size is the position of the count byte appended next. The field
    // stays 0 when there are neither entries nor users, which the reader takes as an empty
    // database.
    if (!scenario.entries.empty() || !scenario.users.empty()) {
        platform::StoreLE32(&image[3], static_cast<uint32_t>(image.size()));
    }
    image.push_back(static_cast<uint8_t>(scenario.users.size()));
    for (const ThermometerUser& user : scenario.users) {
        const std::array<uint8_t, 4> pin = EncodePin(user.pin);
        image.insert(image.end(), pin.begin(), pin.end());
        AppendField(image, user.name, kUserNameField);
    }
    // Adds the two CRC bytes still to come, and must be stored before the checksum that covers it.
    // The empty image has 11 + 1 bytes here, so 14 is stored.
    platform::StoreLE32(&image[7], static_cast<uint32_t>(image.size() + 2));
    AppendChecksum(image);
    return image;
}

Bytes BuildPasswordArea(const ThermometerScenario& scenario) {
    Bytes area;
    Append16(area, 0);
    Append16(area, 0);
    // The size of the records alone, without the 8 bytes before them or the CRC: 36 for two users.
    // Records follow the order of the user table, which is what ties a password to its user.
    Append32(area, static_cast<uint32_t>(kPasswordRecord * scenario.users.size()));
    for (const ThermometerUser& user : scenario.users) {
        Append16(area, user.flags);
        AppendField(area, user.password, kPasswordField);
    }
    AppendChecksum(area);
    return area;
}

// Splits the time into a year and the seconds since its 1 January. A leap year has 31,622,400
// seconds, which fits the 25 bits available. For 20,000,000 seconds (0x1312D00) into 2024 the four
// time bytes are 00 2D 31 31; the last is 24 << 1 with bit 24 of the seconds in bit 0.
Bytes BuildReading(const ThermometerReading& reading, bool secondGeneration) {
    const ThermometerDate date = ThermometerDateOf(reading.time);
    const int64_t yearStart = ThermometerSeconds({date.year, 1, 1, 0, 0, 0});
    const uint32_t withinYear = static_cast<uint32_t>(reading.time - yearStart);
    const uint8_t entry = reading.entry != 0 ? reading.entry : kThermometerNoEntry;
    Bytes record{entry, reading.sub, reading.user};
    Append16(record, static_cast<uint16_t>(reading.temperature));
    Append16(record, static_cast<uint16_t>(withinYear & 0xFFFF));
    record.push_back(static_cast<uint8_t>(withinYear >> 16));
    record.push_back(static_cast<uint8_t>(((withinYear >> 24) & 1) | ((date.year - 2000) << 1)));
    if (secondGeneration) {
        record.push_back(reading.action);
    }
    return record;
}

// Records lie end to end with no header, count or checksum, so a reading is found by its index
// times the record size.
Bytes BuildReadingsArea(const ThermometerScenario& scenario) {
    Bytes area;
    for (const ThermometerReading& reading : scenario.readings) {
        const Bytes record = BuildReading(reading, scenario.SecondGeneration());
        area.insert(area.end(), record.begin(), record.end());
    }
    return area;
}

// Reverses BuildReading, turning the no-entry mark back into 0. It needs a whole record: 10 bytes
// for the second generation, 9 for the first.
ThermometerReading ReadReading(std::span<const uint8_t> record, bool secondGeneration) {
    ThermometerReading reading;
    reading.entry = record[0] != kThermometerNoEntry ? record[0] : 0;
    reading.sub = record[1];
    reading.user = record[2];
    reading.temperature = static_cast<int16_t>(platform::LoadLE16(&record[3]));
    const uint32_t withinYear =
        platform::LoadLE16(&record[5]) | uint32_t{record[7]} << 16 | uint32_t{record[8] & 1u} << 24;
    const int year = 2000 + (record[8] >> 1);
    reading.time = ThermometerSeconds({year, 1, 1, 0, 0, 0}) + withinYear;
    reading.action = secondGeneration ? record[9] : 0;
    return reading;
}

bool ReadDatabaseArea(std::span<const uint8_t> area, bool secondGeneration, ThermometerScenario& into) {
    // 14 is the empty image: 11 header bytes, the user count and the CRC. The area may be longer
    // than the image, and bytes past the stored length are ignored.
    if (area.size() < 14) {
        return false;
    }
    const size_t length = platform::LoadLE32(&area[7]);
    if (length < 14 || length > area.size()) {
        return false;
    }
    const std::span<const uint8_t> image = area.first(length);
    if (!ChecksumHolds(image) || (image[1] & ~0x03) != 0) {
        return false;
    }
    const size_t end = length - 2; // where the checksum starts
    into.initialised = image[0];
    into.manualOrder = (image[1] & 0x01) != 0;
    into.locationsFirst = (image[1] & 0x02) != 0;
    into.entries.clear();
    into.users.clear();

    const size_t userTable = platform::LoadLE32(&image[3]);
    size_t position = image[2];
    // With users but no entries the user table sits directly after the header, at 11, where the
    // first entry would be; the comparison keeps it from being parsed as one.
    const bool anyEntries = userTable != 0 && position < userTable;
    // The condition does not change inside the loop: it ends at an entry whose forward distance is
    // 0 or at a failed check. Other distances move the position forward, so a bad chain runs into
    // the end check instead of looping.
    while (anyEntries) {
        if (position + 7 > end || into.entries.size() >= 255) {
            return false;
        }
        const uint16_t next = platform::LoadLE16(&image[position]);
        const size_t subCount = image[position + 4];
        const size_t nameLength = image[position + 6];
        if (position + 7 + nameLength > end) {
            return false;
        }
        ThermometerEntry entry;
        entry.name.assign(image.begin() + static_cast<ptrdiff_t>(position + 7),
                          image.begin() + static_cast<ptrdiff_t>(position + 7 + nameLength));
        size_t sub = position + 7 + nameLength;
        for (size_t s = 0; s < subCount; ++s) {
            const size_t fixed = secondGeneration ? 16 : 12;
            if (sub + fixed > end) {
                return false;
            }
            // Skips the two chain words of the second generation, so the shared fields have the
            // same relative positions in both.
            const size_t fields = secondGeneration ? sub + 4 : sub;
            ThermometerSubEntry subEntry;
            subEntry.alarms = image[fields];
            subEntry.upper = static_cast<int16_t>(platform::LoadLE16(&image[fields + 2]));
            subEntry.lower = static_cast<int16_t>(platform::LoadLE16(&image[fields + 4]));
            subEntry.delay = image[fields + 6];
            const size_t nameOffset = platform::LoadLE32(&image[fields + 7]) + (secondGeneration ? 0 : sub);
            std::optional<Bytes> name = ReadPoolText(image, nameOffset, end);
            if (!name) {
                return false;
            }
            subEntry.name = std::move(*name);
            if (secondGeneration) {
                const size_t actionCount = image[sub + 15];
                if (sub + 16 + 4 * actionCount > end) {
                    return false;
                }
                for (size_t a = 0; a < actionCount; ++a) {
                    std::optional<Bytes> action =
                        ReadPoolText(image, platform::LoadLE32(&image[sub + 16 + 4 * a]), end);
                    if (!action) {
                        return false;
                    }
                    subEntry.actions.push_back(std::move(*action));
                }
                const uint16_t subNext = platform::LoadLE16(&image[sub]);
                // A zero distance is right for the last sub-entry alone; earlier it would make the
                // loop read the same one again.
                if (s + 1 < subCount && subNext == 0) {
                    return false;
                }
                sub += subNext;
            } else {
                sub += 12;
            }
            entry.subs.push_back(std::move(subEntry));
        }
        into.entries.push_back(std::move(entry));
        if (next == 0) {
            break;
        }
        position += next;
    }

    if (userTable != 0) {
        if (userTable >= end) {
            return false;
        }
        const size_t count = image[userTable];
        if (userTable + 1 + count * kUserRecord > end) {
            return false;
        }
        for (size_t u = 0; u < count; ++u) {
            const std::span<const uint8_t> record = image.subspan(userTable + 1 + u * kUserRecord, kUserRecord);
            ThermometerUser user;
            user.pin = DecodePin(record.first<4>());
            user.name = ReadField(record.subspan(4, kUserNameField));
            into.users.push_back(std::move(user));
        }
    }
    return true;
}

bool ReadPasswordArea(std::span<const uint8_t> area, std::vector<ThermometerUser>& users) {
    if (area.size() < 10) {
        return false;
    }
    const size_t records = platform::LoadLE32(&area[4]);
    // The length is tested before the checksum because the span may not be cut beyond its end. For
    // two users the records take 36 bytes and the whole block 46.
    if (records != kPasswordRecord * users.size() || 10 + records > area.size() ||
        !ChecksumHolds(area.first(10 + records))) {
        return false;
    }
    // Reached after all checks have passed, so a refused area leaves the users as they were.
    for (size_t u = 0; u < users.size(); ++u) {
        const std::span<const uint8_t> record = area.subspan(8 + u * kPasswordRecord, kPasswordRecord);
        users[u].flags = platform::LoadLE16(record.data());
        users[u].password = ReadField(record.subspan(2, kPasswordField));
    }
    return true;
}

} // namespace kx::tools
