/*
 * Fills the pages of the database window from the instrument's records and from the selected tree
 * nodes; nothing is written back to those records here. ShowDeviceSettings reads the information,
 * display, limits and channel records in one pass, and settles scale_ and the limits that
 * SetSpecRanges gives to the four specification fields. The Products and Processes/Locations pages
 * share ShowPair, which receives a page's controls as a PairDetails and reads the selected node.
 * Each Show method of the class holds updating_ at true while it sets controls, then puts back the
 * former value.
 */
#include "app/binding/DeviceHandleHolder.h"
#include "app/database/DatabaseRecords.h"
#include "app/database/frmDatabase.h"
#include "app/main/frmMain.h"
#include "app/shared/AppGlobals.h"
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
#include "framework/TreeView.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace kx::app {

using namespace records;

namespace {

constexpr const char* kSerialNumberFormat = "Serial number  : %s";
constexpr const char* kProductCodeFormat = "Product code  : %s";
constexpr const char* kBatteryFormat = "Battery status  : %s remaining (%s)";
constexpr fw::Color kWarningColor = fw::clRed;

// A number as the picture fields read their range texts.
std::string RangeText(double value) {
    // to_chars writes the shortest text that reads back as the same double, whatever the locale,
    // so 0.1 becomes "0.1" with a point. It adds no terminating zero, so the string has to end at
    // result.ptr. No double needs 64 characters in this form.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// Sets a flag for the life of the scope and puts back what it held.
class FlagScope {
public:
    // The old value is kept rather than taken to be false: when one filling method runs inside
    // another, the end of the inner scope leaves the flag true for the outer one.
    explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }
    // A copy would put the flag back a second time, at its own end.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// A slider's row: shown only when the instrument lets that setting be adjusted.
void ShowSliderRow(bool adjustable, fw::Label* label, widgets::TZivSlider* slider, fw::Label* value) {
    label->SetVisible(adjustable);
    slider->SetVisible(adjustable);
    value->SetVisible(adjustable);
}

// A slider's range and position. The slider needs its maximum above its minimum: a record whose range is
// empty or reversed gives a range of one step from its minimum.
void PlaceSlider(widgets::TZivSlider* slider, double minimum, double maximum, double position) {
    // The negated test also catches a maximum that is not a number. A range of 5 to 5 or of 5 to 2
    // becomes 5 to 6.
    if (!(maximum > minimum)) {
        maximum = minimum + 1.0;
    }
    // Widen before narrowing so that the range never passes through an empty one.
    if (minimum >= slider->Max()) {
        // Going from 0..10 to 20..30 raises the maximum first, since a minimum of 20 would stand
        // above the old 10. Going from 0..10 to -5..-1 takes the other branch and lowers the
        // minimum first.
        slider->SetRangeHi(maximum);
        slider->SetRangeLo(minimum);
    } else {
        slider->SetRangeLo(minimum);
        slider->SetRangeHi(maximum);
    }
    // The position comes last, when both ends are in place; a recorded value outside them moves to
    // the nearer end.
    slider->SetPosition(std::clamp(position, minimum, maximum));
}

// The result is used as a divisor, so a step of zero, a negative one or one that is not a number
// counts as 1.
double StepOf(double step) {
    return step > 0.0 ? step : 1.0;
}

fw::TDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0: a tm_year of 126 with a tm_mon of 0 is
    // January 2026.
    return fw::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           fw::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

void SetFieldReadOnly(widgets::TZivPictureField* field, bool readOnly) {
    // Only the read-only bit changes; the options are read first so that the field's others
    // survive.
    const widgets::TZivEntryFieldOptions options = field->Options();
    const widgets::TZivEntryFieldOptions bit = widgets::EfOption(widgets::efoReadOnly);
    field->SetOptions(readOnly ? (options | bit) : (options & ~bit));
}

// The widest name a name edit takes: the instrument's storage width, or the longest name read when that is
// longer; 0 leaves the edit without a limit.
int NameWidth(uint16_t storageWidth, uint16_t longestRead) {
    // A storage width of 20 with a longest name of 32 gives 32, so a name already in the database
    // still fits whole.
    return std::max<int>(storageWidth, longestRead);
}

// The controls that show one pair, on the Products or the Processes/Locations page.
struct PairDetails {
    // The page methods fill this structure by position, so their lists must follow the order of
    // these fields. Two labels swapped by mistake would still compile, as they have the same type.
    fw::Label* topLabel;
    fw::Edit* topName;
    fw::Label* childLabel;
    fw::Edit* childName;
    fw::Label* specs;
    widgets::TZivPictureField* lowerSpec;
    fw::Label* lowerUnit;
    widgets::TZivPictureField* upperSpec;
    fw::Label* upperUnit;
    fw::Label* alarms;
    fw::CheckBox* lowerAlarm;
    fw::CheckBox* upperAlarm;
    fw::Label* delayLabel;
    widgets::TZivPictureField* delay;
    fw::Label* seconds;
    fw::Label* actionsLabel;
    widgets::TZivCheckList* actions;
};

// Bits of a pair's alarmFlags: a value of 4 ticks the lower alarm alone, 12 ticks both.
constexpr uint16_t kLowerAlarmBit = 1u << 2;
constexpr uint16_t kUpperAlarmBit = 1u << 3;

void ShowPair(const PairDetails& c, fw::TreeNode* node) {
    // Data is read as a DatabaseEntry only below the top level, so a top node may hold something
    // else there. A lower node without an entry is shown the way a top node is.
    auto* entry = node != nullptr && node->Level() > 0 ? static_cast<DatabaseEntry*>(node->Data()) : nullptr;
    const bool pair = entry != nullptr;
    // A top node shows its name; a pair shows both names and everything it holds.
    c.topLabel->SetVisible(node != nullptr);
    c.topName->SetVisible(node != nullptr);
    c.childLabel->SetVisible(pair);
    c.childName->SetVisible(pair);
    // The list names its element type because the controls are of different classes, from which a
    // bare braced list cannot deduce one.
    for (fw::Control* control : std::initializer_list<fw::Control*>{
             c.specs, c.lowerSpec, c.lowerUnit, c.upperSpec, c.upperUnit, c.alarms, c.lowerAlarm, c.upperAlarm,
             c.delayLabel, c.delay, c.seconds, c.actionsLabel, c.actions}) {
        control->SetVisible(pair);
    }
    // Without a pair only the names are reset; the hidden specification, alarm and delay controls
    // keep their last contents until the next pair overwrites them.
    if (node == nullptr) {
        c.topName->SetText("");
        c.childName->SetText("");
        return;
    }
    if (!pair) {
        c.topName->SetText(node->Text());
        c.childName->SetText("");
        return;
    }
    // A pair's names come from the tree, not from its entry: its own node gives the child name and
    // the parent node the top name.
    c.topName->SetText(node->Parent() != nullptr ? node->Parent()->Text() : std::string());
    c.childName->SetText(node->Text());
    c.lowerSpec->SetAsFloat(entry->lowerSpec);
    c.upperSpec->SetAsFloat(entry->upperSpec);
    // The unit follows the scale stored with this entry, which need not be the form's scale_.
    const std::string unit = TfrmDatabase::UnitText(entry->scale);
    c.lowerUnit->SetCaption(unit);
    c.upperUnit->SetCaption(unit);
    c.lowerAlarm->SetChecked((entry->alarmFlags & kLowerAlarmBit) != 0);
    c.upperAlarm->SetChecked((entry->alarmFlags & kUpperAlarmBit) != 0);
    c.delay->SetAsInteger(entry->readingDelay);
    // Each item is set one way or the other, so that no tick of the pair shown before remains.
    for (int i = 0; i < c.actions->Count(); ++i) {
        c.actions->SetStates(i, PairHasCorrectiveAction(*entry, c.actions->Item(i))
                                    ? widgets::TZivCheckState::cbChecked
                                    : widgets::TZivCheckState::cbUnchecked);
    }
}

} // namespace

// The order of the steps matters: scale_ is settled before the channel's limits are converted with
// it, the date format is selected before its text formats the date, and the read-only pass comes
// last so that it overrides what earlier steps allowed.
void TfrmDatabase::ShowDeviceSettings() {
    FlagScope filling(updating_);
    const void* information = information_.Data();
    const void* display = display_.Data();
    const void* limitsRecord = limits_.Data();
    // These flags come from the limits record, not from the display record, although they set the
    // display options below.
    const uint8_t displayFlags = RecordByte(limitsRecord, limits::kFlags);

    // The display settings.
    rbTimeClockNoChange->SetChecked(true);
    rbTimeClockMatchLocale->SetChecked(false);
    // The two low bits give 0 to 3; a number past the end of the list falls back to the first
    // format.
    const int dateFormat = displayFlags & 0x03;
    lucDateFormat->SetItemIndex(dateFormat < lucDateFormat->Items().Count() ? dateFormat : 0);
    // Only a stored 2 selects the second scale. Any other value, 0 included, counts as 1.
    scale_ = RecordU16(display, display::kScale) == 2 ? 2 : 1;
    lucTempScale->SetItemIndex(scale_ == 2 ? 1 : 0);
    // This bit works in reverse: a set 0x04 takes the tick away. A disabled box stays unticked
    // whatever the flag says.
    cbxShowSeconds->SetChecked(cbxShowSeconds->Enabled() && (displayFlags & 0x04) == 0);
    cbx24HourTime->SetChecked((displayFlags & 0x08) != 0);
    cbx4DigitYears->SetChecked(cbx4DigitYears->Enabled() && (displayFlags & 0x10) != 0);
    cbxRechargeBattery->SetChecked((displayFlags & 0x20) != 0);

    // What the instrument is: a new database or a template has no instrument behind it.
    const bool instrument = mode_ != EditorMode::kTemplate;
    lblSerialNumber->SetVisible(instrument);
    lblProductCode->SetVisible(instrument);
    lblBatteryStatus->SetVisible(instrument);
    if (instrument) {
        lblSerialNumber->SetCaption(
            fw::Format(kSerialNumberFormat, {RecordText(information, info::kSerialNumber, info::kSerialNumberWidth)}));
        lblProductCode->SetCaption(
            fw::Format(kProductCodeFormat, {RecordText(information, info::kProductCode, info::kProductCodeWidth)}));
        const bool batteryGood = (RecordByte(information, info::kFlags) & 0x01) != 0;
        const std::string level = std::to_string(RecordU16(information, info::kBatteryLevel)) + "%";
        lblBatteryStatus->SetCaption(
            fw::Format(kBatteryFormat, {level, LoadResourceString(batteryGood ? 1221 : 1222)}));
        // The colour is set in both cases, so a label turned red by an earlier call goes back to
        // the normal colour.
        lblBatteryStatus->GetFont().SetColor(batteryGood ? fw::clWindowText : kWarningColor);
    }
    const fw::TDateTime now = LocalNow();
    // The selected entry's text is itself the date pattern, lowercased before use, so the item
    // index above must already be set.
    std::string dateFormatText = lucDateFormat->Text();
    std::transform(dateFormatText.begin(), dateFormatText.end(), dateFormatText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    lblDate->SetCaption(fw::FormatDateTime(dateFormatText, now));

    // The description. Its field keeps its terminating zero: a description takes at most one character less than the
    // field, and no more than the instrument's width when it sets one.
    const uint16_t descriptionWidth = RecordU16(information, info::kDescriptionWidth);
    const int descriptionMost = static_cast<int>(info::kDescriptionField) - 1;
    edtLoggerDescription->SetMaxLength(descriptionWidth != 0 ? std::min<int>(descriptionWidth, descriptionMost)
                                                             : descriptionMost);
    edtLoggerDescription->SetText(RecordText(information, info::kDescription, info::kDescriptionField));
    edtLoggerDescription->SetReadOnly((RecordByte(information, info::kFlags2) & 0x01) != 0);

    // The display controls the instrument lets the user adjust.
    const uint8_t adjustable = RecordByte(display, display::kAdjustable);
    ShowSliderRow((adjustable & 0x08) != 0, lblDisplayContrast, sldDisplayContrast, lblDisplayContrastValue);
    ShowSliderRow((adjustable & 0x04) != 0, lblDisplayBackLight, sldDisplayBackLight, lblDisplayBackLightValue);
    ShowSliderRow((adjustable & 0x02) != 0, lblDisplayAutoOff, sldDisplayAutoOff, lblDisplayAutoOffValue);
    const double contrastMin = RecordDouble(display, display::kContrastMin);
    const double contrastMax = RecordDouble(display, display::kContrastMax);
    PlaceSlider(sldDisplayContrast, contrastMin, contrastMax, RecordDouble(display, display::kContrast));
    // The back light and auto-off sliders count steps, not recorded values. With a maximum of 100
    // and a step of 30 the slider runs from 0 to 3, as floor drops the part step, and a recorded
    // 60 stands at 2. A maximum below one step gives 0, which PlaceSlider widens to a range of 0
    // to 1.
    const double backLightStep = StepOf(RecordDouble(display, display::kBackLightStep));
    PlaceSlider(sldDisplayBackLight, 0.0, std::floor(RecordDouble(display, display::kBackLightMax) / backLightStep),
                RecordDouble(display, display::kBackLight) / backLightStep);
    const double autoOffStep = StepOf(RecordDouble(display, display::kAutoOffStep));
    PlaceSlider(sldDisplayAutoOff, 0.0, std::floor(RecordDouble(display, display::kAutoOffMax) / autoOffStep),
                RecordDouble(display, display::kAutoOff) / autoOffStep);
    // The value labels, from the formats kept at creation.
    const double contrast = sldDisplayContrast->Position();
    // With a range of 20 to 60, a contrast of 30 gives (30 - 20) * 100 / 40 = 25 percent. An empty
    // or reversed range divides by 1, matching the one-step range PlaceSlider gives it.
    const double span = contrastMax - contrastMin > 0.0 ? contrastMax - contrastMin : 1.0;
    lblDisplayContrastValue->SetCaption(
        fw::Format(contrastFormat_, {contrast, (contrast - contrastMin) * 100.0 / span}));
    const double backLight = sldDisplayBackLight->Position();
    // The step count is multiplied back into the recorded measure: position 2 with a step of 30
    // shows 60. Position 0 shows a fixed text instead of a number.
    lblDisplayBackLightValue->SetCaption(backLight == 0.0 ? LoadResourceString(1226)
                                                          : fw::Format(backLightFormat_, {backLight * backLightStep}));
    const double autoOff = sldDisplayAutoOff->Position();
    // Here the product is also divided by 60: position 4 with a step of 30 shows 2.
    lblDisplayAutoOffValue->SetCaption(autoOff == 0.0 ? LoadResourceString(1226)
                                                      : fw::Format(autoOffFormat_, {autoOff * autoOffStep / 60.0}));

    // The reading delay range.
    const uint16_t delayLow = RecordU16(limitsRecord, limits::kDelayLow);
    const uint16_t delayHigh = RecordU16(limitsRecord, limits::kDelayHigh);
    // A high end of 0 or a reversed range leaves the ranges the fields already have. Equal ends
    // are accepted.
    if (delayHigh != 0 && delayLow <= delayHigh) {
        for (widgets::TZivPictureField* delay : {edtProductReadingDelay, edtLocationReadingDelay}) {
            delay->SetRangeLoStr(std::to_string(delayLow));
            delay->SetRangeHiStr(std::to_string(delayHigh));
        }
    }

    // The specification limits: the measuring range of the highest channel the instrument names.
    const uint16_t channelMask = RecordU16(channels_.Data(), channel::kMask);
    // A mask other than 0 guarantees that the search below meets a set bit before the number drops
    // under 0.
    if (channelMask != 0) {
        // The search goes down from bit 15, so a mask of 0x0005 stops at channel 2, whose record
        // lies two record sizes after the first.
        int number = 15;
        while ((channelMask & (1u << number)) == 0) {
            --number;
        }
        const size_t record = channel::kFirstRecord + static_cast<size_t>(number) * channel::kRecordSize;
        const uint16_t channelScale = RecordU16(channels_.Data(), record + channel::kScale);
        specLow_ =
            ConvertTemperatureValue(RecordDouble(channels_.Data(), record + channel::kLowest), scale_, channelScale);
        specHigh_ =
            ConvertTemperatureValue(RecordDouble(channels_.Data(), record + channel::kHighest), scale_, channelScale);
    }
    // This runs without a named channel too; the fields then get the limits that specLow_ and
    // specHigh_ already held.
    SetSpecRanges();

    // How long the names may be.
    const auto width = [&](size_t offset) { return static_cast<int>(RecordU16(limitsRecord, offset)); };
    // For the user name, PIN and password a width of 0 keeps the limit the edit already has, while
    // the name widths below are passed on even when 0.
    if (width(limits::kUserWidth) != 0) {
        edtUserName->SetMaxLength(width(limits::kUserWidth));
    }
    if (width(limits::kPinWidth) != 0) {
        edtPinCode->SetMaxLength(width(limits::kPinWidth));
    }
    if (width(limits::kPasswordWidth) != 0) {
        edtPassword->SetMaxLength(width(limits::kPasswordWidth));
    }
    const int locationWidth = NameWidth(RecordU16(limitsRecord, limits::kLocationWidth), locationNameWidth_);
    const int productWidth = NameWidth(RecordU16(limitsRecord, limits::kProductWidth), productNameWidth_);
    // Both pages show both kinds of name with the roles swapped, so each width goes to one edit on
    // each page.
    edtProductLocationName->SetMaxLength(locationWidth);
    edtLocationName->SetMaxLength(locationWidth);
    edtProductName->SetMaxLength(productWidth);
    edtLocationProductName->SetMaxLength(productWidth);

    // A database that may only be viewed.
    if (mode_ == EditorMode::kReadOnly) {
        // Text and picture fields become read-only, while the sliders, lists, boxes and buttons
        // are disabled. For the description this overrides the instrument's own flag, applied
        // above.
        for (fw::Edit* edit : {edtLoggerDescription, edtProductName, edtProductLocationName, edtLocationName,
                               edtLocationProductName, edtUserName, edtPinCode, edtPassword, edtCorrectiveAction}) {
            edit->SetReadOnly(true);
        }
        for (widgets::TZivPictureField* field :
             {edtProductLowerSpec, edtProductUpperSpec, edtLocationLowerSpec, edtLocationUpperSpec,
              edtProductReadingDelay, edtLocationReadingDelay}) {
            SetFieldReadOnly(field, true);
        }
        for (fw::Control* control : std::initializer_list<fw::Control*>{
                 sldDisplayContrast, sldDisplayBackLight, sldDisplayAutoOff, rbTimeClockNoChange,
                 rbTimeClockMatchLocale, lucDateFormat, lucTempScale, cbx24HourTime, cbx4DigitYears, cbxShowSeconds,
                 cbxRechargeBattery, cbxProductLowerSpecAlarm, cbxProductUpperSpecAlarm, cbxLocationLowerSpecAlarm,
                 cbxLocationUpperSpecAlarm, lcbProductCorrectiveActions, lcbLocationCorrectiveActions}) {
            control->SetEnabled(false);
        }
    }
}

// Passes on what specLow_ and specHigh_ hold at the time of the call, so a change to either
// reaches the fields only when this runs again. Both pages get the same range.
void TfrmDatabase::SetSpecRanges() {
    for (widgets::TZivPictureField* field :
         {edtProductLowerSpec, edtProductUpperSpec, edtLocationLowerSpec, edtLocationUpperSpec}) {
        field->SetRangeLoStr(RangeText(specLow_));
        field->SetRangeHiStr(RangeText(specHigh_));
    }
}

void TfrmDatabase::ShowProductDetails() {
    FlagScope filling(updating_);
    // ShowPair only ticks items that are already in the list, so a stale list has to be refilled
    // before it runs.
    if (correctiveActionsStale_) {
        FillCorrectiveActionList();
    }
    ShowPair({lblProduct, edtProductName, lblProductLocation, edtProductLocationName, lblProductSpecs,
              edtProductLowerSpec, lblProductLowerSpecUnit, edtProductUpperSpec, lblProductUpperSpecUnit,
              lblProductAlarms, cbxProductLowerSpecAlarm, cbxProductUpperSpecAlarm, lblProductReadingDelay,
              edtProductReadingDelay, lblProductSeconds, lblProductCorrectiveActions, lcbProductCorrectiveActions},
             trvProduct->Selected());
}

// Takes the same steps as ShowProductDetails with the roles swapped: here the top node is a
// location and the child name is a product.
void TfrmDatabase::ShowLocationDetails() {
    FlagScope filling(updating_);
    if (correctiveActionsStale_) {
        FillCorrectiveActionList();
    }
    ShowPair({lblLocation, edtLocationName, lblLocationProduct, edtLocationProductName, lblLocationSpecs,
              edtLocationLowerSpec, lblLocationLowerSpecUnit, edtLocationUpperSpec, lblLocationUpperSpecUnit,
              lblLocationAlarms, cbxLocationLowerSpecAlarm, cbxLocationUpperSpecAlarm, lblLocationReadingDelay,
              edtLocationReadingDelay, lblLocationSeconds, lblLocationCorrectiveActions, lcbLocationCorrectiveActions},
             trvLocation->Selected());
}

// The name comes from the tree node, the PIN and password from the DatabaseUser behind it. A node
// without one shows its name and two empty fields; without a selection all three are emptied and
// hidden.
void TfrmDatabase::ShowUserDetails() {
    FlagScope filling(updating_);
    fw::TreeNode* node = trvUser->Selected();
    const auto* user = node != nullptr ? static_cast<const DatabaseUser*>(node->Data()) : nullptr;
    for (fw::Control* control : std::initializer_list<fw::Control*>{lblUserName, edtUserName, lblPinCode, edtPinCode,
                                                                    lblPassword, edtPassword}) {
        control->SetVisible(node != nullptr);
    }
    edtUserName->SetText(node != nullptr ? node->Text() : std::string());
    edtPinCode->SetText(user != nullptr ? user->pinCode : std::string());
    edtPassword->SetText(user != nullptr ? user->password : std::string());
}

void TfrmDatabase::ShowCorrectiveActionDetails() {
    FlagScope filling(updating_);
    // Visibility follows whether the tree has entries, not whether one is selected: with entries
    // but no selection the edit stays in view, empty.
    const bool any = trvCorrectiveActions->Count() > 0;
    lblCorrectiveAction->SetVisible(any);
    edtCorrectiveAction->SetVisible(any);
    fw::TreeNode* node = trvCorrectiveActions->Selected();
    edtCorrectiveAction->SetText(node != nullptr ? node->Text() : std::string());
}

// Needs no form object, which lets the free function ShowPair call it.
std::string TfrmDatabase::UnitText(uint16_t scale) {
    return TemperatureUnitText(scale);
}

} // namespace kx::app
