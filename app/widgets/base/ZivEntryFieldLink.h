#pragma once

#include <cstdint>

namespace kx::fw {
class WinControl;
} // namespace kx::fw

// What the controller needs of an entry field when it walks a form's fields: validate the contents and
// answer the error code, the last error code, and the uninitialized flag. Entry fields implement it
// besides their control base; the controller finds them among a form's components by asking each one for
// this interface.
namespace kx::widgets {

class TZivEntryFieldLink {
public:
    virtual ~TZivEntryFieldLink() = default;

    // Checks the field's contents: 0 when valid, else the error code (256 to 262, or 32768 and above for
    // the user's own validation). ReportError asks the field to report the error itself.
    virtual uint16_t ValidateContents(bool reportError) = 0;
    // The code of the field's last error (0 when none).
    virtual uint16_t LastErrorCode() const = 0;
    // An uninitialized field shows nothing until it is edited.
    virtual bool Uninitialized() const = 0;
    virtual void SetUninitialized(bool uninitialized) = 0;
    // The field's control: the window error reports are posted to and the focus is moved to.
    virtual fw::WinControl& FieldControl() = 0;

protected:
    TZivEntryFieldLink() = default;
    TZivEntryFieldLink(const TZivEntryFieldLink&) = default;
    TZivEntryFieldLink& operator=(const TZivEntryFieldLink&) = default;
};

} // namespace kx::widgets
