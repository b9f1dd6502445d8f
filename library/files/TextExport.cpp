/*
 * Gathers a device's information and readings and offers derived export classes the texts, numbers
 * and buffered output from which they write a report. SaveFromDevice drives it: it collects the
 * device information, picks the logger or thermometer path by device type, fetches the readings,
 * calls the derived class's report writer, flushes, and frees the collected data. Texts are turned
 * into UTF-8 on the way in, from the instrument's or the report language's code page, and PutText
 * turns them into UTF-16 where the file needs it. Output collects in one 64 KiB buffer, and a
 * failed write is remembered until FlushOutput reports it. The collected data is valid only
 * between the collecting step and FreeReportData.
 */
#include "files/TextExport.h"

#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/Language.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/settings/OptionsSettings.h"
#include "core/text/DurationText.h"
#include "core/text/ReportDates.h"
#include "core/text/ReportTexts.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/DatePicture.h"
#include "platform/Locale.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <sys/mman.h>

namespace kx {

namespace {

// The pending text goes to the stream once it holds this much.
constexpr size_t kPendingLimit = 64 * 1024;

// The thermometer's readings group and its record layout with corrective actions.
constexpr uint32_t kThermometerType = 7;
constexpr uint32_t kReadingsSelector = 2;

// A logger's readings: no recent count, the range is given.
constexpr uint32_t kAllReadings = 0xFFFFFFFFu;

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

// Decides in SaveFromDevice whether the logger path is taken. A type that is neither listed here
// nor the thermometer ends with kErrorNotSupported.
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
    // A text without the placeholder comes back unchanged and the argument is dropped.
    if (const size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, argument);
    }
    return text;
}

// The largest 64-bit number has 20 digits, so the buffer cannot run out.
std::string Decimal(uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The characters 0x80-0x9F of the instrument's code page (Western, 1252); 0xA0-0xFF are those of Latin-1.
// The five bytes the code page leaves undefined stand for the control characters of the same number, as
// the system's own conversion reads them, so that no instrument text fails to convert.
constexpr char16_t kWesternHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
static_assert(kInstrumentTextCodePage == 1252);

// Writes one to three bytes, so it serves only code points below 0x10000; the Western table and
// Latin-1 stay far below that. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// Lets the conversions return plain texts untouched. An empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if ((c & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

// Whether a character takes two columns: the East Asian wide and full-width ranges (a double-byte
// character of the Japanese code page), the half-width forms excepted.
bool IsWide(char32_t point) {
    return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF && point != 0x303F) ||
           (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
           (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
           (point >= 0xFFE0 && point <= 0xFFE6) || point >= 0x20000;
}

// A text field of a record, up to its first zero byte.
std::string Field(const uint8_t* bytes, size_t length) {
    // A field filled to its last byte has no zero, so the length bounds the search.
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, length));
}

// A report text with its conversions filled in order: %s takes a text, %lu and %hu a whole number, %.*f
// a value with its count of decimals. Written here rather than by printf, whose numbers follow the
// process locale.
struct FormatArgument {
    // Which member is read depends on the conversion letter, not on how the argument was made: %s
    // on a Whole argument gives an empty text.
    std::string text;
    double value = 0;
    int decimals = 0;
    uint64_t whole = 0;
};

// Each conversion except %% takes the next argument, and one beyond the list reads as an empty
// text or zero. "%lu (%s)" with Whole(5) and Text("x") gives "5 (x)". A lone % at the end is
// copied.
std::string Format(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        size_t end = i + 1;
        // Flags, width, precision and the length letters l and h come before the conversion letter.
        while (end < format.size() && std::strchr("sfduic%", format[end]) == nullptr) {
            ++end;
        }
        // No conversion letter follows any more, so the rest is copied as it stands.
        if (end >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char conversion = format[end];
        const FormatArgument argument = next < arguments.size() ? arguments[next] : FormatArgument{};
        if (conversion == '%') {
            out.push_back('%');
        } else {
            ++next;
            if (conversion == 's') {
                out += argument.text;
            } else if (conversion == 'f') {
                // Enough for the largest double: 309 digits, a sign, a point and at most 15
                // decimals.
                char buffer[400];
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, argument.value,
                                                  std::chars_format::fixed, std::clamp(argument.decimals, 0, 15));
                out.append(buffer, result.ec == std::errc{} ? result.ptr : buffer);
            } else {
                out += Decimal(argument.whole);
            }
        }
        // Steps onto the conversion letter; the loop's own increment then moves past it.
        i = end;
    }
    return out;
}

FormatArgument Text(std::string text) {
    FormatArgument argument;
    argument.text = std::move(text);
    return argument;
}
FormatArgument Whole(uint64_t value) {
    FormatArgument argument;
    argument.whole = value;
    return argument;
}
FormatArgument Value(double value, int decimals) {
    FormatArgument argument;
    argument.value = value;
    argument.decimals = decimals;
    return argument;
}

} // namespace

TextExport::TextExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant)
    : FileStream(connection, saveRecord, variant), readingTable_(connection),
      record_(ReadSaveRecord(FileStream::SaveRecord())) {}

// Frees the report data only. Text still waiting in the output buffer is not written here; that
// takes FlushOutput.
TextExport::~TextExport() {
    FreeReportData();
}

// Exports are only written, so checking one for loading is refused with the path.
int32_t TextExport::CheckHeader() {
    SetError(kErrorFileVersion, 0, Path());
    return 0;
}

// A scale in the save record that is none of the three falls back to the library's setting, while
// ThermometerScale falls back to the first check's scale.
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

// The result views either the argument or instrumentText_, which the next non-ASCII call
// overwrites. Copy it before calling again and before a temporary argument goes away; the report
// code does so within one expression.
std::string_view TextExport::InstrumentText(std::string_view text) {
    if (IsAscii(text)) {
        return text;
    }
    instrumentText_.clear();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Three cases: below 0x80 the byte stands for itself, 0x80 to 0x9F go through the table,
        // and from 0xA0 on the byte is its own code point. Byte 0x80 becomes 0x20AC, byte 0xE9
        // becomes C3 A9 in UTF-8.
        AppendUtf8(instrumentText_, byte < 0x80 ? byte : byte < 0xA0 ? kWesternHigh[byte - 0x80] : byte);
    }
    return instrumentText_;
}

// Converts the text as a whole first; only when that fails is it taken byte by byte, so one bad
// byte costs the other non-ASCII characters too.
std::string TextExport::FromReportCodePage(std::string_view text) const {
    if (IsAscii(text)) {
        return std::string(text);
    }
    if (std::optional<std::string> converted = platform::ConvertText(text, CodePage(), platform::kCodePageUtf8)) {
        return *std::move(converted);
    }
    // Not valid in its code page: each byte that is no character of it becomes a question mark.
    std::string out;
    for (const char c : text) {
        out.push_back((c & 0x80) == 0 ? c : '?');
    }
    return out;
}

// Counts display columns of a UTF-8 text, which differ from both its bytes and its characters. The
// three bytes E6 97 A5 are the one character 0x65E5 and take two columns.
size_t TextExport::TextWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A stray continuation byte (0x80 to 0xBF) counts as a character of one byte, so the loop
        // moves forward on malformed text too.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Keeps the payload bits of the lead byte: five for a length of 2, four for 3, three for
        // 4.
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The second condition stops at the end of a text cut inside a character.
        for (size_t k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // Combining marks take no column of their own.
        if (!(point >= 0x0300 && point <= 0x036F)) {
            width += IsWide(point) ? 2 : 1;
        }
        i += length;
    }
    return width;
}

uint32_t TextExport::CodePage() const {
    // Without a report language the texts come from the library's current language, so they are read in
    // that language's code page rather than in a fixed one that would garble, say, Japanese texts.
    const uint16_t language = ReportLanguage() != 0 ? ReportLanguage() : GetCurrentLanguage();
    return ReportTextCodePage(language);
}

// Takes the caller's date and time pictures, or builds them from the locale where they are empty,
// and prepares both for DateText and TimeText. Run it again after a change of patterns or
// language, since both methods keep using the prepared pictures.
bool TextExport::PreparePatterns() {
    const uint32_t locale = PatternLocale();
    // The caller's pictures are texts of the program's, like the instrument's.
    datePattern_ =
        InstrumentText(std::string_view(record_.datePattern, strnlen(record_.datePattern, sizeof record_.datePattern)));
    if (datePattern_.empty()) {
        // The report languages write their dates by the library's own tables, whatever locales the system has.
        std::string separator = ReportDateSeparator(locale).substr(0, 7);
        // With the separator "/" the three orders give "d/MMM/yyyy", "yyyy/MMM/d" and
        // "MMM/d/yyyy".
        switch (ReportDateOrder(locale)) {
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
    timePattern_ =
        InstrumentText(std::string_view(record_.timePattern, strnlen(record_.timePattern, sizeof record_.timePattern)));
    if (timePattern_.empty()) {
        const std::string separator = platform::TimeSeparatorOfLocaleId(locale);
        timePattern_ = "HH" + separator + "mm" + separator + "ss";
    }
    datePicture_.emplace(ReportDatePicture(datePattern_, locale, platform::kCodePageUtf8));
    timePicture_.emplace(platform::PreparedPicture::Kind::Time, timePattern_, locale, platform::kCodePageUtf8);
    // The remembered texts were made with the former pictures. Kept, they would be returned again
    // for an equal date or time.
    lastDateText_.clear();
    lastTimeText_.clear();
    lastDate_ = {};
    lastTime_ = {};
    return true;
}

// The order of steps matters: the device information gives the type and the enabled channels that
// the later steps read, and the data is freed only after the report is written and flushed.
// Answers 1 only when collecting, writing and flushing all succeeded.
int32_t TextExport::SaveFromDevice(DeviceBase* device) {
    FreeReportData();
    bool done = false;
    if (device != nullptr && CollectDeviceInfo(*device)) {
        // Held in a local, because a failed CollectLoggerReadings frees the report data and
        // DeviceType() then answers 0.
        const uint32_t type = DeviceType();
        if (IsLoggerType(type)) {
            done = CollectLoggerReadings(*device) && WriteLoggerReport();
        } else if (type == kThermometerType) {
            // Only the readings are exported (selection 2, or 0 for it): any other selection is refused with its
            // reason before the device is asked for anything.
            if (record_.selection != 0 && record_.selection != kReadingsSelector) {
                SetError(kErrorNotSupported, record_.selection, Path());
            } else {
                done = CollectThermometerChecks(*device) && WriteThermometerReport();
                // Must come before FreeReportData, which sets the count to 0. An error already
                // recorded by the device or the writer is kept.
                if (!done && checkCount_ == 0 && PendingError(Connection()) == kErrorNone) {
                    SetError(kErrorNothingToSave, 0, Path());
                }
            }
        }
    }
    // Every byte must have reached the file: a full disk fails the export.
    done = FlushOutput() && done;
    // The device can be gone after this call, so no pointer to its channel objects may stay
    // behind.
    FreeReportData();
    // A device the exports have no report for fails with a reason too.
    if (!done && PendingError(Connection()) == kErrorNone) {
        SetError(kErrorNotSupported, 0, Path());
    }
    return done ? 1 : 0;
}

// Valid only after GetVersionInfo has filled the record in CollectDeviceInfo; FreeReportData sets
// the word back to 0.
uint32_t TextExport::DeviceType() const {
    return platform::LoadLE32(versionRecord_ + 4);
}

// May run at any time and repeatedly. checks_ points into checkBuffer_, so the two are always
// dropped together.
void TextExport::FreeReportData() {
    checkBuffer_.reset();
    checks_ = nullptr;
    checkCount_ = 0;
    readingBuffers_.clear();
    channelObjects_.clear();
    readingTable_.Clear();
    readingCount_ = 0;
    infoRecord_.reset();
    channels_.reset();
    platform::StoreLE32(infoHeader_ + 4, 0);
    platform::StoreLE32(versionRecord_ + 4, 0);
}

// The version record comes first, because its device type decides which information record is
// allocated. A failure after the channel records are allocated releases them again.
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
    // Each record starts with its own size, which has to be set after the clearing and before the
    // device sees it.
    platform::StoreLE32(infoHeader_, sizeof infoHeader_);
    platform::StoreLE32(logBlock_, sizeof logBlock_);

    constexpr uint32_t kChannelBytes = kChannelCount * ChannelRecord::kSize;
    // This form of new returns null instead of throwing, so a lack of memory becomes a recorded
    // error with the byte count.
    channels_.reset(new (std::nothrow) ChannelRecord[kChannelCount]);
    if (!channels_) {
        SetError(kErrorOutOfMemory, kChannelBytes);
        return false;
    }
    const uint16_t scale = GetExportScale();
    // A local array of pointers into channels_; the request that uses it is gone too when this
    // method returns.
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
    // One call fills the header, the log block, the channel records and the typed information
    // record together.
    if (device.GetInfo(&request, 0) == 0) {
        infoRecord_.reset();
        channels_.reset();
        return false;
    }
    return true;
}

// Asks twice: the first call has no buffer and only learns the size needed, the second fills a
// buffer of that size. Having nothing recorded is a success with a count of 0.
bool TextExport::CollectThermometerChecks(DeviceBase& device) {
    const uint32_t selection = record_.selection == 0 ? 2 : record_.selection;
    ExtendedInfoRequest request;
    request.modelId = kThermometerType;
    request.selector = selection;
    // Selections 1 and 2 map to kinds 3 and 2, others to 1. SaveFromDevice lets only 0 and 2
    // through, and 0 has become 2 above.
    request.kind = selection == 1 ? 3 : selection == 2 ? 2 : 1;
    if (device.GetExtendedInfo(&request, 0) == 0) {
        return false;
    }
    const uint32_t size = request.sizeNeeded;
    if (size == 0) {
        return true; // nothing recorded: the report then has no checks to write
    }
    // Zeroed, so that records the device leaves unfilled hold no stray pointers.
    checkBuffer_ = AllocateZeroed(size);
    if (!checkBuffer_) {
        SetError(kErrorOutOfMemory, size);
        return false;
    }
    request.buffer = checkBuffer_.get();
    request.bufferSize = size;
    // A failed second call drops the buffer, while checks_ and checkCount_ still hold their empty
    // values.
    if (device.GetExtendedInfo(&request, 0) == 0) {
        checkBuffer_.reset();
        return false;
    }
    // Only the records that lie wholly inside the buffer are read.
    const size_t fitting = size / sizeof(KxReadingRecordEx);
    checks_ = reinterpret_cast<const KxReadingRecordEx*>(checkBuffer_.get());
    // The division above drops a record cut by the end of the buffer, and the smaller number wins:
    // 12 entries announced with room for 10 gives 10.
    checkCount_ = selection == kReadingsSelector ? std::min<size_t>(request.entryCount, fitting) : 0;
    return true;
}

// The block must go back the way it came: a mapped one by its full rounded length, the others,
// marked by a size of 0, to the heap.
void TextExport::BlockDeleter::operator()(void* block) const {
    if (mappedSize != 0) {
        munmap(block, mappedSize);
    } else {
        std::free(block);
    }
}

// Both ways give zeroed memory: a new anonymous mapping starts as zeros, and so does calloc.
// Blocks from 8 MiB on are mapped; if that fails, the heap is tried. The result can be null, so
// the caller has to test it.
TextExport::Block TextExport::AllocateZeroed(size_t size) {
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    if (size >= 4 * kHugePage) {
        // Rounds up to whole 2 MiB pages: 9 MiB becomes 10 MiB. The deleter keeps this rounded
        // length for munmap.
        const size_t mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED) {
            // Only a hint: without huge pages the block works the same, page by page.
            static_cast<void>(madvise(block, mapped, MADV_HUGEPAGE));
            return Block(block, BlockDeleter{mapped});
        }
    }
    return Block(std::calloc(size, 1), BlockDeleter{});
}

// Downloads the enabled channels one after another, then picks up their channel objects, then
// builds the table of statistics. A failure anywhere frees all report data, so the writers never
// see half a set.
bool TextExport::CollectLoggerReadings(DeviceBase& device) {
    uint32_t count = platform::LoadLE32(logBlock_ + logger_fields::kReadingCount);
    const uint16_t scale = GetExportScale();
    // The readings 0 to count - 1, with room for one more entry of 10 bytes.
    const size_t bytes = (static_cast<size_t>(count) + 1) * ReadingEntrySize(kReadingsFlagged);
    // Both lists have a place for each channel, enabled or not, so the channel number is the
    // index. A disabled channel keeps an empty buffer and a null object.
    readingBuffers_.assign(kChannelCount, {});
    channelObjects_.assign(kChannelCount, nullptr);
    bool stopped = false;
    // Falls to the shortest channel: with 1000 readings counted and channels delivering 1000 and
    // 800, the report has 800 rows for both.
    uint32_t written = count;
    for (uint32_t i = 0; i < kChannelCount && !stopped; ++i) {
        if ((channels_[i].flags & kChannelRecordEnabled) == 0) {
            continue;
        }
        // A damaged or very large count can ask for more memory than there is; this turns the
        // exception into a recorded error.
        try {
            readingBuffers_[i].assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            SetError(kErrorOutOfMemory, static_cast<uint32_t>(std::min<size_t>(bytes, UINT32_MAX)));
            stopped = true;
            break;
        }
        if (device.State()->GetOwned(i) == nullptr) {
            stopped = true;
            break;
        }
        // The families' readings record: value and status per reading (record kind 1) into the buffer, in the
        // export scale; the channel is the third argument, the readings 0 to the last one held.
        KxReadingsRecord record{};
        record.size = sizeof record;
        record.scale = scale;
        record.values = readingBuffers_[i].data();
        // Without the test a count of 0 would wrap around to the last index 0xFFFFFFFF.
        const uint32_t last = count > 0 ? count - 1 : 0;
        if (device.GetReadings(kReadingsFlagged, &record, i, 0, last, kAllReadings, 0) == 0) {
            stopped = true;
            break;
        }
        // A channel that delivered fewer readings than the header counts (its memory image ends early) bounds
        // the report: the rows after its last reading would show values that were never read.
        written = std::min(written, record.count);
    }
    // Every download reads the device's information afresh, and a family may make its channel objects anew
    // when it does: the report takes the ones the last download left.
    for (uint32_t i = 0; i < kChannelCount && !stopped; ++i) {
        if ((channels_[i].flags & kChannelRecordEnabled) == 0) {
            continue;
        }
        // The objects belong to the device and are only borrowed here.
        channelObjects_[i] = static_cast<const Channel*>(device.State()->GetOwned(i));
        stopped = channelObjects_[i] == nullptr;
    }
    if (stopped) {
        FreeReportData();
        return false;
    }
    count = written;
    // Views of the buffers, not copies: readingBuffers_ must not change while the table is built.
    std::vector<std::span<const uint8_t>> entries;
    for (const std::vector<uint8_t>& buffer : readingBuffers_) {
        entries.emplace_back(buffer);
    }
    if (readingTable_.Build(count, kReadingsFlagged, entries, std::span(channels_.get(), kChannelCount)) == 0) {
        FreeReportData();
        return false;
    }
    // Set last, so a count above 0 means that the buffers, the channel objects and the table are
    // all complete.
    readingCount_ = count;
    return true;
}

// Takes the eight value bytes of a 10-byte entry: index 3 starts at byte 30 and reads up to byte
// 37. An index past the end, or a disabled channel with its empty buffer, gives 0.
double TextExport::Reading(uint32_t channel, uint32_t index) const {
    const std::vector<uint8_t>& buffer = readingBuffers_[channel];
    const size_t at = static_cast<size_t>(index) * ReadingEntrySize(kReadingsFlagged);
    if (at + 8 > buffer.size()) {
        return 0;
    }
    const uint64_t bits = platform::LoadLE64(buffer.data() + at);
    double value;
    // Copies the bit pattern; a plain assignment would convert the whole number into a double
    // instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The row numbers match statisticsLabels in BuildLoggerReport; a new order here needs the same
// order of texts there. A channel outside the table gives 0.
double TextExport::Statistic(uint32_t channel, int row) const {
    const auto rows = readingTable_.Rows();
    if (channel >= rows.size()) {
        return 0;
    }
    const ReadingGroup& all = rows[channel].all;
    return row == 0 ? all.average : row == 1 ? all.highest : all.lowest;
}

// Adds index times interval to the start: index 10 at 900 seconds is 9000 seconds, or 2 hours 30
// minutes later.
KxDateTime TextExport::ReadingTime(const LoggerReport& report, uint32_t index) const {
    DateTimeValue time{};
    time.year = report.start.year;
    time.month = report.start.month;
    time.day = report.start.day;
    time.hour = report.start.hour;
    time.minute = report.start.minute;
    time.second = report.start.second;
    // Multiplied in 64 bits and then capped, because the product of two 32-bit numbers can exceed
    // what AddSeconds takes.
    time.AddSeconds(static_cast<int32_t>(std::min<uint64_t>(uint64_t{index} * report.interval, INT32_MAX)));
    // The weekday is not worked out and stays 0, as do the milliseconds.
    return {time.year, time.month, 0, time.day, time.hour, time.minute, time.second, 0};
}

// Turns what CollectDeviceInfo and CollectLoggerReadings left in the members into ready UTF-8
// texts and numbers for the writers. The header lines come out in the order they are pushed. The
// channel columns have to be built before the two range loops, which walk through them.
LoggerReport TextExport::BuildLoggerReport(bool labelsByRecordKind) {
    using namespace logger_fields;
    LoggerReport report;
    const uint32_t language = ReportLanguage() != 0 ? ReportLanguage() : GetCurrentLanguage();
    const uint32_t type = DeviceType();
    const uint32_t recordKind = platform::LoadLE32(infoHeader_ + kRecordKind);
    const bool kind4 = recordKind == 4;
    const uint16_t flags = platform::LoadLE16(infoHeader_ + kFlags);
    report.readings = readingCount_;
    report.interval = platform::LoadLE32(logBlock_ + kInterval);
    // The rows are timed from reading 0, the oldest one the logger holds.
    std::memcpy(&report.start, logBlock_ + kFirstReading, sizeof report.start);
    // The serial-number, description and instrument-id labels follow the record kind; the others follow the
    // device type, or the record kind too where the writer asks for one label set throughout.
    const bool type4Labels = labelsByRecordKind ? kind4 : type == 4;
    auto label = [&](uint32_t kind4Text, uint32_t otherText) {
        return ReportText(type4Labels ? kind4Text : otherText);
    };
    // The seconds are capped to 32 bits, so a very long span shows the largest duration rather
    // than a wrapped short one.
    auto duration = [&](uint64_t seconds) {
        char buffer[128];
        FormatDuration(static_cast<uint32_t>(std::min<uint64_t>(seconds, UINT32_MAX)), buffer, sizeof buffer,
                       report.interval, language);
        return FromReportCodePage(buffer);
    };

    // The size test keeps the read inside the record: the instrument id is taken only if the
    // record reaches past its last byte.
    if (kind4 && infoRecord_ && infoRecord_->size >= kInstrumentId + kInstrumentIdLength) {
        const auto* body = reinterpret_cast<const uint8_t*>(infoRecord_.get());
        report.header.push_back(
            {ReportText(72), std::string(InstrumentText(Field(body + kInstrumentId, kInstrumentIdLength))), {}, true});
    }
    report.header.push_back(
        {ReportText(kind4 ? 59 : 44), std::string(InstrumentText(Field(infoHeader_ + kSerial, kSerialLength))), {}});
    const uint16_t major = platform::LoadLE16(versionRecord_ + 8);
    const uint16_t minor = platform::LoadLE16(versionRecord_ + 10);
    const char letter = static_cast<char>(versionRecord_[12]);
    std::string version = Decimal(major) + "." + Decimal(minor);
    // Major 1 and minor 5 give "1.50" for a type 2 device. The other types add the letter when
    // there is one: 2, 13 and B give "2.13B".
    if (type == 2 && minor < 10) {
        version += "0";
    } else if (type != 2 && letter != '\0') {
        version += InstrumentText(std::string_view(&letter, 1));
    }
    report.header.push_back({label(60, 45), version, {}});
    report.header.push_back({ReportText(recordKind == 2 ? 58
                                        : kind4         ? 61
                                                        : 46),
                             std::string(InstrumentText(Field(infoHeader_ + kDescription, kDescriptionLength))),
                             {}});
    if (type == 1 || type == 3 || type == 10) {
        const uint32_t trip = platform::LoadLE32(infoHeader_ + kTripNumber);
        report.header.push_back({ReportText(47), Decimal(trip), trip});
    }
    report.header.push_back({label(63, 48), ReportText((flags & kBatteryReported) != 0 ? 82 : 83), {}});
    std::string zone;
    if ((flags & kTimesWithoutZone) != 0) {
        zone = ReportText(73);
    } else {
        // The shift is made signed before the division, so a negative one stays negative:
        // 0xFFFFF1F0 is -3600 and gives -60.
        char buffer[256];
        FormatTimeZoneName(buffer, sizeof buffer, TimeZoneBias(),
                           static_cast<int32_t>(platform::LoadLE32(infoHeader_ + kZoneShift)) / 60, recordKind);
        zone = FromReportCodePage(buffer);
    }
    report.header.push_back({label(65, 49), zone, {}});
    const KxDateTime finish = ReadingTime(report, report.readings);
    report.header.push_back({label(66, 50), DateText(report.start) + " " + TimeText(report.start), {}});
    report.header.push_back({label(67, 51), DateText(finish) + " " + TimeText(finish), {}});
    report.header.push_back({label(68, 52), duration(report.interval), {}});
    // Five readings have four intervals between them: at 60 seconds they span 240. The test keeps
    // a count of 0 from wrapping around.
    const uint64_t span = report.readings > 0 ? uint64_t{report.readings - 1} * report.interval : 0;
    report.header.push_back({label(69, 53), Decimal(report.readings) + " (" + duration(span) + ")", {}});

    const auto rows = readingTable_.Rows();
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        const ChannelRecord& record = channels_[i];
        // Skipped channels leave no gap in report.channels, so a column's place there can differ
        // from its channel number. column.index keeps the number for channels_, channelObjects_
        // and the table.
        if ((record.flags & kChannelRecordEnabled) == 0 || channelObjects_.size() <= i || !channelObjects_[i]) {
            continue;
        }
        LoggerReport::ChannelColumn column;
        column.index = i;
        // A negative count of decimals is taken as none.
        column.decimals = std::max<int>(record.decimals, 0);
        column.name = InstrumentText(Field(reinterpret_cast<const uint8_t*>(record.name), sizeof record.name));
        // A channel the instrument has no name for gets the one its channel object gives. That
        // text is in the report's code page, while the stored name is in the instrument's.
        if (column.name.empty()) {
            char buffer[64];
            channelObjects_[i]->GetName(buffer, sizeof buffer);
            column.name = FromReportCodePage(buffer);
        }
        // When the first valid index is not below the count, none of the reported readings is
        // valid and there is nothing to average.
        column.hasStatistics = record.firstValidIndex < report.readings;
        char unit[64] = {};
        channelObjects_[i]->GetUnitText(unit, sizeof unit);
        if (i < rows.size()) {
            for (uint32_t k = 0; k < rows[i].classCount; ++k) {
                const ReadingClass& period = rows[i].classes[k];
                // A period's length is its count times the interval: 4 readings at 300 seconds are
                // shown as the duration of 1200 seconds.
                column.periods.push_back(Format(
                    ReportText(100), {Text(duration(uint64_t{period.count} * report.interval)),
                                      Value(period.lowerBound, column.decimals),
                                      Value(period.upperBound, column.decimals), Text(FromReportCodePage(unit))}));
            }
        }
        report.channels.push_back(std::move(column));
    }
    // Only the first channel's line carries the label; the lines of the other channels have an
    // empty one.
    bool first = true;
    for (const LoggerReport::ChannelColumn& column : report.channels) {
        char range[256];
        FormatSecondRange(range, sizeof range, *channelObjects_[column.index], channels_[column.index]);
        report.header.push_back({first ? label(70, 54) : std::string(), FromReportCodePage(range), {}, true});
        first = false;
    }
    first = true;
    for (const LoggerReport::ChannelColumn& column : report.channels) {
        char range[256];
        FormatFirstRange(range, sizeof range, *channelObjects_[column.index], channels_[column.index]);
        // Adds up the readings of all the channel's classes: 3 and 2 readings at 60 seconds give 5
        // readings and the duration of 300 seconds.
        uint64_t outside = 0;
        if (column.index < rows.size()) {
            for (uint32_t k = 0; k < rows[column.index].classCount; ++k) {
                outside += rows[column.index].classes[k].count;
            }
        }
        const std::string spec = FromReportCodePage(range) +
                                 Format(ReportText(102), {Whole(outside), Text(duration(outside * report.interval))});
        report.header.push_back({first ? label(71, 55) : std::string(), spec, {}, true});
        first = false;
    }

    // The three texts are numbered in a row, 95 to 97, in the row order of Statistic.
    for (int row = 0; row < 3; ++row) {
        report.statisticsLabels[row] = ReportText(95 + row);
    }
    report.activeLabel = label(70, 54);
    report.specLabel = label(71, 55);
    // Every label of the record kind's set, the statistics texts and, for a channel that counts readings
    // against its calibration, the calibration texts.
    std::vector<uint32_t> labels;
    if (kind4) {
        labels = {59, 60, 61, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72};
    } else {
        labels = {44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
    }
    if (recordKind == 2) {
        labels.insert(labels.end(), {56, 57, 58});
    }
    labels.insert(labels.end(), {76, 95, 96, 97, 98, 99, 103, 104, 105, 106});
    // One channel of this type is enough; the break keeps the two texts from being added twice.
    for (const LoggerReport::ChannelColumn& column : report.channels) {
        if (channelObjects_[column.index]->GetChannelType() == 2) {
            labels.insert(labels.end(), {107, 108});
            break;
        }
    }
    for (const uint32_t n : labels) {
        report.labelTexts.push_back(ReportText(n));
    }
    report.readingHeading = ReportText(76);
    const uint32_t unit = LargestDurationUnit(report.interval);
    char unitName[64];
    GetDurationUnitText(unit, unitName, sizeof unitName, language);
    report.elapsedHeading = ReportText(77) + " (" + FromReportCodePage(unitName) + ")";
    // The elapsed time from one row to the next in the heading's unit: an interval of 900 with a
    // unit of 60 gives 15. A unit of 0 gives 0 instead of a division by zero.
    report.elapsedStep = unit != 0 ? report.interval / unit : 0;
    report.dateHeading = ReportText(74);
    report.timeHeading = ReportText(75);
    report.closingHeading = ReportText(99);
    report.noPeriods = ReportText(101);
    return report;
}

// A true answer also means that checks_[0] exists.
bool TextExport::ThermometerReportAllowed() const {
    return (record_.selection == 0 || record_.selection == kReadingsSelector) && checkCount_ > 0;
}

// The save record's scale counts if it is one of the three known ones; 0 or an unknown number
// gives the scale of the first check. Without checks that fallback is 0.
uint16_t TextExport::ThermometerScale() const {
    const uint16_t first = checkCount_ > 0 ? checks_[0].reading.scale : 0;
    uint16_t target = record_.scale != 0 ? record_.scale : first;
    if (target != kScaleCelsius && target != kScaleFahrenheit && target != kScaleKelvin) {
        target = first;
    }
    return target;
}

// The index must be below checkCount_; it is not tested here.
double TextExport::CheckTemperature(size_t index) const {
    // Each check is converted from its own scale; a value that cannot be converted stays as it is.
    double value = checks_[index].reading.temperature;
    ConvertTemperature(value, ThermometerScale(), checks_[index].reading.scale);
    return value;
}

// Gives eight headings in column order: texts 112 to 116, the temperature with its unit put in,
// then 118 and 119. An unknown unit leaves the placeholder's place empty.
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

// The three texts are looked up at the first call and kept, with the last one serving as the mark
// that they are there. When both limit flags are set, as in 0x000A, the high one wins.
const std::string& TextExport::StatusText(const KxReadingRecordEx& check) {
    if (statusTexts_[2].empty()) {
        statusTexts_[0] = ReportText(kTextHigh);
        statusTexts_[1] = ReportText(kTextLow);
        statusTexts_[2] = ReportText(kTextOk);
    }
    if ((check.reading.flags & kCheckAboveHigh) != 0) {
        return statusTexts_[0];
    }
    if ((check.reading.flags & kCheckBelowLow) != 0) {
        return statusTexts_[1];
    }
    return statusTexts_[2];
}

std::string TextExport::ReportText(uint32_t n) const {
    return FromReportCodePage(GetLanguageString(n, ReportLanguage() != 0 ? ReportLanguage() : GetCurrentLanguage()));
}

// Formats only when the date differs from the last one, so the rows of one day share a text. The
// reference shows the text of the latest call: copy it before asking for another date.
const std::string& TextExport::DateText(const KxDateTime& time) {
    if (lastDateText_.empty() || time.year != lastDate_.year || time.month != lastDate_.month ||
        time.day != lastDate_.day || time.dayOfWeek != lastDate_.dayOfWeek) {
        lastDate_ = time;
        // Makes the date picture on the spot if PreparePatterns has not run.
        if (!datePicture_) {
            datePicture_.emplace(ReportDatePicture(datePattern_, PatternLocale(), platform::kCodePageUtf8));
        }
        lastDateText_.clear();
        datePicture_->AppendTo(lastDateText_, CalendarOf(time));
    }
    return lastDateText_;
}

// Works like DateText for the time of day, down to the milliseconds. Without a prepared picture
// the pattern is formatted directly.
const std::string& TextExport::TimeText(const KxDateTime& time) {
    if (lastTimeText_.empty() || time.hour != lastTime_.hour || time.minute != lastTime_.minute ||
        time.second != lastTime_.second || time.milliseconds != lastTime_.milliseconds) {
        lastTime_ = time;
        if (timePicture_) {
            lastTimeText_.clear();
            timePicture_->AppendTo(lastTimeText_, CalendarOf(time));
        } else {
            lastTimeText_ =
                platform::FormatTimePicture(timePattern_, CalendarOf(time), PatternLocale(), platform::kCodePageUtf8);
        }
    }
    return lastTimeText_;
}

// Writes a point as the decimal sign whatever the locale: 3.14159 with 2 decimals gives "3.14".
// Decimals outside 0 to 15 are brought into that range.
std::string TextExport::FixedText(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 15));
    return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string{};
}

// Gives a place for the bytes in the buffer, handing the pending text over first if they would not
// fit. It does not count them: the caller adds to outUsed_ what it has written. Null means there
// is no buffer or the piece is larger than 64 KiB.
char* TextExport::Room(size_t bytes) {
    if (outUsed_ + bytes > kPendingLimit) {
        HandOver();
    }
    if (!out_) {
        out_.reset(new (std::nothrow) char[kPendingLimit]);
    }
    return out_ && bytes <= kPendingLimit ? out_.get() + outUsed_ : nullptr;
}

// Goes past the buffer, so nothing may be pending when it is called, or the text would change its
// order. After the first failure this and later calls write nothing.
void TextExport::WriteDirect(const char* bytes, size_t count) {
    while (count > 0 && !writeFailed_) {
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, kPendingLimit));
        if (!Write(bytes, piece)) {
            writeFailed_ = true;
        }
        bytes += piece;
        count -= piece;
    }
}

void TextExport::HandOver() {
    if (outUsed_ > 0) {
        WriteDirect(out_.get(), outUsed_);
        // Emptied after a failed write too; writeFailed_ carries the failure on.
        outUsed_ = 0;
    }
}

// The answer covers all writes so far, not just this flush, because writeFailed_ stays set once a
// write has failed.
bool TextExport::FlushOutput() {
    HandOver();
    if (!writeFailed_ && IsOpen() && !Flush()) {
        writeFailed_ = true;
    }
    return !writeFailed_;
}

void TextExport::PutBytes(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (char* at = Room(bytes.size())) {
        std::memcpy(at, bytes.data(), bytes.size());
        outUsed_ += bytes.size();
    } else {
        // The order is kept: Room has already handed over the pending text if the piece was too
        // large, and without a buffer nothing is pending.
        WriteDirect(bytes.data(), bytes.size());
    }
}

// Writes UTF-8 as it stands, or as decomposed UTF-16 where the file is in that form. A text that
// cannot be converted answers false and writes nothing.
bool TextExport::PutText(std::string_view text) {
    if (!Utf16()) {
        PutBytes(text);
        return true;
    }
    if (text.empty()) {
        return true;
    }
    const std::optional<std::u16string> wide = platform::ToUtf16Decomposed(text, platform::kCodePageUtf8);
    if (!wide) {
        return false;
    }
    std::string bytes(wide->size() * 2, '\0');
    // Low byte first whatever the machine: 0x20AC goes out as AC 20.
    for (size_t i = 0; i < wide->size(); ++i) {
        bytes[2 * i] = static_cast<char>((*wide)[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>((*wide)[i] >> 8);
    }
    PutBytes(bytes);
    return true;
}

// Reserves room for the separator, both quotes and the text at once, so a field costs one step.
// The text "ab" with ';' takes 2 + 2 + 1 = 5 bytes. A separator of zero writes none.
void TextExport::PutQuoted(std::string_view text, char separator) {
    const size_t lead = separator != '\0' ? 1 : 0;
    char* out = Room(text.size() + 2 + lead);
    // Same bytes, written piece by piece, for a text too long for the buffer or when there is
    // none.
    if (out == nullptr) {
        if (lead != 0) {
            PutBytes(std::string_view(&separator, 1));
        }
        PutBytes("\"");
        PutBytes(text);
        PutBytes("\"");
        return;
    }
    if (lead != 0) {
        *out++ = separator;
    }
    *out++ = '"';
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    }
    *out = '"';
    outUsed_ += text.size() + 2 + lead;
}

// The character must be ASCII, since its UTF-16 form is made by adding a zero byte.
void TextExport::PutCharacter(char character, size_t count) {
    const size_t unit = Utf16() ? 2 : 1;
    while (count > 0) {
        // Half the limit, so a piece fits with two bytes per character too: 100000 characters go
        // out as three pieces of 32768 and one of 1696.
        const size_t piece = std::min(count, kPendingLimit / 2);
        char* out = Room(piece * unit);
        if (out == nullptr) {
            // No buffer: one character at a time.
            const char wide[2] = {character, '\0'};
            WriteDirect(wide, unit);
            --count;
            continue;
        }
        if (unit == 1) {
            std::memset(out, character, piece);
        } else {
            for (size_t i = 0; i < piece; ++i) {
                out[2 * i] = character;
                out[2 * i + 1] = '\0';
            }
        }
        outUsed_ += piece * unit;
        count -= piece;
    }
}

void TextExport::PutLineEnd() {
    if (Utf16()) {
        // The length is given because the text holds zero bytes, at the first of which it would
        // otherwise end.
        PutBytes(std::string_view("\r\0\n\0", 4));
    } else {
        PutBytes("\r\n");
    }
}

// Has to be the first thing written, as a mark counts only at the start of a file.
void TextExport::PutByteOrderMark() {
    PutBytes(Utf16() ? "\xFF\xFE" : "\xEF\xBB\xBF");
}

} // namespace kx
