#pragma once

#include "kxapi32a.h"
#include "platform/WallClock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a file manager shows of a data file in its properties view: a summary page and, when the file holds
// signatures, a page of them. Each page is a title and rows of a name and a value, every text in UTF-8; the
// file is only read, never written.
namespace kx {

struct PropertyRow {
    std::string name;
    std::string value;
};

struct PropertyPage {
    std::string title;
    std::vector<PropertyRow> rows;
};

// The pages of the data file at the path. The file is recognised by its contents with a connection record of
// its own for the file calls, then asked (after an unlock without password, whose answer does not matter)
// for its summary and its list of signatures:
// - "Summary" (report text 120) when the file gives a summary, with the rows of SummaryRows;
// - "Digital Signatures" (report text 121) when the list holds at least one signature, with the rows of
//   SignatureRows.
// A file that is not recognised, or that gives neither, has no pages; no error is reported anywhere. Texts are
// in the library's current report language. Never throws: what fails yields fewer pages.
std::vector<PropertyPage> BuildPropertyPages(const char* path);

// The labels of the summary rows.
enum class SummaryLabel {
    SerialNumber,
    ProductCode,
    HardwareVersion,
    Description,
    Supplier,
    InstrumentId,
    Started,
    Finished,
    Interval,
    FirstTaken,
    LastTaken,
    TotalTaken,
};

// A label in a report language, in UTF-8 (English for a language outside the nine).
const char* SummaryLabelText(SummaryLabel label, uint32_t language);

// Which summary layout a device type gets: 12 for the thermometer (type 7: serial number, product code,
// hardware version, description, then the first and last reading taken with seconds and how many there are),
// 11 for type 4 (serial number, instrument ID, product code, hardware version, the description labelled as the
// supplier, then start, finish and interval), 10 for every other type (as 11 without the instrument ID and
// with the description as such). Dates of start and finish are the user's long date, ", " and the user's time
// (without seconds on 10 and 11); a zero year leaves the value empty, and so does an interval of 0. The
// interval is written as a duration ("10 minutes"), the count in decimal.
uint32_t SummaryLayout(uint32_t deviceType);
std::vector<PropertyRow> SummaryRows(const KxFileSummary& summary, uint32_t language);

// One row per item record of the block (GetItems' records followed by their texts), in file order: the item
// text (the signer) as name, and as value "<Meaning>: <second text>, <Timestamp>: <time>" with the labels of
// report texts 123 and 124, the time being SignatureTimeText of the record's time.
std::vector<PropertyRow> SignatureRows(const uint8_t* block, uint32_t count, uint32_t language);

// A time of UTC as the local time of the machine's zone at that instant (the zone's rules for that date, not
// the offset in force today); nothing when the fields are no valid time.
std::optional<platform::CalendarTime> LocalTimeOfUtc(const KxDateTime& utc);

// The user's short date, " " and the user's time without seconds of LocalTimeOfUtc; empty when the time is
// not valid.
std::string SignatureTimeText(const KxDateTime& utc);

} // namespace kx
