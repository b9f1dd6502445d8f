#include "app/frmDatabase.h"

#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Edit.h"
#include "framework/TreeView.h"

namespace kx::app {

// Not built yet.
void TfrmDatabase::WireFieldEvents() {}
void TfrmDatabase::trvPairChanging(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::trvProductChange(fw::Object*, fw::TreeNode*) {}
void TfrmDatabase::trvLocationChange(fw::Object*, fw::TreeNode*) {}
void TfrmDatabase::trvUserChanging(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::trvUserChange(fw::Object*, fw::TreeNode*) {}
void TfrmDatabase::edtProductLowerSpecExit(fw::Object*) {}
void TfrmDatabase::edtProductUpperSpecExit(fw::Object*) {}
void TfrmDatabase::edtLocationLowerSpecExit(fw::Object*) {}
void TfrmDatabase::edtLocationUpperSpecExit(fw::Object*) {}
void TfrmDatabase::edtChange(fw::Object*) {}
void TfrmDatabase::SpecificationEntryError(fw::Object*, uint16_t, const std::string&) {}
void TfrmDatabase::edtSpecKeyPress(fw::Object*, char&) {}
void TfrmDatabase::edtProductReadingDelayChange(fw::Object*) {}
void TfrmDatabase::edtLocationReadingDelayChange(fw::Object*) {}
void TfrmDatabase::edtReadingDelayError(fw::Object*, uint16_t, const std::string&) {}
void TfrmDatabase::cbxProductLowerSpecAlarmClick(fw::Object*) {}
void TfrmDatabase::cbxProductUpperSpecAlarmClick(fw::Object*) {}
void TfrmDatabase::cbxLocationLowerSpecAlarmClick(fw::Object*) {}
void TfrmDatabase::cbxLocationUpperSpecAlarmClick(fw::Object*) {}
void TfrmDatabase::edtPinCodeChange(fw::Object*) {}
void TfrmDatabase::edtPinCodeKeyPress(fw::Object*, char&) {}
void TfrmDatabase::edtPinCodeExit(fw::Object*) {}
void TfrmDatabase::edtPasswordChange(fw::Object*) {}
void TfrmDatabase::edtPasswordKeyPress(fw::Object*, char&) {}
void TfrmDatabase::edtLoggerDescriptionChange(fw::Object*) {}
void TfrmDatabase::edtLoggerDescriptionKeyPress(fw::Object*, char&) {}
void TfrmDatabase::sldDisplayContrastChange(fw::Object*) {}
void TfrmDatabase::sldDisplayBackLightChange(fw::Object*) {}
void TfrmDatabase::sldDisplayAutoOffChange(fw::Object*) {}
void TfrmDatabase::DateChange(fw::Object*) {}
void TfrmDatabase::lucTempScaleChange(fw::Object*) {}
DatabaseEntry* TfrmDatabase::SelectedEntry() const {
    return nullptr;
}

} // namespace kx::app
