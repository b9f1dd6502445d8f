#include "files/TextExport.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/Language.h"
#include "core/base/TemperatureUnits.h"
#include "core/settings/OptionsSettings.h"
#include "core/text/ReportTexts.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/DatePicture.h"
#include "platform/Locale.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace kx {

namespace {

// The pending text goes to the stream once it holds this much.
constexpr size_t kPendingLimit = 64 * 1024;

// The thermometer's readings group and its record layout with corrective actions.
constexpr uint32_t kThermometerType = 7;
constexpr uint32_t kReadingsSelector = 2;

// Texts of the reports, by number.
constexpr uint32_t kTextHigh = 109;
constexpr uint32_t kTextLow = 110;
constexpr uint32_t kTextOk = 111;
constexpr uint32_t kTextFirstHeading = 112; // "Date", then Time, Product, Process/Location, User
constexpr uint32_t kTextTemperatureHeading = 117;
constexpr uint32_t kTextOkHeading = 118;
constexpr uint32_t kTextCorrectiveHeading = 119;

// Limit flags of a check.
constexpr uint16_t kCheckAboveHigh = 0x0002;
constexpr uint16_t kCheckBelowLow = 0x0008;

bool IsLoggerType(uint32_t type) {
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 10:
    case 12:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

platform::CalendarTime CalendarOf(const KxDateTime& time) {
    platform::CalendarTime calendar;
    calendar.year = time.year;
    calendar.month = time.month;
    calendar.dayOfWeek = time.dayOfWeek;
    calendar.day = time.day;
    calendar.hour = time.hour;
    calendar.minute = time.minute;
    calendar.second = time.second;
    calendar.milliseconds = time.milliseconds;
    return calendar;
}

// A "%s" in a report text replaced by the argument (the first one only).
std::string Filled(std::string text, std::string_view argument) {
    if (const size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, argument);
    }
    return text;
}

} // namespace

TextExport::TextExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant)
    : FileStream(connection, saveRecord, variant), record_(ReadSaveRecord(FileStream::SaveRecord())) {}

TextExport::~TextExport() {
    FreeReportData();
}

int32_t TextExport::CheckHeader() {
    SetError(kErrorFileVersion, 0, Path());
    return 0;
}

uint16_t TextExport::GetExportScale() const {
    if (record_.scale == kScaleCelsius || record_.scale == kScaleFahrenheit || record_.scale == kScaleKelvin) {
        return record_.scale;
    }
    return GetOptionsSettings().api.temperatureScale;
}

uint32_t TextExport::PatternLocale() const {
    // The language field is taken as a locale id as it stands: a bare language id (the program sends 9)
    // names the language's main region, a full id such as 0x0409 names its own.
    return record_.language != 0 ? record_.language : GetOptionsSettings().lib.localeId;
}

uint32_t TextExport::CodePage() const {
    const uint16_t language = ReportLanguage() != 0 ? ReportLanguage() : GetCurrentLanguage();
    return ReportTextCodePage(language);
}

bool TextExport::PreparePatterns() {
    const uint32_t locale = PatternLocale();
    datePattern_.assign(record_.datePattern, strnlen(record_.datePattern, sizeof record_.datePattern));
    if (datePattern_.empty()) {
        std::string separator = platform::DateSeparatorOfLocaleId(locale).substr(0, 7);
        switch (platform::DateOrderOfLocaleId(locale)) {
        case platform::kDateOrderDayMonthYear:
            datePattern_ = "d" + separator + "MMM" + separator + "yyyy";
            break;
        case platform::kDateOrderYearMonthDay:
            datePattern_ = "yyyy" + separator + "MMM" + separator + "d";
            break;
        default:
            datePattern_ = "MMM" + separator + "d" + separator + "yyyy";
            break;
        }
    }
    timePattern_.assign(record_.timePattern, strnlen(record_.timePattern, sizeof record_.timePattern));
    if (timePattern_.empty()) {
        const std::string separator = platform::TimeSeparatorOfLocaleId(locale);
        timePattern_ = "HH" + separator + "mm" + separator + "ss";
    }
    lastDateText_.clear();
    lastTimeText_.clear();
    lastDate_ = {};
    lastTime_ = {};
    return true;
}

int32_t TextExport::SaveFromDevice(DeviceBase* device) {
    FreeReportData();
    bool done = false;
    if (device != nullptr && CollectDeviceInfo(*device)) {
        const uint32_t type = DeviceType();
        if (IsLoggerType(type)) {
            done = CollectLoggerReadings(*device) && WriteLoggerReport();
        } else if (type == kThermometerType) {
            done = CollectThermometerChecks(*device) && WriteThermometerReport();
        }
    }
    // Every byte must have reached the file: a full disk fails the export.
    done = FlushOutput() && done;
    FreeReportData();
    return done ? 1 : 0;
}

uint32_t TextExport::DeviceType() const {
    return platform::LoadLE32(versionRecord_ + 4);
}

void TextExport::FreeReportData() {
    checkBuffer_.reset();
    checks_ = nullptr;
    checkCount_ = 0;
    readingBuffers_.clear();
    readingCount_ = 0;
    infoRecord_.reset();
    channels_.reset();
    platform::StoreLE32(infoHeader_ + 4, 0);
    platform::StoreLE32(versionRecord_ + 4, 0);
}

bool TextExport::CollectDeviceInfo(DeviceBase& device) {
    if (device.Model() == nullptr || device.State() == nullptr) {
        return false;
    }
    std::memset(versionRecord_, 0, sizeof versionRecord_);
    platform::StoreLE32(versionRecord_, kVersionRecordSize);
    if (device.GetVersionInfo(versionRecord_, 0) == 0) {
        return false;
    }
    std::memset(infoHeader_, 0, sizeof infoHeader_);
    std::memset(logBlock_, 0, sizeof logBlock_);
    platform::StoreLE32(infoHeader_, sizeof infoHeader_);
    platform::StoreLE32(logBlock_, sizeof logBlock_);

    constexpr uint32_t kChannelBytes = kChannelCount * ChannelRecord::kSize;
    channels_.reset(new (std::nothrow) ChannelRecord[kChannelCount]);
    if (!channels_) {
        SetError(kErrorOutOfMemory, kChannelBytes);
        return false;
    }
    const uint16_t scale = GetExportScale();
    void* channelPointers[kChannelCount];
    for (int i = 0; i < kChannelCount; ++i) {
        std::memset(&channels_[i], 0, sizeof(ChannelRecord));
        channels_[i].size = ChannelRecord::kSize;
        for (ChannelRecordEntry& entry : channels_[i].entries) {
            entry.scale = scale; // the device delivers limits and ranges in the export scale
        }
        channelPointers[i] = &channels_[i];
    }
    if (!AllocInfoRecord(Connection(), infoRecord_, DeviceType())) {
        channels_.reset();
        return false;
    }
    InformationRequest request;
    request.information = infoHeader_;
    request.download = logBlock_;
    request.channels = channelPointers;
    request.display = infoRecord_.get();
    request.channelCount = kChannelCount;
    if (device.GetInfo(&request, 0) == 0) {
        infoRecord_.reset();
        channels_.reset();
        return false;
    }
    return true;
}

bool TextExport::CollectThermometerChecks(DeviceBase& device) {
    const uint32_t selection = record_.selection == 0 ? 2 : record_.selection;
    ExtendedInfoRequest request;
    request.modelId = kThermometerType;
    request.selector = selection;
    request.kind = selection == 1 ? 3 : selection == 2 ? 2 : 1;
    if (device.GetExtendedInfo(&request, 0) == 0) {
        return false;
    }
    const uint32_t size = request.sizeNeeded;
    if (size == 0) {
        return true; // nothing recorded: the report then has no checks to write
    }
    const size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    checkBuffer_.reset(new (std::nothrow) std::max_align_t[units]);
    if (!checkBuffer_) {
        SetError(kErrorOutOfMemory, size);
        return false;
    }
    std::memset(checkBuffer_.get(), 0, units * sizeof(std::max_align_t));
    request.buffer = checkBuffer_.get();
    request.bufferSize = size;
    if (device.GetExtendedInfo(&request, 0) == 0) {
        checkBuffer_.reset();
        return false;
    }
    // Only the records that lie wholly inside the buffer are read.
    const size_t fitting = size / sizeof(KxReadingRecordEx);
    checks_ = reinterpret_cast<const KxReadingRecordEx*>(checkBuffer_.get());
    checkCount_ = selection == kReadingsSelector ? std::min<size_t>(request.entryCount, fitting) : 0;
    return true;
}

bool TextExport::CollectLoggerReadings(DeviceBase&) {
    return false;
}

bool TextExport::ThermometerReportAllowed() const {
    return (record_.selection == 0 || record_.selection == kReadingsSelector) && checkCount_ > 0;
}

uint16_t TextExport::ThermometerScale() const {
    const uint16_t first = checkCount_ > 0 ? checks_[0].reading.scale : 0;
    uint16_t target = record_.scale != 0 ? record_.scale : first;
    if (target != kScaleCelsius && target != kScaleFahrenheit && target != kScaleKelvin) {
        target = first;
    }
    return target;
}

double TextExport::CheckTemperature(size_t index) const {
    // Each check is converted from its own scale; a value that cannot be converted stays as it is.
    double value = checks_[index].reading.temperature;
    ConvertTemperature(value, ThermometerScale(), checks_[index].reading.scale);
    return value;
}

std::vector<std::string> TextExport::ThermometerHeadings() const {
    std::vector<std::string> headings;
    for (uint32_t n = kTextFirstHeading; n < kTextTemperatureHeading; ++n) {
        headings.push_back(ReportText(n));
    }
    const uint32_t unitText = UnitTextNumber(ThermometerScale());
    headings.push_back(Filled(ReportText(kTextTemperatureHeading), unitText != 0 ? ReportText(unitText) : ""));
    headings.push_back(ReportText(kTextOkHeading));
    headings.push_back(ReportText(kTextCorrectiveHeading));
    return headings;
}

std::string TextExport::StatusText(const KxReadingRecordEx& check) const {
    if ((check.reading.flags & kCheckAboveHigh) != 0) {
        return ReportText(kTextHigh);
    }
    if ((check.reading.flags & kCheckBelowLow) != 0) {
        return ReportText(kTextLow);
    }
    return ReportText(kTextOk);
}

std::string TextExport::ReportText(uint32_t n) const {
    return GetLanguageString(n, ReportLanguage() != 0 ? ReportLanguage() : GetCurrentLanguage());
}

std::string TextExport::DateText(const KxDateTime& time) {
    if (lastDateText_.empty() || time.year != lastDate_.year || time.month != lastDate_.month ||
        time.day != lastDate_.day || time.dayOfWeek != lastDate_.dayOfWeek) {
        lastDate_ = time;
        lastDateText_ = platform::FormatDatePicture(datePattern_, CalendarOf(time), PatternLocale(), CodePage());
    }
    return lastDateText_;
}

std::string TextExport::TimeText(const KxDateTime& time) {
    if (lastTimeText_.empty() || time.hour != lastTime_.hour || time.minute != lastTime_.minute ||
        time.second != lastTime_.second || time.milliseconds != lastTime_.milliseconds) {
        lastTime_ = time;
        lastTimeText_ = platform::FormatTimePicture(timePattern_, CalendarOf(time), PatternLocale(), CodePage());
    }
    return lastTimeText_;
}

std::string TextExport::FixedText(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 15));
    return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string{};
}

void TextExport::Reserve(size_t bytes) {
    if (pending_.size() + bytes > kPendingLimit && !pending_.empty()) {
        static_cast<void>(FlushOutput());
    }
}

bool TextExport::FlushOutput() {
    if (!pending_.empty()) {
        if (!writeFailed_ && !Write(pending_.data(), static_cast<uint32_t>(pending_.size()))) {
            writeFailed_ = true;
        }
        pending_.clear();
    }
    if (!writeFailed_ && IsOpen() && !Flush()) {
        writeFailed_ = true;
    }
    return !writeFailed_;
}

void TextExport::PutBytes(std::string_view bytes) {
    Reserve(bytes.size());
    pending_.append(bytes);
}

bool TextExport::PutText(std::string_view text) {
    if (!Utf16()) {
        PutBytes(text);
        return true;
    }
    if (text.empty()) {
        return true;
    }
    const std::optional<std::u16string> wide = platform::ToUtf16Decomposed(text, CodePage());
    if (!wide) {
        return false;
    }
    Reserve(wide->size() * 2);
    for (const char16_t unit : *wide) {
        pending_.push_back(static_cast<char>(unit & 0xFF));
        pending_.push_back(static_cast<char>(unit >> 8));
    }
    return true;
}

void TextExport::PutCharacter(char character, size_t count) {
    if (!Utf16()) {
        Reserve(count);
        pending_.append(count, character);
        return;
    }
    Reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        pending_.push_back(character);
        pending_.push_back('\0');
    }
}

void TextExport::PutLineEnd() {
    PutCharacter('\r');
    PutCharacter('\n');
}

void TextExport::PutByteOrderMark() {
    PutBytes("\xFF\xFE");
}

} // namespace kx
