#pragma once

#include "core/base/FileStream.h"
#include "core/base/InfoRecord.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/ReadingTable.h"
#include "files/SaveRecord.h"
#include "kxapi32a.h"
#include "platform/DatePicture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The shared part of the three text exports (SYLK, delimited and formatted text): a write-only file that
// turns what a device object holds into a report. SaveFromDevice collects the data first (the check
// records of the handheld thermometer, or a logger's information, channels and readings), then the format's
// writer lays it out. The rules every writer follows live here: the date and time pictures, the export
// scale, the report language, and the text encoding.
//
// Every text is taken into UTF-8 where it enters the report: report texts (and the durations, zones and
// ranges composed from them) from their language's code page, the instrument's texts and the caller's
// pictures from the code page the program shows them in. The 8-bit output is that UTF-8, the UTF-16
// output is converted from it, so a file never mixes two encodings.
//
// Output goes through a buffer that is handed to the stream in large pieces; the first write that
// fails is remembered, and an export whose bytes did not all reach the file fails.
namespace kx {

class Channel;
class DeviceBase;

// The fields of a logger's records that the report reads, where every logger family fills them. The
// information (status) record (264 bytes): u32 size, u32 record kind at 4, u16 flag word at 24 (bit 0 the
// battery is reported, bit 11 times carry no zone), u16 battery percentage at 26, i32 time shift of the
// logger's zone in seconds at 44, 16-byte serial text at 52, 32-byte description text at 68. The trip number
// is read as a u32 at 160, in the long form's room before the model name, which no family fills yet (the
// line shows 0). The readings header (56 bytes): u32 size, u16 logged channels at 6, u32 readings per channel
// at 12, u32 interval in seconds at 16, the time of reading 0 (the oldest one held) at 20. A type 4
// information record holds the instrument id text at 20.
namespace logger_fields {
constexpr uint32_t kRecordKind = 4;
constexpr uint32_t kFlags = 24;
constexpr uint32_t kBatteryPercent = 26;
constexpr uint32_t kZoneShift = 44;
constexpr uint32_t kSerial = 52;
constexpr uint32_t kSerialLength = 16;
constexpr uint32_t kDescription = 68;
constexpr uint32_t kDescriptionLength = 32;
constexpr uint32_t kTripNumber = 160;
constexpr uint32_t kChannelCount = 6;
constexpr uint32_t kReadingCount = 12;
constexpr uint32_t kInterval = 16;
constexpr uint32_t kFirstReading = 20;
constexpr uint32_t kInstrumentId = 20;
constexpr uint32_t kInstrumentIdLength = 32;
constexpr uint16_t kBatteryReported = 0x0001;
constexpr uint16_t kTimesWithoutZone = 0x0800;
} // namespace logger_fields

// A logger report's content, the same for every format; each writer lays it out in its own way.
struct LoggerReport {
    struct Line {
        std::string label; // empty on a line that continues the label above
        std::string value;
        std::optional<uint64_t> whole; // the value as a whole number (the trip number)
        // Whether the value sets the width of the formatted report's value column: only the instrument id
        // and the channel ranges do; the others stand last on their lines and may run past the column.
        bool widensValue = false;
    };
    struct ChannelColumn {
        uint32_t index = 0;
        std::string name;
        int decimals = 0;
        bool hasStatistics = false;
        std::vector<std::string> periods; // empty: none
    };
    std::vector<Line> header;
    std::vector<ChannelColumn> channels; // the enabled ones
    std::string statisticsLabels[3];
    // The labels of "Active" and "Spec.", and every label the formatted report's label column must hold,
    // whether written or not: it gets the same width for every logger of the record kind.
    std::string activeLabel;
    std::string specLabel;
    std::vector<std::string> labelTexts;
    std::string readingHeading;
    std::string elapsedHeading;
    std::string dateHeading;
    std::string timeHeading;
    std::string closingHeading;
    std::string noPeriods;
    uint32_t elapsedStep = 0; // elapsed units per reading
    uint32_t interval = 0;
    KxDateTime start{};
    uint32_t readings = 0;
};

class TextExport : public FileStream {
public:
    // The variant is the complement of the logger report's sections (see SaveRecord.h).
    TextExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant);
    ~TextExport() override;

    // The whole export of one device object: collect, write the report, free what was collected. Non-zero
    // only when the collection, the writer and every write succeeded. Every failure has a reason, with the
    // path as context where the export gives it: a thermometer selection other than 0 and 2 is refused with
    // 0x20000036 (the selection as extended value), a thermometer without readings gives 0x2000000D, and a
    // device the exports have no report for 0x20000036.
    int32_t SaveFromDevice(DeviceBase* device) override;
    // An export never writes into a file that holds anything: 0x2000000F with the path.
    int32_t CheckHeader() override;

    // Fills the date and time pictures from the save record, or from the locale when the record has none.
    bool PreparePatterns();
    // The record's scale when it is Celsius, Fahrenheit or Kelvin, else the library's option.
    uint16_t GetExportScale() const;

    const std::string& DatePattern() const { return datePattern_; }
    const std::string& TimePattern() const { return timePattern_; }
    // The save record as the stream keeps it.
    const kx::SaveRecord& Record() const { return record_; }
    // Hands the pending text to the stream and flushes it; false when any write of the export failed.
    bool FlushOutput();
    // The columns a text takes: one per character, two for an East Asian wide one (as many as its bytes in
    // the report texts' 8-bit code pages).
    static size_t TextWidth(std::string_view text);

protected:
    // Collection steps; each records why it failed.
    virtual void FreeReportData();
    virtual bool CollectDeviceInfo(DeviceBase& device);
    virtual bool CollectLoggerReadings(DeviceBase& device);
    virtual bool CollectThermometerChecks(DeviceBase& device);
    // The writers of each format.
    virtual bool WriteLoggerReport() = 0;
    virtual bool WriteThermometerReport() = 0;

    // --- the thermometer's check records ---
    size_t CheckCount() const { return checkCount_; }
    const KxReadingRecordEx& Check(size_t index) const { return checks_[index]; }
    // False (nothing of its own recorded) for a selection other than 0 and 2, or when there are no checks.
    bool ThermometerReportAllowed() const;
    // The scale the temperatures are written in, and a check's temperature converted to it.
    uint16_t ThermometerScale() const;
    double CheckTemperature(size_t index) const;
    // The eight headings of the thermometer report, the temperature heading carrying the unit.
    std::vector<std::string> ThermometerHeadings() const;
    // "High", "Low" or "Ok" by the check's limit flags.
    const std::string& StatusText(const KxReadingRecordEx& check);

    // --- a logger's readings ---
    // The content of the logger report from the collected data. The labels of the second set (the one of
    // record kind 4) go with device type 4, or with record kind 4 when labelsByRecordKind is set.
    LoggerReport BuildLoggerReport(bool labelsByRecordKind = false);
    // Statistics row 0 (average), 1 (highest) or 2 (lowest) of a channel.
    double Statistic(uint32_t channel, int row) const;
    // The reading of a channel, and the time of a reading (the start advanced by the interval per row).
    double Reading(uint32_t channel, uint32_t index) const;
    KxDateTime ReadingTime(const LoggerReport& report, uint32_t index) const;

    // --- texts, all in UTF-8 ---
    // Report text n in the report language (the library's current language when it has none).
    std::string ReportText(uint32_t n) const;
    // A text composed in the report texts' code page (durations, zones, ranges, channel names and units).
    std::string FromReportCodePage(std::string_view text) const;
    // A text of the instrument's or the caller's. The view stays valid until the next call.
    std::string_view InstrumentText(std::string_view text);
    std::string_view CheckText(const char* text) { return InstrumentText(TextOf(text)); }
    // The texts stay valid until the next call of the same function.
    const std::string& DateText(const KxDateTime& time);
    const std::string& TimeText(const KxDateTime& time);
    // A number with a fixed count of decimals, never through the process locale.
    static std::string FixedText(double value, int decimals);
    static std::string_view TextOf(const char* text) { return text == nullptr ? std::string_view{} : text; }
    bool Utf16() const { return (record_.kind & kSaveKindUtf16) != 0; }
    // The 8-bit code page of the report texts: the report language's.
    uint32_t CodePage() const;
    // The locale of dates and times: the record's language field, else the library's option.
    uint32_t PatternLocale() const;

    // --- output ---
    // Bytes as they stand.
    void PutBytes(std::string_view bytes);
    // A UTF-8 text: as it stands, or converted to UTF-16 (accents decomposed); false, with nothing written,
    // when it cannot be converted.
    bool PutText(std::string_view text);
    // UTF-8 text between two quote characters, as it stands, after the separator unless it is '\0'.
    void PutQuoted(std::string_view text, char separator = '\0');
    // One character of the format (a blank, separator or quote), in the output's encoding.
    void PutCharacter(char character, size_t count = 1);
    void PutLineEnd();
    // The byte-order mark of the output's encoding: EF BB BF in UTF-8, FF FE in UTF-16.
    void PutByteOrderMark();

    // --- a logger's collected data ---
    static constexpr int kChannelCount = 16;
    static constexpr uint32_t kVersionRecordSize = 22;
    uint8_t versionRecord_[kVersionRecordSize] = {};
    uint8_t infoHeader_[264] = {};
    uint8_t logBlock_[56] = {};
    std::unique_ptr<ChannelRecord[]> channels_;
    InfoRecordPtr infoRecord_;
    std::vector<std::vector<uint8_t>> readingBuffers_; // per channel: 10 bytes per reading
    std::vector<const Channel*> channelObjects_;       // the device's, per channel
    ReadingTable readingTable_;
    uint32_t readingCount_ = 0;
    uint32_t DeviceType() const;

private:
    // Room for count more bytes in the output buffer, after handing what it holds to the stream when it is
    // full; null when they must go to the stream directly (more than the buffer holds, or no buffer).
    char* Room(size_t count);
    void HandOver();
    void WriteDirect(const char* bytes, size_t count);

    kx::SaveRecord record_{};
    std::string instrumentText_; // the last instrument text converted
    std::string datePattern_;
    std::string timePattern_;

    // A zeroed block for the device's answer. A large one is mapped straight from the system in huge pages
    // where the system gives them: the device fills it in one pass, and a million checks would otherwise
    // take a page fault every 4 KiB.
    struct BlockDeleter {
        size_t mappedSize; // 0: from calloc
        void operator()(void* block) const;
    };
    using Block = std::unique_ptr<void, BlockDeleter>;
    static Block AllocateZeroed(size_t size);
    Block checkBuffer_; // the device's answer: records, then their texts
    const KxReadingRecordEx* checks_ = nullptr;
    size_t checkCount_ = 0;

    std::unique_ptr<char[]> out_; // the output buffer, handed to the stream when full
    size_t outUsed_ = 0;
    bool writeFailed_ = false;

    // The pictures read once per report, and the last date and time written with their texts: rows of one
    // day repeat them.
    std::string statusTexts_[3]; // "High", "Low", "Ok", looked up once
    std::optional<platform::PreparedPicture> datePicture_;
    std::optional<platform::PreparedPicture> timePicture_;
    KxDateTime lastDate_{};
    std::string lastDateText_;
    KxDateTime lastTime_{};
    std::string lastTimeText_;
};

} // namespace kx
