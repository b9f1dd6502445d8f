// The records the public header describes to callers are the records the library reads and writes: each
// size, offset and entry width the header gives is checked here against the library's own definition, so
// that the two cannot drift apart. Nothing here runs.
#include "core/base/FileStream.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceModel.h"
#include "devices/TemplateExtraBlocks.h"
#include "devices/loggers/LoggerCurrentReadings.h"
#include "devices/loggers/type1/Type1Records.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "devices/thermometer/Type7Device.h"
#include "files/SaveRecord.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"

#include <cstddef>
#include <type_traits>

namespace kx {
namespace {

// The about record.
static_assert(sizeof(KxAboutRecord) == KX_ABOUT_RECORD_SIZE && KX_ABOUT_RECORD_SIZE == kAboutRecordSize);
static_assert(offsetof(KxAboutRecord, serial) == kAboutTextOffset &&
              sizeof(KxAboutRecord::serial) == kAboutSerialLength);
static_assert(offsetof(KxAboutRecord, description) == kAboutDescriptionOffset &&
              sizeof(KxAboutRecord::description) == kAboutDescriptionLength);

// The version record: the export's minimum is the record with both ids.
static_assert(KX_VERSION_RECORD_SIZE == kVersionInfoWithIdsSize);

// The records of an information request, and the most channels a device has.
static_assert(KX_INFORMATION_RECORD_SIZE == kInformationRecordSize);
static_assert(KX_MEMORY_RECORD_SIZE == kMemoryRecordSize);
static_assert(KX_DOWNLOAD_RECORD_SIZE == kDownloadRecordSize);
static_assert(KX_TIMING_RECORD_SIZE == kTimingRecordSize);
static_assert(KX_CHANNEL_RECORD_SIZE == kChannelRecordSize && KX_CHANNEL_RECORD_SIZE == ChannelRecord::kSize);
static_assert(KX_MOST_CHANNELS == Type2DeviceState::kChannelSlots);
static_assert(std::is_same_v<decltype(InformationRequest::channels), void**>,
              "the channel argument is an array of pointers to channel records");

// The information record's shared fields, as the loggers' decoders place them.
namespace status = type1records::status;
static_assert(KX_INFORMATION_SERIAL_OFFSET == status::kSerial);
static_assert(KX_INFORMATION_DESCRIPTION_OFFSET == status::kDescription);
static_assert(KX_INFORMATION_SHORT_NAME_OFFSET == status::kShortName);
static_assert(KX_INFORMATION_LONG_NAME_OFFSET == status::kLongName);
static_assert(KX_INFORMATION_RECORD_SIZE == status::kLongFormSize);

// The channel record.
static_assert(KX_CHANNEL_KIND_OFFSET == offsetof(ChannelRecord, currentType));
static_assert(KX_CHANNEL_FLAGS_OFFSET == offsetof(ChannelRecord, flags));
static_assert(KX_CHANNEL_DECIMALS_OFFSET == offsetof(ChannelRecord, decimals));
static_assert(KX_CHANNEL_SLOTS_OFFSET == offsetof(ChannelRecord, entries));
static_assert(KX_CHANNEL_SLOT_SIZE == sizeof(ChannelRecordEntry) && offsetof(ChannelRecordEntry, scale) == 2);
static_assert(offsetof(ChannelRecordEntry, lowLimit) == 20 && offsetof(ChannelRecordEntry, highLimit) == 28);
static_assert(offsetof(ChannelRecordEntry, secondLowLimit) == 76 &&
              offsetof(ChannelRecordEntry, secondHighLimit) == 84);
static_assert(KX_CHANNEL_NAME_OFFSET == offsetof(ChannelRecord, name) && sizeof(ChannelRecord::name) == 40);
static_assert(KX_CHANNEL_UNIT_OFFSET == offsetof(ChannelRecord, unit) && sizeof(ChannelRecord::unit) == 8);

// The download record, as the loggers' decoders fill it.
namespace header = type1records::header;
static_assert(sizeof(KxDownloadRecord) == KX_DOWNLOAD_RECORD_SIZE);
static_assert(offsetof(KxDownloadRecord, flags) == header::kFlags);
static_assert(offsetof(KxDownloadRecord, channelCount) == header::kChannelCount);
static_assert(offsetof(KxDownloadRecord, channelMask) == header::kChannelMask);
static_assert(offsetof(KxDownloadRecord, readingCount) == header::kCount);
static_assert(offsetof(KxDownloadRecord, interval) == header::kInterval);
static_assert(offsetof(KxDownloadRecord, firstReading) == header::kFirstReading);
static_assert(offsetof(KxDownloadRecord, start) == header::kStart);
static_assert(offsetof(KxDownloadRecord, timeZone) == header::kTimeShift);
static_assert(header::kFlagWrapped == 0x0002);
static_assert(sizeof(KxDateTime) == sizeof(SystemTime));

// The readings record and its entries, as the downloads read and write them.
static_assert(sizeof(KxReadingsRecord) == KX_READINGS_RECORD_SIZE &&
              KX_READINGS_RECORD_SIZE == type2_readings::kRecordMinimum);
static_assert(offsetof(KxReadingsRecord, count) == type2_readings::kCount);
static_assert(offsetof(KxReadingsRecord, timedScale) == type2_readings::kTimedScale);
static_assert(offsetof(KxReadingsRecord, scale) == type2_readings::kScale);
static_assert(offsetof(KxReadingsRecord, values) == type2_readings::kValues);
static_assert(offsetof(KxReadingsRecord, timedEntries) == type2_readings::kTimedEntries);
static_assert(KX_READINGS_KIND0_ENTRY_SIZE == type2_readings::kEntrySize[0]);
static_assert(KX_READINGS_KIND1_ENTRY_SIZE == type2_readings::kEntrySize[1]);
static_assert(KX_READINGS_KIND2_ENTRY_SIZE == type2_readings::kEntrySize[2]);
static_assert(KX_READINGS_KIND2_ENTRY_SIZE == kType7ReadingEntrySize);
// The thermometer's readings record is the kind-2 layout.
static_assert(offsetof(Type7ReadingsRecord, count) == offsetof(KxReadingsRecord, count));
static_assert(offsetof(Type7ReadingsRecord, scale) == offsetof(KxReadingsRecord, timedScale));
static_assert(offsetof(Type7ReadingsRecord, firstTime) == 10);
static_assert(offsetof(Type7ReadingsRecord, entries) == offsetof(KxReadingsRecord, timedEntries));

// The current-reading record.
namespace current = type1records::current;
static_assert(sizeof(KxCurrentReading) == KX_CURRENT_READING_SIZE && KX_CURRENT_READING_SIZE == current::kSize);
static_assert(KX_CURRENT_READING_SIZE == logger_current::kEntrySize);
static_assert(offsetof(KxCurrentReading, kind) == current::kKind);
static_assert(offsetof(KxCurrentReading, scale) == current::kUnit);
static_assert(offsetof(KxCurrentReading, unit) == current::kUnitText);
static_assert(offsetof(KxCurrentReading, value) == current::kValue);

// The data files' save and attributes records.
static_assert(sizeof(KxSaveRecord) == KX_SAVE_RECORD_SIZE && KX_SAVE_RECORD_SIZE == kSaveRecordSize);
static_assert(KX_SAVE_RECORD_SIZE == FileStream::kSaveRecordSize);
static_assert(offsetof(KxSaveRecord, kind) == offsetof(SaveRecord, kind));
static_assert(offsetof(KxSaveRecord, bias) == offsetof(SaveRecord, bias));
static_assert(offsetof(KxSaveRecord, selection) == offsetof(SaveRecord, selection));
static_assert(offsetof(KxSaveRecord, datePattern) == offsetof(SaveRecord, datePattern));
static_assert(offsetof(KxSaveRecord, timePattern) == offsetof(SaveRecord, timePattern));
static_assert(offsetof(KxSaveRecord, scale) == offsetof(SaveRecord, scale));
static_assert(offsetof(KxSaveRecord, language) == offsetof(SaveRecord, language));
static_assert(sizeof(KxFileAttributes) == KX_FILE_ATTRIBUTES_SIZE && KX_FILE_ATTRIBUTES_SIZE == sizeof(FileAttributes));
static_assert(offsetof(KxFileAttributes, flags) == offsetof(FileAttributes, flags));
static_assert(offsetof(KxFileAttributes, kind) == offsetof(FileAttributes, kind));
static_assert(offsetof(KxFileAttributes, count) == offsetof(FileAttributes, one));

// The templates' extra blocks by device type.
static_assert(TemplateExtraBlockSize(2) == 38 && TemplateExtraBlockSize(4) == 6 && TemplateExtraBlockSize(7) == 6 &&
              TemplateExtraBlockSize(5) == 24 && TemplateExtraBlockSize(1) == 0);

} // namespace
} // namespace kx
