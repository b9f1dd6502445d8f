/*
 * Saving and file writing report failure, the text functions return empty strings, and printing,
 * copying and selecting return at once without changing any state.
 */
#include "app/frmData.h"

namespace kx::app {

bool TfrmData::Save() {
    return false;
}
bool TfrmData::SaveAs() {
    return false;
}
void TfrmData::Print() {}
void TfrmData::CopyToClipboard() {}
void TfrmData::SelectAll() {}
void TfrmData::InvertSelection() {}
std::string TfrmData::CopyText() {
    return {};
}
bool TfrmData::WriteFile(std::string&, uint32_t) {
    return false;
}
std::string TfrmData::ProposedFileName() const {
    return {};
}

} // namespace kx::app
