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

/* Named connection interfaces and the interface folder. */
KX_API int32_t AddInterface(const char* name, const char* text);
KX_API int32_t CreateInterface(const char* name, uint32_t reserved1, uint32_t reserved2);
KX_API int32_t ExportInterface(const char* name);
KX_API int32_t ImportInterface(const char* name);
KX_API int32_t GetRegisteredInterface(char* buffer, uint32_t flag, uint32_t reserved1, uint32_t reserved2,
                                      uint32_t reserved3);
KX_API int32_t GetInterfaceRegistrationPath(char* buffer, uint32_t size);
KX_API int32_t SetInterfaceRegistrationPath(const char* folder);

#ifdef __cplusplus
}
#endif

#endif /* KXAPI32A_H */
