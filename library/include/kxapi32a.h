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

#ifdef __cplusplus
}
#endif

#endif /* KXAPI32A_H */
