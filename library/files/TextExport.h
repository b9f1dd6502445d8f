#pragma once

#include "core/base/FileStream.h"
#include "core/base/InfoRecord.h"
#include "core/channels/ChannelRecord.h"
#include "files/SaveRecord.h"
#include "kxapi32a.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The shared part of the three text exports (SYLK, delimited and formatted text): a write-only file that
// turns what a device object holds into a report. SaveFromDevice collects the data first (the check
// records of the handheld thermometer, or a logger's information, channels and readings), then the format's
// writer lays it out. The rules every writer follows live here: the date and time pictures, the export
// scale, the report language and its code page, and 8-bit or UTF-16 output.
//
// Output goes through a pending text that is handed to the stream in large pieces; the first write that
// fails is remembered, and an export whose bytes did not all reach the file fails.
namespace kx {

class DeviceBase;

class TextExport : public FileStream {
public:
    // The variant is the complement of the logger report's sections (see SaveRecord.h).
    TextExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant);
    ~TextExport() override;

    // The whole export of one device object: collect, write the report, free what was collected. Non-zero
    // only when the collection, the writer and every write succeeded.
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
    std::string StatusText(const KxReadingRecordEx& check) const;

    // --- texts ---
    // Report text n in the report language (the library's current language when it has none).
    std::string ReportText(uint32_t n) const;
    std::string DateText(const KxDateTime& time);
    std::string TimeText(const KxDateTime& time);
    // A number with a fixed count of decimals, never through the process locale.
    static std::string FixedText(double value, int decimals);
    static std::string_view TextOf(const char* text) { return text == nullptr ? std::string_view{} : text; }
    bool Utf16() const { return (record_.kind & kSaveKindUtf16) != 0; }
    // The 8-bit code page of the texts: the report language's.
    uint32_t CodePage() const;
    // The locale of dates and times: the record's language field, else the library's option.
    uint32_t PatternLocale() const;

    // --- output ---
    // Bytes as they stand.
    void PutBytes(std::string_view bytes);
    // A text: 8-bit as it stands, or converted to UTF-16 (accents decomposed); false, with nothing
    // written, when it cannot be converted.
    bool PutText(std::string_view text);
    // One character of the format (a blank, separator or quote), in the output's encoding.
    void PutCharacter(char character, size_t count = 1);
    void PutLineEnd();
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
    uint32_t readingCount_ = 0;
    uint32_t DeviceType() const;

private:
    void Reserve(size_t bytes);

    kx::SaveRecord record_{};
    std::string datePattern_;
    std::string timePattern_;

    std::unique_ptr<std::max_align_t[]> checkBuffer_; // the device's answer: records, then their texts
    const KxReadingRecordEx* checks_ = nullptr;
    size_t checkCount_ = 0;

    std::string pending_;
    bool writeFailed_ = false;

    // The last date and time written, with their texts: rows of one day repeat them.
    KxDateTime lastDate_{};
    std::string lastDateText_;
    KxDateTime lastTime_{};
    std::string lastTimeText_;
};

} // namespace kx
