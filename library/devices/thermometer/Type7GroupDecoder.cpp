/*
 * Turns raw memory areas of a thermometer into the caller's fixed-layout records for the database,
 * readings and users groups. All three group decoders take the same path: ParseDatabase checks the
 * image and yields views into it, the records are built in a local vector while a TextPool hands
 * out an offset for each text, and Sized then decides whether the buffer takes the whole answer.
 * Records and texts are copied only after that decision. The views borrow the image's bytes, so
 * these must stay in place until the decoder returns. No state is kept between calls.
 */
#include "devices/thermometer/Type7GroupDecoder.h"

#include "core/base/Checksum.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "devices/thermometer/ThermometerFrame.h"
#include "devices/thermometer/Type7Areas.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kx::type7 {

// The caller's records keep their natural 64-bit layout; these are the places the decoders rely on.
static_assert(sizeof(KxDateTime) == 16);
static_assert(offsetof(KxDatabaseHeader, firstRecord) == 16 && sizeof(KxDatabaseHeader) == 24);
static_assert(offsetof(KxDatabaseRecord, processName) == 8 && offsetof(KxDatabaseRecord, lowerLimit) == 24 &&
              sizeof(KxDatabaseRecord) == 40);
static_assert(offsetof(KxDatabaseRecordEx, correctiveActions) == 40 && sizeof(KxDatabaseRecordEx) == 48);
static_assert(offsetof(KxReadingRecord, time) == 12 && offsetof(KxReadingRecord, processName) == 32 &&
              sizeof(KxReadingRecord) == 56);
static_assert(offsetof(KxReadingRecordEx, correctiveAction) == 56 && sizeof(KxReadingRecordEx) == 64);
static_assert(offsetof(KxUserRecord, password) == 8 && sizeof(KxUserRecord) == 32);

namespace {

// The extended values tell which memory area a kErrorMemoryCorrupt failure is about: 1 for the
// database, 3 for the passwords.
constexpr uint32_t kExtendedDatabase = 1;
constexpr uint32_t kExtendedPasswords = 3;
constexpr uint16_t kUserFlagBit8 = 0x0100;

// ---- The database image, parsed once ----

struct SubEntry {
    // A view into the database image, not a copy, as are the action texts below.
    std::string_view name;
    int16_t upper = 0; // tenths of a degree Fahrenheit
    int16_t lower = 0;
    uint8_t alarms = 0;
    uint8_t delay = 0;
    // Every corrective action the sub-entry counts, in its place: a reading names one by its number. An
    // action whose text is not found keeps its place as no text.
    std::vector<std::optional<std::string_view>> actions;
};

struct Entry {
    std::string_view name;
    std::vector<SubEntry> subs;
};

struct UserRow {
    std::string_view name;
    // Owned, unlike the name: the image holds packed nibbles, so there are no characters a view
    // could point at.
    std::string pin;
};

struct Database {
    uint32_t flagsWord = 0; // bit 0 process/location first, bit 1 manual ordering
    std::vector<Entry> entries;
    std::vector<UserRow> users;
};

// Does no bounds check of its own; callers must have proved that offset plus length lies within
// the bytes.
std::string_view TextAt(std::span<const uint8_t> bytes, size_t offset, size_t length) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset, length);
}

// A zero-terminated pool text at an offset: none when the offset is not below the end or the text does
// not end before it.
std::string_view PoolText(std::span<const uint8_t> image, uint64_t offset, size_t end, bool& found) {
    found = false;
    if (offset >= end) {
        return {};
    }
    const auto* begin = image.data() + offset;
    // The search length cannot wrap, because the offset was just found to be below `end`. Stopping
    // at `end` keeps a text from running into the checksum bytes.
    const auto* stop = static_cast<const uint8_t*>(std::memchr(begin, 0, end - static_cast<size_t>(offset)));
    if (stop == nullptr) {
        return {};
    }
    found = true;
    return TextAt(image, static_cast<size_t>(offset), static_cast<size_t>(stop - begin));
}

// A text field of fixed width: the bytes before the first zero.
std::string_view FieldText(std::span<const uint8_t> field) {
    const auto* stop = static_cast<const uint8_t*>(std::memchr(field.data(), 0, field.size()));
    return TextAt(field, 0, stop != nullptr ? static_cast<size_t>(stop - field.data()) : field.size());
}

// Compares the checksum over the first `covered` bytes with the one stored directly behind them,
// so `covered` plus kChecksumSize bytes must be present. Callers bound the length before they
// call.
bool ChecksumMatches(std::span<const uint8_t> bytes, size_t covered) {
    Checksum crc(kThermometerChecksumType);
    crc.Compute(bytes.data(), static_cast<uint32_t>(covered));
    return std::memcmp(crc.ValueBytes(), bytes.data() + covered, kChecksumSize) == 0;
}

GroupResult Failure(uint32_t error, uint32_t extended, std::string context = {}) {
    GroupResult result;
    result.ok = false;
    result.error = error;
    result.extended = extended;
    result.context = std::move(context);
    return result;
}

GroupResult CorruptDatabase() {
    GroupResult result = Failure(kErrorMemoryCorrupt, kExtendedDatabase);
    result.databaseUnreadable = true;
    return result;
}

// The sub-entries of an entry, as far as they lie before `entriesEnd`; their texts lie before `end`.
void ParseSubEntries(std::span<const uint8_t> image, size_t entriesEnd, size_t end, size_t at, uint32_t count,
                     bool generation2, Entry& entry) {
    for (uint32_t s = 0; s < count; ++s) {
        // The two generations differ in the fixed part of a sub-entry, and nothing of it is read
        // before that whole part is known to lie before `entriesEnd`.
        const size_t fixed = generation2 ? kSub2Size : kSub1Size;
        if (at + fixed > entriesEnd) {
            return;
        }
        // Generation 2 holds the same run of fields further in, so moving the base by kSub2Alarms
        // lets the kSub1 offsets serve both generations.
        const size_t fields = generation2 ? at + kSub2Alarms : at;
        SubEntry sub;
        sub.alarms = image[fields + kSub1Alarms];
        sub.upper = static_cast<int16_t>(platform::LoadLE16(&image[fields + kSub1Upper]));
        sub.lower = static_cast<int16_t>(platform::LoadLE16(&image[fields + kSub1Lower]));
        sub.delay = image[fields + kSub1Delay];
        // Generation 2 counts the name's offset from the image's start, generation 1 from the sub-entry's.
        const uint64_t nameOffset = uint64_t{platform::LoadLE32(&image[fields + kSub1Name])} + (generation2 ? 0 : at);
        bool found = false;
        sub.name = PoolText(image, nameOffset, end, found);
        if (generation2) {
            // The subtraction cannot wrap, since the fixed part was found to fit above. The stored
            // action count is cut to the whole offsets that still lie before `entriesEnd`.
            const size_t room = (entriesEnd - at - kSub2Size) / kActionOffsetSize;
            const size_t actions = std::min<size_t>(image[at + kSub2ActionCount], room);
            for (size_t a = 0; a < actions; ++a) {
                const uint32_t offset = platform::LoadLE32(&image[at + kSub2Actions + a * kActionOffsetSize]);
                const std::string_view text = PoolText(image, offset, end, found);
                // With three actions of which the second has no text, the list becomes text, none,
                // text, so a reading that names action 3 still finds the third.
                sub.actions.push_back(found ? std::optional<std::string_view>(text) : std::nullopt);
            }
        }
        entry.subs.push_back(std::move(sub));
        if (generation2) {
            // The distance counts from the start of this sub-entry. Zero ends the chain even when
            // the entry's count promises more.
            const uint16_t next = platform::LoadLE16(&image[at + kSub2Next]);
            if (next == 0) {
                return;
            }
            at += next;
        } else {
            // Generation 1 has no distance field here: its sub-entries follow one another
            // directly.
            at += kSub1Size;
        }
    }
}

// Checks the database image and parses it. Answers a failure, or ok with `parsed` filled (no entries and
// no users for an image that holds nothing; the flags of the empty image are still read).
GroupResult ParseDatabase(const GroupImages& images, bool databaseGroup, Database& parsed) {
    // Starting from a fresh value keeps results of an earlier parse from surviving any of the
    // early returns below.
    parsed = Database{};
    const std::span<const uint8_t> area = images.database;
    if (area.size() <= kEmptyDatabaseSize) {
        // Even an empty image may be too short to hold the flags byte, in which case the flags
        // word stays 0.
        if (area.size() > kDbFlags) {
            const uint8_t flags = area[kDbFlags];
            parsed.flagsWord = ((flags & kDbFlagProcessFirst) != 0 ? kFlagsWordProcessFirst : 0) |
                               ((flags & kDbFlagManualOrder) != 0 ? kFlagsWordManualOrder : 0);
        }
        return {};
    }
    const uint32_t length = platform::LoadLE32(&area[kDbLength]);
    // The lower bound keeps the subtraction of the checksum size below from wrapping, and the
    // upper one keeps `first(length)` within the area. Bytes behind the stated length are ignored:
    // with a length of 200 the checksum covers 198 bytes and sits in the last two.
    if (length > area.size() || length < kDbHeaderSize + kChecksumSize) {
        return CorruptDatabase();
    }
    const std::span<const uint8_t> image = area.first(length);
    const size_t end = length - kChecksumSize; // where the checksum starts
    if (!ChecksumMatches(image, end)) {
        return CorruptDatabase();
    }
    // The version byte packs major and minor as two nibbles, so 0x12 is reported as "1.2". The
    // readings and users decoders pass false and go on whatever the version is. The database is
    // not marked unreadable here, unlike in the corrupt cases.
    if (databaseGroup && image[kDbVersion] != 0) {
        char context[16];
        std::snprintf(context, sizeof context, "%hu.%hu", static_cast<unsigned short>(image[kDbVersion] >> 4),
                      static_cast<unsigned short>(image[kDbVersion] & 0x0F));
        return Failure(kErrorInitialisedVersion, 0, context);
    }
    const uint8_t flags = image[kDbFlags];
    parsed.flagsWord = ((flags & kDbFlagProcessFirst) != 0 ? kFlagsWordProcessFirst : 0) |
                       ((flags & kDbFlagManualOrder) != 0 ? kFlagsWordManualOrder : 0);

    // A user table whose offset does not lie before the checksum counts as none.
    size_t userTable = platform::LoadLE32(&image[kDbUserTable]);
    if (userTable >= end) {
        userTable = 0;
    }
    const size_t first = image[kDbFirstEntry];
    // Entries must come before the user table, since its offset is used as their end.
    if (userTable != 0 && first > userTable) {
        return CorruptDatabase();
    }
    // The entries lie between the first entry and the user table (or the checksum without one).
    const size_t entriesEnd = userTable != 0 ? userTable : end;
    for (size_t at = first; at + kEntryHeaderSize <= entriesEnd;) {
        const size_t nameLength = image[at + kEntryNameLength];
        // The name's length comes from the image, so it is checked before a view is made. An entry
        // that does not fit ends the loop, but those parsed before it are kept and the result is
        // still ok.
        if (at + kEntryHeaderSize + nameLength > entriesEnd) {
            break;
        }
        Entry entry;
        entry.name = TextAt(image, at + kEntryName, nameLength);
        // The first sub-entry starts directly behind the entry's name, which has no terminator.
        // Sub-entry texts may lie anywhere before the checksum, hence the separate `end`.
        ParseSubEntries(image, entriesEnd, end, at + kEntryName + nameLength, image[at + kEntrySubCount],
                        images.generation2, entry);
        parsed.entries.push_back(std::move(entry));
        const uint16_t next = platform::LoadLE16(&image[at + kEntryNext]);
        if (next == 0) {
            break;
        }
        // A zero distance has already left the loop, so the position strictly grows and the loop
        // must come to an end.
        at += next;
    }

    if (userTable != 0) {
        // The table starts with one count byte, which the 1 stands for. The subtraction cannot
        // wrap because the table was taken as present only when it starts before `end`.
        const size_t fitting = (end - userTable - 1) / kUserRecordSize;
        const size_t count = std::min<size_t>(image[userTable], fitting);
        for (size_t u = 0; u < count; ++u) {
            const std::span<const uint8_t> record = image.subspan(userTable + 1 + u * kUserRecordSize, kUserRecordSize);
            UserRow row;
            row.pin = DecodePinField(record.subspan<kUserPin, kUserPinSize>());
            row.name = FieldText(record.subspan(kUserName, kUserNameSize));
            parsed.users.push_back(std::move(row));
        }
    }
    return {};
}

// ---- Packing records and texts into the caller's buffer ----

// Lays out texts behind the records: each distinct text once, zero-terminated. Offsets are known before
// anything is written, so that the records can be filled with their final pointers.
class TextPool {
public:
    // `start` is the offset just behind the last record, counted from the buffer's beginning;
    // every offset the pool hands out is on that same count.
    explicit TextPool(uint64_t start) : next_(start) {}

    // From a start of 80, "Milk" gets offset 80 and moves the next free place to 85; placing
    // "Milk" again answers 80 and takes no room. An empty text costs its terminator, once. The
    // pool keeps the view, so the characters must outlive Write.
    uint64_t Place(std::string_view text) {
        const auto [found, added] = offsets_.try_emplace(text, next_);
        if (added) {
            order_.push_back(text);
            next_ += text.size() + 1;
        }
        return found->second;
    }
    // A run of texts, each zero-terminated, ended by an empty one; not shared. Texts that were not found
    // are left out.
    uint64_t PlaceList(const std::vector<std::optional<std::string_view>>& texts) {
        const uint64_t at = next_;
        lists_.push_back({at, &texts});
        for (const auto& text : texts) {
            next_ += text ? text->size() + 1 : 0;
        }
        next_ += 1;
        return at;
    }
    // Once all texts are placed, this is the size of the whole answer, records included.
    uint64_t End() const { return next_; }

    // Repeats the arithmetic of Place and PlaceList, so the three must change together. The buffer
    // must hold End() bytes; the callers make sure of it through Sized.
    void Write(uint8_t* base) const {
        for (const std::string_view text : order_) {
            uint8_t* at = base + offsets_.at(text);
            std::copy(text.begin(), text.end(), at);
            at[text.size()] = 0;
        }
        for (const auto& [at, texts] : lists_) {
            uint8_t* out = base + at;
            for (const auto& text : *texts) {
                if (text) {
                    out = std::copy(text->begin(), text->end(), out);
                    *out++ = 0;
                }
            }
            *out = 0;
        }
    }

private:
    struct List {
        uint64_t at;
        const std::vector<std::optional<std::string_view>>* texts;
    };
    uint64_t next_;
    std::unordered_map<std::string_view, uint64_t> offsets_;
    std::vector<std::string_view> order_;
    std::vector<List> lists_;
};

// The pointer a record holds to its text; null while no buffer holds it (a size query, or a buffer too small,
// which then gets nothing written).
char* PointerAt(const GroupBuffer& buffer, uint64_t offset) {
    // In a buffer that is too small, early texts may still get a pointer and later ones null. This
    // does no harm, because Sized then refuses the write and the local records are dropped.
    return buffer.data != nullptr && offset < buffer.size ? reinterpret_cast<char*>(buffer.data + offset) : nullptr;
}

// Copying bytes avoids any demand on the alignment of the caller's buffer. There is no bounds
// check here, so it may run only once Sized has set `write`.
template <typename Record> void PutRecord(const GroupBuffer& buffer, uint64_t offset, const Record& record) {
    std::memcpy(buffer.data + offset, &record, sizeof record);
}

// The result for records that take `total` bytes: written when the buffer holds them all.
GroupResult Sized(uint64_t total, uint32_t count, const GroupBuffer& buffer, bool& write) {
    // A buffer that is missing or too small is not a failure: the result stays ok, with the size
    // needed and a count of 0. `write` is left untouched when the total overflows, so callers
    // start it as false.
    GroupResult result;
    // The size is reported in 32 bits, so a larger total is refused rather than cut; this is why
    // the offsets are summed in 64 bits.
    if (total > UINT32_MAX) {
        return Failure(kErrorOutOfMemory, UINT32_MAX);
    }
    result.sizeNeeded = static_cast<uint32_t>(total);
    write = buffer.data != nullptr && total <= buffer.size;
    result.count = write ? count : 0;
    return result;
}

// 320 tenths become 32.0 degrees Fahrenheit, which is 0 in Celsius. The conversion changes `value`
// in place.
double Degrees(int16_t tenthsFahrenheit, uint16_t scale) {
    double value = tenthsFahrenheit / 10.0;
    ConvertTemperature(value, scale, kScaleFahrenheit);
    return value;
}

} // namespace

// The bytes 12 34 5F FF (hex) give "12345": the sixth nibble is F and stops the loop. A field that
// starts with such a nibble gives an empty string.
std::string DecodePinField(std::span<const uint8_t, 4> field) {
    std::string digits;
    for (size_t i = 0; i < kMaxPinDigits; ++i) {
        const uint8_t nibble = i % 2 == 0 ? field[i / 2] >> 4 : field[i / 2] & 0x0F;
        if (nibble > 9) {
            break;
        }
        digits += static_cast<char>('0' + nibble);
    }
    return digits;
}

GroupResult DecodeDatabaseGroup(const GroupImages& images, uint32_t layout, GroupBuffer buffer) {
    if (layout == 0) {
        // The buffer is passed by value, so dropping it here affects this call alone; without a
        // data pointer the rest of the code just measures.
        buffer = GroupBuffer{};
        layout = 3;
    }
    Database db;
    GroupResult checked = ParseDatabase(images, true, db);
    if (!checked.ok) {
        return checked;
    }
    const bool withHeader = layout >= 2;
    const bool withActions = layout == 3;
    const uint64_t recordSize = withActions ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
    const uint64_t headerSize = withHeader ? sizeof(KxDatabaseHeader) : 0;

    // The records must be counted before any text is placed, because the pool begins where they
    // end. Two records in layout 3 put the first text at 24 + 2 * 48 = 120, in layout 1 at 2 * 40
    // = 80.
    uint32_t count = 0;
    for (const Entry& entry : db.entries) {
        count += entry.subs.empty() ? 1 : static_cast<uint32_t>(entry.subs.size());
    }
    const uint64_t recordsEnd = headerSize + recordSize * count;
    TextPool pool(recordsEnd);
    std::vector<KxDatabaseRecordEx> records;
    records.reserve(count);
    // Layout 1 always names the entry as the product and the sub-entry as the process or location; the
    // header layouts follow the database's orientation.
    const bool entryIsProcess = withHeader && (db.flagsWord & kFlagsWordProcessFirst) != 0;
    for (const Entry& entry : db.entries) {
        const uint64_t entryName = pool.Place(entry.name);
        // The record for an entry without sub-entries keeps zero for its limits, flags, delay and
        // scale, and null for the other name.
        if (entry.subs.empty()) {
            KxDatabaseRecordEx record{};
            (entryIsProcess ? record.record.processName : record.record.productName) = PointerAt(buffer, entryName);
            records.push_back(record);
            continue;
        }
        for (const SubEntry& sub : entry.subs) {
            KxDatabaseRecordEx record{};
            // The two alarm bits move up to bits 2 and 3, so a value of 3 becomes 0x000C; higher
            // bits of the alarm byte are dropped.
            record.record.flags = static_cast<uint16_t>((sub.alarms & 0x03) << 2);
            record.record.readingDelay = sub.delay;
            record.record.scale = images.scale;
            record.record.lowerLimit = Degrees(sub.lower, images.scale);
            record.record.upperLimit = Degrees(sub.upper, images.scale);
            const uint64_t subName = pool.Place(sub.name);
            record.record.processName = PointerAt(buffer, entryIsProcess ? entryName : subName);
            record.record.productName = PointerAt(buffer, entryIsProcess ? subName : entryName);
            // When none of the actions has a text the pointer stays null, instead of leading to a
            // list that holds just its end mark. The list is placed for layout 3 alone, so the
            // other layouts do not ask for bytes they never point at.
            const bool anyAction = std::any_of(sub.actions.begin(), sub.actions.end(),
                                               [](const auto& action) { return action.has_value(); });
            if (withActions && anyAction) {
                record.correctiveActions = PointerAt(buffer, pool.PlaceList(sub.actions));
            }
            records.push_back(record);
        }
    }

    bool write = false;
    GroupResult result = Sized(pool.End(), count, buffer, write);
    if (!result.ok || !write) {
        return result;
    }
    if (withHeader) {
        KxDatabaseHeader header{};
        header.size = sizeof(KxDatabaseHeader);
        // Flags that the model does not support are hidden from the caller.
        header.flags = db.flagsWord & images.supportedFlags;
        header.supportedFlags = images.supportedFlags;
        header.firstRecord = buffer.data + headerSize;
        PutRecord(buffer, 0, header);
    }
    // Records are built in the larger form for every layout; without actions just the inner
    // 40-byte part is copied, at that smaller spacing.
    for (size_t i = 0; i < records.size(); ++i) {
        const uint64_t at = headerSize + recordSize * i;
        if (withActions) {
            PutRecord(buffer, at, records[i]);
        } else {
            PutRecord(buffer, at, records[i].record);
        }
    }
    pool.Write(buffer.data);
    return result;
}

GroupResult DecodeReadingsGroup(const GroupImages& images, uint32_t layout, GroupBuffer buffer) {
    if (layout == 0) {
        buffer = GroupBuffer{};
        layout = 2;
    }
    Database db;
    GroupResult checked = ParseDatabase(images, false, db);
    if (!checked.ok) {
        return checked;
    }
    const bool withAction = layout == 2;
    const uint64_t recordSize = withAction ? sizeof(KxReadingRecordEx) : sizeof(KxReadingRecord);
    const size_t readingSize = images.generation2 ? kReadingSize2 : kReadingSize1;
    // A count beyond the data is cut to whole readings: with 9-byte readings, 50 bytes and a
    // stated count of 7 give 5 records.
    const uint32_t count =
        static_cast<uint32_t>(std::min<uint64_t>(images.readingCount, images.readings.size() / readingSize));
    // Here both layouts follow the database's orientation, unlike layout 1 of the database group.
    const bool entryIsProcess = (db.flagsWord & kFlagsWordProcessFirst) != 0;

    TextPool pool(recordSize * count);
    // The records start zeroed, so any name, user or action that cannot be resolved below stays
    // null.
    std::vector<KxReadingRecordEx> records(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> reading = images.readings.subspan(i * readingSize, readingSize);
        KxReadingRecordEx& record = records[i];
        const int16_t tenths = static_cast<int16_t>(platform::LoadLE16(&reading[kReadingTemperature]));
        record.reading.temperature = Degrees(tenths, images.scale);
        record.reading.scale = images.scale;

        // A year has up to 31,622,400 seconds, which needs 25 bits, so the lowest bit of the high
        // byte is the seconds' top bit and the other seven count years from 2000. A high byte of
        // 0x2F with the rest zero means 2023 and 16,777,216 seconds, that is 279,620 minutes and
        // 16 seconds.
        const uint32_t withinYear = platform::LoadLE16(&reading[kReadingTimeLow]) |
                                    uint32_t{reading[kReadingTimeMid]} << 16 |
                                    uint32_t{reading[kReadingTimeHigh] & 1u} << 24;
        const uint16_t year = static_cast<uint16_t>(2000 + (reading[kReadingTimeHigh] >> 1));
        DateTimeValue time{};
        time.SetFromMinutes(withinYear / 60, year);
        time.second = static_cast<uint16_t>(withinYear % 60);
        std::memcpy(&record.reading.time, &time, sizeof record.reading.time);

        // Entry indexes 0 and 1 both name the first entry.
        const uint32_t entryIndex = std::max<uint32_t>(reading[kReadingEntry], 1) - 1;
        // An index beyond the parsed entries leaves the names null and the limit flags clear,
        // while temperature and time are still reported.
        const Entry* entry = entryIndex < db.entries.size() ? &db.entries[entryIndex] : nullptr;
        if (entry != nullptr) {
            const uint64_t name = pool.Place(entry->name);
            (entryIsProcess ? record.reading.processName : record.reading.productName) = PointerAt(buffer, name);
            const uint32_t subIndex = reading[kReadingSub];
            // Sub-entry numbers start at 1, and 0 means none. Without a sub-entry there are no
            // limits to compare with, so neither limit flag is set.
            if (subIndex != 0 && subIndex <= entry->subs.size()) {
                const SubEntry& sub = entry->subs[subIndex - 1];
                const uint64_t subName = pool.Place(sub.name);
                (entryIsProcess ? record.reading.productName : record.reading.processName) = PointerAt(buffer, subName);
                // Decided on the instrument's own numbers: a temperature equal to a limit is within it.
                if (tenths < sub.lower) {
                    record.reading.flags |= 0x0008;
                }
                if (tenths > sub.upper) {
                    record.reading.flags |= 0x0002;
                }
                const uint32_t action = images.generation2 ? reading[kReadingAction] : 0;
                // The range test must come before the list is indexed. The last test skips an
                // action that kept its place without a text. Unlike the list in the database
                // records, this is one shared text.
                if (withAction && action != 0 && action <= sub.actions.size() && sub.actions[action - 1]) {
                    record.correctiveAction = PointerAt(buffer, pool.Place(*sub.actions[action - 1]));
                }
            }
        }
        const uint32_t user = reading[kReadingUser];
        if (user != 0 && user <= db.users.size()) {
            record.reading.userName = PointerAt(buffer, pool.Place(db.users[user - 1].name));
        }
    }

    bool write = false;
    GroupResult result = Sized(pool.End(), count, buffer, write);
    if (!result.ok || !write) {
        return result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (withAction) {
            PutRecord(buffer, recordSize * i, records[i]);
        } else {
            PutRecord(buffer, recordSize * i, records[i].reading);
        }
    }
    pool.Write(buffer.data);
    return result;
}

GroupResult DecodeUsersGroup(const GroupImages& images, uint32_t layout, GroupBuffer buffer,
                             std::vector<DecodedUser>& users) {
    // Cleared before anything can fail, so a failed call leaves no users of an earlier one behind.
    users.clear();
    if (layout == 0) {
        buffer = GroupBuffer{};
    }
    Database db;
    GroupResult checked = ParseDatabase(images, false, db);
    if (!checked.ok) {
        return checked;
    }

    // The password area: its records' length, checked against the area and the checksum behind them.
    const std::span<const uint8_t> area = images.passwords;
    size_t recordsLength = 0;
    if (!area.empty()) {
        // This test must come first: it keeps the subtraction from the area's size below from
        // wrapping.
        if (area.size() < kEmptyPasswordSize) {
            GroupResult result = Failure(kErrorMemoryCorrupt, kExtendedPasswords);
            result.passwordsUnreadable = true;
            return result;
        }
        recordsLength = platform::LoadLE32(&area[kPwRecordsLength]);
        // The length is bounded before the checksum is computed, as it decides how many bytes are
        // covered and where the stored value is read.
        if (recordsLength > area.size() - kEmptyPasswordSize || !ChecksumMatches(area, kPwRecords + recordsLength)) {
            GroupResult result = Failure(kErrorMemoryCorrupt, kExtendedPasswords);
            result.passwordsUnreadable = true;
            return result;
        }
        // Looked at only once the checksum has matched. A wrong version fails the group without
        // marking the passwords unreadable.
        if (platform::LoadLE16(&area[kPwFirstVersion]) != 0 || platform::LoadLE16(&area[kPwSecondVersion]) != 0) {
            return Failure(kErrorDataSegmentVersion, 0);
        }
    }

    // Whether any user carries bit 8 is known only after the whole table has been walked, so the
    // records are filled in a second loop.
    bool anyBit8 = false;
    for (size_t u = 0; u < db.users.size(); ++u) {
        DecodedUser user;
        user.name = std::string(db.users[u].name);
        user.pin = db.users[u].pin;
        // User and password record belong together by position alone. If the records' length
        // covers three users of five, the last two keep flags of 0 and an empty password.
        if ((u + 1) * kPwRecordSize <= recordsLength) {
            const std::span<const uint8_t> record = area.subspan(kPwRecords + u * kPwRecordSize, kPwRecordSize);
            user.flags = platform::LoadLE16(&record[kPwRecordFlags]);
            user.password = std::string(FieldText(record.subspan(kPwRecordPassword, kPwPasswordSize)));
        }
        anyBit8 = anyBit8 || (user.flags & kUserFlagBit8) != 0;
        users.push_back(std::move(user));
    }

    const uint32_t count = static_cast<uint32_t>(users.size());
    TextPool pool(uint64_t{sizeof(KxUserRecord)} * count);
    std::vector<KxUserRecord> records(count);
    for (uint32_t u = 0; u < count; ++u) {
        KxUserRecord& record = records[u];
        // If no user has bit 8, flags of 0x0003 go out as 0x0103. The change is made in the record
        // only; `users` keeps what the instrument holds.
        record.flags = static_cast<uint16_t>(users[u].flags | (anyBit8 ? 0 : kUserFlagBit8));
        // The pool now holds views into the strings of `users`, so that vector must not be changed
        // before Write. Equal texts share one place across all three fields: a PIN and a password
        // that are both "1234" get the same pointer.
        record.password = PointerAt(buffer, pool.Place(users[u].password));
        record.pin = PointerAt(buffer, pool.Place(users[u].pin));
        record.name = PointerAt(buffer, pool.Place(users[u].name));
    }
    bool write = false;
    GroupResult result = Sized(pool.End(), count, buffer, write);
    if (!result.ok || !write) {
        return result;
    }
    for (uint32_t u = 0; u < count; ++u) {
        PutRecord(buffer, uint64_t{sizeof(KxUserRecord)} * u, records[u]);
    }
    pool.Write(buffer.data);
    return result;
}

} // namespace kx::type7
