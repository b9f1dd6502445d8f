#pragma once

#include "app/database/DatabaseModel.h"

#include "kxapi32a.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The thermometer's database group (a header, then the pair records) and user group as the library hands
// them over and takes them back. Reading works on the block the library filled: records are read only within
// the size and count it returned, and a text pointer outside the block, or a text not ended inside it, reads
// as empty. Writing builds the records and the texts they point to, owned by the writer until the library
// calls that take them have returned.
namespace kx::app {

// Orientation and capability bits of the database header.
constexpr uint32_t kDatabaseLocationFirst = 1u << 0;
constexpr uint32_t kDatabaseManualOrder = 1u << 1;

// One pair record as the library gave it (names and corrective actions as texts, scale as stored).
struct DatabaseRecordView {
    uint16_t alarmFlags = 0;
    uint16_t readingDelay = 0;
    uint16_t scale = 1;
    uint16_t reserved = 0;
    std::string locationName;
    std::string productName;
    double lowerSpec = 0.0;
    double upperSpec = 0.0;
    std::optional<std::vector<std::string>> correctiveActions;
};

struct DatabaseGroupView {
    uint32_t orientationFlags = 0;
    uint32_t capabilityFlags = 0;
    std::vector<DatabaseRecordView> records;
};

// The database group in the header layout with the corrective-action pointers (class 1, kind 3). A block too
// short for the header reads as no header and no records; records past the block's end are not read.
DatabaseGroupView DecodeDatabaseGroup(const uint8_t* block, size_t size, uint32_t count);
// The user group (class 4, kind 1): up to Count records within the block.
std::vector<DatabaseUser> DecodeUserGroup(const uint8_t* block, size_t size, uint32_t count);

// A pair of the editor from a library record: names and values copied, the corrective actions in order; when
// the record's scale differs from TargetScale both specifications are converted to it and the pair takes it.
DatabaseEntry EntryFromRecord(const DatabaseRecordView& record, uint16_t targetScale);

// The records of one write of the database and user groups, with every text they point to.
class DatabaseGroupWriter {
public:
    DatabaseGroupWriter();
    ~DatabaseGroupWriter();
    DatabaseGroupWriter(const DatabaseGroupWriter&) = delete;
    DatabaseGroupWriter& operator=(const DatabaseGroupWriter&) = delete;

    void SetHeader(uint32_t orientationFlags, uint32_t capabilityFlags);
    // One pair record: alarm flags, delay and scale copied, reserved 0, both names normalised (a name empty
    // after that is written as a null pointer), the specifications copied, the corrective actions as a
    // multi-string (a null pointer when the pair has none).
    void AddEntry(const DatabaseEntry& entry);
    // One user record: number, password and name with blanks trimmed, PIN code as it stands.
    void AddUser(const DatabaseUser& user);

    // The database group: the header followed by the records, its size in bytes and the record count. The
    // header's record pointer is set when the data is asked for.
    void* DatabaseData();
    uint32_t DatabaseSize() const;
    uint32_t EntryCount() const;
    // The user group: the records, their size in bytes and their count (a null pointer when there are none).
    void* UserData();
    uint32_t UserSize() const;
    uint32_t UserCount() const;

private:
    struct Storage;
    std::unique_ptr<Storage> storage_;
};

} // namespace kx::app
