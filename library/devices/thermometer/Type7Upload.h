#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The thermometer's database upload on bytes: a new database (products and processes/locations with their
// limits, alarms, reading delays and corrective actions) or a new user list, and the areas read from the
// instrument, in; the new images of the database area (area 1) and the password area (area 3), whether
// each changed, and what the upload has to write, out. No link and no memory image: the model's
// EncodeExtendedInfo gathers what is read, runs these and turns the plan into its write list.
//
// The layouts are those of Type7Areas.h. The rules:
// - Starting images: the database area read, when it is at least 14 bytes, its L lies within the area and
//   its checksum holds; else the 14-byte empty database, which counts as changed. The password area read,
//   when it is at least 10 bytes, holds the records its length field says and its checksum holds; else
//   the 10-byte empty password area, changed.
// - Database: the header stays (up to the first-entry offset; 11 bytes with item 6 cleared when that
//   offset is no header), with the orientation and ordering flags of the upload. The records are checked
//   and put in order (below), then written as entries and sub-entries, the name pool behind them, and the
//   user table the image held (or an empty one) last.
// - Records: the top-level name is the process/location name when process/location first is set, else
//   the product name, without leading blanks. Every top-level name must be non-empty, of characters from
//   32 to 127 and begin with a letter or digit: else 0x20000019 with extended value 1 for a
//   process/location, 3 for a product (an empty one is left out instead when the caller asked for
//   process/location first from an instrument that does not keep the flags). Without manual ordering the records are
//   sorted by top-level name, byte by byte, records with equal names keeping their order. Two records with the same
//   top-level name and the same non-blank sub-entry name: 0x20000019 with 1 when the sub-entry names are
//   processes/locations, else 3.
// - Entries: one per top-level name (at most 200), stored cut to the entry-name limit with its first
//   letter upper-cased; two entries that store the same name: 0x20000019 as for the names. An entry whose
//   size would not fit the 16-bit distance to the next entry: 0x20000025 with its size as extended value.
//   Sub-entries (at most 200 an entry) for records with a non-blank sub-entry name: alarm flags from bits
//   2-3 of the record's flags, limits in tenths of a degree Fahrenheit clamped to -40 and 572 degrees and
//   rounded to the nearest tenth, the reading delay at most 255, the name cut to the sub-entry-name limit.
//   Generation 2 chains them and adds each record's non-blank corrective actions (at most 255, each cut
//   to 255 characters); generation 1 lays 12-byte sub-entries end to end without actions.
// - Users: those with a name and a PIN code (others are left out); two with the same name (as stored, at
//   most 20 characters) or the same PIN code: 0x20000019 with 4; at most 20 are kept; a PIN code of more
//   than 8 characters or with a character that is no digit: 0x20000019 with 2. The user table replaces
//   the image's; the password area is made anew behind the version words read, with each user's flags (bit 8 added to
//   all when none has it) and password (at most 16 characters).
namespace kx::type7 {

using UploadBytes = std::vector<uint8_t>;

// What the upload needs to know of the instrument and what was read from it.
struct UploadInstrument {
    bool generation2 = true;
    bool orderingFlags = true; // the instrument keeps the orientation and ordering flags
    uint32_t entryNameLimit = 15;
    uint32_t subNameLimit = 15;
    uint16_t defaultScale = 1; // the scale of a record whose own scale is no temperature scale
    uint32_t databaseAreaSize = 0;
    std::span<const uint8_t> databaseArea; // the area's bytes from address 0 as read; empty: none read
    std::span<const uint8_t> passwordArea;
};

// One database record of the caller: its names, limits and corrective actions.
struct UploadRecord {
    std::string_view process;
    std::string_view product;
    uint16_t flags = 0; // bits 2-3: the alarm flags
    uint16_t delay = 0;
    uint16_t scale = 0; // of the limits
    double lower = 0.0;
    double upper = 0.0;
    std::vector<std::string_view> actions;
};

struct UploadDatabase {
    bool processFirst = false; // as asked by the caller
    bool manualOrder = false;
    std::span<const UploadRecord> records;
};

struct UploadUser {
    std::string_view name;
    std::string_view pin;
    std::string_view password;
    uint16_t flags = 0;
};

struct UploadFailure {
    uint32_t code = 0;
    uint32_t extended = 0;
};

// The new images, each marked changed unless it equals the one read byte for byte.
struct UploadImages {
    UploadBytes database;
    bool databaseChanged = false;
    UploadBytes passwords;
    bool passwordsChanged = false;
};

struct UploadResult {
    std::optional<UploadFailure> failure;
    UploadImages images;
};

// The caller's records as the upload reads them: layout 1 an array of KxDatabaseRecord, layout 2 a
// KxDatabaseHeader and KxDatabaseRecord, layout 3 the header and KxDatabaseRecordEx (the records where the
// header's first-record pointer says, else right behind it); users an array of KxUserRecord. The texts
// stay the caller's: the views point into them. A null text is an empty one. The buffer must hold the
// header and `count` records (else 0x20000013); so must a buffer that is null unless the count is 0.
struct CallerDatabase {
    UploadDatabase database;
    std::vector<UploadRecord> records;
};
std::optional<UploadFailure> ReadCallerDatabase(uint32_t layout, const void* buffer, uint32_t size, uint32_t count,
                                                CallerDatabase& out);
std::optional<UploadFailure> ReadCallerUsers(const void* buffer, uint32_t size, uint32_t count,
                                             std::vector<UploadUser>& out);

UploadResult EncodeDatabaseUpload(const UploadInstrument& instrument, const UploadDatabase& database);
UploadResult EncodeUserUpload(const UploadInstrument& instrument, std::span<const UploadUser> users);

// What an upload writes, given the new images and the instrument's memory.
struct UploadPlan {
    bool unchanged = false;  // neither image changed: the readings area is only opened and closed
    bool writeSizes = false; // the areas are repartitioned first
    bool writePasswords = false;
    bool writeDatabase = false;
    uint32_t databaseSize = 0;
    uint32_t readingsSize = 0;
    uint32_t passwordSize = 0;
};

struct UploadMemory {
    uint32_t transferSize = 0;    // the largest message the instrument takes
    uint32_t capacity = 0;        // memory for the three areas together
    uint32_t readingsReserve = 0; // bytes kept for the most readings the instrument stores
    uint32_t databaseSize = 0;    // the areas' sizes as the library knows them
    uint32_t readingsSize = 0;
    uint32_t passwordSize = 0;
};

// Both images unchanged: the short plan. Else the sizes; 0x20000041 with the bytes needed when the images
// and the readings reserve do not fit the memory; 0x20000026 with the transfer size when it leaves no room
// for a data byte in a memory write (below 9, or 0 from an instrument that does not say).
std::optional<UploadFailure> PlanUpload(const UploadImages& images, const UploadMemory& memory, UploadPlan& plan);

} // namespace kx::type7
