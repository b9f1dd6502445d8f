/* KXAPI32A: the device library's C interface.
 *
 * Every function runs synchronously on the caller's thread. Functions return non-zero (or a pointer) on
 * success and 0 (or null) on failure; the reason is read back with Kestralogix_GetLastError,
 * Kestralogix_GetLastErrorEx and Kestralogix_GetLastErrorContext, or, where no handle is at hand, with
 * GetLastError. Values that carry a pointer or a caller's value are pointer-sized.
 *
 * Who owns what:
 *   - Every record, array, buffer and text a caller passes is the caller's: it allocates it, keeps it valid
 *     until the call returns and frees it afterwards. The library keeps no pointer into caller memory once a
 *     call has returned; what it keeps (custom data, the identify order, a template's blocks) it copies.
 *   - The library allocates only device handles (Kestralogix_CreateDevice, Kestralogix_CreateDeviceEx,
 *     Kestralogix_CreateTemplate, Kestralogix_DeriveTemplate, Kestralogix_GetDataGroup); each is freed with
 *     Kestralogix_CloseDevice. No function hands back memory for the caller to free.
 *   - A record starts with its own u32 size, set by the caller before the call. The library reads and
 *     writes nothing past that size: a field that does not fit whole is left out, so a shorter record gets
 *     less, never a write past its end. Where a function names a minimum size, a smaller record fails with
 *     0x20000013 before the device is asked. A null record means "not wanted".
 *   - An array argument is as long as its count says; an output array must have room for every entry the
 *     call can write (each function says how many).
 *   - Numbers in records are little-endian, as the CPU keeps them. A time is a KxDateTime (16 bytes). Texts
 *     are zero-terminated 8-bit texts in the Western code page 1252 unless a function says otherwise.
 *
 * The device functions (information, readings, passwords) first check the handle and its connection,
 * identify the device on a serial connection when none is identified yet (asking the device types set with
 * Kestralogix_SetIdentifyOrder, else every type), ask the device whether it still answers, then check the
 * caller's record and hand the call to the device. Each may take seconds and calls the progress callback
 * meanwhile. */
#ifndef KXAPI32A_H
#define KXAPI32A_H

#include <stddef.h>
#include <stdint.h>

#if defined(KX_BUILDING_LIBRARY)
#define KX_API __attribute__((visibility("default")))
#else
#define KX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The handle the library allocates for one device; opaque to callers. */
typedef struct DeviceHandle DeviceHandle;

/* Progress callback: code, value, the caller's data. The library calls it on the caller's thread from
 * inside a long device call. It may call the library again, even close the handle: the call in progress
 * then fails with 0x20000024 (cancelled) and touches nothing of the handle. What each code asks and what
 * the answer does:
 *   1  KX_PROGRESS_SENT: a request is about to go out on the line; value 0. Non-zero cancels (0x20000024).
 *   2  KX_PROGRESS_RETRY: an exchange failed on each of the attempts its comm profile allows; value: that
 *      profile's retry count. Should the library start again? 0: yes, the attempts start again from the
 *      first (after the profile's retry delay), and the callback is asked again when they all fail again,
 *      so a callback that always answers 0 retries a line without a device for ever. Non-zero: no, the
 *      call fails with 0x20000024. Without a callback the call fails with the exchange's own reason
 *      (0x20000021 no response, 0x20000011 checksum, ...). Not asked for the first request to each device
 *      type while identification looks for the device, nor for requests the device may go without.
 *   3  KX_PROGRESS_STEPS_DONE: steps done since the last report; value: their number. Non-zero cancels.
 *   4  KX_PROGRESS_BYTES_EXPECTED: while a request is sent or a reply received: the bytes still to go or
 *      still expected. Non-zero cancels.
 *   5  KX_PROGRESS_STEPS_TO_COME: a run of work starts; value: its steps, which the code-3 reports of that
 *      run add up to. A list of memory blocks counts the bytes its blocks carry (a block without any counts
 *      1), identification one step per device type tried, a single operation 1. Non-zero cancels.
 *   4096  KX_PROGRESS_LINK_STATISTICS: sent only when the library's link statistics are switched on, which
 *      no function of this interface does; value: the address of the library's own statistics. The answer
 *      is ignored.
 * Code 0 (KX_PROGRESS_IDLE) never reaches the callback. Codes 3 and 5 come from the device families that
 * report steps. Without a callback the library only yields the processor at those points. */
typedef int32_t (*KxProgressCallback)(uint32_t code, uintptr_t value, uintptr_t userData);

/* Progress codes the library sends. */
#define KX_PROGRESS_IDLE 0u
#define KX_PROGRESS_SENT 1u
#define KX_PROGRESS_RETRY 2u
#define KX_PROGRESS_STEPS_DONE 3u
#define KX_PROGRESS_BYTES_EXPECTED 4u
#define KX_PROGRESS_STEPS_TO_COME 5u
#define KX_PROGRESS_LINK_STATISTICS 4096u

/* Handles and connections. */

/* A new handle holding the caller's value (kept as a value, never dereferenced); null when memory runs out
 * (no code recorded). Freed with Kestralogix_CloseDevice. */
KX_API DeviceHandle* Kestralogix_CreateDeviceEx(void* userPointer);
KX_API DeviceHandle* Kestralogix_CreateDevice(void);
/* Frees the handle, its connection and its device; always 0. The handle must not be used afterwards. */
KX_API int32_t Kestralogix_CloseDevice(DeviceHandle* handle);
/* Sets the progress callback and its data (the library keeps both as values); 1, or 0 for a bad handle. */
KX_API int32_t Kestralogix_InitCallback(DeviceHandle* handle, KxProgressCallback callback, uintptr_t userData);
/* A serial connection on port number `port`: the settings store maps port N to a device path (`Ports` key,
 * value "COM<N>"), else /dev/ttyS<N-1>. A handle that already has a connection keeps its callback, its data
 * and its identify order, and the two arguments are not used; else they become the handle's. The device is
 * identified at the next device call. 1 when the port number is usable (not 0), else 0. The port is
 * opened only for the calls that talk to the device. */
KX_API int32_t Kestralogix_InitSerialConnection(DeviceHandle* handle, uint16_t port, KxProgressCallback callback,
                                                uintptr_t userData);
KX_API int32_t Kestralogix_CloseConnection(DeviceHandle* handle);
/* Forgets the identified device: the next device call identifies again. */
KX_API int32_t Kestralogix_ResetDevice(DeviceHandle* handle);
/* The device types identification tries, in order (count entries of the caller's array, copied); a null
 * array or count 0 tries every type. */
KX_API int32_t Kestralogix_SetIdentifyOrder(DeviceHandle* handle, const uint32_t* deviceTypes, uint32_t count);

/* Errors. */
KX_API uint32_t Kestralogix_GetLastError(DeviceHandle* handle);
/* The extended value of the last error (0x20000041: the bytes asked for; others: see the code). */
KX_API uint32_t Kestralogix_GetLastErrorEx(DeviceHandle* handle);
/* The last error's context text (a port, a path, a version; may be empty) copied into the caller's buffer of
 * `size` bytes, cut to size - 1 characters and terminated; the buffer, or null (nothing written) for size 0.
 * A context text is at most 127 characters. */
KX_API char* Kestralogix_GetLastErrorContext(DeviceHandle* handle, char* buffer, uint32_t size);

/* The calling thread's last error: what a failure without a usable handle reported. */
KX_API uint32_t GetLastError(void);

/* ---- Device information ----
 *
 * The version record (Kestralogix_GetVersionInfo; at least KX_VERSION_RECORD_SIZE bytes; no pointers,
 * byte offsets): +4 u32 device type (the family that answered: 1 to 14, 7 the handheld thermometer, 0xF000 a
 * template); +8 u16 version major; +10 u16 version minor; +12 u8 revision letter; +13 u16 and +15 u16 the
 * second part's version major and minor; +17 u8 its letter; +18 u16 model id; +20 u16 the second part's id.
 * Fields unaligned: read them byte-wise. The same 22 bytes serve every device type.
 *
 * The about record (KxAboutRecord, at least KX_ABOUT_RECORD_SIZE bytes) names the device: its type, its
 * serial text and its description; the same for every device type. */
#define KX_ABOUT_RECORD_SIZE 152u   /* about record: serial text at byte 8, description at byte 24 */
#define KX_VERSION_RECORD_SIZE 22u  /* version record: u32 device type at byte 4 */
#define KX_READINGS_RECORD_SIZE 48u /* readings record of the device families */

typedef struct KxAboutRecord {
    uint32_t size;         /* KX_ABOUT_RECORD_SIZE */
    uint32_t deviceType;   /* out: the device type, as the family gives it (the type-1 and type-3 loggers leave
                              it as it was: the version record's is the one to rely on) */
    char serial[16];       /* out: the serial number (or the device's password text), zero-terminated */
    char description[128]; /* out: the device's description, zero-terminated; may be empty */
} KxAboutRecord;

/* Kestralogix_GetInfo and Kestralogix_SetInfo take up to six records, each optional (null: not wanted), each
 * starting with its u32 size:
 *   information  KX_INFORMATION_RECORD_SIZE bytes (a smaller record is the short form): the device's status.
 *                Shared fields: +24 u16 status flags; +26 u16 supply level (percent); +28 KxDateTime the
 *                device's clock; +52 char[16] serial text; +68 char[32]
 *                description; the model name (char[64]) at +196 in a record of KX_INFORMATION_RECORD_SIZE
 *                bytes or more, at +100 in the short form. The rest is the family's.
 *   memory       KX_MEMORY_RECORD_SIZE bytes: how the device logs. Loggers: +20 u32 the logging interval in
 *                seconds, +34 u32 the readings the memory holds, +38 KxDateTime the start of logging; the
 *                rest is the family's.
 *   download     KxDownloadRecord: the readings held (count, interval, times).
 *   channels     an ARRAY OF channelCount POINTERS, each to a channel record of KX_CHANNEL_RECORD_SIZE bytes
 *                with its u32 size first (a null pointer in the array is skipped). The records need not lie
 *                back to back, and channelCount counts the pointers: the library reads
 *                channels[0] .. channels[channelCount - 1], and channel record n describes channel n.
 *                KX_MOST_CHANNELS records cover every device; a record whose kind (+6) is 0 describes no
 *                channel.
 *   timing       KX_TIMING_RECORD_SIZE bytes: the device's options and limits, the family's layout.
 *   display      the device type's own information record (u32 size, u32 device type, the family's body),
 *                of this size by device type: 1: 36; 2: 2132; 3 and 4: 52; 5, 9 and 11: 1178; 7: 46; 10: 60;
 *                13 and 14: 34 bytes. A larger record is fine; a smaller one gets the fields that fit.
 *
 * The channel record (no pointers; unaligned doubles; byte offsets): +4 u16 the kinds the channel can read
 * as; +6 u16 its current kind (0: no channel here; 1 raw counts, 2 humidity, 4 counter, 8 temperature, 16
 * thermocouple temperature); +8 u16 flags (bit 0: logged); +16 i16 decimals; +18 u16 bits per reading; +20 u16
 * the first valid reading; +66 sixteen kind slots of 108 bytes, slot n for kind bit n: slot +2 u16 the
 * temperature scale (in: the scale the caller wants the slot's values in, 1 Celsius, 2 Fahrenheit, 8
 * Kelvin; another value leaves it to the library), slot +20 and +28 f64 the low and high alarm limits, +76 and +84 f64
 * the second low and high limits; +1804 char[40] the channel's name; +1844 char[8] its unit text. */
#define KX_INFORMATION_RECORD_SIZE 264u
#define KX_MEMORY_RECORD_SIZE 74u
#define KX_DOWNLOAD_RECORD_SIZE 56u
#define KX_TIMING_RECORD_SIZE 106u
#define KX_CHANNEL_RECORD_SIZE 1876u
#define KX_MOST_CHANNELS 16u

/* Offsets in the information record and in a channel record. */
#define KX_INFORMATION_SERIAL_OFFSET 52u
#define KX_INFORMATION_DESCRIPTION_OFFSET 68u
#define KX_INFORMATION_SHORT_NAME_OFFSET 100u
#define KX_INFORMATION_LONG_NAME_OFFSET 196u
#define KX_CHANNEL_KIND_OFFSET 6u
#define KX_CHANNEL_FLAGS_OFFSET 8u
#define KX_CHANNEL_DECIMALS_OFFSET 16u
#define KX_CHANNEL_SLOTS_OFFSET 66u
#define KX_CHANNEL_SLOT_SIZE 108u
#define KX_CHANNEL_NAME_OFFSET 1804u
#define KX_CHANNEL_UNIT_OFFSET 1844u

/* A calendar time: month 1 to 12, day of week 0 (Sunday) to 6. */
typedef struct KxDateTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
} KxDateTime;

/* The download record (KX_DOWNLOAD_RECORD_SIZE bytes, no pointers): the readings the device holds, as an
 * information read found them. Times are the device's own clock. */
typedef struct KxDownloadRecord {
    uint32_t size;           /* KX_DOWNLOAD_RECORD_SIZE */
    uint16_t flags;          /* bit 1: the memory has wrapped (the oldest readings were overwritten); others
                                the family's */
    uint16_t channelCount;   /* channels logged */
    uint32_t channelMask;    /* bit n: channel n has readings */
    uint32_t readingCount;   /* readings held per channel */
    uint32_t interval;       /* seconds between readings */
    KxDateTime firstReading; /* the time of reading 0, the oldest held */
    KxDateTime start;        /* the start of logging */
    int32_t timeZone;        /* the device's time-zone value, as its family keeps it */
} KxDownloadRecord;

/* 1 and the about record filled; flags 1 reads the device afresh rather than what this handle read before. */
KX_API int32_t Kestralogix_GetAboutInfo(DeviceHandle* handle, void* about, uint32_t flags);
/* 1 and the version record filled. When the device has a model, the u32 at byte 4 is set to its device
 * type before the device fills the rest. A null record only checks that the device answers. */
KX_API int32_t Kestralogix_GetVersionInfo(DeviceHandle* handle, void* version);
/* Fills the records given (see above) from the device. Before the call set each record's size, and in each
 * channel record the scale word of every slot (the scale the slot's limits are wanted in, see below);
 * zero the rest. flags 1 reads every block from the device; 0 lets blocks this handle already read serve. */
KX_API int32_t Kestralogix_GetInfo(DeviceHandle* handle, void* information, void* memory, void* download,
                                   uint16_t channelCount, void* channels, void* timing, void* display, uint32_t flags);
/* Writes the settings the records carry into the device (the same records as Kestralogix_GetInfo, read
 * only; typically ones a Kestralogix_GetInfo filled, then changed). On a serial connection the device's
 * current information is read first and the caller's settings are encoded against it. The last argument
 * says whether the new settings go to the instrument:
 *   1  the encoded blocks are sent on the line: the instrument is changed;
 *   0  nothing is written to the instrument: the blocks are encoded and only count as written in this
 *      handle's copy of the device (the reads before still use the line).
 * The handheld thermometer refuses while it holds readings not yet saved (0x20000042). On a template handle
 * the records are stored in the template whatever the last argument. */
KX_API int32_t Kestralogix_SetInfo(DeviceHandle* handle, void* information, void* memory, void* download,
                                   uint16_t channelCount, void* channels, void* timing, void* display, uint32_t flags);

/* ---- Readings ----
 *
 * The readings record (KxReadingsRecord) of Kestralogix_GetReadings, Kestralogix_GetRecentReadings and
 * their Ex forms, in its 64-bit layout: the two output arrays are pointers at 32 and 40. The record kind
 * (0 for the plain forms, the `layout` argument of the Ex forms) chooses the array and its entries, each
 * entry little-endian and packed:
 *   kind 0  values:       KX_READINGS_KIND0_ENTRY_SIZE bytes: the double
 *   kind 1  values:       KX_READINGS_KIND1_ENTRY_SIZE bytes: the double, then the u16 status
 *   kind 2  timedEntries: KX_READINGS_KIND2_ENTRY_SIZE bytes: the double, the u16 status and the
 *           reading's time (a KxDateTime)
 * Before each call the caller sets the size, the scale word of its kind (the temperature scale wanted: 1
 * Celsius, 2 Fahrenheit, 8 Kelvin) and the array pointer of its kind, and allocates that array. The library
 * writes the number of entries into count and the scale it used into the kind's scale field (a channel that
 * reads no temperature: its own unit, 4 humidity, 0x8000 none). It also leaves a summary of the channel in bytes 8 to
 * 31 as the family keeps it (kinds 0 and 1: the u32 interval at 8 over timedScale; kind 2: the first
 * reading's time from 10, over scale), so set the record afresh before each call.
 *
 * The `flags` argument is the channel number (0 to the device's channels - 1); `first` and `last` are
 * reading numbers from 0 (the oldest held), both included; 0xFFFFFFFF as last (or a number past the readings)
 * is the newest reading. The recent forms give the `count` newest readings. The output array must hold an
 * entry for every reading the range names: size it from a KxDownloadRecord's readingCount and ask for the
 * range 0 to readingCount - 1 (a logger that is still logging may hold more readings by the next call).
 * With a null array of its kind nothing is written but count: most families then give the number of entries
 * the same call with an array would write (the type-2 loggers give 0). A range without readings gives
 * count 0 and 1. Each call reads the device's configuration, then its readings memory, which a serial line
 * always gives afresh; `argument` is that read's flags (as Kestralogix_GetInfo's; the type-2 loggers take
 * none).
 *
 * Status bits: 0x4000 a reading before the channel's first one (value 0), 0x8000 a reading without a value,
 * 0x0001 and 0x0002 at or above the upper limits, 0x0004 and 0x0008 at or below the lower ones, 0x0080
 * below the dew point of the logger's humidity channel.
 *
 * Device types 5, 9 and 11 keep their readings in data groups: the readings functions answer 0 on the
 * device's own handle; each group's handle (Kestralogix_GetDataGroup) reads its own. The handheld
 * thermometer (type 7) answers only the Ex forms with layout 2 and channel 0, into a record of the kind-2
 * layout (size, count out, scale at 8, the first reading's time at 10, timedEntries at 40), and there `last`
 * is the reading after the last one wanted (0xFFFFFFFF: all). */
typedef struct KxReadingsRecord {
    uint32_t size;       /* at least KX_READINGS_RECORD_SIZE */
    uint32_t count;      /* out: entries written */
    uint16_t timedScale; /* kind 2 */
    uint16_t reserved1;
    uint16_t scale; /* kinds 0 and 1 */
    uint8_t reserved2[18];
    void* values;       /* kinds 0 and 1 */
    void* timedEntries; /* kind 2 */
} KxReadingsRecord;

#define KX_READINGS_KIND0_ENTRY_SIZE 8u
#define KX_READINGS_KIND1_ENTRY_SIZE 10u
#define KX_READINGS_KIND2_ENTRY_SIZE 26u

/* The current-reading record of Kestralogix_GetCurrentReadings (KX_CURRENT_READING_SIZE bytes, no pointers). */
typedef struct KxCurrentReading {
    uint32_t size;  /* out: KX_CURRENT_READING_SIZE */
    uint16_t kind;  /* out: the channel's kind (as a channel record's +6) */
    uint16_t scale; /* in: the temperature scale wanted (1, 2, 8; 0 the channel's own); out: the value's scale
                       or unit */
    char unit[8];   /* out: the unit text */
    double value;   /* out */
} KxCurrentReading;

#define KX_CURRENT_READING_SIZE 24u

/* Extended information of the handheld thermometer (device type 7), read with Kestralogix_GetExtendedInfo
 * and written with Kestralogix_SetExtendedInfo. Texts are pointers into the caller's buffer, where the
 * zero-terminated texts follow the records. Temperatures are in the record's scale (1 Celsius,
 * 2 Fahrenheit, 8 Kelvin). The sizes the library works with are the sizes of these structs. */

/* Database group (selector 1). Layout 1: an array of KxDatabaseRecord. Layout 2: a KxDatabaseHeader, then
 * KxDatabaseRecord. Layout 3: the header, then KxDatabaseRecordEx. Layout 0 asks for the size and count of
 * layout 3. A header whose size is 16 or more selects the header layouts. */
typedef struct KxDatabaseHeader {
    uint32_t size;           /* set by the caller */
    uint32_t flags;          /* bit 0 process/location first, bit 1 manual ordering */
    uint32_t supportedFlags; /* the flags the instrument supports */
    uint32_t reserved;
    void* firstRecord; /* the first record, just behind the header */
} KxDatabaseHeader;

typedef struct KxDatabaseRecord {
    uint16_t flags;        /* bits 2-3: the alarm flags */
    uint16_t readingDelay; /* seconds */
    uint16_t scale;        /* temperature scale of the limits */
    uint16_t reserved;
    char* processName; /* process or location */
    char* productName;
    double lowerLimit;
    double upperLimit;
} KxDatabaseRecord;

typedef struct KxDatabaseRecordEx {
    KxDatabaseRecord record;
    char* correctiveActions; /* zero-terminated texts one after another, ended by an empty one; null: none */
} KxDatabaseRecordEx;

/* Readings group (selector 2). Layouts 0 and 1: an array of KxReadingRecord; layout 2: KxReadingRecordEx. */
typedef struct KxReadingRecord {
    double temperature;
    uint16_t flags; /* bit 1 above the upper limit, bit 3 below the lower limit */
    uint16_t scale;
    KxDateTime time;
    char* processName;
    char* productName;
    char* userName;
} KxReadingRecord;

typedef struct KxReadingRecordEx {
    KxReadingRecord reading;
    char* correctiveAction; /* null when the reading has none */
} KxReadingRecordEx;

/* Users group (selector 4), layouts 0 and 1: an array of KxUserRecord. */
typedef struct KxUserRecord {
    uint16_t flags;
    uint16_t reserved;
    char* password;
    char* pin; /* the PIN code's digits as text */
    char* name;
} KxUserRecord;

#define KX_DATABASE_HEADER_SIZE ((uint32_t)sizeof(KxDatabaseHeader))
#define KX_DATABASE_RECORD_SIZE ((uint32_t)sizeof(KxDatabaseRecord))
#define KX_DATABASE_RECORD_EX_SIZE ((uint32_t)sizeof(KxDatabaseRecordEx))
#define KX_READING_RECORD_SIZE ((uint32_t)sizeof(KxReadingRecord))
#define KX_READING_RECORD_EX_SIZE ((uint32_t)sizeof(KxReadingRecordEx))
#define KX_USER_RECORD_SIZE ((uint32_t)sizeof(KxUserRecord))

/* Data files: the file items (signatures) of a compact data file, listed one record each; the texts are
 * pointers into the caller's buffer, where the zero-terminated texts follow the records. */
typedef struct KxFileItem {
    uint32_t size;          /* KX_FILE_ITEM_SIZE */
    char* itemText;         /* null when empty */
    char* secondText;       /* null when empty */
    int32_t timeZoneBias;   /* minutes, UTC minus local time, when the item was added */
    uint16_t daylightState; /* 1 standard time, 2 daylight time, 0 unknown */
    KxDateTime time;        /* UTC; day of week and milliseconds 0 */
} KxFileItem;

#define KX_FILE_ITEM_SIZE ((uint32_t)sizeof(KxFileItem))

/* The summary of a data file's first log cycle (316 bytes, no pointers). Zero where the file tells nothing. */
typedef struct KxFileSummary {
    uint32_t deviceType;
    char serialNumber[16];
    char productCode[64];
    char description[128]; /* the supplier for device type 4 */
    char hardwareVersion[32];
    char instrumentId[32]; /* device type 4 only */
    KxDateTime started;    /* first reading taken */
    KxDateTime finished;   /* last reading taken */
    uint32_t interval;
    uint32_t readingCount;
} KxFileSummary;

#define KX_FILE_SUMMARY_SIZE 316u

/* The connection kind of a handle made by Kestralogix_GetDataGroup. */
#define KX_CONNECTION_KIND_DATA_GROUP 0x20000000u

/* Reads a group of the device's extended information (the handheld thermometer's groups above; some logger
 * families keep blocks of their own for templates) into the caller's buffer of dataSize bytes:
 * deviceType must be the device's (else 0x20000013), selector the group, kind its layout (1 to 0xFFFFFF,
 * else 0x20000036). With a null buffer (or dataSize 0) nothing is written but the two answers: the bytes the
 * group needs in *resultSize and its entries in *count (either pointer may be null). The caller then
 * allocates resultSize bytes and calls again with them; the records, their texts and the pointers between
 * them all lie in that buffer, which the caller frees as one block. */
KX_API int32_t Kestralogix_GetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind,
                                           void* data, uint32_t dataSize, uint32_t* resultSize, uint32_t* count,
                                           uint32_t flags);
/* Writes a group from the caller's buffer of dataSize bytes holding count entries, laid out as the read
 * gives it (pointers into the same buffer). Kind below 0x1000000 (0 allowed), else 0x20000036. flags 1 sends
 * the blocks, 0 only counts them as written (as Kestralogix_SetInfo). */
KX_API int32_t Kestralogix_SetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind,
                                           void* data, uint32_t dataSize, uint32_t count, uint32_t flags);
/* Readings first to last of channel `flags` (see "Readings" above), record kind 0; the record at least
 * KX_READINGS_RECORD_SIZE bytes. */
KX_API int32_t Kestralogix_GetReadings(DeviceHandle* handle, void* readings, uint32_t flags, uint32_t first,
                                       uint32_t last, uint32_t argument);
/* As GetReadings for a record of the given kind (`layout`: 0, 1 or 2), whose size is not checked here; 1
 * or 0. */
KX_API int32_t Kestralogix_GetReadingsEx(DeviceHandle* handle, uint32_t layout, void* readings, uint32_t flags,
                                         uint32_t first, uint32_t last, uint32_t argument);
/* The most recent count readings of channel `flags`. */
KX_API int32_t Kestralogix_GetRecentReadings(DeviceHandle* handle, void* readings, uint32_t flags, uint32_t count,
                                             uint32_t argument);
KX_API int32_t Kestralogix_GetRecentReadingsEx(DeviceHandle* handle, uint32_t layout, void* readings, uint32_t flags,
                                               uint32_t count, uint32_t argument);
/* What the logger measures now, for the channels whose bits are set in *flags (bit n: channel n; required,
 * else 0x20000013). `readings` is an array of KxCurrentReading, one per bit set among the device's channels
 * (at most 16), packed in channel order; each one's scale word says the scale wanted. On success the array
 * holds one record per channel that answered, packed in channel order, and *flags keeps only their bits.
 * A null array reads nothing into it (the type-10 loggers refuse it: 0x20000013). 1 or 0. Device types 5, 7,
 * 9, 11, 13 and 14 give no current readings (0x20000036, or 0x2000001A for a logger without channels). */
KX_API int32_t Kestralogix_GetCurrentReadings(DeviceHandle* handle, void* readings, uint32_t* flags);
/* The caller's own bytes kept with the device: copies min(size, length) bytes into the caller's buffer of
 * `size` bytes and zeroes the rest of it; answers the bytes copied, or with a null buffer the length. With
 * no data set, the data is 4 zero bytes. */
KX_API int32_t Kestralogix_GetCustomData(DeviceHandle* handle, void* buffer, uint32_t size);
/* Replaces the data with a copy of `length` bytes (no data or length 0 clears it); 1 or 0. */
KX_API int32_t Kestralogix_SetCustomData(DeviceHandle* handle, const void* data, uint32_t length);
/* A new handle for data group number group (from 0) of the device (connection kind
 * KX_CONNECTION_KIND_DATA_GROUP) in *groupHandle, which the caller frees with Kestralogix_CloseDevice;
 * 0 and *groupHandle null on failure (a null groupHandle: 0, nothing recorded). Its information and readings
 * functions serve that group's logger. `second` non-zero reads the group's identity into an information
 * record (0: an about record); `third` is that read's flags (as Kestralogix_GetInfo's). */
KX_API int32_t Kestralogix_GetDataGroup(DeviceHandle* handle, DeviceHandle** groupHandle, uint32_t group,
                                        uint32_t second, uint32_t third);

/* Passwords. A password text is the caller's; a length of -1 stands for the text's length (0 for a null
 * text); any other negative length, or a positive one without a text, fails with 0x20000013. */
KX_API int32_t Kestralogix_ConfirmPassword(DeviceHandle* handle, const char* text, int16_t length, uint32_t levels);
KX_API int32_t Kestralogix_SetPassword(DeviceHandle* handle, const char* text, int16_t length, uint32_t which,
                                       uint32_t level);
/* The device's password for the level into the caller's buffer of `capacity` bytes, cut to capacity - 1
 * characters and terminated (empty on failure); a null buffer or capacity 0: 0x20000013. */
KX_API int32_t Kestralogix_GetPassword(DeviceHandle* handle, char* text, uint16_t level, uint32_t capacity);
/* Which passwords are set (low 16 bits); -1 when the handle or the device cannot be used. */
KX_API int32_t Kestralogix_HasPassword(DeviceHandle* handle);
/* The user's rights (low 16 bits); 0 when refused or failed. Both texts the caller's, zero-terminated. */
KX_API int32_t Kestralogix_LogOn(DeviceHandle* handle, const char* name, const char* password);
/* 1 when the device has passwords; 0 when it has none, or with the reason recorded when it cannot say. */
KX_API int32_t Kestralogix_PasswordCount(DeviceHandle* handle);
/* Fills the caller's 12-byte protection record of password number index: u16 level, mask, set bits, flags
 * and the maximum length twice. A null record fails with 0x20000013. */
KX_API int32_t Kestralogix_PasswordProtection(DeviceHandle* handle, void* record, uint32_t index);
/* Grants (set non-zero) or withdraws (set 0) password levels for every device on the handle's connection,
 * without a password and without asking the device. */
KX_API int32_t Kestralogix_SetPasswordState(DeviceHandle* handle, uint16_t levels, uint32_t set);

/* Version, report languages and library parameters. Every record here is the caller's. */

/* The version record DllGetVersion fills: size 20, then major, minor, build and platform (1). */
typedef struct KxDllVersionInfo {
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform;
} KxDllVersionInfo;

/* The API parameters (8 bytes): record size, product-identification retry count, temperature scale
 * (1 Celsius, 2 Fahrenheit, 8 Kelvin). */
typedef struct KxApiParams {
    uint32_t size;
    uint16_t productIdRetryCount;
    uint16_t temperatureScale;
} KxApiParams;

/* The library parameters (552 bytes). */
typedef struct KxLibParams {
    uint32_t localeId;      /* locale of dates and times in reports; 0x400 the user's */
    uint32_t flags;         /* bit 0: check the consistency words of data read from files */
    double deviceParameter; /* handed to the device families, and the reference temperature (degrees Celsius)
                               of humidity readings that name none; 15.0 */
    uint32_t reserved1;
    char logCycleCatalogue[260];
    char activeLog[260];
    uint32_t reserved2;
    double secondDeviceParameter; /* 40.0 */
} KxLibParams;

/* 0 and the record filled when its size field is 20; else 1 and nothing written. */
KX_API int32_t DllGetVersion(KxDllVersionInfo* version);
/* 1 when the low 16 bits are one of the nine report languages' primary ids. */
KX_API int32_t IsLanguageSupported(uint32_t language);
/* 1 and the stored record copied when the record's size field is at least 8; else 0. */
KX_API int32_t GetApiParams(KxApiParams* params);
/* Size field at least 8 and scale 1, 2 or 8: stored and saved; 1 when saved, 0 (nothing changed)
 * otherwise. */
KX_API int32_t SetApiParams(const KxApiParams* params);
/* 1 and the stored block copied; 0 for a null block. */
KX_API int32_t GetLibParams(uint32_t reserved, KxLibParams* params);
/* Stored and saved; 1 when saved, 0 (nothing changed) for a null block or a failed save. */
KX_API int32_t SetLibParams(uint32_t reserved, const KxLibParams* params);

/* Communication profiles: the serial timing of each model id 1 to 14 (port kind 1, serial). */
#define KX_COMM_PROFILE_MAX_DELAYS 127

typedef struct KxCommProfile {
    uint16_t portKind;
    uint16_t retryCount;
    uint16_t txDelay;
    uint16_t txIncrement;
    uint16_t txMultiplier;
    uint16_t txMsgConstant;
    uint16_t txMsgIncrement;
    uint16_t rxDelay;
    uint16_t rxIncrement;
    uint16_t rxMultiplier;
    uint16_t rxMsgIncrement;
    uint16_t tx2RxDelayCount;                        /* at most 127 */
    uint16_t tx2RxDelay[KX_COMM_PROFILE_MAX_DELAYS]; /* reply wait per memory item, ms */
    uint16_t preMessageDelay;
    uint16_t postMessageDelay;
    uint16_t retryDelay;
    uint16_t retryIncrement;
    uint16_t startupDelay;
    uint16_t wakeUpDelay;
    uint16_t reserved1;
    uint32_t rxMaxIdlePeriod;
    uint32_t baudRate;
    uint8_t byteSize;
    uint8_t stopBits;
    uint8_t parity;
    uint8_t reserved2;
} KxCommProfile;

/* The first argument of these three is not used. GetCommProfile copies the stored profile into the caller's
 * record; RestoreCommProfileDefaults puts the built-in defaults in place of the stored profile; SetCommProfile
 * stores the caller's profile for the model id (and the port kind its first field names) and saves it. 1, or 0
 * for a null record, a model id outside 1 to 14, a port kind other than 1 or a failed save. */
KX_API int32_t GetCommProfile(uint32_t reserved, KxCommProfile* profile, uint16_t modelId, uint16_t portKind,
                              uint32_t reserved2);
KX_API int32_t RestoreCommProfileDefaults(uint32_t reserved, uint16_t modelId, uint16_t portKind, uint32_t reserved2);
KX_API int32_t SetCommProfile(uint32_t reserved, const KxCommProfile* profile, uint16_t modelId);

/* Data files. The file object works for the one call; while it does, the handle's connection says "no
 * port", and its previous kind is put back afterwards. A save writes a complete new file beside the old
 * one and puts it in place only when it is whole: a failed save leaves a file already at the path as it
 * was. A wrong file password fails with 0x2000004D and the path as context text. Paths and passwords are
 * the caller's zero-terminated texts. A null password opens only a file that has none; as the new password
 * of Kestralogix_SetFilePassword it takes the protection away. */

/* The save record of Kestralogix_SaveFileEx (KX_SAVE_RECORD_SIZE bytes, no pointers; a smaller size fails
 * with 0x20000019). Kestralogix_SaveFile builds one from its kind and extra arguments (extra is the bias). */
typedef struct KxSaveRecord {
    uint32_t size;        /* at least KX_SAVE_RECORD_SIZE */
    uint32_t kind;        /* 1 the data file, 2 comma-delimited, 3 space-formatted text, 4 SYLK, 5 TAB-delimited,
                             6 to 11 the same exports with fewer columns; 0x1000 added: UTF-16 text */
    int32_t bias;         /* time-zone bias of the times written, minutes (UTC = local time + bias) */
    uint32_t selection;   /* thermometer data: 0 or 2 the readings */
    char datePattern[64]; /* date picture of date cells; empty: the locale's */
    char timePattern[64]; /* time picture of time cells; empty: the locale's */
    uint16_t scale;       /* 1 Celsius, 2 Fahrenheit, 8 Kelvin; anything else: the report's default */
    uint16_t language;    /* report language id, and the locale id of dates and times */
} KxSaveRecord;

#define KX_SAVE_RECORD_SIZE 148u

/* The attributes record Kestralogix_GetFileAttributes fills (KX_FILE_ATTRIBUTES_SIZE bytes, no pointers;
 * the caller's size word is not read; a null record fails with 0x20000013). */
typedef struct KxFileAttributes {
    uint32_t size;
    uint16_t flags;    /* bit 0: the file is protected by a password; the format sets some bits and keeps the
                          caller's others */
    uint16_t reserved; /* set by the format */
    uint32_t kind;     /* the file's format: low 16 bits 1 when recognised, high 16 bits the format */
    uint32_t count;    /* the log cycles the file holds (1 for a format with one) */
} KxFileAttributes;

#define KX_FILE_ATTRIBUTES_SIZE 16u

/* Loads the file (log cycle logCycle) into the handle, which then serves it as a device. */
KX_API int32_t Kestralogix_LoadFile(DeviceHandle* handle, const char* path, const char* password, uint32_t logCycle);
KX_API int32_t Kestralogix_SaveFile(DeviceHandle* handle, const char* path, const char* password, uint32_t kind,
                                    uint32_t extra);
KX_API int32_t Kestralogix_SaveFileEx(DeviceHandle* handle, const char* path, const char* password,
                                      const void* saveRecord);
KX_API int32_t Kestralogix_GetFileAttributes(DeviceHandle* handle, const char* path, void* attributes);
/* The file items into the caller's buffer: *size in is the buffer's size, out the bytes the items need
 * (KxFileItem records, then their texts; the record's pointers point into the buffer); *count out the items.
 * A null buffer, or one too small, gets nothing and only the size. Both pointers required. */
KX_API int32_t Kestralogix_GetFileItems(DeviceHandle* handle, const char* path, void* buffer, uint32_t* count,
                                        uint32_t* size);
KX_API int32_t Kestralogix_AddFileItem(DeviceHandle* handle, const char* path, const char* itemText,
                                       const char* secondText);
KX_API int32_t Kestralogix_DeleteLogCycle(DeviceHandle* handle, const char* path, const char* password,
                                          uint32_t logCycle);
KX_API int32_t Kestralogix_SetFilePassword(DeviceHandle* handle, const char* path, uint32_t which,
                                           const char* oldPassword, const char* newPassword);

/* Templates: a device's settings and extended blocks held without the device, in a handle of their own
 * (state bit 1) whose connection reaches no port. Kestralogix_SaveFile of a template always writes a
 * template file, and Kestralogix_LoadFile of one gives a template handle. The template information record
 * (KX_TEMPLATE_INFO_SIZE bytes, no pointers): u32 size; the selection and content masks (u16 each) of the
 * general groups 1 to 3 at 4/6, 8/10 and 12/14; per channel three u16 selection masks from 16 and three
 * content masks from 112; u32 extended blocks present at 208 and to apply at 212, bit b standing for
 * selector 1 << b. A setting is applied when its bit is set in both masks of its pair, a block when its
 * bit is set in both words. The template exports on a handle that holds no template answer 0 and record
 * nothing. The extra block (u32 size first) is the device type's own: 38 bytes for type 2, 6 for types 4
 * and 7, 24 for type 5; the other types have none. */
#define KX_TEMPLATE_INFO_SIZE 216u
/* A new empty template; null when it cannot be made. */
KX_API DeviceHandle* Kestralogix_CreateTemplate(void* userPointer);
/* A new template holding the settings and extended blocks of the source device; null on failure, with the
 * reason recorded on the source handle. */
KX_API DeviceHandle* Kestralogix_DeriveTemplate(void* userPointer, DeviceHandle* source);
/* The template information with the edit masks of device type `which` (0: the template's own), and the
 * template's extra block copied into the caller's (its size word kept). Either record may be null. */
KX_API int32_t Kestralogix_GetTemplateInfo(DeviceHandle* handle, uint32_t which, void* record, void* extra);
KX_API int32_t Kestralogix_SetTemplateInfo(DeviceHandle* handle, uint32_t which, const void* record, const void* extra);
/* Writes what the template selects into the device on a serial connection: its settings merged into the
 * device's own (limited to what the device takes), then the selected extended blocks. The device must
 * grant level 1 to this connection (a log-on or a confirmed password; else 0x20000023) and be ready. The
 * result record (at least KX_TEMPLATE_INFO_SIZE bytes, else 0x20000013 as the thread's last error before
 * anything else happens) is zeroed whole and gets the bits of what was applied at the places of their
 * selection bits, the blocks written at 208; the second result block (the device type's extra block)
 * gets the extra block's groups applied. flags as Kestralogix_SetInfo's last argument. */
KX_API int32_t Kestralogix_ApplyTemplate(DeviceHandle* handle, DeviceHandle* templateHandle, void* result,
                                         void* secondResult, uint32_t flags);

/* Named connection interfaces and the interface folder. Names and texts are the caller's. */
KX_API int32_t AddInterface(const char* name, const char* text);
KX_API int32_t CreateInterface(const char* name, uint32_t reserved1, uint32_t reserved2);
KX_API int32_t ExportInterface(const char* name);
KX_API int32_t ImportInterface(const char* name);
/* No interface is registered: 0, and with a non-zero flag the caller's buffer (when given) is emptied. */
KX_API int32_t GetRegisteredInterface(char* buffer, uint32_t flag, uint32_t reserved1, uint32_t reserved2,
                                      uint32_t reserved3);
/* The folder into the caller's buffer of `size` bytes with its terminator; 0 (nothing written) when it does
 * not fit. */
KX_API int32_t GetInterfaceRegistrationPath(char* buffer, uint32_t size);
KX_API int32_t SetInterfaceRegistrationPath(const char* folder);

/* User management through the outside user-management library. The first argument is not used; results
   are codes, 0 for success. A user record is 1236 bytes with its UTF-16 name at byte 12; the "value"
   arguments are handed to the outside library as they are. Records and values are the caller's. */
#define KX_OUTSIDE_USER_RECORD_SIZE 1236
KX_API int32_t Kestralogix_RequireLogon(uint32_t reserved, uint32_t* required);
KX_API int32_t Kestralogix_GetUserProfile(uint32_t reserved, void* value);
KX_API int32_t Kestralogix_LogAppend(uint32_t reserved, void* value);
KX_API int32_t Kestralogix_UserVerify(uint32_t reserved, void* value);
KX_API int32_t Kestralogix_UserVerifyDatabase(uint32_t reserved);
KX_API int32_t Kestralogix_UserLogon(uint32_t reserved, void* record);
KX_API int32_t Kestralogix_UserLogoff(uint32_t reserved, void* record);
KX_API int32_t Kestralogix_UserSetPassword(uint32_t reserved, void* record, void* value);
/* The path (UTF-8) into the caller's buffer when *size (in) holds it with its terminator; *size out: the
 * bytes it needs. A null buffer asks for the size only. */
KX_API int32_t Kestralogix_GetUserDatabasePath(uint32_t reserved, char* buffer, uint32_t* size);
KX_API int32_t Kestralogix_SetUserDatabasePath(uint32_t reserved, const char* path, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* KXAPI32A_H */
