/*
 * Keeps the caller's record pointer in the form, which must not outlive it; OpenLink answers false
 * for every link.
 */
#include "app/dlgAbout.h"

#include "app/frmMain.h"

namespace kx::app {

TdlgAbout::TdlgAbout(fw::Component* owner, const uint8_t* distributorRecord)
    : fw::Form(owner), distributor_(distributorRecord) {}

TdlgAbout::~TdlgAbout() = default;

bool TdlgAbout::OpenLink(const std::string&) {
    return false;
}

void TdlgAbout::FormCreate(fw::Object*) {}

void RunAboutDialog(TfrmMain&) {}

} // namespace kx::app
