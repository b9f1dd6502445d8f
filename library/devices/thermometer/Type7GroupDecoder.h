#pragma once

#include "kxapi32a.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The decoders of the thermometer's extended-information groups: the database (products, processes or
// locations, limits, alarms, reading delays and corrective actions), the readings and the users. They work
// on the bytes of the memory areas only (area 1 the database with the user table, area 2 the readings,
// area 3 the passwords; the byte layouts are in Type7Areas.h) and fill the caller's records of the public
// header, with the zero-terminated texts packed behind the records in the same buffer.
//
// The database image is checked before any group is decoded:
//   - no image, or one of at most 14 bytes: the empty database (no records);
//   - L beyond the image, L too small to hold its header and checksum, a checksum that does not match, or
//     a first entry behind the user table: the image is corrupt, 0x2000001F with extended value 1, and the
//     group fails (an instrument whose database cannot be read has no users and no records to offer);
//   - database group only: an initialised version other than 0.0 fails with 0x20000033, "major.minor".
// Every offset, length, count and distance read from the image is bounded by L-2, where the checksum
// starts: an entry or sub-entry that does not fit ends its chain, a pool text that does not end before
// L-2 counts as no text, a user count is cut to the records that fit. Distances only ever step forward,
// so no chain visits an entry twice.
//
// Texts are shared: a text that several records name is stored once. A buffer too small for the records
// and their texts gets nothing written; the answer is then the bytes needed and a count of 0. A null
// buffer asks for the bytes needed alone.
namespace kx::type7 {

// What the decoders read: the areas' bytes as the instrument holds them, and what the model knows.
struct GroupImages {
    std::span<const uint8_t> database;  // area 1 from address 0; empty: none
    std::span<const uint8_t> readings;  // area 2 from address 0
    std::span<const uint8_t> passwords; // area 3 from address 0; empty: no password data
    bool generation2 = true;            // 16-byte sub-entries and 10-byte readings; else 12 and 9
    uint32_t readingCount = 0;          // readings the instrument holds
    uint16_t scale = 1;                 // temperature scale of every record (1, 2 or 8)
    uint32_t supportedFlags = 0;        // database flags the instrument supports (header layouts)
};

// Where the records go; a null data pointer asks for the size and count only.
struct GroupBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

// The outcome of a group decode. On failure the error code (with its extended value and context) is the
// one to report; sizeNeeded and count are then 0.
struct GroupResult {
    bool ok = true;
    uint32_t error = 0;
    uint32_t extended = 0;
    std::string context;
    bool databaseUnreadable = false;  // the model forgets the database area's size
    bool passwordsUnreadable = false; // the model forgets the password area's size
    uint32_t sizeNeeded = 0;
    uint32_t count = 0;
};

// One user as the instrument holds it, for the device's user table.
struct DecodedUser {
    std::string name;     // at most 20 characters
    std::string pin;      // at most 8 digits
    std::string password; // at most 16 characters
    uint16_t flags = 0;   // the flags word of the password area, 0 without password data
};

// Layouts 1 (KxDatabaseRecord), 2 (KxDatabaseHeader, then KxDatabaseRecord) and 3 (the header, then
// KxDatabaseRecordEx); layout 0 sizes layout 3. An entry without sub-entries gives one record that names
// the entry alone.
GroupResult DecodeDatabaseGroup(const GroupImages& images, uint32_t layout, GroupBuffer buffer);

// Layouts 1 (KxReadingRecord) and 2 (KxReadingRecordEx); layout 0 sizes layout 2. One record per reading
// the instrument counts, as far as whole readings lie in the area. The limit flags are decided on the
// instrument's tenths of a degree Fahrenheit, before the temperature is converted to the records' scale.
GroupResult DecodeReadingsGroup(const GroupImages& images, uint32_t layout, GroupBuffer buffer);

// Layout 1 (KxUserRecord); layout 0 sizes it. `users` receives every user of the table, whatever the
// buffer. Bit 8 of the flags is added to every record when no user of the table carries it.
GroupResult DecodeUsersGroup(const GroupImages& images, uint32_t layout, GroupBuffer buffer,
                             std::vector<DecodedUser>& users);

// The digits of a 4-byte PIN field: two a byte, the high nibble first, up to the first nibble that is no
// decimal digit (0xF marks the end; a byte from 0xF0 on ends the code at once).
std::string DecodePinField(std::span<const uint8_t, 4> field);

} // namespace kx::type7
