#pragma once

#include <cstdint>

// The one place where the library's error codes become text: after every library call that failed, its
// caller hands the holder of the handle that failed to ReportLibraryError, which reads the library's last
// error, extended value and context text for that handle, shows the message of the code in a message box
// captioned with the application title, and tells whether the user asked to try again.
namespace kx::app {

class DeviceHandleHolder;
class MainWindowLink;

// 1 when the caller should repeat the failed operation, else 0. Nothing is shown (result 0) while the main
// window closes (form may be null: not closing), without a holder, or for the codes 0, 0xFFFFFFFF,
// 0xFFFFFFFE and 0x20000024 (cancelled by the user). offerRetry appends the try-again question and shows
// Yes and No (Yes gives 1), unless the code's row refuses it; 0x20000004 always gives 1 (the library has
// restored the password and the operation is to be repeated).
[[nodiscard]] int ReportLibraryError(const MainWindowLink* form, const DeviceHandleHolder* holder, bool offerRetry);

} // namespace kx::app
