#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>
#include <vector>

// The compact data file: the library's own format, which it writes and reads. It holds log cycles, each
// the saved state of one device object, behind a checksummed header with the creator's and last writer's
// library versions, the creation time, optional passwords and an optional record of file items
// (signatures).
//
// Layout of format version 3 (the version written; all numbers little-endian):
//   0    64   magic, zero-padded
//   64   2    staging mode, always 0; 66: 14 zero bytes
//   80   170  header block: u32 version; creator's and last writer's versions (four u32 each); 3 zero
//             bytes; u8 password flags at 119 (bit 1 guards loading and saving, bit 0 deleting); three
//             32-byte password fields at 120, 152, 184; u32 at 216; i32 creation zone (local standard
//             time minus UTC, minutes) at 220; u16 daylight state at 224; creation time in UTC (six u16)
//             at 226; u32 0 at 238; u32 offset of the file-item record at 242 (below 254: none); type-9
//             checksum of the block's first 166 bytes at 246
//   250  4    log-cycle count
//   254  ...  log cycles: u32 length of the block (these 4 bytes included), u32 device type, the device's
//             saved data, the checksum of type word and data (type 9; type 4 in older versions)
//   O    8+L  file-item record: u32 0, u32 L, the items, type-9 checksum of the items
// A zero length ends the chain of log cycles. One item: i32 bias (UTC minus local), u16 daylight state,
// six u16 UTC time, the item text, 0, the second text, 0, 0.
// Older versions read: 2 as 3 with type-4 cycle checksums; 1 with a 140-byte header block whose last 4
// bytes are a type-4 checksum, the count at 220 and the cycles from 224; 0 as 1 with one cycle at 220 and
// no count.
//
// Every operation that changes the file works through the stream: opened by the factory for writing, the
// stream works on a copy, and only the caller's Commit puts the changed file in place.
namespace kx {

class CompactDataFile : public FileStream {
public:
    // The save record (null when the file is opened for reading) is the caller's, copied as every stream
    // copies it.
    explicit CompactDataFile(ConnectionRecord* connection, const void* saveRecord = nullptr);

    int32_t AddItem(const char* itemText, const char* secondText) override;
    int32_t Unlock(const char* password, uint32_t access) override;
    // Removes log cycle n (0 = first): the blocks after it move up, the count goes down by one, and the
    // file-item record moves with them. A cycle that is not in the file: 0x2000000A with n. A version-0 file
    // holds its single cycle without a count and refuses with 0x2000000F.
    int32_t DeleteLogCycle(uint32_t logCycle) override;
    int32_t GetAttributes(FileAttributes* attributes) override;
    uint32_t GetKind() override { return kKindCompactDataFile; }
    // Gives the handle the file's items and creation time: 1 when bound, and for a file older than version
    // 2, which holds neither; 0 with nothing recorded when the file holds no item record; 0 with the reason
    // recorded (the path as context) when the record or the creation time cannot be read whole.
    int32_t BindToHandle(DeviceHandle* handle) override;
    int32_t GetSummary(void* summary) override;
    int32_t GetItems(void* buffer, uint32_t* count, uint32_t* size) override;
    int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle) override;
    int32_t SetPassword(const char* password, uint32_t which) override;
    int32_t AfterSave(DeviceHandle* handle) override;
    int32_t SaveFromDevice(DeviceBase* device) override;
    int32_t WriteHeader() override;
    int32_t CheckHeader() override;

    uint32_t FormatVersion() const { return formatVersion_; }

private:
    enum class ItemRecord { None, Present, Failed };

    bool ReadAt(uint64_t offset, void* bytes, uint32_t count);
    bool WriteAt(uint64_t offset, const void* bytes, uint32_t count);
    bool ReadU32At(uint64_t offset, uint32_t& value);
    bool WriteU32At(uint64_t offset, uint32_t value);
    bool FileSize(uint64_t& size);
    // Records the failure with the path and answers 0.
    int32_t Fail(uint32_t code, uint32_t extended = 0);
    // The header block's checksum computed anew and written (type 9 over 166 bytes from version 2 on,
    // type 4 over 136 bytes before).
    bool RewriteHeaderSum();
    uint64_t CountOffset() const;
    uint64_t FirstCycleOffset() const;
    // Makes a version 0 or 1 file a version 2 file: the header block grows to 170 bytes, and a version-0
    // file gets the count it lacked.
    bool UpgradeToVersion2();
    // Reads the file-item record: its L bytes (items and checksum) into record. None when the header names
    // none; Failed with the reason recorded, the path as its context.
    ItemRecord ReadItemRecord(std::vector<uint8_t>& record);
    // Writes the file-item record (L bytes) where the header names it when it is the last thing in the file,
    // else at the end, and names it in the header.
    bool WriteItemRecord(const std::vector<uint8_t>& record);
    // The start and length of log cycle n; 0x2000000A recorded when the chain has no such cycle.
    bool FindCycle(uint32_t logCycle, uint64_t& start, uint32_t& length);
};

} // namespace kx
