/*
 * Maps errno values onto the fixed system error numbers in one switch and gives the C library's
 * text for them; neither function reads errno itself, so the caller passes in the value it has
 * kept.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace kx::platform {

uint32_t SystemErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return 0;
    // Several errno values share a code, so it cannot be turned back into one: ENOENT, ENXIO and
    // ENODEV all give 2.
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return kSystemErrorFileNotFound;
    case ENOTDIR:
        return kSystemErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return kSystemErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kSystemErrorAccessDenied;
    case EBADF:
        return kSystemErrorInvalidHandle;
    case ENOMEM:
        return kSystemErrorNotEnoughMemory;
    case EROFS:
        return kSystemErrorWriteProtect;
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY:
        return kSystemErrorSharingViolation;
    case EEXIST:
        return kSystemErrorFileExists;
    case EINVAL:
        return kSystemErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return kSystemErrorDiskFull;
    case ENAMETOOLONG:
        return kSystemErrorFilenameTooLong;
    case EFBIG:
        return kSystemErrorFileTooLarge;
    case ENOTTY:
        return kSystemErrorInvalidFunction;
    case EIO:
        return kSystemErrorIoDevice;
    case ETIMEDOUT:
        return kSystemErrorTimeout;
    default:
        return kSystemErrorGeneralFailure;
    }
}

std::string ErrnoText(int error) {
    char buffer[128];
    // The pointer returned may lead elsewhere than to the buffer; the string copies the text
    // before the buffer goes.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace kx::platform
