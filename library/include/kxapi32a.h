/* KXAPI32A: the device library's C interface.
 *
 * Every function runs synchronously on the caller's thread. Functions return non-zero (or a pointer) on
 * success and 0 (or null) on failure; the reason is read back with Kestralogix_GetLastError,
 * Kestralogix_GetLastErrorEx and Kestralogix_GetLastErrorContext, or, where no handle is at hand, with
 * GetLastError. Values that carry a pointer or a caller's value are pointer-sized. */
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

/* Progress callback: code, value, the caller's data. A non-zero answer asks the library to stop
 * (for code 2: not to try again). */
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
KX_API DeviceHandle* Kestralogix_CreateDeviceEx(void* userPointer);
KX_API DeviceHandle* Kestralogix_CreateDevice(void);
KX_API int32_t Kestralogix_CloseDevice(DeviceHandle* handle);
KX_API int32_t Kestralogix_InitCallback(DeviceHandle* handle, KxProgressCallback callback, uintptr_t userData);
KX_API int32_t Kestralogix_InitSerialConnection(DeviceHandle* handle, uint16_t port, KxProgressCallback callback,
                                                uintptr_t userData);
KX_API int32_t Kestralogix_CloseConnection(DeviceHandle* handle);
KX_API int32_t Kestralogix_ResetDevice(DeviceHandle* handle);
KX_API int32_t Kestralogix_SetIdentifyOrder(DeviceHandle* handle, const uint32_t* deviceTypes, uint32_t count);

/* Errors. */
KX_API uint32_t Kestralogix_GetLastError(DeviceHandle* handle);
KX_API uint32_t Kestralogix_GetLastErrorEx(DeviceHandle* handle);
KX_API char* Kestralogix_GetLastErrorContext(DeviceHandle* handle, char* buffer, uint32_t size);

/* The calling thread's last error: what a failure without a usable handle reported. */
KX_API uint32_t GetLastError(void);

/* Device information, readings and passwords. Each function first checks the handle and its connection,
 * identifying the device on a serial connection when none is identified yet, then checks the caller's
 * record and hands the call to the device. A caller's record starts with its own u32 size; a record whose
 * size is below the minimum below fails with 0x20000013 before the device is asked, and a null record is
 * handed on to the device as it is. */

/* Minimum sizes of the caller's records. */
#define KX_ABOUT_RECORD_SIZE 152u   /* about record: serial text at byte 8, description at byte 24 */
#define KX_VERSION_RECORD_SIZE 22u  /* version record: u32 device type at byte 4 */
#define KX_READINGS_RECORD_SIZE 48u /* readings record of the device families */

/* The readings record of the logger families (Kestralogix_GetReadings, Kestralogix_GetRecentReadings and
 * their Ex forms), in its 64-bit layout: the two output arrays are pointers at 32 and 40. The record kind
 * chooses the array and the entries written into it, each entry little-endian:
 *   kind 0  values:       an 8-byte double per reading
 *   kind 1  values:       10 bytes: the double, then the u16 status
 *   kind 2  timedEntries: 26 bytes: the double, the u16 status and the reading's time (16 bytes: year,
 *           month, day of week, day, hour, minute, second, millisecond; u16 each)
 * The library writes the number of entries into count and the scale it used into the kind's scale field
 * (in: the temperature scale wanted, 1 Celsius, 2 Fahrenheit or 8 Kelvin). A null array asks for nothing.
 * Status bits: 0x4000 a reading before the channel's first one (value 0), 0x8000 a reading without a value,
 * 0x0001 and 0x0002 at or above the upper limits, 0x0004 and 0x0008 at or below the lower ones, 0x0080
 * below the dew point of the logger's humidity channel. Bytes 14 to 31 are the library's. */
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

/* Extended information of the handheld thermometer (device type 7), read with Kestralogix_GetExtendedInfo
 * and written with Kestralogix_SetExtendedInfo. Texts are pointers into the caller's buffer, where the
 * zero-terminated texts follow the records. Temperatures are in the record's scale (1 Celsius,
 * 2 Fahrenheit, 8 Kelvin). The sizes the library works with are the sizes of these structs. */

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

/* Database group (selector 1). Layout 1: an array of KxDatabaseRecord. Layout 2: a KxDatabaseHeader, then
 * KxDatabaseRecord. Layout 3: the header, then KxDatabaseRecordEx. Layout 0 asks for the size and count of
 * layout 3. A header whose size is 16 or more selects the header layouts. */
typedef struct KxDatabaseHeader {
    uint32_t size;           /* set by the caller */
    uint32_t flags;          /* bit 0 process/location first, bit 1 manual ordering */
    uint32_t supportedFlags; /* the flags the instrument supports */
    uint32_t reserved;
    void* firstRecord;       /* the first record, just behind the header */
} KxDatabaseHeader;

typedef struct KxDatabaseRecord {
    uint16_t flags;        /* bits 2-3: the alarm flags */
    uint16_t readingDelay; /* seconds */
    uint16_t scale;        /* temperature scale of the limits */
    uint16_t reserved;
    char* processName;     /* process or location */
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

KX_API int32_t Kestralogix_GetAboutInfo(DeviceHandle* handle, void* about, uint32_t flags);
/* When the device has a model, the u32 at byte 4 is set to its family code before the device fills the
 * record. */
KX_API int32_t Kestralogix_GetVersionInfo(DeviceHandle* handle, void* version);
/* The records the device fills (or, for SetInfo, writes from); null ones are not wanted. */
KX_API int32_t Kestralogix_GetInfo(DeviceHandle* handle, void* information, void* memory, void* download,
                                   uint16_t channelCount, void* channels, void* timing, void* display, uint32_t flags);
KX_API int32_t Kestralogix_SetInfo(DeviceHandle* handle, void* information, void* memory, void* download,
                                   uint16_t channelCount, void* channels, void* timing, void* display, uint32_t flags);
/* Kind 1 to 0xFFFFFF, else 0x20000036. With a null buffer the device answers the group's size and count
 * only; the two answers go to the out pointers that are not null. */
KX_API int32_t Kestralogix_GetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind,
                                           void* data, uint32_t dataSize, uint32_t* resultSize, uint32_t* count,
                                           uint32_t flags);
/* Kind below 0x1000000 (0 allowed), else 0x20000036. */
KX_API int32_t Kestralogix_SetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind,
                                           void* data, uint32_t dataSize, uint32_t count, uint32_t flags);
/* Readings from first to last. */
KX_API int32_t Kestralogix_GetReadings(DeviceHandle* handle, void* readings, uint32_t flags, uint32_t first,
                                       uint32_t last, uint32_t argument);
/* As GetReadings for a record of the given layout, whose size is not checked; 1 or 0. */
KX_API int32_t Kestralogix_GetReadingsEx(DeviceHandle* handle, uint32_t layout, void* readings, uint32_t flags,
                                         uint32_t first, uint32_t last, uint32_t argument);
/* The most recent count readings. */
KX_API int32_t Kestralogix_GetRecentReadings(DeviceHandle* handle, void* readings, uint32_t flags, uint32_t count,
                                             uint32_t argument);
KX_API int32_t Kestralogix_GetRecentReadingsEx(DeviceHandle* handle, uint32_t layout, void* readings, uint32_t flags,
                                               uint32_t count, uint32_t argument);
/* 1 or 0. */
KX_API int32_t Kestralogix_GetCurrentReadings(DeviceHandle* handle, void* readings, uint32_t* flags);
/* The caller's own data kept with the device: the bytes copied (the length without a buffer). */
KX_API int32_t Kestralogix_GetCustomData(DeviceHandle* handle, void* buffer, uint32_t size);
/* Replaces the data (no data or length 0 clears it); 1 or 0. */
KX_API int32_t Kestralogix_SetCustomData(DeviceHandle* handle, const void* data, uint32_t length);
/* A new handle for data group number group of the device (connection kind KX_CONNECTION_KIND_DATA_GROUP)
 * in *groupHandle; 0 and *groupHandle null on failure. The new handle is closed with
 * Kestralogix_CloseDevice. */
KX_API int32_t Kestralogix_GetDataGroup(DeviceHandle* handle, DeviceHandle** groupHandle, uint32_t group,
                                        uint32_t second, uint32_t third);

/* A password length of -1 stands for the text's length (0 for a null text). */
KX_API int32_t Kestralogix_ConfirmPassword(DeviceHandle* handle, const char* text, int16_t length, uint32_t levels);
KX_API int32_t Kestralogix_SetPassword(DeviceHandle* handle, const char* text, int16_t length, uint32_t which,
                                       uint32_t level);
KX_API int32_t Kestralogix_GetPassword(DeviceHandle* handle, char* text, uint16_t level, uint32_t capacity);
/* Which passwords are set (low 16 bits); -1 when the handle or the device cannot be used. */
KX_API int32_t Kestralogix_HasPassword(DeviceHandle* handle);
/* The user's rights (low 16 bits); 0 when refused or failed. */
KX_API int32_t Kestralogix_LogOn(DeviceHandle* handle, const char* name, const char* password);
/* 1 when the device has passwords; 0 when it has none, or with the reason recorded when it cannot say. */
KX_API int32_t Kestralogix_PasswordCount(DeviceHandle* handle);
/* Fills the 12-byte protection record of password number index: u16 level, mask, set bits, flags and the
 * maximum length twice. A null record fails with 0x20000013. */
KX_API int32_t Kestralogix_PasswordProtection(DeviceHandle* handle, void* record, uint32_t index);
/* Grants (set non-zero) or withdraws (set 0) password levels for every device on the handle's connection,
 * without a password and without asking the device. */
KX_API int32_t Kestralogix_SetPasswordState(DeviceHandle* handle, uint16_t levels, uint32_t set);

/* Version, report languages and library parameters. */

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

/* The first argument of these three is not used. */
KX_API int32_t GetCommProfile(uint32_t reserved, KxCommProfile* profile, uint16_t modelId, uint16_t portKind,
                              uint32_t reserved2);
KX_API int32_t RestoreCommProfileDefaults(uint32_t reserved, uint16_t modelId, uint16_t portKind, uint32_t reserved2);
KX_API int32_t SetCommProfile(uint32_t reserved, const KxCommProfile* profile, uint16_t modelId);

/* Data files. The file object works for the one call; while it does, the handle's connection says "no
 * port", and its previous kind is put back afterwards. A save writes a complete new file beside the old
 * one and puts it in place only when it is whole: a failed save leaves a file already at the path as it
 * was. A wrong file password fails with 0x2000004D and the path as context text. */
KX_API int32_t Kestralogix_LoadFile(DeviceHandle* handle, const char* path, const char* password, uint32_t logCycle);
KX_API int32_t Kestralogix_SaveFile(DeviceHandle* handle, const char* path, const char* password, uint32_t kind,
                                    uint32_t extra);
KX_API int32_t Kestralogix_SaveFileEx(DeviceHandle* handle, const char* path, const char* password,
                                      const void* saveRecord);
KX_API int32_t Kestralogix_GetFileAttributes(DeviceHandle* handle, const char* path, void* attributes);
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
 * nothing. */
#define KX_TEMPLATE_INFO_SIZE 216u
/* A new empty template; null when it cannot be made. */
KX_API DeviceHandle* Kestralogix_CreateTemplate(void* userPointer);
/* A new template holding the settings and extended blocks of the source device; null on failure, with the
 * reason recorded on the source handle. */
KX_API DeviceHandle* Kestralogix_DeriveTemplate(void* userPointer, DeviceHandle* source);
/* The template information with the edit masks of device type `which` (0: the template's own), and the
 * template's extra block copied into the caller's (its size word kept). */
KX_API int32_t Kestralogix_GetTemplateInfo(DeviceHandle* handle, uint32_t which, void* record, void* extra);
KX_API int32_t Kestralogix_SetTemplateInfo(DeviceHandle* handle, uint32_t which, const void* record,
                                           const void* extra);
/* Writes what the template selects into the device on a serial connection: its settings merged into the
 * device's own (limited to what the device takes), then the selected extended blocks. The device must
 * grant level 1 to this connection (a log-on or a confirmed password; else 0x20000023) and be ready. The
 * result record (at least KX_TEMPLATE_INFO_SIZE bytes, else 0x20000013 as the thread's last error before
 * anything else happens) is zeroed whole and gets the bits of what was applied at the places of their
 * selection bits, the blocks written at 208; the second result block (the device type's extra block)
 * gets the extra block's groups applied. */
KX_API int32_t Kestralogix_ApplyTemplate(DeviceHandle* handle, DeviceHandle* templateHandle, void* result,
                                         void* secondResult, uint32_t flags);

/* Named connection interfaces and the interface folder. */
KX_API int32_t AddInterface(const char* name, const char* text);
KX_API int32_t CreateInterface(const char* name, uint32_t reserved1, uint32_t reserved2);
KX_API int32_t ExportInterface(const char* name);
KX_API int32_t ImportInterface(const char* name);
KX_API int32_t GetRegisteredInterface(char* buffer, uint32_t flag, uint32_t reserved1, uint32_t reserved2,
                                      uint32_t reserved3);
KX_API int32_t GetInterfaceRegistrationPath(char* buffer, uint32_t size);
KX_API int32_t SetInterfaceRegistrationPath(const char* folder);

/* User management through the outside user-management library. The first argument is not used; results
   are codes, 0 for success. A user record is 1236 bytes with its UTF-16 name at byte 12; the "value"
   arguments are handed to the outside library as they are. */
#define KX_OUTSIDE_USER_RECORD_SIZE 1236
KX_API int32_t Kestralogix_RequireLogon(uint32_t reserved, uint32_t* required);
KX_API int32_t Kestralogix_GetUserProfile(uint32_t reserved, void* value);
KX_API int32_t Kestralogix_LogAppend(uint32_t reserved, void* value);
KX_API int32_t Kestralogix_UserVerify(uint32_t reserved, void* value);
KX_API int32_t Kestralogix_UserVerifyDatabase(uint32_t reserved);
KX_API int32_t Kestralogix_UserLogon(uint32_t reserved, void* record);
KX_API int32_t Kestralogix_UserLogoff(uint32_t reserved, void* record);
KX_API int32_t Kestralogix_UserSetPassword(uint32_t reserved, void* record, void* value);
KX_API int32_t Kestralogix_GetUserDatabasePath(uint32_t reserved, char* buffer, uint32_t* size);
KX_API int32_t Kestralogix_SetUserDatabasePath(uint32_t reserved, const char* path, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* KXAPI32A_H */
