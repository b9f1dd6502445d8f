#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

// The template file: one template device (device type 0xF000, files/FileDevice.h) kept in a file, to be
// written to instruments later. All numbers little-endian:
//   0    64   magic, zero-padded
//   64   2    staging mode, always 0; 66: 14 zero bytes
//   80   54   header block: u32 format word (always 0); the writer's library version (four u32); u16
//             password flags at 100 (bit 1: a password guards loading and saving); the password, a
//             zero-padded text at 102; a type-4 checksum of the block's first 50 bytes at 130
//   134  4    u32 device type
//   138  n    the device's saved data
//   138+n 4   type-4 checksum of the device type word and the data
//
// The password field would run to 133, over the header checksum, while the flags word lies inside the
// checksummed bytes. So that a protected template opens again, the password takes at most 28 characters
// (bytes 102 to 129) and SetPassword writes the header checksum anew after it changes flags or password.
namespace kx {

class TemplateDataFile : public FileStream {
public:
    static constexpr uint32_t kMaxPasswordLength = 28;

    TemplateDataFile(ConnectionRecord* connection, const void* saveRecord);
    uint32_t GetKind() override { return kKindTemplateDataFile; }

    // 1 when the file's flags do not guard the access, or when the password equals the stored one exactly;
    // a guarded access without password records 0x20000004.
    int32_t Unlock(const char* password, uint32_t access) override;
    // Sets (or, with null, clears) the load-and-save password: which = 0 answers 1 with nothing done, a
    // which without bit 1 answers 0. A password longer than 28 characters records 0x20000013.
    int32_t SetPassword(const char* password, uint32_t which) override;
    // Bit 2 always, bit 5 when a password is set, the caller's bits 4, 6, 7 and 8 kept; 32 and the kind.
    int32_t GetAttributes(FileAttributes* attributes) override;
    // Makes the device of the stored type and lets it read its data. A file holding no device, or one whose
    // data ends early, records 0x20000009 with the path; with bit 0 of the options flags the stored checksum
    // must match (0x20000009).
    int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle) override;
    // Writes the device's type and data after the header, and their checksum.
    int32_t SaveFromDevice(DeviceBase* device) override;
    int32_t WriteHeader() override;
    // A non-zero staging mode or format word records 0x2000000F; a file too short for its header, or one
    // whose header checksum does not match, 0x20000009. Each with the path.
    int32_t CheckHeader() override;

private:
    int32_t Fail(uint32_t code, uint32_t extended = 0);
    bool ReadAt(uint64_t offset, void* bytes, uint32_t count);
    bool WriteAt(uint64_t offset, const void* bytes, uint32_t count);

    uint32_t templateWord_ = 0;
};

} // namespace kx
