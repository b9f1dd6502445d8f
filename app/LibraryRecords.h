#pragma once

#include "kxapi32a.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The records the program hands to the device library, as the program uses them: their sizes and the places of
// the fields it reads or sets. Records without pointers keep fixed sizes and offsets; records that hold pointers
// take the public header's structs and size constants. Every record starts with its own u32 size, which the
// library checks before it writes anything.
namespace kx::app {

// About record: zero-terminated serial-number text at byte 8 (16 bytes wide), description text at byte 24 (to
// the end of the record).
constexpr uint32_t kAboutRecordSize = 152;
constexpr size_t kAboutSerialOffset = 8;
constexpr size_t kAboutSerialWidth = 16;
constexpr size_t kAboutDescriptionOffset = 24;
constexpr size_t kAboutDescriptionWidth = kAboutRecordSize - kAboutDescriptionOffset;
static_assert(kAboutRecordSize == KX_ABOUT_RECORD_SIZE);

// Version record: u32 device type at byte 4, u16 hardware family at byte 8, u16 firmware revision at byte 10.
constexpr uint32_t kVersionRecordSize = 22;
constexpr size_t kVersionDeviceTypeOffset = 4;
constexpr size_t kVersionHardwareFamilyOffset = 8;
constexpr size_t kVersionFirmwareRevisionOffset = 10;
static_assert(kVersionRecordSize == KX_VERSION_RECORD_SIZE);

// Device types the version record reports: the handheld thermometer, and a template or a file.
constexpr uint32_t kDeviceTypeThermometer = 7;
constexpr uint32_t kDeviceTypeTemplate = 0xF000;

// File attribute record: the file kind code is its third u32. Its low 16 bits are 1 for a recognised file; its
// high 16 bits tell the format.
constexpr uint32_t kFileAttributesSize = 16;
constexpr size_t kFileAttributesKindOffset = 8;
constexpr uint32_t kFileKindRecognised = 1;
constexpr uint32_t kFileFormatDataFile = 0x10;
constexpr uint32_t kFileFormatTemplateFile = 0x20;
constexpr uint32_t FileKindRecognition(uint32_t kindCode) {
    return kindCode & 0xFFFFu;
}
constexpr uint32_t FileKindFormat(uint32_t kindCode) {
    return kindCode >> 16;
}

// Save record, zeroed before use: size, save kind (SaveKind), extra value; the rest is filled by the readings
// window.
constexpr uint32_t kSaveRecordSize = 148;
constexpr size_t kSaveRecordKindOffset = 4;
constexpr size_t kSaveRecordExtraOffset = 8;

// The API parameter record (size, retry count, temperature scale) is the header's struct.
constexpr uint32_t kApiParamsSize = sizeof(KxApiParams);
static_assert(kApiParamsSize == 8 && offsetof(KxApiParams, temperatureScale) == 6);

// Temperature scales of the API parameters and the records: TemperatureScale (app/AppGlobals.h).

// The information records of the thermometer that the device editor reads and writes in one call: information,
// settings, file, channels, display and limits.
constexpr uint32_t kInformationRecordSize = 264;
constexpr uint32_t kSettingsRecordSize = 74;
constexpr uint32_t kFileRecordSize = 56;
constexpr uint32_t kChannelRecordSize = 1876;
constexpr uint32_t kDisplayRecordSize = 106;
constexpr uint32_t kLimitsRecordSize = 40;

// The settings record as the thermometer fills it: the size of its readings memory in bytes (u32 at byte 4), the
// readings it holds (u32 at byte 30) and how many that memory holds (u32 at byte 34).
constexpr size_t kSettingsReadingsAreaOffset = 4;
constexpr size_t kSettingsReadingCountOffset = 30;
constexpr size_t kSettingsReadingCapacityOffset = 34;

// Template information record (no pointers) and the thermometer's extra block that goes with it.
constexpr uint32_t kTemplateInfoSize = 216;
constexpr uint32_t kTemplateExtraSize = 6;
static_assert(kTemplateInfoSize == KX_TEMPLATE_INFO_SIZE);

// Records that hold pointers: their natural 64-bit layouts, as the library checks them.
constexpr uint32_t kDatabaseHeaderSize = KX_DATABASE_HEADER_SIZE;
constexpr uint32_t kDatabaseRecordSize = KX_DATABASE_RECORD_SIZE;
constexpr uint32_t kDatabaseRecordExSize = KX_DATABASE_RECORD_EX_SIZE;
constexpr uint32_t kReadingRecordSize = KX_READING_RECORD_SIZE;
constexpr uint32_t kReadingRecordExSize = KX_READING_RECORD_EX_SIZE;
constexpr uint32_t kUserRecordSize = KX_USER_RECORD_SIZE;

// A zeroed record of Size bytes whose first u32 holds its size, ready to hand to the library.
template <uint32_t Size> struct SizedRecord {
    static_assert(Size >= sizeof(uint32_t));
    alignas(8) std::array<uint8_t, Size> bytes{};

    SizedRecord() {
        const uint32_t size = Size;
        std::memcpy(bytes.data(), &size, sizeof(size));
    }
    void* Data() { return bytes.data(); }
    const void* Data() const { return bytes.data(); }
};

// The fields of a record in memory, at a byte offset; the caller keeps the field inside the record.
inline uint32_t RecordU32(const void* record, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}
inline uint16_t RecordU16(const void* record, size_t offset) {
    uint16_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}
inline void SetRecordU16(void* record, size_t offset, uint16_t value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}
inline void SetRecordU32(void* record, size_t offset, uint32_t value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}

// The text of a fixed-width field: up to its first zero byte, and never more than width bytes, so a field the
// library filled to the brim without a terminator is read only to its end.
inline std::string RecordText(const void* record, size_t offset, size_t width) {
    const char* begin = static_cast<const char*>(record) + offset;
    const char* end = std::find(begin, begin + width, '\0');
    return std::string(begin, end);
}

// The text a pointer of a block's record names (blocks the library fills hold their texts behind the records):
// empty for a null pointer, for one that does not point into the block, and for a text whose terminator is not
// inside the block.
inline std::string BlockText(const uint8_t* block, size_t size, const char* pointer) {
    if (pointer == nullptr || block == nullptr) {
        return {};
    }
    // Compared as addresses: a pointer the library wrote may point anywhere.
    const auto begin = reinterpret_cast<uintptr_t>(block);
    const auto at = reinterpret_cast<uintptr_t>(pointer);
    if (at < begin || at - begin >= size) {
        return {};
    }
    const size_t offset = at - begin;
    const void* end = std::memchr(block + offset, '\0', size - offset);
    if (end == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(block + offset),
                       static_cast<const uint8_t*>(end) - (block + offset));
}

} // namespace kx::app
