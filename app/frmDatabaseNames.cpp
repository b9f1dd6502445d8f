#include "app/frmDatabase.h"

#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Edit.h"
#include "framework/TreeView.h"

namespace kx::app {

// Not built yet.
void TfrmDatabase::WireNameEvents() {}
void TfrmDatabase::edtProductsNameEnter(fw::Object*) {}
void TfrmDatabase::edtLocationsAnyNameEnter(fw::Object*) {}
void TfrmDatabase::edtUserNameEnter(fw::Object*) {}
void TfrmDatabase::edtProductNameChange(fw::Object*) {}
void TfrmDatabase::edtLocationNameChange(fw::Object*) {}
void TfrmDatabase::edtUserNameChange(fw::Object*) {}
void TfrmDatabase::edtProductNameKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::edtLocationNameKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::edtUserNameKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::edtAnyNameKeyPress(fw::Object*, char&) {}
void TfrmDatabase::edtProductNameExit(fw::Object*) {}
void TfrmDatabase::edtProductLocationNameExit(fw::Object*) {}
void TfrmDatabase::edtLocationNameExit(fw::Object*) {}
void TfrmDatabase::edtLocationProductNameExit(fw::Object*) {}
void TfrmDatabase::edtUserNameExit(fw::Object*) {}
void TfrmDatabase::trvProductEditing(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::trvLocationEditing(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::trvUserEditing(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::NameEditEnter(fw::TreeView*) {}
void TfrmDatabase::NameEditChange(fw::Edit*, fw::TreeView*) {}
void TfrmDatabase::NameEditKeyUp(fw::Edit*, fw::TreeView*, uint16_t) {}
void TfrmDatabase::EndNameEdit(fw::Edit*) {}

void TfrmDatabase::FilterNameKey(char& key) {
    const auto code = static_cast<unsigned char>(key);
    if ((code < 32 && code != 8) || code >= 128) {
        key = 0;
    }
}

std::string TfrmDatabase::FilteredName(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 128) {
            kept += c;
        }
    }
    return kept;
}

} // namespace kx::app
