// The database editor's form: its components as built, the Settings page filled from the instrument's
// records, the details of the selected node, and the pairs and users freed with the window.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/Panel.h"
#include "framework/RadioButton.h"
#include "framework/SpeedButton.h"
#include "framework/Timer.h"
#include "framework/Windows.h"
#include "tests/app/DatabaseEditorFixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::app {
namespace {

using DatabaseEditorForm = test::DatabaseEditorFixture;

// The bytes go in through memcpy because the record offsets, such as 12 and 52, need not be
// multiples of eight, so a write through a cast double pointer could be misaligned. Nothing checks
// the offset here: the caller must leave eight bytes of the record after it.
template <uint32_t N> void SetDouble(SizedRecord<N>& record, size_t offset, double value) {
    std::memcpy(static_cast<uint8_t*>(record.Data()) + offset, &value, sizeof(value));
}
// The whole byte is replaced, not merged: a later call on a flag byte drops the bits that
// FillInstrument set, which is how the flag cases below switch controls off.
template <uint32_t N> void SetByte(SizedRecord<N>& record, size_t offset, uint8_t value) {
    static_cast<uint8_t*>(record.Data())[offset] = value;
}
// The copy includes the terminating zero, so a text takes size() + 1 bytes. A text longer than its
// field would run into the next one without a warning.
template <uint32_t N> void SetText(SizedRecord<N>& record, size_t offset, const std::string& text) {
    std::memcpy(static_cast<uint8_t*>(record.Data()) + offset, text.c_str(), text.size() + 1);
}

// The records of an instrument as the library would fill them: a Celsius channel of -40 to 150 degrees as the
// highest of channels 0 and 2, every display control adjustable, the reading delay range 1 to 60 seconds.
void FillInstrument(TfrmDatabase& editor) {
    // Bit 0x01 reports a good battery: with it the status label ends in OK, without it in REPLACE.
    SetByte(editor.information_, 24, 0x01);
    // The charge in percent, shown as "80% remaining" in the battery label.
    SetRecordU16(editor.information_.Data(), 26, 80);
    // The description width the instrument accepts. ShowDeviceSettings makes it the edit's
    // MaxLength, replacing the designed 64.
    SetRecordU16(editor.information_.Data(), 48, 40);
    SetText(editor.information_, 52, "TX-004711");
    // The description starts at 68 and the product code at 196, which leaves 196 - 68 = 128 bytes,
    // the terminating zero included.
    SetText(editor.information_, 68, "Kitchen probe");
    SetText(editor.information_, 196, "KX7-THERM");
    // 0x0E is 0x08 + 0x04 + 0x02, the bits that make contrast, back light and auto-off adjustable
    // in that order.
    SetByte(editor.display_, 4, 0x0E);
    // The temperature scale of the display: 1 is Celsius and 2 is Fahrenheit. It becomes the
    // editor's Scale() and picks the entry of the scale list.
    SetRecordU16(editor.display_.Data(), 10, 1);
    SetDouble(editor.display_, 12, 300.0); // auto-off: 5 steps of 60 seconds
    SetDouble(editor.display_, 20, 15.0);  // back light: 3 steps of 5 seconds
    SetDouble(editor.display_, 28, 225.0); // contrast, half way between 200 and 250
    // The remaining doubles bound the three sliders. Offsets 52 and 76 hold the lowest and highest
    // contrast, 60 and 68 the longest auto-off and back light in seconds, 84 and 92 the step of
    // each of those two.
    SetDouble(editor.display_, 52, 200.0);
    SetDouble(editor.display_, 60, 1800.0);
    SetDouble(editor.display_, 68, 60.0);
    SetDouble(editor.display_, 76, 250.0);
    SetDouble(editor.display_, 84, 60.0);
    SetDouble(editor.display_, 92, 5.0);
    // 0x0005 sets bits 0 and 2, so channels 0 and 2 are present. A range is written for channel 2
    // alone, so the limits expected later can come from no other channel.
    SetRecordU16(editor.channels_.Data(), 6, 0x0005);
    // Channel blocks are 108 bytes long and begin at 68, which puts channel 2 at 68 + 216 = 284,
    // its low limit at 342 and its high limit at 350.
    const size_t channel2 = 68 + 2 * 108;
    SetRecordU16(editor.channels_.Data(), channel2, 1);
    SetDouble(editor.channels_, channel2 + 58, -40.0);
    SetDouble(editor.channels_, channel2 + 66, 150.0);
    SetByte(editor.limits_, 8, 0x01 | 0x08 | 0x20);
    // Offsets 14 and 16 hold the lowest and highest reading delay. They become the range of both
    // delay fields and also bound the default delay of a new pair.
    SetRecordU16(editor.limits_.Data(), 14, 1);
    SetRecordU16(editor.limits_.Data(), 16, 60);
    // From here on come the text lengths the instrument stores: location name 16, password 8, PIN
    // code 4, product name 20 and user name 12. ShowDeviceSettings copies them to the MaxLength of
    // the matching edits.
    SetRecordU16(editor.limits_.Data(), 18, 16);
    SetRecordU16(editor.limits_.Data(), 20, 8);
    SetRecordU16(editor.limits_.Data(), 22, 4);
    SetRecordU16(editor.limits_.Data(), 24, 20);
    SetRecordU16(editor.limits_.Data(), 26, 12);
}

// One expected control, looked up by its component name. An empty caption means that the caption
// is not compared, as for the edits and check lists in the table.
struct Design {
    const char* name;
    std::string caption;
    bool visible;
    bool enabled;
};

// Every caption of the form as designed, with what starts hidden or disabled.
TEST_F(DatabaseEditorForm, ComponentsAsDesigned) {
    TfrmDatabase* editor = test::UnopenedEditor(*main);
    EXPECT_EQ(editor->Width(), 530);
    EXPECT_EQ(editor->Height(), 440);
    // The smallest size of the window equals its designed size, so a change to either the layout
    // or these constants has to be made in both places.
    EXPECT_EQ(TfrmDatabase::kMinimumWidth, 530);
    EXPECT_EQ(TfrmDatabase::kMinimumHeight, 440);

    // Captions holding %s or %.0f are the format strings that ShowDeviceSettings fills in later.
    // Changing one here changes the text expected by the settings tests. The detail fields start
    // hidden because no node is selected yet.
    const std::vector<Design> designs = {
        {"btnProductFirst", "Product F&irst", true, false},
        {"cbxProductManualOrder", "Manual &Order", true, false},
        {"btnProductUp", "Up", true, false},
        {"btnProductDown", "Down", true, false},
        {"lblProductSpecs", "Spe&cifications", false, true},
        {"lblProductAlarms", "&Alarms", false, true},
        {"cbxProductLowerSpecAlarm", "Lower", false, true},
        {"cbxProductUpperSpecAlarm", "Upper", false, true},
        {"lblProductReadingDelay", "Reading Storage &Delay", false, true},
        {"lblProductSeconds", "seconds", false, true},
        {"lblProductCorrectiveActions", "Co&rrective Actions", false, true},
        {"edtProductName", "", false, true},
        {"edtProductLocationName", "", false, true},
        {"edtProductLowerSpec", "", false, true},
        {"edtProductUpperSpec", "", false, true},
        {"edtProductReadingDelay", "", false, true},
        {"lcbProductCorrectiveActions", "", false, true},
        {"btnLocationFirst", "Process/Location F&irst", true, false},
        {"cbxLocationManualOrder", "Manual &Order", true, false},
        {"btnLocationUp", "Up", true, false},
        {"btnLocationDown", "Down", true, false},
        {"lblLocationSpecs", "Spe&cifications", false, true},
        {"cbxLocationLowerSpecAlarm", "Lower", false, true},
        {"cbxLocationUpperSpecAlarm", "Upper", false, true},
        {"lblLocationReadingDelay", "Reading Storage &Delay", false, true},
        {"edtLocationName", "", false, true},
        {"edtLocationProductName", "", false, true},
        {"edtLocationLowerSpec", "", false, true},
        {"edtLocationUpperSpec", "", false, true},
        {"edtLocationReadingDelay", "", false, true},
        {"lcbLocationCorrectiveActions", "", false, true},
        {"lblPinCode", "PIN &Code:", true, true},
        {"lblPassword", "P&assword:", true, true},
        {"gbxGeneralInformation", "General Information", true, true},
        {"lblSerialNumber", "Serial number  : %s", true, true},
        {"lblProductCode", "Product code  : %s", true, true},
        {"lblBatteryStatus", "Battery status  : %s remaining (%s)", true, true},
        {"lblLoggerDescription", "&Description", true, true},
        {"gbxDisplayControls", "Display Controls", true, true},
        {"lblDisplayContrast", "&Contrast", true, true},
        {"lblDisplayBackLight", "&Back light", true, true},
        {"lblDisplayAutoOff", "&Auto off", true, true},
        {"lblDisplayContrastValue", "%.0f (%.0f%%)", true, true},
        {"lblDisplayBackLightValue", "%.0f seconds", true, true},
        {"lblDisplayAutoOffValue", "%.0f minutes", true, true},
        {"gbxDisplaySettings", "Display Settings", true, true},
        {"lblTempScale", "Temperatures &in", true, true},
        {"lblDateFormat", "F&ormat of date", true, true},
        {"cbx24HourTime", "&24 Hour time format", true, true},
        {"cbx4DigitYears", "&Year has 4 digits", false, false},
        {"cbxShowSeconds", "&Show seconds", false, false},
        {"lblToday", "Today is:", true, true},
        {"gbxDateTime", "Date and Time", true, true},
        {"rbTimeClockNoChange", "&No change", true, true},
        {"rbTimeClockMatchLocale", "&Match computer date and time", true, true},
        {"gbxPowerSettings", "Power Settings", true, true},
        {"cbxRechargeBattery", "&Re-chargable batteries installed", true, true},
    };
    for (const Design& design : designs) {
        SCOPED_TRACE(design.name);
        // The lookup is by string, so a renamed component shows up here at run time. The cast also
        // gives null for a component that is not a control, and the assertion then ends the test
        // before the pointer is used.
        auto* control = dynamic_cast<fw::Control*>(editor->FindComponent(design.name));
        ASSERT_NE(control, nullptr);
        if (!design.caption.empty()) {
            EXPECT_EQ(control->Caption(), design.caption);
        }
        EXPECT_EQ(control->Visible(), design.visible);
        EXPECT_EQ(control->Enabled(), design.enabled);
    }

    // The pages in order, with their captions and tags; the first is active.
    const std::vector<std::pair<std::string, int>> pages = {{"&Products", kPageProducts},
                                                            {"Processes/&Locations", kPageLocations},
                                                            {"&Users", kPageUsers},
                                                            {"S&ettings", kPageSettings},
                                                            {"Co&rrective Actions", kPageCorrectiveActions}};
    // Asserted rather than expected, because the loop below indexes both the bar and the list of
    // five pages.
    ASSERT_EQ(editor->btbDatabase->PageCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(editor->btbDatabase->Page(i)->Caption(), pages[i].first);
        EXPECT_EQ(editor->btbDatabase->Page(i)->Tag(), pages[i].second);
    }
    EXPECT_EQ(editor->btbDatabase->GetAlign(), fw::Align::alClient);
    EXPECT_EQ(editor->btbDatabase->AnimationSteps(), 16);
    EXPECT_EQ(editor->btbDatabase->AnimationTime(), 32);
    // The active page is identified by its tag, not by its position. The commands for new and
    // deleted entries depend on which page this reports.
    EXPECT_EQ(editor->ActivePageTag(), kPageProducts);
}

// Masks, lengths, ranges and the other properties the loading, editing and checks rely on.
TEST_F(DatabaseEditorForm, FieldsAsDesigned) {
    TfrmDatabase* editor = test::UnopenedEditor(*main);
    // The mask has six places, matching the MaxLength of 6, and one decimal: a limit such as -40.0
    // takes five of them.
    for (widgets::TZivPictureField* field : {editor->edtProductLowerSpec, editor->edtProductUpperSpec,
                                             editor->edtLocationLowerSpec, editor->edtLocationUpperSpec}) {
        SCOPED_TRACE(field->Name());
        EXPECT_EQ(field->GetPictureMask(), "######");
        EXPECT_EQ(field->MaxLength(), 6);
        EXPECT_EQ(field->DecimalPlaces(), 1);
    }
    // 0 to 255 is the range before any instrument is read. ShowDeviceSettings narrows it, and a
    // new pair's default delay is held to it when the limits record gives no range of its own.
    for (widgets::TZivPictureField* field : {editor->edtProductReadingDelay, editor->edtLocationReadingDelay}) {
        SCOPED_TRACE(field->Name());
        EXPECT_EQ(field->GetPictureMask(), "999");
        EXPECT_EQ(field->MaxLength(), 3);
        EXPECT_EQ(field->GetRangeLoStr(), "0");
        EXPECT_EQ(field->GetRangeHiStr(), "255");
    }
    EXPECT_EQ(editor->edtPinCode->PasswordChar(), '*');
    EXPECT_EQ(editor->edtPassword->PasswordChar(), '*');
    // The designed lengths, 20 here and 64 for the description, hold until ShowDeviceSettings
    // replaces them by those of the instrument.
    EXPECT_EQ(editor->edtPassword->MaxLength(), 20);
    EXPECT_EQ(editor->edtLoggerDescription->MaxLength(), 64);
    // These are placeholder ranges. Once records are shown, contrast runs over its stored values,
    // while back light and auto-off count steps.
    for (widgets::TZivSlider* slider :
         {editor->sldDisplayContrast, editor->sldDisplayBackLight, editor->sldDisplayAutoOff}) {
        SCOPED_TRACE(slider->Name());
        EXPECT_EQ(slider->Min(), 0.0);
        EXPECT_EQ(slider->Max(), 255.0);
        EXPECT_EQ(slider->Step(), 1.0);
    }
    // The order of the entries matters as much as their text: index 0 stands for scale 1 and index
    // 1 for scale 2, so swapping them would show the wrong unit.
    EXPECT_EQ(editor->lucTempScale->Style(), fw::ComboBoxStyle::csDropDownList);
    ASSERT_EQ(editor->lucTempScale->Items().Count(), 2);
    // The literal is split after \xB0 because C is itself a hexadecimal digit: written in one
    // piece, the escape would swallow it. The same holds for the F of Fahrenheit. The degree sign
    // is the single byte 0xB0, not a UTF-8 sequence.
    EXPECT_EQ(editor->lucTempScale->Items().Strings(0), "Celsius (\xB0"
                                                        "C)");
    EXPECT_EQ(editor->lucTempScale->Items().Strings(1), "Fahrenheit (\xB0"
                                                        "F)");
    // The settings test expects index 1, the month-first format, so this order is relied on as
    // well.
    EXPECT_EQ(editor->lucDateFormat->Style(), fw::ComboBoxStyle::csDropDownList);
    ASSERT_EQ(editor->lucDateFormat->Items().Count(), 2);
    EXPECT_EQ(editor->lucDateFormat->Items().Strings(0), "DD/MM/YY");
    EXPECT_EQ(editor->lucDateFormat->Items().Strings(1), "MM/DD/YY");

    // The trees start sorted by text. Manual order is a later choice, made through ApplySortOrder,
    // and it then switches one of the two pair trees to unsorted.
    for (fw::TreeView* tree :
         {editor->trvProduct, editor->trvLocation, editor->trvUser, editor->trvCorrectiveActions}) {
        EXPECT_EQ(tree->SortType(), fw::TreeSortType::stText) << tree->Name();
        EXPECT_EQ(tree->GetAlign(), fw::Align::alClient) << tree->Name();
    }
    EXPECT_FALSE(editor->trvProduct->HideSelection());
    EXPECT_FALSE(editor->trvLocation->HideSelection());
    EXPECT_NE(editor->btnProductFirst->GroupIndex(), 0);
    EXPECT_NE(editor->btnLocationFirst->GroupIndex(), 0);

    // The timer must start switched off, so that nothing fires in a form that has just been built.
    EXPECT_EQ(editor->TimerDrag->Interval(), 100u);
    EXPECT_FALSE(editor->TimerDrag->Enabled());
    EXPECT_EQ(editor->ZivController1->Epoch(), 2000);
    EXPECT_EQ(editor->ZivController1->EntryOptions(), widgets::kDefaultEntryOptions);
    // The command tables are looked up by name, so a missing or renamed one gives null here.
    for (const char* table : {"Default", "WordStar", "Grid"}) {
        EXPECT_NE(editor->ZivController1->EntryCommands().GetCommandTable(table), nullptr) << table;
    }

    // Each page's layout: tool bar at the top, details on the right, the tree filling the rest.
    EXPECT_EQ(editor->pnlTBProducts->GetAlign(), fw::Align::alTop);
    EXPECT_EQ(editor->pnlProductInfo->GetAlign(), fw::Align::alRight);
    EXPECT_EQ(editor->pnlTBLocations->GetAlign(), fw::Align::alTop);
    EXPECT_EQ(editor->pnlLocationInfo->GetAlign(), fw::Align::alRight);
    EXPECT_EQ(editor->pnlUsers->GetAlign(), fw::Align::alRight);
    EXPECT_EQ(editor->pnlCorrectiveActions->GetAlign(), fw::Align::alRight);
    // Parents are checked on a sample because positions and visibility follow them: a control on
    // the wrong panel would show or hide with the wrong group.
    EXPECT_EQ(editor->edtProductName->Parent(), editor->pnlProductInfo);
    EXPECT_EQ(editor->btnProductFirst->Parent(), editor->pnlTBProducts);
    EXPECT_EQ(editor->rbTimeClockNoChange->Parent(), editor->gbxDateTime);
}

// The Settings page of an instrument's database: its identity, the display and clock settings, the ranges
// of the fields, and the value labels from the kept formats.
TEST_F(DatabaseEditorForm, SettingsOfAnInstrument) {
    // The second argument says whether the database is new. False stands for one read from an
    // instrument, which is what makes the identity labels visible.
    TfrmDatabase* editor = new TfrmDatabase(*main, false);
    // The records must be filled before ShowDeviceSettings, which reads them when it is called.
    // Changing a record afterwards has no effect on the page until the next call.
    FillInstrument(*editor);
    // Starting from the opposite choice shows that the display itself puts the clock option back
    // to "No change", rather than leaving what was there.
    editor->rbTimeClockMatchLocale->SetChecked(true);
    // That choice was an edit of its own; the display that follows must leave the database unmodified.
    editor->SetModified(false);
    editor->ShowDeviceSettings();

    EXPECT_TRUE(editor->lblSerialNumber->Visible());
    EXPECT_EQ(editor->lblSerialNumber->Caption(), "Serial number  : TX-004711");
    EXPECT_EQ(editor->lblProductCode->Caption(), "Product code  : KX7-THERM");
    // The format has two %s: the first takes the percentage with its sign, the second the word for
    // the battery's state.
    EXPECT_EQ(editor->lblBatteryStatus->Caption(), "Battery status  : 80% remaining (OK)");
    EXPECT_EQ(editor->edtLoggerDescription->Text(), "Kitchen probe");
    // 40 comes from the information record and replaces the designed 64.
    EXPECT_EQ(editor->edtLoggerDescription->MaxLength(), 40);
    EXPECT_FALSE(editor->edtLoggerDescription->ReadOnly());

    // Matching the computer's clock has to be chosen anew each time the settings are shown, so the
    // page comes up with no change to the clock.
    EXPECT_TRUE(editor->rbTimeClockNoChange->Checked());
    EXPECT_FALSE(editor->rbTimeClockMatchLocale->Checked());
    EXPECT_EQ(editor->lucDateFormat->ItemIndex(), 1);
    EXPECT_TRUE(editor->cbx24HourTime->Checked());
    EXPECT_TRUE(editor->cbxRechargeBattery->Checked());
    EXPECT_FALSE(editor->cbxShowSeconds->Checked());
    EXPECT_EQ(editor->lucTempScale->ItemIndex(), 0);
    EXPECT_EQ(editor->Scale(), 1);

    // Contrast is the one slider that works in the stored values themselves, with no step
    // conversion: 200 to 250, positioned at 225.
    EXPECT_EQ(editor->sldDisplayContrast->Min(), 200.0);
    EXPECT_EQ(editor->sldDisplayContrast->Max(), 250.0);
    EXPECT_EQ(editor->sldDisplayContrast->Position(), 225.0);
    // The percentage is the place within the range: (225 - 200) / (250 - 200) = 50%.
    EXPECT_EQ(editor->lblDisplayContrastValue->Caption(), "225 (50%)");
    // The longest back light divided by its step: 60 / 5 = 12 positions. The stored 15 seconds is
    // then position 15 / 5 = 3, and the label turns it back into seconds.
    EXPECT_EQ(editor->sldDisplayBackLight->Max(), 12.0);
    EXPECT_EQ(editor->sldDisplayBackLight->Position(), 3.0);
    EXPECT_EQ(editor->lblDisplayBackLightValue->Caption(), "15 seconds");
    // 1800 / 60 = 30 positions, and the stored 300 seconds is position 5. The label shows minutes,
    // 300 / 60 = 5, which equals the position here because a step is one minute.
    EXPECT_EQ(editor->sldDisplayAutoOff->Max(), 30.0);
    EXPECT_EQ(editor->sldDisplayAutoOff->Position(), 5.0);
    EXPECT_EQ(editor->lblDisplayAutoOffValue->Caption(), "5 minutes");

    EXPECT_EQ(editor->SpecLow(), -40.0);
    EXPECT_EQ(editor->SpecHigh(), 150.0);
    // One field from each page and one from each end stand in for the four. Both ends of the
    // measuring range apply to a lower as well as an upper specification.
    for (widgets::TZivPictureField* field : {editor->edtProductLowerSpec, editor->edtLocationUpperSpec}) {
        EXPECT_EQ(field->GetRangeLoStr(), "-40") << field->Name();
        EXPECT_EQ(field->GetRangeHiStr(), "150") << field->Name();
    }
    // The range 1 to 60 comes from offsets 14 and 16 of the limits record, replacing the designed
    // 0 to 255.
    for (widgets::TZivPictureField* field : {editor->edtProductReadingDelay, editor->edtLocationReadingDelay}) {
        EXPECT_EQ(field->GetRangeLoStr(), "1") << field->Name();
        EXPECT_EQ(field->GetRangeHiStr(), "60") << field->Name();
    }
    EXPECT_EQ(editor->edtUserName->MaxLength(), 12);
    EXPECT_EQ(editor->edtPinCode->MaxLength(), 4);
    EXPECT_EQ(editor->edtPassword->MaxLength(), 8);
    // A name appears on both pair pages, so both edits must take the same length: 20 for a product
    // and 16 for a location, whichever page it is typed on.
    EXPECT_EQ(editor->edtProductName->MaxLength(), 20);
    EXPECT_EQ(editor->edtLocationProductName->MaxLength(), 20);
    EXPECT_EQ(editor->edtLocationName->MaxLength(), 16);
    EXPECT_EQ(editor->edtProductLocationName->MaxLength(), 16);
    EXPECT_TRUE(editor->sldDisplayContrast->Enabled());
    // Filling the controls changes their values, yet it must not count as an edit by the user, or
    // opening a database would already mark it as changed.
    EXPECT_FALSE(editor->Modified());
}

// The description's field keeps its terminating zero: whatever width the instrument gives (none, or one wider
// than the field), the edit takes no more than the field stores, and a description that fills it shows whole.
TEST_F(DatabaseEditorForm, DescriptionNoLongerThanItsField) {
    // 127 characters and the terminating zero fill the 128 bytes of the description field exactly.
    const std::string longest(127, 'd');
    // The first number is the width in the record, the second the length expected of the edit. A
    // width of 0 means none was given and falls back to 127; 200 and 128 are cut to 127; 40 fits
    // and is used as it is.
    for (const auto& [width, most] : {std::pair<uint16_t, int>{0, 127}, {200, 127}, {128, 127}, {40, 40}}) {
        SCOPED_TRACE(width);
        TfrmDatabase* editor = new TfrmDatabase(*main, false);
        FillInstrument(*editor);
        // Written after FillInstrument, which would otherwise put its own 40 back.
        SetRecordU16(editor->information_.Data(), 48, width);
        // In the three cases with the full length, the long description must come back uncut. The
        // case of 40 keeps the short text, which fits.
        if (most == 127) {
            SetText(editor->information_, 68, longest);
        }
        editor->ShowDeviceSettings();
        EXPECT_EQ(editor->edtLoggerDescription->MaxLength(), most);
        EXPECT_EQ(editor->edtLoggerDescription->Text(), most == 127 ? longest : std::string("Kitchen probe"));
        delete editor;
    }
}

// Each display control shows only when the instrument lets it be adjusted; a new database has no instrument
// to name, and a battery to replace is shown in the warning colour.
TEST_F(DatabaseEditorForm, SettingsFollowTheRecordsFlags) {
    struct Case {
        bool isNew;
        uint8_t adjustable;
        uint8_t infoFlags;
    };
    // The first three cases switch on one control each and the last switches on none, so a control
    // tied to the wrong bit fails. 0x11 carries a second bit besides 0x01, which must not disturb
    // the battery's state.
    for (const Case& c :
         {Case{false, 0x08, 0x11}, Case{false, 0x04, 0x00}, Case{true, 0x02, 0x01}, Case{true, 0x00, 0x00}}) {
        // The cast to int makes the message print a number: a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(::testing::Message() << "new " << c.isNew << " adjustable " << int(c.adjustable));
        TfrmDatabase* editor = new TfrmDatabase(*main, c.isNew);
        FillInstrument(*editor);
        SetByte(editor->display_, 4, c.adjustable);
        SetByte(editor->information_, 24, c.infoFlags);
        // With this byte at 1 the description becomes read-only, whether the database is new or
        // not. The previous tests leave the byte alone and find the edit writable.
        SetByte(editor->information_, 25, 0x01);
        editor->ShowDeviceSettings();
        // A slider appears or disappears together with its labels, so no caption or value is left
        // beside an empty place.
        EXPECT_EQ(editor->sldDisplayContrast->Visible(), (c.adjustable & 0x08) != 0);
        EXPECT_EQ(editor->lblDisplayContrast->Visible(), (c.adjustable & 0x08) != 0);
        EXPECT_EQ(editor->lblDisplayContrastValue->Visible(), (c.adjustable & 0x08) != 0);
        EXPECT_EQ(editor->sldDisplayBackLight->Visible(), (c.adjustable & 0x04) != 0);
        EXPECT_EQ(editor->lblDisplayBackLightValue->Visible(), (c.adjustable & 0x04) != 0);
        EXPECT_EQ(editor->sldDisplayAutoOff->Visible(), (c.adjustable & 0x02) != 0);
        EXPECT_EQ(editor->lblDisplayAutoOff->Visible(), (c.adjustable & 0x02) != 0);
        EXPECT_EQ(editor->lblSerialNumber->Visible(), !c.isNew);
        EXPECT_EQ(editor->lblProductCode->Visible(), !c.isNew);
        EXPECT_EQ(editor->lblBatteryStatus->Visible(), !c.isNew);
        EXPECT_TRUE(editor->edtLoggerDescription->ReadOnly());
        // For a new database the label is hidden, so its text and colour are not checked.
        if (!c.isNew) {
            const bool good = (c.infoFlags & 0x01) != 0;
            EXPECT_EQ(editor->lblBatteryStatus->Caption(),
                      std::string("Battery status  : 80% remaining (") + (good ? "OK" : "REPLACE") + ")");
            // Comparing two booleans covers both directions: the ordinary text colour for a good
            // battery, and some other colour for one to replace.
            EXPECT_EQ(editor->lblBatteryStatus->GetFont().GetColor() == fw::clWindowText, good);
        }
        delete editor;
    }
}

// Slider positions are the stored values over their steps (auto-off 30 with step 10 at 3); a back light or
// auto-off at 0 reads Disabled.
TEST_F(DatabaseEditorForm, SliderPositionsAndLabels) {
    TfrmDatabase* editor = new TfrmDatabase(*main, false);
    FillInstrument(*editor);
    // Auto-off gets 30 seconds with a step of 10 and a longest time of 600, so the slider should
    // stand at 30 / 10 = 3 out of 600 / 10 = 60.
    SetDouble(editor->display_, 12, 30.0);
    SetDouble(editor->display_, 84, 10.0);
    SetDouble(editor->display_, 60, 600.0);
    SetDouble(editor->display_, 20, 0.0);
    // A contrast range of nothing counts as one step wide.
    SetDouble(editor->display_, 52, 100.0);
    SetDouble(editor->display_, 76, 100.0);
    SetDouble(editor->display_, 28, 100.0);
    editor->ShowDeviceSettings();
    EXPECT_EQ(editor->sldDisplayAutoOff->Position(), 3.0);
    EXPECT_EQ(editor->sldDisplayAutoOff->Max(), 60.0);
    EXPECT_EQ(editor->sldDisplayBackLight->Position(), 0.0);
    EXPECT_EQ(editor->lblDisplayBackLightValue->Caption(), "Disabled");
    // Lowest and highest contrast are both 100. Taking the width as 1 avoids a division by zero
    // and gives (100 - 100) / 1 = 0%.
    EXPECT_EQ(editor->lblDisplayContrastValue->Caption(), "100 (0%)");

    SetDouble(editor->display_, 12, 0.0);
    // The second call on the same form works from the formats kept at the start, not from the
    // captions the first call has already written over them.
    editor->ShowDeviceSettings();
    EXPECT_EQ(editor->lblDisplayAutoOffValue->Caption(), "Disabled");
}

// A Fahrenheit editor takes the Celsius channel's range converted; the editor's scale follows the display
// record.
TEST_F(DatabaseEditorForm, SpecificationLimitsInTheEditorsScale) {
    TfrmDatabase* editor = new TfrmDatabase(*main, true);
    FillInstrument(*editor);
    // The channel stays in Celsius while the display record asks for Fahrenheit, so the two scales
    // differ and the limits need converting.
    SetRecordU16(editor->display_.Data(), 10, 2);
    editor->ShowDeviceSettings();
    EXPECT_EQ(editor->Scale(), 2);
    EXPECT_EQ(editor->lucTempScale->ItemIndex(), 1);
    // -40 is the same temperature in both scales, so this end alone would not reveal a missing
    // conversion.
    EXPECT_DOUBLE_EQ(editor->SpecLow(), -40.0);
    // 150 degrees Celsius is 150 * 9 / 5 + 32 = 302 degrees Fahrenheit.
    EXPECT_DOUBLE_EQ(editor->SpecHigh(), 302.0);
    EXPECT_EQ(editor->edtLocationLowerSpec->GetRangeLoStr(), "-40");
    EXPECT_EQ(editor->edtLocationLowerSpec->GetRangeHiStr(), "302");
    EXPECT_EQ(TfrmDatabase::UnitText(1), "\xB0"
                                         "C");
    EXPECT_EQ(TfrmDatabase::UnitText(2), "\xB0"
                                         "F");
}

// The details of a pair, of a top node and of nothing; both names of a pair, its specifications, alarms,
// delay, unit and corrective actions.
TEST_F(DatabaseEditorForm, DetailsOfTheSelectedNode) {
    TfrmDatabase* editor = new TfrmDatabase(*main, true);
    // One record serves as the data of two nodes, one in each pair tree. The window frees it once,
    // so the test must not delete it.
    auto* entry = new DatabaseEntry;
    entry->productName = "Milk";
    entry->locationName = "Fridge";
    entry->lowerSpec = 1.5;
    entry->upperSpec = 4.0;
    // 0x08 is the bit of the upper alarm alone, so the lower box has to stay clear.
    entry->alarmFlags = 0x08;
    entry->readingDelay = 12;
    entry->correctiveActions = std::vector<std::string>{"Discard"};
    fw::TreeNode* milk = editor->trvProduct->AddChild(nullptr, "Milk");
    fw::TreeNode* milkInFridge = editor->trvProduct->AddChild(milk, "Fridge", entry);
    fw::TreeNode* fridge = editor->trvLocation->AddChild(nullptr, "Fridge");
    fw::TreeNode* fridgeMilk = editor->trvLocation->AddChild(fridge, "Milk", entry);
    // The check lists take their rows from this tree and not from the pair. The pair just decides
    // which rows are ticked, so Re-cook is listed but unchecked.
    editor->trvCorrectiveActions->AddChild(nullptr, "Discard");
    editor->trvCorrectiveActions->AddChild(nullptr, "Re-cook");

    // Nothing is selected yet, which hides the detail fields again rather than showing them empty.
    editor->ShowProductDetails();
    EXPECT_FALSE(editor->edtProductName->Visible());
    EXPECT_FALSE(editor->edtProductLowerSpec->Visible());

    editor->trvProduct->SetSelected(milkInFridge);
    editor->ShowProductDetails();
    EXPECT_TRUE(editor->edtProductName->Visible());
    EXPECT_EQ(editor->edtProductName->Text(), "Milk");
    EXPECT_TRUE(editor->edtProductLocationName->Visible());
    EXPECT_EQ(editor->edtProductLocationName->Text(), "Fridge");
    EXPECT_TRUE(editor->edtProductLowerSpec->Visible());
    EXPECT_DOUBLE_EQ(editor->edtProductLowerSpec->GetAsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(editor->edtProductUpperSpec->GetAsFloat(), 4.0);
    EXPECT_FALSE(editor->cbxProductLowerSpecAlarm->Checked());
    EXPECT_TRUE(editor->cbxProductUpperSpecAlarm->Checked());
    EXPECT_EQ(editor->edtProductReadingDelay->GetAsInteger(), 12);
    EXPECT_EQ(editor->lblProductLowerSpecUnit->Caption(), "\xB0"
                                                          "C");
    EXPECT_TRUE(editor->lcbProductCorrectiveActions->Visible());
    // The count is asserted first because the next two lines read rows 0 and 1.
    ASSERT_EQ(editor->lcbProductCorrectiveActions->Count(), 2);
    EXPECT_EQ(editor->lcbProductCorrectiveActions->GetStates(0), widgets::TZivCheckState::cbChecked);
    EXPECT_EQ(editor->lcbProductCorrectiveActions->GetStates(1), widgets::TZivCheckState::cbUnchecked);

    // A top node is a product by itself, without a pair record: its name is shown, while the
    // fields that belong to a pair are hidden.
    editor->trvProduct->SetSelected(milk);
    editor->ShowProductDetails();
    EXPECT_TRUE(editor->edtProductName->Visible());
    EXPECT_EQ(editor->edtProductName->Text(), "Milk");
    // The element type is spelled out because the controls are of different classes, and a plain
    // braced list would find no common pointer type.
    for (fw::Control* control : std::initializer_list<fw::Control*>{
             editor->edtProductLocationName, editor->edtProductLowerSpec, editor->edtProductUpperSpec,
             editor->cbxProductLowerSpecAlarm, editor->edtProductReadingDelay, editor->lcbProductCorrectiveActions,
             editor->lblProductSpecs, editor->lblProductLowerSpecUnit}) {
        EXPECT_FALSE(control->Visible()) << control->Name();
    }

    // The location page shows the same pair the other way round.
    editor->trvLocation->SetSelected(fridgeMilk);
    // The page reads the same record, with the location now being the parent and the product the
    // child, so the two name edits change places.
    editor->ShowLocationDetails();
    EXPECT_EQ(editor->edtLocationName->Text(), "Fridge");
    EXPECT_EQ(editor->edtLocationProductName->Text(), "Milk");
    EXPECT_TRUE(editor->cbxLocationUpperSpecAlarm->Checked());
    EXPECT_EQ(editor->lcbLocationCorrectiveActions->GetStates(0), widgets::TZivCheckState::cbChecked);
    editor->trvLocation->SetSelected(fridge);
    editor->ShowLocationDetails();
    EXPECT_EQ(editor->edtLocationName->Text(), "Fridge");
    EXPECT_FALSE(editor->edtLocationProductName->Visible());
    // Selecting nodes and showing their details must leave the database unmodified, just as
    // showing the settings does.
    EXPECT_FALSE(editor->Modified());
}

// The corrective action's edit depends on the tree holding something, not on a selection: it is
// hidden while the tree is empty, shown blank once an entry exists, and filled when one is
// selected.
TEST_F(DatabaseEditorForm, UserAndCorrectiveActionDetails) {
    TfrmDatabase* editor = new TfrmDatabase(*main, true);
    editor->ShowCorrectiveActionDetails();
    EXPECT_FALSE(editor->edtCorrectiveAction->Visible());
    fw::TreeNode* discard = editor->trvCorrectiveActions->AddChild(nullptr, "Discard");
    editor->ShowCorrectiveActionDetails();
    EXPECT_TRUE(editor->edtCorrectiveAction->Visible());
    EXPECT_EQ(editor->edtCorrectiveAction->Text(), "");
    editor->trvCorrectiveActions->SetSelected(discard);
    editor->ShowCorrectiveActionDetails();
    EXPECT_EQ(editor->edtCorrectiveAction->Text(), "Discard");

    // The node carries the user's record and the window frees it, so the heap object is handed
    // over here.
    fw::TreeNode* anna = editor->trvUser->AddChild(nullptr, "Anna", new DatabaseUser(User("Anna", "1234", "secret")));
    editor->trvUser->SetSelected(anna);
    editor->ShowUserDetails();
    EXPECT_TRUE(editor->edtUserName->Visible());
    EXPECT_EQ(editor->edtUserName->Text(), "Anna");
    EXPECT_EQ(editor->edtPinCode->Text(), "1234");
    EXPECT_EQ(editor->edtPassword->Text(), "secret");
    // Text() returns the real password while DisplayText() returns one mask character for each of
    // its six letters.
    EXPECT_EQ(editor->edtPassword->DisplayText(), "******");
}

// The pairs hang on both trees and the users on theirs: the window frees each once whichever page is active
// (AddressSanitizer reports a leak or a second free), and a pair that only one tree holds as well.
TEST_F(DatabaseEditorForm, NodeRecordsFreedOnce) {
    // Positions 0, 1 and 2 are the products, locations and users pages, the ones whose trees carry
    // records.
    for (const int page : {0, 1, 2}) {
        SCOPED_TRACE(page);
        TfrmDatabase* editor = new TfrmDatabase(*main, true);
        editor->btbDatabase->SetActivePage(editor->btbDatabase->Page(page));
        for (const char* product : {"Milk", "Cream"}) {
            fw::TreeNode* top = editor->trvProduct->AddChild(nullptr, product);
            for (const char* location : {"Fridge", "Counter"}) {
                // Two products at two locations give four records, and each is hung on a node in
                // both trees: eight child nodes in all.
                auto* entry = new DatabaseEntry;
                entry->productName = product;
                entry->locationName = location;
                entry->correctiveActions = std::vector<std::string>{"Discard"};
                editor->trvProduct->AddChild(top, location, entry);
                // The first product creates the top nodes for both locations; the second finds
                // them again, so each location gets two children.
                fw::TreeNode* other = editor->trvLocation->FindTopNode(location);
                if (other == nullptr) {
                    other = editor->trvLocation->AddChild(nullptr, location);
                }
                editor->trvLocation->AddChild(other, product, entry);
            }
        }
        // This record hangs on the location tree alone and the next on the product tree alone.
        // Freeing the records of just one tree would leak one of them, and freeing both trees
        // without regard to sharing would free the four pairs twice.
        editor->trvLocation->AddChild(editor->trvLocation->AddChild(nullptr, "Shelf"), "Butter", new DatabaseEntry);
        editor->trvProduct->AddChild(editor->trvProduct->AddChild(nullptr, "Eggs"), "Pantry", new DatabaseEntry);
        editor->trvUser->AddChild(nullptr, "Anna", new DatabaseUser(User("Anna", "1234")));
        editor->trvUser->AddChild(nullptr, "Ben", new DatabaseUser(User("Ben", "5678")));
        // The deletion is the actual check: there is no expectation after it, since the sanitizer
        // stops or reports on a wrong free.
        delete editor;
    }
}

// Pictures of each page of a filled editor, for a person to look at, under
// <build>/screenshots/DatabaseEditorForm.Pages/. Every shown control lies inside its parent.
TEST_F(DatabaseEditorForm, Pages) {
    TfrmDatabase* editor = new TfrmDatabase(*main, false);
    FillInstrument(*editor);
    editor->ShowDeviceSettings();
    // Soup has no location, so the pictures also include a product without a pair under it.
    const DatabaseGroupView group = Group({{"Milk", "Fridge", 1.0, 4.0, {"Discard"}},
                                           {"Milk", "Counter", 1.0, 8.0, {}},
                                           {"Chicken", "Oven", 75.0, 90.0, {"Re-cook", "Discard"}},
                                           {"Soup", "", 0.0, 0.0, {}}});
    const std::vector<DatabaseUser> users = {User("Anna", "1234"), User("Ben", "5678")};
    editor->BuildTrees(&group, &users);
    editor->Show();
    fw::ProcessMessages();
    editor->trvProduct->SetSelected(editor->trvProduct->Item(1));
    // The details are filled for the four tree pages before the loop, so that each picture shows a
    // filled panel whichever page comes first.
    editor->ShowProductDetails();
    editor->trvLocation->SetSelected(editor->trvLocation->Item(1));
    editor->ShowLocationDetails();
    editor->trvUser->SetSelected(editor->trvUser->Item(0));
    editor->ShowUserDetails();
    editor->trvCorrectiveActions->SetSelected(editor->trvCorrectiveActions->Item(0));
    editor->ShowCorrectiveActionDetails();

    const std::filesystem::path folder =
        std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "DatabaseEditorForm.Pages";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < editor->btbDatabase->PageCount(); ++i) {
        fw::ButtonBarPage* page = editor->btbDatabase->Page(i);
        // The page is made active and its messages handled before the repaint, so that the picture
        // shows the new page and not the one before it.
        editor->btbDatabase->SetActivePage(page);
        fw::ProcessMessages();
        editor->Repaint();
        fw::ProcessMessages();
        const auto picture = fw::GrabWindow(editor->Handle());
        ASSERT_TRUE(picture);
        // Numbering from 1 keeps the pictures in page order when the folder is sorted by name.
        picture->SaveToFile((folder / (std::to_string(i + 1) + "-" + page->Name() + ".png")).string());
        for (int c = 0; c < editor->ComponentCount(); ++c) {
            auto* control = dynamic_cast<fw::Control*>(editor->Components(c));
            // Non-visual components such as the timer give null from the cast. Controls placed
            // directly on the form or on the page bar are passed over, so the check covers what
            // sits inside pages, panels and boxes.
            if (control == nullptr || !control->Visible() || control->Parent() == nullptr ||
                control->Parent() == editor || control->Parent() == editor->btbDatabase) {
                continue;
            }
            bool shown = true;
            // A control's own flag may be set while a panel or page above it is hidden, so the
            // whole chain of parents up to the form is walked.
            for (fw::Control* up = control; up != nullptr && up != editor; up = up->Parent()) {
                shown = shown && up->Visible();
            }
            if (!shown) {
                continue;
            }
            // Left and Top count from the parent's corner, so zero is the near edge, and the far
            // edge is compared with the parent's client size.
            EXPECT_GE(control->Left(), 0) << control->Name();
            EXPECT_GE(control->Top(), 0) << control->Name();
            EXPECT_LE(control->Left() + control->Width(), control->Parent()->ClientWidth()) << control->Name();
            EXPECT_LE(control->Top() + control->Height(), control->Parent()->ClientHeight()) << control->Name();
        }
    }
}

} // namespace
} // namespace kx::app
