#include "platform/SystemError.h"

#include <cerrno>

namespace kx::platform {

uint32_t SystemErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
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
        return kSystemErrorSharingViolation;
    case EEXIST:
        return kSystemErrorFileExists;
    case EINVAL:
        return kSystemErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return kSystemErrorDiskFull;
    case EBUSY:
        return kSystemErrorBusy;
    case ENAMETOOLONG:
        return kSystemErrorFilenameTooLong;
    case EFBIG:
        return kSystemErrorFileTooLarge;
    case EIO:
        return kSystemErrorIoDevice;
    default:
        return kSystemErrorGeneralFailure;
    }
}

} // namespace kx::platform
