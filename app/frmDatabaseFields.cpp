#include "app/AppGlobals.h"
#include "app/DatabaseRecords.h"
#include "app/frmDatabase.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/DateTime.h"
#include "framework/Edit.h"
#include "framework/Format.h"
#include "framework/Label.h"
#include "framework/RadioButton.h"
#include "framework/Timer.h"
#include "framework/TreeView.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <string>

// The fields of the editor's pages: what the selection changes of the trees show, and what the limit,
// delay, alarm, user and settings controls store, refuse and mark as modified.
namespace kx::app {

using namespace records;

namespace {

constexpr uint32_t kIdOutOfLimits = 1812;
constexpr uint32_t kIdDelayTooLong = 1813;
constexpr uint32_t kIdDisabled = 1226;
constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;

// The pair a node carries: a child node's record, none for a top node.
DatabaseEntry* PairOf(fw::TreeNode* node) {
    return node != nullptr && node->Level() > 0 ? static_cast<DatabaseEntry*>(node->Data()) : nullptr;
}

// The pair selected in a tree, when the tree has nodes and a child with a record is selected.
DatabaseEntry* SelectedPair(const fw::TreeView* tree) {
    return tree != nullptr && tree->Count() > 0 ? PairOf(tree->Selected()) : nullptr;
}

DatabaseUser* SelectedUser(const fw::TreeView* tree) {
    fw::TreeNode* node = tree != nullptr && tree->Count() > 0 ? tree->Selected() : nullptr;
    return node != nullptr ? static_cast<DatabaseUser*>(node->Data()) : nullptr;
}

// A number as "%f" writes it in the C locale, whatever the process's numeric locale is.
std::string FixedText(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("nan");
}

// The pattern with each "%f" and "%s" taken in turn from Values (already written as text).
std::string Substitute(const std::string& pattern, std::initializer_list<std::string> values) {
    std::string text;
    auto next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'f' || pattern[i + 1] == 's') &&
            next != values.end()) {
            text += *next++;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

// The number a range text of a picture field holds, or Fallback when it holds none.
long RangeNumber(const std::string& text, long fallback) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ') {
        ++first;
    }
    long value = 0;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() ? value : fallback;
}

double StepOf(double step) {
    return step > 0.0 ? step : 1.0;
}

fw::TDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fw::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           fw::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

// Text without the characters a filter refuses: pasted text obeys the same rule as typed text.
template <typename Keep> std::string KeptCharacters(const std::string& text, Keep keep) {
    std::string kept;
    for (const char c : text) {
        if (keep(static_cast<unsigned char>(c))) {
            kept += c;
        }
    }
    return kept;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The description keeps printable characters of the lower half and tab, line feed and form feed.
bool DescriptionKeeps(unsigned char c) {
    return (c >= 32 && c < 128) || c == 9 || c == 10 || c == 12;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

void TfrmDatabase::WireFieldEvents() {
    trvProduct->OnChanging = [this](fw::Object* s, fw::TreeNode* n, bool& a) { trvPairChanging(s, n, a); };
    trvLocation->OnChanging = [this](fw::Object* s, fw::TreeNode* n, bool& a) { trvPairChanging(s, n, a); };
    trvProduct->OnChange = [this](fw::Object* s, fw::TreeNode* n) { trvProductChange(s, n); };
    trvLocation->OnChange = [this](fw::Object* s, fw::TreeNode* n) { trvLocationChange(s, n); };
    trvUser->OnChanging = [this](fw::Object* s, fw::TreeNode* n, bool& a) { trvUserChanging(s, n, a); };
    trvUser->OnChange = [this](fw::Object* s, fw::TreeNode* n) { trvUserChange(s, n); };
    // The tree clears its selection before it tells of the deletion of the selected node: the fields then still
    // show the pair that went, so the next selection change of that tree must not check them. A node whose
    // name was being edited ends its edit as it goes. The records themselves are the deleting code's business.
    for (fw::TreeView* tree : {trvProduct, trvLocation, trvUser}) {
        tree->OnDeletion = [this, tree](fw::Object*, fw::TreeNode* node) {
            if (node == editNode_) {
                EndNameEdit(nullptr);
            }
            if (tree != trvUser && node->Level() > 0 && tree->Selected() == nullptr) {
                skipNextRangeCheck_ = true;
            }
        };
    }

    edtProductLowerSpec->OnExit = [this](fw::Object* s) { edtProductLowerSpecExit(s); };
    edtProductUpperSpec->OnExit = [this](fw::Object* s) { edtProductUpperSpecExit(s); };
    edtLocationLowerSpec->OnExit = [this](fw::Object* s) { edtLocationLowerSpecExit(s); };
    edtLocationUpperSpec->OnExit = [this](fw::Object* s) { edtLocationUpperSpecExit(s); };
    for (widgets::TZivPictureField* field :
         {edtProductLowerSpec, edtProductUpperSpec, edtLocationLowerSpec, edtLocationUpperSpec}) {
        field->OnChange = [this](fw::Object* s) { edtChange(s); };
        field->OnError = [this](fw::Object* s, uint16_t code, const std::string& text) {
            SpecificationEntryError(s, code, text);
        };
        field->OnKeyPress = [this](fw::Object* s, char& key) { edtSpecKeyPress(s, key); };
    }
    edtProductReadingDelay->OnChange = [this](fw::Object* s) { edtProductReadingDelayChange(s); };
    edtLocationReadingDelay->OnChange = [this](fw::Object* s) { edtLocationReadingDelayChange(s); };
    for (widgets::TZivPictureField* field : {edtProductReadingDelay, edtLocationReadingDelay}) {
        field->OnError = [this](fw::Object* s, uint16_t code, const std::string& text) {
            edtReadingDelayError(s, code, text);
        };
    }
    cbxProductLowerSpecAlarm->OnClick = [this](fw::Object* s) { cbxProductLowerSpecAlarmClick(s); };
    cbxProductUpperSpecAlarm->OnClick = [this](fw::Object* s) { cbxProductUpperSpecAlarmClick(s); };
    cbxLocationLowerSpecAlarm->OnClick = [this](fw::Object* s) { cbxLocationLowerSpecAlarmClick(s); };
    cbxLocationUpperSpecAlarm->OnClick = [this](fw::Object* s) { cbxLocationUpperSpecAlarmClick(s); };

    edtPinCode->OnChange = [this](fw::Object* s) { edtPinCodeChange(s); };
    edtPinCode->OnKeyPress = [this](fw::Object* s, char& key) { edtPinCodeKeyPress(s, key); };
    edtPinCode->OnExit = [this](fw::Object* s) { edtPinCodeExit(s); };
    edtPassword->OnChange = [this](fw::Object* s) { edtPasswordChange(s); };
    edtPassword->OnKeyPress = [this](fw::Object* s, char& key) { edtPasswordKeyPress(s, key); };

    edtLoggerDescription->OnChange = [this](fw::Object* s) { edtLoggerDescriptionChange(s); };
    edtLoggerDescription->OnKeyPress = [this](fw::Object* s, char& key) { edtLoggerDescriptionKeyPress(s, key); };
    sldDisplayContrast->OnChange = [this](fw::Object* s) { sldDisplayContrastChange(s); };
    sldDisplayBackLight->OnChange = [this](fw::Object* s) { sldDisplayBackLightChange(s); };
    sldDisplayAutoOff->OnChange = [this](fw::Object* s) { sldDisplayAutoOffChange(s); };
    lucDateFormat->OnChange = [this](fw::Object* s) { DateChange(s); };
    TimerClock->OnTimer = [this](fw::Object* s) { OnTimerClock(s); };
    for (fw::CheckBox* box : {cbx24HourTime, cbx4DigitYears, cbxShowSeconds}) {
        box->OnClick = [this](fw::Object* s) { DateChange(s); };
    }
    lucTempScale->OnChange = [this](fw::Object* s) { lucTempScaleChange(s); };
    rbTimeClockNoChange->OnClick = [this](fw::Object* s) { edtChange(s); };
    rbTimeClockMatchLocale->OnClick = [this](fw::Object* s) { edtChange(s); };
    cbxRechargeBattery->OnClick = [this](fw::Object* s) { edtChange(s); };
}

// --- Selection changes ---

void TfrmDatabase::trvPairChanging(fw::Object* sender, fw::TreeNode* node, bool& allowChange) {
    if (closing_) {
        return;
    }
    if (skipNextRangeCheck_) {
        skipNextRangeCheck_ = false;
        return;
    }
    allowChange = ValidateSpecRange() && !HoldsRefusedName(dynamic_cast<fw::TreeView*>(sender), node);
}

// The exit of a name edit has refused the name (its message has been shown) while the node still shows it:
// moving the selection away would end the edit with the refused text left in the tree and the old name in the
// records. The selection stays and the edit gets the focus back, as after the message.
bool TfrmDatabase::HoldsRefusedName(const fw::TreeView* tree, const fw::TreeNode* target) {
    if (tree == nullptr || target == nullptr || !nameEditActive_ || !EditNodeAlive() || &editNode_->Owner() != tree ||
        target == editNode_ || editNode_->Text() == nameBeforeEdit_) {
        return false;
    }
    fw::Edit* edit = NameEditOf(editNode_);
    if (edit != nullptr && !edit->Focused() && edit->CanFocus()) {
        edit->SetFocus();
    }
    return true;
}

// A name edit of this tree ends when another node is selected; selecting the node in edit again (as its
// edit does to keep it in view) leaves the edit going.
// A command that adds an entry selects it and starts its name edit: a name still in edit elsewhere is checked
// first, so that an unchecked or refused text never stays behind in its node when the edit moves on.
// An entry that has never had a name is not settled by leaving it blank: its exit asks for a name.
bool TfrmDatabase::SettleNameEdit() {
    const auto settled = [this] {
        return !nameEditActive_ || !EditNodeAlive() ||
               (editNode_->Text() == nameBeforeEdit_ && !nameBeforeEdit_.empty());
    };
    if (settled()) {
        return true;
    }
    if (fw::Edit* edit = NameEditOf(editNode_)) {
        ExitNameEdit(edit);
    }
    return settled();
}

void TfrmDatabase::trvProductChange(fw::Object*, fw::TreeNode* node) {
    if (editNode_ != nullptr && &editNode_->Owner() == trvProduct && node != editNode_) {
        EndNameEdit(editNode_->Level() == 0 ? edtProductName : edtProductLocationName);
    }
    ShowProductDetails();
    // Up and Down follow the selection, however it changed.
    UpdateProductButtons();
}

void TfrmDatabase::trvLocationChange(fw::Object*, fw::TreeNode* node) {
    if (editNode_ != nullptr && &editNode_->Owner() == trvLocation && node != editNode_) {
        EndNameEdit(editNode_->Level() == 0 ? edtLocationName : edtLocationProductName);
    }
    ShowLocationDetails();
    UpdateLocationButtons();
}

void TfrmDatabase::trvUserChanging(fw::Object*, fw::TreeNode* node, bool& allowChange) {
    // Users have no limits to check.
    allowChange = !HoldsRefusedName(trvUser, node);
}

void TfrmDatabase::trvUserChange(fw::Object*, fw::TreeNode* node) {
    if (editNode_ != nullptr && &editNode_->Owner() == trvUser && node != editNode_) {
        EndNameEdit(edtUserName);
    }
    ShowUserDetails();
}

DatabaseEntry* TfrmDatabase::SelectedEntry() const {
    switch (ActivePageTag()) {
    case kPageProducts:
        return SelectedPair(trvProduct);
    case kPageLocations:
        return SelectedPair(trvLocation);
    default:
        return nullptr;
    }
}

// --- Specifications ---

namespace {

// Stores a specification field's value in the selected pair when it differs from the stored one at one
// decimal place. A value the field refuses (not a number, outside the limits) is left for its error.
bool StoreSpecification(widgets::TZivPictureField* field, DatabaseEntry* entry, bool upper, double low, double high) {
    if (entry == nullptr) {
        return false;
    }
    const double entered = field->GetAsFloat();
    if (field->LastError() != 0 || !std::isfinite(entered)) {
        return false;
    }
    const double rounded = RoundToTenth(entered);
    if (low < high && (rounded < RoundToTenth(low) || rounded > RoundToTenth(high))) {
        return false;
    }
    double& stored = upper ? entry->upperSpec : entry->lowerSpec;
    if (rounded == RoundToTenth(stored)) {
        return false;
    }
    // The instrument holds single precision.
    stored = static_cast<float>(rounded);
    return true;
}

} // namespace

void TfrmDatabase::edtProductLowerSpecExit(fw::Object*) {
    if (!updating_ && StoreSpecification(edtProductLowerSpec, SelectedPair(trvProduct), false, specLow_, specHigh_)) {
        SetModified(true);
    }
}

void TfrmDatabase::edtProductUpperSpecExit(fw::Object*) {
    if (!updating_ && StoreSpecification(edtProductUpperSpec, SelectedPair(trvProduct), true, specLow_, specHigh_)) {
        SetModified(true);
    }
}

void TfrmDatabase::edtLocationLowerSpecExit(fw::Object*) {
    if (!updating_ && StoreSpecification(edtLocationLowerSpec, SelectedPair(trvLocation), false, specLow_, specHigh_)) {
        SetModified(true);
    }
}

void TfrmDatabase::edtLocationUpperSpecExit(fw::Object*) {
    if (!updating_ && StoreSpecification(edtLocationUpperSpec, SelectedPair(trvLocation), true, specLow_, specHigh_)) {
        SetModified(true);
    }
}

void TfrmDatabase::edtChange(fw::Object*) {
    if (!updating_) {
        SetModified(true);
    }
}

void TfrmDatabase::SpecificationEntryError(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg) {
    auto* field = dynamic_cast<fw::WinControl*>(sender);
    if (errorCode == widgets::oeRangeError) {
        const std::string unit = UnitText(scale_);
        ShowValidationMessage(
            Substitute(LoadResourceString(kIdOutOfLimits), {FixedText(specLow_), unit, FixedText(specHigh_), unit}),
            field);
    } else {
        ShowValidationMessage(errorMsg, field);
    }
}

void TfrmDatabase::edtSpecKeyPress(fw::Object*, char& key) {
    const auto code = static_cast<unsigned char>(key);
    if (!IsDigit(code) && code != 8 && key != '.' && key != '-' && key != '+') {
        key = 0;
    }
}

// --- Reading storage delay ---

namespace {

// Stores a delay field's value in the pair when it lies in the field's range and differs from the stored one.
bool StoreDelay(widgets::TZivPictureField* field, DatabaseEntry* entry) {
    if (entry == nullptr) {
        return false;
    }
    const int32_t value = field->GetAsInteger();
    if (field->LastError() != 0) {
        return false;
    }
    const long lowest = std::max(RangeNumber(field->GetRangeLoStr(), 0), 0L);
    const long highest = std::min(RangeNumber(field->GetRangeHiStr(), 0xFFFF), 0xFFFFL);
    if (value < lowest || value > highest || value == entry->readingDelay) {
        return false;
    }
    entry->readingDelay = static_cast<uint16_t>(value);
    return true;
}

} // namespace

void TfrmDatabase::edtProductReadingDelayChange(fw::Object*) {
    if (!updating_ && StoreDelay(edtProductReadingDelay, SelectedPair(trvProduct))) {
        SetModified(true);
    }
}

void TfrmDatabase::edtLocationReadingDelayChange(fw::Object*) {
    if (!updating_ && StoreDelay(edtLocationReadingDelay, SelectedPair(trvLocation))) {
        SetModified(true);
    }
}

void TfrmDatabase::edtReadingDelayError(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg) {
    auto* field = dynamic_cast<widgets::TZivPictureField*>(sender);
    if (errorCode == widgets::oeRangeError && field != nullptr) {
        ShowValidationMessage(Substitute(LoadResourceString(kIdDelayTooLong), {field->GetRangeHiStr()}), field);
    } else {
        ShowValidationMessage(errorMsg, dynamic_cast<fw::WinControl*>(sender));
    }
}

// --- Alarms ---

namespace {

bool StoreAlarm(const fw::CheckBox* box, DatabaseEntry* entry, uint16_t bit) {
    if (entry == nullptr) {
        return false;
    }
    const uint16_t flags = box->Checked() ? static_cast<uint16_t>(entry->alarmFlags | bit)
                                          : static_cast<uint16_t>(entry->alarmFlags & ~bit);
    if (flags == entry->alarmFlags) {
        return false;
    }
    entry->alarmFlags = flags;
    return true;
}

} // namespace

void TfrmDatabase::cbxProductLowerSpecAlarmClick(fw::Object*) {
    if (!updating_ && StoreAlarm(cbxProductLowerSpecAlarm, SelectedPair(trvProduct), kAlarmLowerSpec)) {
        SetModified(true);
    }
}

void TfrmDatabase::cbxProductUpperSpecAlarmClick(fw::Object*) {
    if (!updating_ && StoreAlarm(cbxProductUpperSpecAlarm, SelectedPair(trvProduct), kAlarmUpperSpec)) {
        SetModified(true);
    }
}

void TfrmDatabase::cbxLocationLowerSpecAlarmClick(fw::Object*) {
    if (!updating_ && StoreAlarm(cbxLocationLowerSpecAlarm, SelectedPair(trvLocation), kAlarmLowerSpec)) {
        SetModified(true);
    }
}

void TfrmDatabase::cbxLocationUpperSpecAlarmClick(fw::Object*) {
    if (!updating_ && StoreAlarm(cbxLocationUpperSpecAlarm, SelectedPair(trvLocation), kAlarmUpperSpec)) {
        SetModified(true);
    }
}

// --- PIN code and password ---

void TfrmDatabase::edtPinCodeChange(fw::Object*) {
    if (updating_) {
        return;
    }
    const std::string digits = KeptCharacters(edtPinCode->Text(), IsDigit);
    if (digits != edtPinCode->Text()) {
        // Pasted text: only its digits stay (the change that follows stores them).
        edtPinCode->SetText(digits);
        return;
    }
    DatabaseUser* user = SelectedUser(trvUser);
    if (user != nullptr && user->pinCode != digits) {
        user->pinCode = digits;
        SetModified(true);
    }
}

void TfrmDatabase::edtPinCodeKeyPress(fw::Object*, char& key) {
    const auto code = static_cast<unsigned char>(key);
    if (!IsDigit(code) && code != 8 && !IsSelectOrCopyKey(key)) {
        key = 0;
    }
}

void TfrmDatabase::edtPinCodeExit(fw::Object*) {
    if (updating_ || trvUser->Count() == 0 || trvUser->Selected() == nullptr) {
        return;
    }
    const std::string pin = edtPinCode->Text();
    // A PIN code another user has keeps the focus here; blank ones are reported before a save or upload.
    if (!pin.empty()) {
        const std::string wanted = UpperCase(pin);
        for (fw::TreeNode* node = trvUser->GetFirstNode(); node != nullptr; node = node->GetNextSibling()) {
            const auto* other = static_cast<const DatabaseUser*>(node->Data());
            if (node != trvUser->Selected() && other != nullptr && UpperCase(other->pinCode) == wanted) {
                if (edtPinCode->CanFocus()) {
                    edtPinCode->SetFocus();
                }
                return;
            }
        }
    }
    DatabaseUser* user = SelectedUser(trvUser);
    if (user != nullptr && user->pinCode != pin) {
        user->pinCode = pin;
        SetModified(true);
    }
}

void TfrmDatabase::edtPasswordChange(fw::Object*) {
    if (updating_) {
        return;
    }
    const std::string kept = FilteredName(edtPassword->Text());
    if (kept != edtPassword->Text()) {
        edtPassword->SetText(kept);
        return;
    }
    DatabaseUser* user = SelectedUser(trvUser);
    if (user != nullptr && user->password != kept) {
        user->password = kept;
        SetModified(true);
    }
}

void TfrmDatabase::edtPasswordKeyPress(fw::Object*, char& key) {
    FilterNameKey(key);
}

// --- Settings page ---

void TfrmDatabase::edtLoggerDescriptionChange(fw::Object*) {
    if (updating_) {
        return;
    }
    const std::string kept = KeptCharacters(edtLoggerDescription->Text(), DescriptionKeeps);
    if (kept != edtLoggerDescription->Text()) {
        edtLoggerDescription->SetText(kept);
        return;
    }
    SetModified(true);
    SetWindowCaption();
}

void TfrmDatabase::edtLoggerDescriptionKeyPress(fw::Object*, char& key) {
    const auto code = static_cast<unsigned char>(key);
    if ((code < 32 || code >= 128) && code != 8 && !DescriptionKeeps(code) && !IsSelectOrCopyKey(key)) {
        key = 0;
    }
}

void TfrmDatabase::sldDisplayContrastChange(fw::Object*) {
    const double position = sldDisplayContrast->Position();
    const double minimum = RecordDouble(display_.Data(), display::kContrastMin);
    const double maximum = RecordDouble(display_.Data(), display::kContrastMax);
    const double span = maximum - minimum > 0.0 ? maximum - minimum : 1.0;
    lblDisplayContrastValue->SetCaption(fw::Format(contrastFormat_, {position, (position - minimum) * 100.0 / span}));
    if (!updating_) {
        SetModified(true);
    }
}

void TfrmDatabase::sldDisplayBackLightChange(fw::Object*) {
    const double position = sldDisplayBackLight->Position();
    const double step = StepOf(RecordDouble(display_.Data(), display::kBackLightStep));
    lblDisplayBackLightValue->SetCaption(position == 0.0 ? LoadResourceString(kIdDisabled)
                                                         : fw::Format(backLightFormat_, {position * step}));
    if (!updating_) {
        SetModified(true);
    }
}

void TfrmDatabase::sldDisplayAutoOffChange(fw::Object*) {
    const double position = sldDisplayAutoOff->Position();
    const double step = StepOf(RecordDouble(display_.Data(), display::kAutoOffStep));
    lblDisplayAutoOffValue->SetCaption(position == 0.0 ? LoadResourceString(kIdDisabled)
                                                       : fw::Format(autoOffFormat_, {position * step / 60.0}));
    if (!updating_) {
        SetModified(true);
    }
}

std::string TfrmDatabase::DateExampleText() const {
    std::string format = lucDateFormat->Text();
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (cbx4DigitYears->Checked()) {
        format += "yy";
    }
    format += "  hh:mm";
    if (cbxShowSeconds->Checked()) {
        format += ":ss";
    }
    if (!cbx24HourTime->Checked()) {
        format += "am/pm";
    }
    return fw::FormatDateTime(format, LocalNow());
}

void TfrmDatabase::DateChange(fw::Object*) {
    lblDate->SetCaption(DateExampleText());
    if (!updating_) {
        SetModified(true);
    }
}

void TfrmDatabase::UpdateClockTimer() {
    TimerClock->SetEnabled(Showing());
}

void TfrmDatabase::OnTimerClock(fw::Object*) {
    if (!Showing()) {
        // Shown again, the window starts the clock again.
        TimerClock->SetEnabled(false);
        return;
    }
    if (ActivePageTag() != kPageSettings) {
        return;
    }
    const std::string now = DateExampleText();
    if (lblDate->Caption() != now) {
        lblDate->SetCaption(now);
    }
}

void TfrmDatabase::lucTempScaleChange(fw::Object*) {
    const uint16_t scale = lucTempScale->ItemIndex() == 0 ? kCelsius : kFahrenheit;
    if (updating_ || scale == scale_) {
        return;
    }
    const uint16_t old = scale_;
    specLow_ = ConvertTemperatureValue(specLow_, scale, old);
    specHigh_ = ConvertTemperatureValue(specHigh_, scale, old);
    // Every pair is a child of exactly one top node of the product tree.
    for (fw::TreeNode* node = trvProduct->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        DatabaseEntry* entry = PairOf(node);
        if (entry == nullptr) {
            continue;
        }
        entry->lowerSpec = static_cast<float>(ConvertTemperatureValue(entry->lowerSpec, scale, entry->scale));
        entry->upperSpec = static_cast<float>(ConvertTemperatureValue(entry->upperSpec, scale, entry->scale));
        entry->scale = scale;
    }
    scale_ = scale;
    SetSpecRanges();
    // The pair pages show the converted values and their unit.
    ShowProductDetails();
    ShowLocationDetails();
    SetModified(true);
}

} // namespace kx::app
