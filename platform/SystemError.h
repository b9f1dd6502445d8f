#pragma once

#include <cstdint>
#include <string>

// The system error codes that callers of the library see and that the library passes through unchanged.
// They keep the numbers of the platform the interface was first written for, so that a caller's table of
// messages stays valid; errno values are mapped onto them.
namespace kx::platform {

enum : uint32_t {
    kSystemErrorInvalidFunction = 1,
    kSystemErrorFileNotFound = 2,
    kSystemErrorPathNotFound = 3,
    kSystemErrorTooManyOpenFiles = 4,
    kSystemErrorAccessDenied = 5,
    kSystemErrorInvalidHandle = 6,
    kSystemErrorNotEnoughMemory = 8,
    kSystemErrorWriteProtect = 19,
    kSystemErrorGeneralFailure = 31,
    kSystemErrorSharingViolation = 32,
    kSystemErrorHandleEof = 38,
    kSystemErrorFileExists = 80,
    kSystemErrorInvalidParameter = 87,
    kSystemErrorDiskFull = 112,
    kSystemErrorFilenameTooLong = 206,
    kSystemErrorFileTooLarge = 223,
    kSystemErrorIoDevice = 1117,
    kSystemErrorDeviceNotConnected = 1167,
    kSystemErrorTimeout = 1460,
};

// The system error code for an errno value; 0 stays 0, anything unlisted is a general failure.
uint32_t SystemErrorFromErrno(int error);

// The C library's text for an errno value ("Permission denied").
std::string ErrnoText(int error);

} // namespace kx::platform
