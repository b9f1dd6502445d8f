#pragma once

#include <cstddef>
#include <cstdint>

// The record a caller passes to save a device's data as a text export: which format (the save kind),
// which data, how dates, times and temperatures are written and in which language. 148 bytes,
// little-endian; the stream keeps its own copy of it (FileStream::SaveRecord) and reads it field by field.
namespace kx {

struct SaveRecord {
    uint32_t size;        // the caller's record size
    uint32_t kind;        // save kind in the low 12 bits; kSaveKindUtf16 asks for UTF-16 text
    int32_t bias;         // time-zone bias in minutes (UTC = local time + bias)
    uint32_t selection;   // which thermometer data: 0 counts as 2, only 2 is exported
    char datePattern[64]; // date picture of date cells; empty: built from the locale
    char timePattern[64]; // time picture of time cells; empty: built from the locale
    uint16_t scale;       // 1 Celsius, 2 Fahrenheit, 8 Kelvin; anything else: the report's default
    uint16_t language;    // report language id, and the locale id of dates and times
};
static_assert(sizeof(SaveRecord) == 148);
static_assert(offsetof(SaveRecord, kind) == 4);
static_assert(offsetof(SaveRecord, bias) == 8);
static_assert(offsetof(SaveRecord, selection) == 12);
static_assert(offsetof(SaveRecord, datePattern) == 16);
static_assert(offsetof(SaveRecord, timePattern) == 80);
static_assert(offsetof(SaveRecord, scale) == 144);
static_assert(offsetof(SaveRecord, language) == 146);

constexpr uint32_t kSaveRecordSize = sizeof(SaveRecord);

// The save kinds (the low 12 bits of the kind field).
enum : uint32_t {
    kSaveKindMask = 0x0FFF,
    kSaveKindUtf16 = 0x1000,

    kSaveKindNative = 1,               // the native data file, not an export
    kSaveKindComma = 2,                // comma-delimited, every section
    kSaveKindFormatted = 3,            // columns padded with blanks
    kSaveKindSylk = 4,                 // SYLK spreadsheet, every section
    kSaveKindTab = 5,                  // TAB-delimited, every section
    kSaveKindCommaNoDateTime = 6,      // comma-delimited without the date and time columns
    kSaveKindCommaNoReading = 7,       // comma-delimited without the reading-number and elapsed columns
    kSaveKindSylkReadingsByNumber = 8, // SYLK: readings table only, without date and time columns
    kSaveKindSylkReadingsByDate = 9,   // SYLK: readings table only, without reading-number and elapsed
    kSaveKindTabNoDateTime = 10,       // TAB-delimited without the date and time columns
    kSaveKindTabNoReading = 11,        // TAB-delimited without the reading-number and elapsed columns
};

// The sections of a logger report. The export's variant argument is the complement of the sections it
// writes: the stream keeps the complement of the variant as its section mask.
enum : uint16_t {
    kSectionDateTime = 0x0001,      // date and time columns of the readings table
    kSectionReadingNumber = 0x0002, // reading-number and elapsed-time columns
    kSectionHeader = 0x0004,        // the header block with the statistics
    kSectionClosing = 0x0008,       // the periods out of specification after the readings table
};

// The field separators of the delimited exports.
constexpr char kSeparatorComma = ',';
constexpr char kSeparatorTab = '\t';

// The fields of a save record kept as bytes, read field by field (little-endian).
SaveRecord ReadSaveRecord(const uint8_t* bytes);

} // namespace kx
