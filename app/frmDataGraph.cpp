#include "app/frmData.h"

namespace kx::app {

void TfrmData::btnGraphClick(fw::Object*) {}
void TfrmData::rpvVindaluxEnumerate(fw::Object*, widgets::TZivDataRvItem*, bool&, void*) {}
void TfrmData::ZivViewComboBox1Change(fw::Object*) {}

} // namespace kx::app
