#pragma once

#include "framework/Form.h"

// The logon dialog: the user name and password for the attached instrument, which the dialog names by its
// serial number and description.
namespace kx::fw {
class Edit;
class GlyphButton;
class Label;
} // namespace kx::fw

namespace kx::app {

class TdlgLogon : public fw::Form {
public:
    explicit TdlgLogon(fw::Component* owner);
    ~TdlgLogon() override;

    fw::Label* lblInstruction = nullptr;
    fw::Label* lblSerialNum = nullptr; // "Serial Number:"
    fw::Label* lblUnitSerialNum = nullptr;
    fw::Label* lblDescription = nullptr; // "Description:"
    fw::Label* lblUnitDescription = nullptr;
    fw::Label* lblUserName = nullptr; // "&User Name:"
    fw::Edit* edtUserName = nullptr;
    fw::Label* lblPassword = nullptr; // "&Password:"
    fw::Edit* edtPassword = nullptr;  // shown as "*"
    fw::GlyphButton* btnOK = nullptr;
    fw::GlyphButton* btnCancel = nullptr;

private:
    void FormCreate(fw::Object* sender);
};

} // namespace kx::app
