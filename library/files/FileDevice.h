#pragma once

#include "devices/StandIns.h"
#include "files/ExtendedInfoBlock.h"

#include <cstdint>
#include <memory>
#include <vector>

// The template device (device type 0xF000): a set of device settings without an instrument. It answers the
// device operations from records held in memory and never opens a connection; a template file stores it
// (files/TemplateDataFile.h).
//
// What SaveToStream writes after the device base's own part, all numbers little-endian:
//   1. the 106-byte status record, the 264-byte header record (its second u32 the device type the template
//      was made from) and the 74-byte record, each whole as a sized record (its first u32 its size);
//   2. u32 14, then 14 slots: slot k holds the typed information record of type k whole (u32 size, u32
//      type, body), or u32 0 when empty;
//   3. u32 E, then E extended-information blocks: u32 kind, part, layout, entry count, data size D, then D
//      bytes of data (in the file's layout of the block, files/ExtendedInfoBlock.h);
//   4. the 216-byte template-information record as a sized record;
//   5. the extra block whole (its first u32 its size), or u32 0.
// A sized record read into a member of M bytes takes what the file holds of it and zeros the rest; the
// member's size word says M afterwards. A slot or extra block with a stored size below 5 is empty.
namespace kx {

struct InformationRequest;

class FileDeviceState final : public DeviceState {
public:
    using DeviceState::DeviceState;
};

class FileDevice final : public StandInDevice {
public:
    static constexpr uint32_t kStatusSize = 106;
    static constexpr uint32_t kHeaderSize = 264;
    static constexpr uint32_t kRecord74Size = 74;
    static constexpr uint32_t kSlotCount = 14;
    static constexpr uint32_t kTemplateInfoSize = 216;

    explicit FileDevice(ConnectionRecord* connection);

    // Nothing to create: 1.
    int32_t CreateInfoObject() override;
    int32_t CreateModel() override;

    // The record's byte 8 cleared, its second u32 the template's device type and its text at byte 24 the
    // header record's name text (bytes 68 to 195 of the header record); null answers 0.
    int32_t GetAboutInfo(void* record, uint32_t flags) override;
    // The caller's records from the stored ones; the header record in the caller's layout (files/FileDevice.cpp
    // describes the two), then what the template's device type adds (files/TemplateInformation.h). The typed
    // information record of the type the template answers for, when no slot holds one, and the channel
    // records, when the template holds none, take that type's defaults (FillTemplateDefaults there).
    int32_t GetInfo(InformationRequest* request, uint32_t flags) override;
    int32_t SetInfo(InformationRequest* request, uint32_t flags) override;
    // The record zeroed but for its size word, device type 0xF000 at byte 4.
    int32_t GetVersionInfo(void* record, uint32_t flags) override;
    // The caller's text emptied; not supported.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    int32_t GetSerialText(char* buffer, uint32_t capacity, uint32_t flags) override;
    int32_t CachePasswordEntry(uint32_t level, uint32_t store) override;
    uint32_t HasPassword() override { return 0; }
    uint32_t PasswordCount() override { return 0; }
    int32_t GetFirmwareText(char*, uint32_t) override { return 1; }
    // The record zeroed but for its size word.
    int32_t PasswordProtection(void* record, uint32_t index) override;
    uint16_t GetChecksumType() override { return 0; }

    // A failure leaves the device as it was: 0x20000009 with the stream's path for a stream that ends early
    // or holds counts, sizes or slots it cannot hold (more than 14 slots, blocks longer than the file).
    int32_t LoadFromStream(FileStream& stream) override;
    int32_t SaveToStream(FileStream& stream) override;

    // The extended information the template holds, found by the request's model id (the kind, a device
    // type) and selector (the part); the request's kind is the caller's layout. A read answers as the
    // instrument's own read does: the bytes needed in sizeNeeded, and the entry count only when the
    // buffer took them all (else 0). Layout 0 reads the block in its stored layout, and the request's kind
    // then names that layout; the database group of the thermometer converts between its layouts 1, 2 and
    // 3. No block: nothing (sizeNeeded 0), but the database group in layout 2 or 3 gets its head alone. A
    // layout the group does not have: 0x20000036.
    int32_t GetExtendedInfo(void* request, uint32_t flags) override;
    // Stores the caller's entries (entryCount of them in its buffer of bufferSize bytes) and their texts
    // in the block of the same kind and part, or a new one. Layout 0 names no layout: 0x20000036. A
    // buffer that does not hold the entries, or a text in it that does not end inside it: 0x20000013.
    int32_t SetExtendedInfo(void* request, uint32_t flags) override;

    // The template-information record (up to 216 bytes) with its edit masks filled for the kind (0: the
    // template's own device type), and a copy of the extra block into the caller's (its size word kept).
    int32_t GetTemplateInfo(uint32_t kind, void* record, void* extra);
    // Stores the record (shorter ones zero-filled) and a copy of the extra block (its first u32 bytes).
    int32_t SetTemplateInfo(uint32_t unused, const void* record, const void* extra);

    // The device type the template was made from: the header record's second u32.
    uint32_t TemplateType() const;
    // The device type a request is answered for: the template's own; for a template made from no device (a
    // new one) the type the request's typed information record names, else the one its header record names.
    uint32_t AnsweredType(const InformationRequest& request) const;
    // The stored typed information record of the type; null when its slot is empty.
    const uint8_t* Slot(uint32_t type) const {
        return type < kSlotCount && !records_.slots[type].empty() ? records_.slots[type].data() : nullptr;
    }
    const std::vector<ExtendedInfoBlock>& ExtendedBlocks() const { return records_.blocks; }
    void AddExtendedBlock(ExtendedInfoBlock block) { records_.blocks.push_back(std::move(block)); }
    ExtendedInfoBlock* FindBlock(uint32_t kind, uint32_t part);

private:
    struct Records {
        uint8_t status[kStatusSize] = {};
        uint8_t header[kHeaderSize] = {};
        uint8_t record74[kRecord74Size] = {};
        std::vector<uint8_t> slots[kSlotCount];
        std::vector<ExtendedInfoBlock> blocks;
        uint8_t templateInfo[kTemplateInfoSize] = {};
        std::vector<uint8_t> extra;
    };
    bool LoadBasePart(FileStream& stream);
    static bool LoadRecords(FileStream& stream, Records& records);

    Records records_;
    std::vector<std::vector<uint8_t>> channels_; // in memory only
};

} // namespace kx
