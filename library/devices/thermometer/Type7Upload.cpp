/*
 * Turns a caller's database or user list into new byte images for the thermometer's database and
 * password areas, and plans what must be written. The ReadCaller functions turn raw caller buffers
 * into views, which one of the two Encode functions checks and lays out on top of the images read
 * from the instrument, or on empty ones when those do not hold up. Each Encode function returns
 * both images with a changed mark, and PlanUpload weighs these against the instrument's memory.
 * Offsets that depend on later data are written as zero and patched once known, and each checksum
 * is appended last. The views point into the caller's texts, which must outlive the encoding.
 */
#include "devices/thermometer/Type7Upload.h"

#include "core/base/Checksum.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "devices/thermometer/ThermometerFrame.h"
#include "devices/thermometer/Type7Areas.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace kx::type7 {

// The caller's records in their natural 64-bit layouts.
static_assert(sizeof(KxDatabaseHeader) == 24 && offsetof(KxDatabaseHeader, firstRecord) == 16);
// ReadCallerDatabase copies records out of the caller's buffer with memcpy at a stride of these
// sizes, so a shifted member would be read as garbage; the build stops instead.
static_assert(sizeof(KxDatabaseRecord) == 40 && offsetof(KxDatabaseRecord, processName) == 8 &&
              offsetof(KxDatabaseRecord, lowerLimit) == 24 && offsetof(KxDatabaseRecord, upperLimit) == 32);
// The extended record is the plain 40 bytes with one pointer behind them, which lets
// ReadCallerDatabase copy either kind into the same structure.
static_assert(sizeof(KxDatabaseRecordEx) == 48 && offsetof(KxDatabaseRecordEx, correctiveActions) == 40);
static_assert(sizeof(KxUserRecord) == 32 && offsetof(KxUserRecord, password) == 8 &&
              offsetof(KxUserRecord, name) == 24);

namespace {

// Layout 2 needs no constant: whatever is not 1 is read with a header, and whatever is not 3 with
// plain records.
constexpr uint32_t kLayoutPlain = 1;
constexpr uint32_t kLayoutActions = 3;

// An entry's name length is stored in a single byte, hence 255 at most.
constexpr uint32_t kMaxEntryName = 255;
constexpr uint32_t kMaxPoolText = 0xFFFF;
constexpr uint32_t kMaxDistance = 0xFFFF;
constexpr uint32_t kMemoryParameters = 8; // ahead of the data in a memory write
constexpr uint16_t kUserFlagBit8 = 0x0100;
// The item numbers are the extended values that go with kErrorInvalidItem and tell the caller
// which kind of text was refused.
constexpr uint32_t kItemProcessName = 1;
constexpr uint32_t kItemPin = 2;
constexpr uint32_t kItemProductName = 3;
constexpr uint32_t kItemUser = 4;

UploadFailure Failure(uint32_t code, uint32_t extended) {
    return UploadFailure{code, extended};
}

uint16_t Crc(std::span<const uint8_t> bytes) {
    Checksum crc(kThermometerChecksumType);
    crc.Compute(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return platform::LoadLE16(crc.ValueBytes());
}

bool ChecksumHolds(std::span<const uint8_t> image) {
    // The size test comes first because the subtractions below it would wrap for an image shorter
    // than its checksum.
    return image.size() > kChecksumSize &&
           Crc(image.first(image.size() - kChecksumSize)) == platform::LoadLE16(&image[image.size() - kChecksumSize]);
}

void AppendChecksum(UploadBytes& image) {
    // The value is taken before the first byte is appended, so it covers the contents alone; the
    // low byte goes first, as ChecksumHolds loads it.
    const uint16_t crc = Crc(image);
    image.push_back(static_cast<uint8_t>(crc));
    image.push_back(static_cast<uint8_t>(crc >> 8));
}

void Append16(UploadBytes& image, uint16_t value) {
    const size_t at = image.size();
    image.resize(at + 2);
    platform::StoreLE16(&image[at], value);
}

void Append32(UploadBytes& image, uint32_t value) {
    const size_t at = image.size();
    image.resize(at + 4);
    platform::StoreLE32(&image[at], value);
}

void AppendText(UploadBytes& image, std::string_view text) {
    image.insert(image.end(), text.begin(), text.end());
}

// A text in a field of fixed width, cut to it and zero-padded.
void AppendField(UploadBytes& image, std::string_view text, size_t width) {
    const std::string_view used = text.substr(0, width);
    AppendText(image, used);
    image.resize(image.size() + width - used.size(), 0);
}

// An empty text counts as blank too; a tab does not, since spaces alone are skipped.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool IsLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Non-empty, characters 32 to 127 only, a letter or digit first.
bool IsLegalName(std::string_view name) {
    if (name.empty() || !IsLetterOrDigit(name.front())) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 32 && byte <= 127;
    });
}

// A limit of 0 from the instrument stands for no limit of its own. With a most of 255, 0 gives
// 255, 15 stays 15 and 300 becomes 255.
uint32_t Limit(uint32_t instrumentLimit, uint32_t most) {
    return instrumentLimit == 0 ? most : std::min(instrumentLimit, most);
}

// The empty database: all zero but the first-entry offset and L, then the checksum.
UploadBytes EmptyDatabase() {
    // With the sizes of 14 and 11 bytes this makes 12 bytes: the header and one zero, the count
    // byte of an empty user table. L is 14 because it counts the checksum that is appended
    // afterwards.
    UploadBytes image(kEmptyDatabaseSize - kChecksumSize, 0);
    image[kDbFirstEntry] = static_cast<uint8_t>(kDbHeaderSize);
    platform::StoreLE32(&image[kDbLength], kEmptyDatabaseSize);
    AppendChecksum(image);
    return image;
}

// Two zero version words, no records, the checksum.
UploadBytes EmptyPasswords() {
    UploadBytes image(kEmptyPasswordSize - kChecksumSize, 0);
    AppendChecksum(image);
    return image;
}

// The database image read: at least 14 bytes, L within the area and the bytes read, checksum good.
std::optional<std::span<const uint8_t>> ReadDatabase(const UploadInstrument& instrument) {
    const std::span<const uint8_t> area = instrument.databaseArea;
    // This test must precede the load of L, which would otherwise read past a short or empty area.
    if (area.size() < kEmptyDatabaseSize) {
        return std::nullopt;
    }
    const uint32_t length = platform::LoadLE32(&area[kDbLength]);
    if (length < kEmptyDatabaseSize || length > instrument.databaseAreaSize || length > area.size()) {
        return std::nullopt;
    }
    // Bytes behind L are no part of the image: of 64 bytes read with an L of 40, the checksum is
    // looked for at 38.
    const std::span<const uint8_t> image = area.first(length);
    if (!ChecksumHolds(image)) {
        return std::nullopt;
    }
    return image;
}

// The password image read: at least 10 bytes, the records its length field counts within the bytes read,
// checksum good.
std::optional<std::span<const uint8_t>> ReadPasswords(const UploadInstrument& instrument) {
    const std::span<const uint8_t> area = instrument.passwordArea;
    if (area.size() < kEmptyPasswordSize) {
        return std::nullopt;
    }
    // The sum is made in 64 bits so that a length field near the 32-bit maximum cannot wrap to a
    // small number and pass the test below.
    const uint64_t length = uint64_t{kEmptyPasswordSize} + platform::LoadLE32(&area[kPwRecordsLength]);
    if (length > area.size()) {
        return std::nullopt;
    }
    const std::span<const uint8_t> image = area.first(static_cast<size_t>(length));
    if (!ChecksumHolds(image)) {
        return std::nullopt;
    }
    return image;
}

// The database an upload starts from, and where its parts are.
struct StartingDatabase {
    UploadBytes bytes;
    bool read = false;      // the instrument's own image, which the new one is compared with
    uint32_t header = 0;    // bytes kept ahead of the entries
    uint32_t end = 0;       // where the checksum starts
    uint32_t userTable = 0; // 0: none
};

StartingDatabase StartDatabase(const UploadInstrument& instrument) {
    StartingDatabase start;
    if (const auto image = ReadDatabase(instrument)) {
        start.bytes.assign(image->begin(), image->end());
        start.read = true;
    } else {
        start.bytes = EmptyDatabase();
    }
    start.end = static_cast<uint32_t>(start.bytes.size()) - kChecksumSize;
    // The header is what the first-entry offset says; an offset that cannot be one gives the header of an
    // image built here, without its version.
    const uint32_t firstEntry = start.bytes[kDbFirstEntry];
    // The offset must leave room for the fixed header and not lie behind the checksum's start. A
    // stored 5 gives 11 here, and NewHeader and EncodeUserUpload recognise this case by the stored
    // byte differing from the header size.
    start.header = firstEntry >= kDbHeaderSize && firstEntry <= start.end ? firstEntry : kDbHeaderSize;
    const uint32_t userTable = platform::LoadLE32(&start.bytes[kDbUserTable]);
    // An offset inside the header or at the checksum or beyond counts as no table, so the bytes
    // from userTable to end can be taken without a further range check.
    start.userTable = userTable >= start.header && userTable < start.end ? userTable : 0;
    return start;
}

// The header of the new image: the starting image's, or 11 bytes with item 6 cleared when its first-entry
// offset was no header.
UploadBytes NewHeader(const StartingDatabase& start) {
    UploadBytes image(start.bytes.begin(), start.bytes.begin() + start.header);
    if (start.bytes[kDbFirstEntry] != start.header) {
        image[kDbVersion] = 0;
        image[kDbFirstEntry] = static_cast<uint8_t>(start.header);
    }
    return image;
}

// The user table goes last: its offset and L into the header, then the checksum.
std::optional<UploadFailure> FinishDatabase(UploadBytes& image, uint32_t header, std::span<const uint8_t> userTable) {
    const size_t tableOffset = image.size();
    if (userTable.empty()) {
        // An empty table is still one count byte of zero, so that the offset in the header points
        // at a table in every finished image.
        image.push_back(0);
    } else {
        image.insert(image.end(), userTable.begin(), userTable.end());
    }
    // The header keeps L and the table offset in 32 bits, so a larger image is refused before
    // either is cut to fit.
    if (image.size() + kChecksumSize > UINT32_MAX) {
        return Failure(kErrorOutOfMemory, UINT32_MAX);
    }
    image[kDbFirstEntry] = static_cast<uint8_t>(header);
    platform::StoreLE32(&image[kDbUserTable], static_cast<uint32_t>(tableOffset));
    // L includes the two checksum bytes not yet appended. The header fields have to be complete
    // before AppendChecksum, which covers them.
    platform::StoreLE32(&image[kDbLength], static_cast<uint32_t>(image.size() + kChecksumSize));
    AppendChecksum(image);
    return std::nullopt;
}

// A limit in tenths of a degree Fahrenheit: converted from the record's scale, clamped to what the
// instrument keeps and rounded to the nearest tenth (so that a limit read back and written again keeps
// its value). A limit that is no number is taken as the lowest.
int16_t TenthsFahrenheit(double value, uint16_t scale, uint16_t defaultScale) {
    const uint16_t from = IsTemperatureScale(scale) ? scale : defaultScale;
    ConvertTemperature(value, kScaleFahrenheit, from);
    double tenths = value * 10.0;
    // Written as a negated comparison because every comparison with a NaN is false: this form
    // catches it along with values that are too low, where a plain less-than would let it through
    // to lround.
    if (!(tenths >= kLowestTenthsF)) {
        tenths = kLowestTenthsF;
    }
    tenths = std::min<double>(tenths, kHighestTenthsF);
    // For example 21.7 degrees Celsius is 71.06 Fahrenheit, 710.6 tenths, stored as 711; -50
    // Celsius is -580 tenths and is stored as -400. After clamping, the result fits 16 bits.
    return static_cast<int16_t>(std::lround(tenths));
}

// A checked record with its two names in the roles the orientation gives them. It owns nothing:
// the pointer and the views lead to the caller's records and texts.
struct Placed {
    const UploadRecord* record;
    std::string_view top;
    std::string_view sub;
};

// Where a pool text's offset goes once the pool's place is known, and what it counts from.
struct PoolReference {
    // Position in the image of the 32-bit offset to be patched.
    size_t at;
    // Index into the writer's pool_, not a byte position.
    size_t text;
    // Subtracted from the text's position: 0 when the offset counts from the start of the image,
    // else the start of the sub-entry.
    size_t base;
};

// Appends entries, sub-entries and the name pool to an image that already holds its header. Places
// to be patched are kept as indices, because the image moves in memory as it grows. Counters and
// lists are never reset, so one writer serves one image.
class DatabaseWriter {
public:
    DatabaseWriter(const UploadInstrument& instrument, bool processFirst, UploadBytes& image)
        : instrument_(instrument), processFirst_(processFirst), image_(image),
          entryNameLimit_(Limit(instrument.entryNameLimit, kMaxEntryName)),
          subNameLimit_(Limit(instrument.subNameLimit, kMaxPoolText)) {}

    // Entries and sub-entries of the records in their order, then the pool.
    std::optional<UploadFailure> Write(const std::vector<Placed>& placed) {
        // A new entry opens whenever the name differs from the one before, so records of one entry
        // must be adjacent. Sorting ensures that; in manual order Milk, Fish, Milk would open Milk
        // twice, and StartEntry refuses the second.
        std::string_view lastTop;
        bool any = false;
        for (const Placed& p : placed) {
            if (p.top.empty()) {
                continue;
            }
            if (!any || p.top != lastTop) {
                // A name beyond the last possible entry ends the loop without a failure: the
                // remaining records are left out and the pool is still written for those taken.
                if (entries_ == kMaxEntries) {
                    break;
                }
                if (auto failure = StartEntry(p.top)) {
                    return failure;
                }
                lastTop = p.top;
                any = true;
            }
            // A record with a blank sub-entry name still opens its entry, which may so remain
            // without sub-entries.
            if (!IsBlank(p.sub) && subCount_ < kMaxEntries) {
                AddSubEntry(*p.record, p.sub);
            }
        }
        WritePool();
        return std::nullopt;
    }

private:
    uint32_t NameItem() const { return processFirst_ ? kItemProcessName : kItemProductName; }

    // The distance from the open entry to the next one must fit its 16 bits (the last entry has none).
    std::optional<UploadFailure> CloseEntry(size_t next) {
        // Checked when the next entry opens, as the size is known by then. An entry of 70000 bytes
        // fails with 70000 as extended value.
        if (entries_ > 0 && next - entryStart_ > kMaxDistance) {
            return Failure(kErrorCapacity, static_cast<uint32_t>(std::min<size_t>(next - entryStart_, UINT32_MAX)));
        }
        return std::nullopt;
    }

    std::optional<UploadFailure> StartEntry(std::string_view top) {
        std::string stored(top.substr(0, entryNameLimit_));
        if (!stored.empty() && stored[0] >= 'a' && stored[0] <= 'z') {
            stored[0] = static_cast<char>(stored[0] - 'a' + 'A');
        }
        // The stored forms are compared, so names that differ for the caller can still collide:
        // milk and Milk both become Milk, as do names that differ only behind the length limit.
        if (std::find(storedNames_.begin(), storedNames_.end(), stored) != storedNames_.end()) {
            return Failure(kErrorInvalidItem, NameItem());
        }
        const size_t start = image_.size();
        if (auto failure = CloseEntry(start)) {
            return failure;
        }
        uint16_t back = 0;
        if (entries_ > 0) {
            // One distance links both ways: with entries starting at 11 and 60, 49 goes into the
            // first one's next field and into the second one's back field. CloseEntry has made
            // sure that it fits.
            back = static_cast<uint16_t>(start - entryStart_);
            platform::StoreLE16(&image_[entryStart_ + kEntryNext], back);
        }
        // The distance to the next entry stays 0 unless another StartEntry patches it, which marks
        // the last entry.
        Append16(image_, 0);
        Append16(image_, back);
        image_.push_back(0); // sub-entry count
        image_.push_back(0);
        image_.push_back(static_cast<uint8_t>(stored.size()));
        AppendText(image_, stored);
        storedNames_.push_back(std::move(stored));
        entryStart_ = start;
        ++entries_;
        // The count belongs to the open entry; at 0 it also keeps AddSubEntry from linking back
        // into the entry before.
        subCount_ = 0;
        return std::nullopt;
    }

    // Both generations share the fields from the alarm flags to the name offset. Generation 2 puts
    // two distances ahead of them and the actions behind; generation 1 ends with a zero byte,
    // which makes 12 bytes. An entry must be open, as its count is updated here.
    void AddSubEntry(const UploadRecord& record, std::string_view name) {
        const size_t start = image_.size();
        const bool second = instrument_.generation2;
        if (second) {
            uint16_t back = 0;
            if (subCount_ > 0) {
                // A sub-entry is at most 16 + 4 x 255 bytes: the distance always fits.
                back = static_cast<uint16_t>(start - subStart_);
                platform::StoreLE16(&image_[subStart_ + kSub2Next], back);
            }
            Append16(image_, 0);
            Append16(image_, back);
        }
        // Bits 2-3 move down to bits 0-1: flags of 0x0008 give 2, flags of 0x000C give 3.
        image_.push_back(static_cast<uint8_t>((record.flags >> 2) & 0x03));
        image_.push_back(0);
        // The upper limit goes first. The cast keeps the bit pattern of a negative value: -40
        // degrees Fahrenheit is -400 tenths and is stored as 0xFE70.
        Append16(image_, static_cast<uint16_t>(TenthsFahrenheit(record.upper, record.scale, instrument_.defaultScale)));
        Append16(image_, static_cast<uint16_t>(TenthsFahrenheit(record.lower, record.scale, instrument_.defaultScale)));
        image_.push_back(static_cast<uint8_t>(std::min<uint32_t>(record.delay, kMaxDelay)));
        // Generation 1 counts the name's offset from the start of this sub-entry, generation 2
        // from the start of the image.
        AddPoolReference(name.substr(0, subNameLimit_), second ? 0 : start);
        if (second) {
            // The count byte stands ahead of the action offsets but is known only after blank
            // actions are skipped, so its place is kept and filled below.
            const size_t countAt = image_.size();
            image_.push_back(0);
            uint32_t count = 0;
            for (std::string_view action : record.actions) {
                if (count == kMaxActions) {
                    break;
                }
                if (IsBlank(action)) {
                    continue;
                }
                AddPoolReference(action.substr(0, kMaxActionText), 0);
                ++count;
            }
            image_[countAt] = static_cast<uint8_t>(count);
        } else {
            image_.push_back(0);
        }
        subStart_ = start;
        ++subCount_;
        // Rewritten after each sub-entry, so the entry's count is right wherever its records end.
        image_[entryStart_ + kEntrySubCount] = static_cast<uint8_t>(subCount_);
    }

    void AddPoolReference(std::string_view text, size_t base) {
        // The position has to be noted before Append32 grows the image; the zero appended there is
        // what WritePool replaces.
        references_.push_back({image_.size(), pool_.size(), base});
        pool_.push_back(text);
        Append32(image_, 0);
    }

    // Two passes: the texts are appended and their positions noted, then the waiting offsets are
    // patched. With a text at 100 and a sub-entry at 30, generation 1 stores 70 and generation 2
    // stores 100. Equal texts are written once for each use.
    void WritePool() {
        std::vector<size_t> offsets;
        offsets.reserve(pool_.size());
        for (std::string_view text : pool_) {
            offsets.push_back(image_.size());
            AppendText(image_, text);
            image_.push_back(0);
        }
        for (const PoolReference& reference : references_) {
            platform::StoreLE32(&image_[reference.at], static_cast<uint32_t>(offsets[reference.text] - reference.base));
        }
    }

    const UploadInstrument& instrument_;
    bool processFirst_;
    UploadBytes& image_;
    uint32_t entryNameLimit_;
    uint32_t subNameLimit_;
    uint32_t entries_ = 0;
    // Holds a position only while entries_ is above 0.
    size_t entryStart_ = 0;
    uint32_t subCount_ = 0;
    // Holds a position only while subCount_ is above 0.
    size_t subStart_ = 0;
    std::vector<std::string> storedNames_;
    std::vector<std::string_view> pool_;
    std::vector<PoolReference> references_;
};

// The password image the upload starts from; whether it was the instrument's own.
std::pair<UploadBytes, bool> StartPasswords(const UploadInstrument& instrument) {
    if (const auto image = ReadPasswords(instrument)) {
        return {UploadBytes(image->begin(), image->end()), true};
    }
    return {EmptyPasswords(), false};
}

bool Differs(const UploadBytes& image, bool read, const UploadBytes& original) {
    // An image that was not read counts as changed even if the new one equals it, because the
    // instrument does not hold it yet.
    return !read || image != original;
}

// A PIN code of up to 8 digits: two a byte, the first in the high nibble, 0xF where there is none.
std::optional<std::array<uint8_t, kUserPinSize>> EncodePin(std::string_view pin) {
    std::array<uint8_t, kUserPinSize> field{0xFF, 0xFF, 0xFF, 0xFF};
    // The length is tested first because the field has room for 8 nibbles and the loop indexes it
    // without a check.
    if (pin.size() > kMaxPinDigits) {
        return std::nullopt;
    }
    for (size_t i = 0; i < pin.size(); ++i) {
        if (pin[i] < '0' || pin[i] > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<uint8_t>(pin[i] - '0');
        uint8_t& byte = field[i / 2];
        // An even position fills the high nibble and presets the low one to 0xF, which the next
        // digit replaces. The PIN 12345 becomes 12 34 5F FF.
        byte = i % 2 == 0 ? static_cast<uint8_t>((digit << 4) | 0x0F) : static_cast<uint8_t>((byte & 0xF0) | digit);
    }
    return field;
}

std::string_view TextOf(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// Whether `size` bytes hold `head` bytes and `count` records of `record` bytes.
bool Holds(uint32_t size, size_t head, uint32_t count, size_t record) {
    // Computed in 64 bits, so a huge count cannot wrap to a size that seems to fit.
    return uint64_t{size} >= head + uint64_t{count} * record;
}

} // namespace

std::optional<UploadFailure> ReadCallerDatabase(uint32_t layout, const void* buffer, uint32_t size, uint32_t count,
                                                CallerDatabase& out) {
    out = CallerDatabase{};
    const bool header = layout != kLayoutPlain;
    const size_t recordSize = layout == kLayoutActions ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
    const size_t head = header ? sizeof(KxDatabaseHeader) : 0;
    if (buffer == nullptr) {
        return count == 0 ? std::nullopt : std::optional(Failure(kErrorBadArgument, 0));
    }
    if (!Holds(size, head, count, recordSize)) {
        return Failure(kErrorBadArgument, 0);
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const uint8_t* first = bytes + head;
    if (header) {
        KxDatabaseHeader fields;
        // Copied rather than accessed through a cast pointer, as nothing here requires the
        // caller's buffer to be aligned.
        std::memcpy(&fields, bytes, sizeof fields);
        out.database.processFirst = (fields.flags & kFlagsWordProcessFirst) != 0;
        out.database.manualOrder = (fields.flags & kFlagsWordManualOrder) != 0;
        if (fields.firstRecord != nullptr) {
            first = static_cast<const uint8_t*>(fields.firstRecord);
        }
    }
    out.records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Zeroed first: the plain layouts fill just the first 40 bytes, which leaves the actions
        // pointer null.
        KxDatabaseRecordEx fields{};
        std::memcpy(&fields, first + size_t{i} * recordSize, recordSize);
        UploadRecord record;
        record.process = TextOf(fields.record.processName);
        record.product = TextOf(fields.record.productName);
        record.flags = fields.record.flags;
        record.delay = fields.record.readingDelay;
        record.scale = fields.record.scale;
        record.lower = fields.record.lowerLimit;
        record.upper = fields.record.upperLimit;
        // Three actions lie as three terminated texts with one more terminator behind them. A
        // first text that is empty means no actions.
        if (layout == kLayoutActions && fields.correctiveActions != nullptr) {
            // Texts one after another, ended by an empty one.
            for (const char* text = fields.correctiveActions; *text != '\0'; text += std::strlen(text) + 1) {
                record.actions.emplace_back(text);
            }
        }
        out.records.push_back(std::move(record));
    }
    // Set after the last push_back, since growth could move the records. The span points into this
    // object's own vector, so a copy of the structure would still refer to the records of the one
    // it was copied from.
    out.database.records = out.records;
    return std::nullopt;
}

std::optional<UploadFailure> ReadCallerUsers(const void* buffer, uint32_t size, uint32_t count,
                                             std::vector<UploadUser>& out) {
    out.clear();
    if (buffer == nullptr) {
        return count == 0 ? std::nullopt : std::optional(Failure(kErrorBadArgument, 0));
    }
    if (!Holds(size, 0, count, sizeof(KxUserRecord))) {
        return Failure(kErrorBadArgument, 0);
    }
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        KxUserRecord fields;
        std::memcpy(&fields, static_cast<const uint8_t*>(buffer) + size_t{i} * sizeof fields, sizeof fields);
        // The views point at the caller's texts and not into the local copy, which holds just the
        // pointers.
        out.push_back({TextOf(fields.name), TextOf(fields.pin), TextOf(fields.password), fields.flags});
    }
    return std::nullopt;
}

// Checks the records and chooses their names, puts them in order, then builds the image from the
// kept header, the writer's entries and pool, and the old user table. On a failure the images in
// the result stay empty.
UploadResult EncodeDatabaseUpload(const UploadInstrument& instrument, const UploadDatabase& database) {
    UploadResult result;
    const StartingDatabase start = StartDatabase(instrument);
    const auto [passwords, passwordsRead] = StartPasswords(instrument);

    // The orientation and ordering only where the instrument keeps them.
    const bool processFirst = instrument.orderingFlags && database.processFirst;
    const bool manualOrder = instrument.orderingFlags && database.manualOrder;
    // Here the product becomes the top-level name although the caller asked for the process first,
    // so a record without a product is dropped rather than refused.
    const bool leaveOutEmpty = database.processFirst && !instrument.orderingFlags;

    std::vector<Placed> placed;
    placed.reserve(database.records.size());
    std::set<std::pair<std::string_view, std::string_view>> pairs;
    for (const UploadRecord& record : database.records) {
        // Leading blanks are removed from the top-level name alone; the sub-entry name is kept as
        // given and compared that way.
        const std::string_view top = WithoutLeadingBlanks(processFirst ? record.process : record.product);
        const std::string_view sub = processFirst ? record.product : record.process;
        if (top.empty() && leaveOutEmpty) {
            continue;
        }
        if (!IsLegalName(top)) {
            result.failure = Failure(kErrorInvalidItem, processFirst ? kItemProcessName : kItemProductName);
            return result;
        }
        // Blank sub-entry names are not compared, so Milk may occur several times without one,
        // while Milk with Cooler twice is refused. The item number names the sub-entry's kind.
        if (!IsBlank(sub) && !pairs.emplace(top, sub).second) {
            result.failure = Failure(kErrorInvalidItem, processFirst ? kItemProductName : kItemProcessName);
            return result;
        }
        placed.push_back({&record, top, sub});
    }
    if (!manualOrder) {
        // Byte by byte as unsigned values; equal names keep the caller's order.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.top < b.top; });
    }

    UploadBytes image = NewHeader(start);
    // Both ordering bits are cleared before being set anew, so an old setting does not linger; the
    // other bits of the byte stay as read.
    image[kDbFlags] =
        static_cast<uint8_t>((image[kDbFlags] & ~(kDbFlagManualOrder | kDbFlagProcessFirst)) |
                             (manualOrder ? kDbFlagManualOrder : 0) | (processFirst ? kDbFlagProcessFirst : 0));
    DatabaseWriter writer(instrument, processFirst, image);
    if (auto failure = writer.Write(placed)) {
        result.failure = failure;
        return result;
    }
    std::span<const uint8_t> userTable;
    if (start.userTable != 0) {
        // Everything from the table's offset to the checksum is carried over unparsed. It is taken
        // from the starting bytes, which stay untouched while the new image grows.
        userTable = std::span<const uint8_t>(start.bytes).subspan(start.userTable, start.end - start.userTable);
    }
    if (auto failure = FinishDatabase(image, start.header, userTable)) {
        result.failure = failure;
        return result;
    }
    // The comparison has to come before the move on the next line, which empties the local image.
    result.images.databaseChanged = Differs(image, start.read, start.bytes);
    result.images.database = std::move(image);
    // A database upload does not alter the passwords: they count as changed only when an empty
    // image had to replace one that could not be used.
    result.images.passwordsChanged = !passwordsRead;
    result.images.passwords = passwords;
    return result;
}

UploadResult EncodeUserUpload(const UploadInstrument& instrument, std::span<const UploadUser> users) {
    UploadResult result;
    const StartingDatabase start = StartDatabase(instrument);
    const auto [oldPasswords, passwordsRead] = StartPasswords(instrument);

    std::vector<const UploadUser*> taken;
    bool anyBit8 = false;
    std::set<std::string_view> names;
    std::set<std::string_view> pins;
    for (const UploadUser& user : users) {
        // Skipped before the duplicate test, so several users without a PIN code do not collide
        // with each other.
        if (user.name.empty() || user.pin.empty()) {
            continue;
        }
        // Names are compared as the instrument keeps them.
        if (!names.insert(user.name.substr(0, kUserNameSize)).second || !pins.insert(user.pin).second) {
            result.failure = Failure(kErrorInvalidItem, kItemUser);
            return result;
        }
        // Gathered over all users with a name and a PIN code, also those cut off below.
        anyBit8 = anyBit8 || (user.flags & kUserFlagBit8) != 0;
        taken.push_back(&user);
    }
    // The cut follows the duplicate test but precedes EncodePin: a repeated name beyond the limit
    // still fails the upload, a malformed PIN code there does not.
    if (taken.size() > kMaxUsers) {
        taken.resize(kMaxUsers);
    }

    UploadBytes table;
    table.push_back(static_cast<uint8_t>(taken.size()));
    // The password area is made anew behind the version words of the one read.
    UploadBytes passwords(oldPasswords.begin(), oldPasswords.begin() + kPwRecordsLength);
    // The copy stops ahead of the length field; growing to the first record's place adds that
    // field, which the next line fills.
    passwords.resize(kPwRecords, 0);
    platform::StoreLE32(&passwords[kPwRecordsLength], static_cast<uint32_t>(kPwRecordSize * taken.size()));
    for (const UploadUser* user : taken) {
        const auto pin = EncodePin(user->pin);
        if (!pin) {
            result.failure = Failure(kErrorInvalidItem, kItemPin);
            return result;
        }
        // The same loop fills both areas, so record i of the user table and record i of the
        // password area belong to one user. A table record is 4 PIN bytes and 20 name bytes: two
        // users give 49 bytes with the count.
        table.insert(table.end(), pin->begin(), pin->end());
        AppendField(table, user->name, kUserNameSize);
        // If no user has bit 8, flags 0x0000 and 0x0003 are written as 0x0100 and 0x0103; if one
        // has it, all flags are written as given.
        Append16(passwords, static_cast<uint16_t>(user->flags | (anyBit8 ? 0 : kUserFlagBit8)));
        AppendField(passwords, user->password, kPwPasswordSize);
    }
    AppendChecksum(passwords);

    // The old table goes; without one, the table takes the place of the empty table's count byte that an
    // image holding nothing behind its header ends with, else it goes behind everything the image holds.
    uint32_t cut = start.end;
    if (start.userTable != 0) {
        cut = start.userTable;
    } else if (start.end == start.header + 1 && start.bytes[start.header] == 0) {
        // The empty database has its header up to 11 and its checksum at 12, with a zero at 11:
        // the new table starts at 11 and overwrites that zero.
        cut = start.header;
    }
    UploadBytes image(start.bytes.begin(), start.bytes.begin() + cut);
    // The invalid first-entry offset itself is replaced in FinishDatabase.
    if (start.bytes[kDbFirstEntry] != start.header) {
        image[kDbVersion] = 0;
    }
    if (auto failure = FinishDatabase(image, start.header, table)) {
        result.failure = failure;
        return result;
    }
    result.images.databaseChanged = Differs(image, start.read, start.bytes);
    result.images.database = std::move(image);
    result.images.passwordsChanged = Differs(passwords, passwordsRead, oldPasswords);
    result.images.passwords = std::move(passwords);
    return result;
}

std::optional<UploadFailure> PlanUpload(const UploadImages& images, const UploadMemory& memory, UploadPlan& plan) {
    plan = UploadPlan{};
    // Returns ahead of the memory checks, so an upload that changes nothing succeeds whatever the
    // sizes in memory say.
    if (!images.databaseChanged && !images.passwordsChanged) {
        plan.unchanged = true;
        return std::nullopt;
    }
    const uint64_t database = images.database.size();
    const uint64_t passwords = images.passwords.size();
    const uint64_t needed = uint64_t{memory.readingsReserve} + database + passwords;
    if (needed > memory.capacity) {
        return Failure(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX)));
    }
    // A write message carries 8 bytes of parameters: a transfer size of 8 leaves no data byte, 9
    // leaves one.
    if (memory.transferSize <= kMemoryParameters) {
        return Failure(kErrorConfigurationUnsupported, memory.transferSize);
    }
    plan.databaseSize = static_cast<uint32_t>(database);
    plan.passwordSize = static_cast<uint32_t>(passwords);
    // The readings get all that is left, not just their reserve: with a capacity of 10000, a
    // reserve of 6000 and images of 500 and 100 bytes, 6600 are needed and the readings get 9400.
    // The capacity test above keeps this from going below zero.
    plan.readingsSize = memory.capacity - plan.databaseSize - plan.passwordSize;
    plan.writeSizes = plan.databaseSize != memory.databaseSize || plan.readingsSize != memory.readingsSize ||
                      plan.passwordSize != memory.passwordSize;
    // New sizes move every area: both images are written.
    plan.writeDatabase = images.databaseChanged || plan.writeSizes;
    // If just the database grew, the password image is unchanged but is written again, because its
    // area has moved.
    plan.writePasswords = images.passwordsChanged || plan.writeSizes;
    return std::nullopt;
}

} // namespace kx::type7
