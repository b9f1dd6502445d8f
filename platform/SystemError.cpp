#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace kx::platform {

namespace {

struct ErrnoCode {
    int error;
    uint32_t code;
};

constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kSystemErrorFileNotFound},
    {ENXIO, kSystemErrorFileNotFound},
    {ENODEV, kSystemErrorFileNotFound},
    {ENOTDIR, kSystemErrorPathNotFound},
    {EMFILE, kSystemErrorTooManyOpenFiles},
    {ENFILE, kSystemErrorTooManyOpenFiles},
    {EACCES, kSystemErrorAccessDenied},
    {EPERM, kSystemErrorAccessDenied},
    {EISDIR, kSystemErrorAccessDenied},
    {EBADF, kSystemErrorBadHandle},
    {ENOMEM, kSystemErrorNotEnoughMemory},
    {EBUSY, kSystemErrorSharingViolation},
    {EINVAL, kSystemErrorInvalidParameter},
    {ENOTTY, kSystemErrorInvalidFunction},
    {EIO, kSystemErrorIoDevice},
    {ETIMEDOUT, kSystemErrorTimeout},
};

} // namespace

uint32_t SystemErrorFromErrno(int error) {
    for (const ErrnoCode& entry : kErrnoCodes) {
        if (entry.error == error) {
            return entry.code;
        }
    }
    return kSystemErrorGeneralFailure;
}

std::string ErrnoText(int error) {
    char buffer[128];
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace kx::platform
