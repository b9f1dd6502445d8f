// The readings window opened for real: from a data file the library wrote, and from the simulated
// thermometer on a pseudo-terminal through the real library; and through the stand-in library where the case
// needs an instrument the simulator is not (another device type, no readings).
#include "app/AppSettings.h"
#include "app/ChildWindow.h"
#include "app/dlgLogon.h"
#include "app/frmData.h"
#include "app/frmDatabase.h"
#include "app/frmMain.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvOptions.h"
#include "app/widgets/reportview/ZivRvPrintDialog.h"
#include "framework/Application.h"
#include "framework/DateTime.h"
#include "framework/Edit.h"
#include "framework/FileDialog.h"
#include "framework/Font.h"
#include "framework/GlyphButton.h"
#include "framework/Menus.h"
#include "framework/Text.h"
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/app/LibraryMainWindow.h"
#include "tests/app/StartedMainWindow.h"
#include "tests/support/ReadingsDataFile.h"
#include "tools/ThermometerPeer.h"
#include "tools/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kx::app {
namespace {

constexpr uint16_t kPort = 62;

// One row's cells as the report view shows them, in field order.
using Cells = std::vector<std::string>;

std::vector<Cells> RowsOf(TfrmData& window) {
    std::vector<Cells> rows;
    widgets::TZivDataReportView& report = *window.rpvVindalux;
    for (int32_t i = 0; i < report.Items().Count(); ++i) {
        Cells cells;
        for (int32_t field = 0; field < TfrmData::kFieldCount; ++field) {
            cells.push_back(report.GetFieldAsString(report.Items().GetItem(i), field));
        }
        rows.push_back(cells);
    }
    return rows;
}

std::string DateText(int year, int month, int day, int hour, int minute) {
    return fw::FormatDateTime("", fw::EncodeDate(year, month, day) + fw::EncodeTime(hour, minute, 0, 0));
}

// The main window over the real library; the instrument has users, and the logon dialog is answered with the
// first one.
class ReadingsWindowLibrary : public test::LibraryMainWindow {
protected:
    void SetUp() override {
        LibraryMainWindow::SetUp();
        fw::SetModalFormHandlerForTests([this](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr);
            ++logonDialogs;
            dialog->edtUserName->SetText("Anna");
            dialog->edtPassword->SetText("");
            dialog->SetModalResult(fw::mrOk);
        });
    }

    void TearDown() override {
        peer.reset();
        fw::SetModalFormHandlerForTests(nullptr);
        LibraryMainWindow::TearDown();
    }

    // Starts the simulated thermometer on the scenario, makes its port the program's default and gets the
    // readings through the menu, as a user does. The thermometer runs until the test ends.
    void GetReadingsFrom(const std::string& scenarioText) {
        std::string error;
        const auto scenario = tools::ReadThermometerScenario(scenarioText, error);
        ASSERT_TRUE(scenario) << error;
        peer = std::make_unique<tools::ThermometerPeer>(*scenario);
        peer->Start();
        ASSERT_TRUE(
            platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort), peer->DevicePath()));
        main->GetSettings().SetDefaultComPort(kPort);
        main->mitGetReadings->Click();
    }

    std::unique_ptr<tools::ThermometerPeer> peer;
    int logonDialogs = 0;
};

// The sample scenario's readings as the window shows them (°F, the instrument's scale, is the library's).
void ExpectSampleRows(TfrmData& window) {
    const std::vector<Cells> rows = RowsOf(window);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(window.ReadingCount(), 24u);
    // First reading: Chicken in the oven, in range.
    EXPECT_EQ(rows[0][TfrmData::kFieldDate], DateText(2024, 1, 15, 8, 0));
    EXPECT_EQ(rows[0][TfrmData::kFieldProduct], "Chicken");
    EXPECT_EQ(rows[0][TfrmData::kFieldLocation], "Oven");
    EXPECT_EQ(rows[0][TfrmData::kFieldUser], "Anna");
    EXPECT_EQ(rows[0][TfrmData::kFieldOk], "Ok");
    EXPECT_EQ(rows[0][TfrmData::kFieldYearMonth], "2024:01");
    EXPECT_EQ(rows[0][TfrmData::kFieldCorrectiveAction], "");
    // Below the lower limit, with its corrective action; above the upper one.
    EXPECT_EQ(rows[1][TfrmData::kFieldOk], "Low");
    EXPECT_EQ(rows[1][TfrmData::kFieldCorrectiveAction], "Cook on");
    EXPECT_EQ(rows[2][TfrmData::kFieldOk], "High");
    EXPECT_EQ(rows[2][TfrmData::kFieldCorrectiveAction], "Throw away");
    // No product (an entry the database does not hold) nor process/location; no user.
    EXPECT_EQ(rows[12][TfrmData::kFieldProduct], "");
    EXPECT_EQ(rows[12][TfrmData::kFieldLocation], "");
    EXPECT_EQ(rows[12][TfrmData::kFieldUser], "Anna");
    EXPECT_EQ(rows[13][TfrmData::kFieldUser], "");
    EXPECT_EQ(rows[23][TfrmData::kFieldYearMonth], "2024:04");
}

TEST_F(ReadingsWindowLibrary, OpensADataFileTheLibraryWrote) {
    const std::string path = MakeDataFile();
    ASSERT_TRUE(main->OpenDocument(path, false)) << testing::PrintToString(place.BoxTexts());
    TfrmData* window = ActiveReadings();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Opened());
    EXPECT_FALSE(window->Opening());
    EXPECT_EQ(window->Caption(), fw::TextFromUtf8(path));
    EXPECT_EQ(window->FileName(), path);
    EXPECT_TRUE(window->Saved());
    ExpectSampleRows(*window);
    EXPECT_TRUE(place.BoxTexts().empty()) << testing::PrintToString(place.BoxTexts());
}

TEST_F(ReadingsWindowLibrary, DownloadsFromTheInstrument) {
    ASSERT_NO_FATAL_FAILURE(GetReadingsFrom(test::SampleReadingsScenario()));
    TfrmData* window = ActiveReadings();
    ASSERT_NE(window, nullptr) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(window->FileName(), "");
    EXPECT_FALSE(window->Saved());
    EXPECT_FALSE(window->InDeviceOperation());
    EXPECT_EQ(window->Caption(), window->SerialText() + " " + window->DescriptionText());
    EXPECT_FALSE(window->SerialText().empty());
    ExpectSampleRows(*window);
    EXPECT_EQ(main->BusyCount(), 0);
    EXPECT_EQ(logonDialogs, 1);
    // The logon through the dialog reads lists beyond those announced: the bar takes them on and still ends
    // full, in its last level.
    EXPECT_GT(main->ProgressLevelCount(), 40u);
    EXPECT_EQ(main->ProgressLevelCount(), main->ProgressLevel() + 1);
    EXPECT_DOUBLE_EQ(main->ProgressPercent(), 100.0);
}

// Without users the logon needs no dialog, and the progress bar's levels are those the library announces:
// the bar ends in its last level, at 100 percent.
TEST_F(ReadingsWindowLibrary, TheProgressLevelsAreThoseOfTheDownload) {
    std::string text = test::SampleReadingsScenario();
    for (size_t at = text.find("user \""); at != std::string::npos; at = text.find("user \"")) {
        text.erase(at, text.find('\n', at) - at + 1);
    }
    ASSERT_NO_FATAL_FAILURE(GetReadingsFrom(text));
    ASSERT_NE(ActiveReadings(), nullptr) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(logonDialogs, 0);
    EXPECT_EQ(main->ProgressLevelCount(), main->ProgressLevel() + 1);
    // The thermometer's own: the identification's probes of a type-1, a type-2, a type-3, a type-4 and a
    // type-5 logger first, which find nothing to read, count no level.
    EXPECT_EQ(main->ProgressLevelCount(), 34u);
    EXPECT_DOUBLE_EQ(main->ProgressPercent(), 100.0);
}

TEST_F(ReadingsWindowLibrary, TheWindowIsBuiltAsTheReadingsWindow) {
    ASSERT_TRUE(main->OpenDocument(MakeDataFile(), false));
    TfrmData* window = ActiveReadings();
    ASSERT_NE(window, nullptr);
    widgets::TZivDataReportView& report = *window->rpvVindalux;

    ASSERT_EQ(report.Fields().GetCount(), TfrmData::kFieldCount);
    const std::vector<std::string> captions{"Date / Time", "Product", "Process/Location", "User", "(°F) Temperature",
                                            "OK ?",        "",        "Corrective Action"};
    for (int32_t i = 0; i < TfrmData::kFieldCount; ++i) {
        EXPECT_EQ(fw::TextToUtf8(report.Fields().GetItem(i)->Caption()), captions[static_cast<size_t>(i)]) << i;
    }
    ASSERT_EQ(report.Views().GetCount(), 5);
    EXPECT_EQ(report.ActiveView(), "rvwDefault");
    EXPECT_EQ(window->ZivViewComboBox1->ReportView(), &report);
    EXPECT_EQ(window->btnGraph->Caption(), "Graph");
    EXPECT_FALSE(window->btnGraph->Enabled());
    EXPECT_TRUE(report.MultiSelect());
    EXPECT_FALSE(report.KeySearch());
    EXPECT_EQ(report.KeyTimeout(), 1000);
    EXPECT_EQ(report.Options().ListRowHeight(), 16);

    // Views: titles, the first view field groups a grouped view, every field prints 1440 twips wide but the
    // hidden year-month one, which prints nothing and cannot be resized.
    const std::vector<std::string> titles{"View ungrouped", "Group by Product", "Group by Process/Location",
                                          "Group by User", "Group by Year:Month"};
    const std::vector<std::string> groupFields{"", "fldProduct", "fldLocation", "fldUser", "fldYearMonth"};
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        widgets::TZivRVView* view = report.Views().GetItem(v);
        EXPECT_EQ(view->Title(), titles[static_cast<size_t>(v)]);
        EXPECT_EQ(view->ShowGroupCounts(), v > 0);
        ASSERT_EQ(view->ViewFields().GetCount(), v == 4 ? 8 : 7);
        for (int f = 0; f < view->ViewFields().GetCount(); ++f) {
            widgets::TZivRvViewField* field = view->ViewFields().GetItem(f);
            const bool yearMonth = field->FieldName() == "fldYearMonth";
            EXPECT_EQ(field->GroupBy(), v > 0 && f == 0) << field->FieldName();
            EXPECT_EQ(field->GetPrintWidth(), yearMonth ? 0 : 1440) << field->FieldName();
            EXPECT_EQ(field->AllowResize(), !yearMonth) << field->FieldName();
        }
        if (v > 0) {
            EXPECT_EQ(view->ViewFields().GetItem(0)->FieldName(), groupFields[static_cast<size_t>(v)]);
        }
    }

    // Printing: Arial 13, columns scaled to the page, no grid, header or footer lines; portrait "Print".
    const widgets::TZivRvPrintProps& print = report.PrinterProperties();
    EXPECT_EQ(print.PrintFont().Name(), "Arial");
    EXPECT_EQ(print.PrintFont().Height(), 13);
    EXPECT_TRUE(print.AutoScaleColumns());
    EXPECT_FALSE(print.PrintGridLines());
    EXPECT_EQ(print.PrintHeaderLines(), 0);
    EXPECT_EQ(print.PrintFooterLines(), 0);
    EXPECT_EQ(window->rpdData->Caption(), "Print");
    EXPECT_EQ(window->rpdData->DefaultOrientation(), fw::PrinterOrientation::poPortrait);
    EXPECT_EQ(window->rpdData->ReportView(), &report);
}

// At the default column widths every view's header shows each caption whole, the temperature's "(°F)
// Temperature" too, also while the readings are sorted by it (its sort mark takes room).
TEST_F(ReadingsWindowLibrary, EveryCaptionShowsWholeAtTheDefaultWidths) {
    ASSERT_TRUE(main->OpenDocument(MakeDataFile(), false));
    TfrmData* window = ActiveReadings();
    ASSERT_NE(window, nullptr);
    widgets::TZivDataReportView& report = *window->rpvVindalux;
    for (int v = 0; v < report.Views().GetCount(); ++v) {
        widgets::TZivRVView* view = report.Views().GetItem(v);
        for (const bool byTemperature : {false, true}) {
            SCOPED_TRACE(view->Title() + (byTemperature ? ", sorted by temperature" : ""));
            report.SetActiveView(view->Name());
            if (byTemperature) {
                for (int f = 0; f < view->ViewFields().GetCount(); ++f) {
                    if (view->ViewFields().GetItem(f)->FieldName() == "fldTemperature") {
                        report.SetInternalSortColumn(f + 1);
                    }
                }
            }
            report.Header().Invalidate();
            fw::ProcessMessages();
            widgets::TZivRVHeader& header = report.Header();
            int shown = 0;
            for (int i = 0; i < header.GetSectionCount(); ++i) {
                const widgets::TZivButtonHeaderSection* section = header.GetSection(i);
                if (section->Caption().empty() || section->Width() == 0) {
                    continue;
                }
                ++shown;
                EXPECT_EQ(fw::TextToUtf8(section->ShownCaption()), fw::TextToUtf8(section->Caption()));
            }
            EXPECT_GE(shown, 6);
        }
    }
}

// A data file cut short: the library says what is wrong with the file, and no window stays.
TEST_F(ReadingsWindowLibrary, ADamagedDataFileGivesTheLibrarysMessageAndNoWindow) {
    const std::string whole = MakeDataFile();
    const std::string cut = place.File("cut.kxd");
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);

    auto* window = new TfrmData(*main, cut);
    EXPECT_FALSE(window->Opened());
    delete window;
    ASSERT_EQ(place.boxes.size(), 1u);
    const std::string message = place.boxes[0].text;
    EXPECT_NE(message.find("cut.kxd"), std::string::npos) << message;
    EXPECT_TRUE(main->ChildWindows().empty());

    // Opened as a user opens it, with both window kinds the program registers: the library's message alone,
    // neither a second box calling it no valid file nor the database editor failing on it again.
    const ChildWindowMaker databaseMaker = RegisterChildWindowKind(DocumentKind::kDatabase, &TfrmDatabase::Make);
    struct PutBack {
        const ChildWindowMaker& maker;
        ~PutBack() { RegisterChildWindowKind(DocumentKind::kDatabase, maker); }
    } putBack{databaseMaker};
    place.boxes.clear();
    EXPECT_FALSE(main->OpenDocument(cut, false));
    EXPECT_EQ(place.BoxTexts(), std::vector<std::string>{message});
    EXPECT_TRUE(main->ChildWindows().empty());
}

// Closing unsaved readings asks 1112 with the caption: Cancel keeps the window, No lets it go.
TEST_F(ReadingsWindowLibrary, ClosingUnsavedReadingsAsks) {
    ASSERT_NO_FATAL_FAILURE(GetReadingsFrom(test::SampleReadingsScenario()));
    TfrmData* window = ActiveReadings();
    ASSERT_NE(window, nullptr) << testing::PrintToString(place.BoxTexts());
    place.boxes.clear();

    place.answers.push_back(fw::IDCANCEL);
    window->Close();
    fw::ProcessMessages();
    ASSERT_EQ(place.boxes.size(), 1u);
    EXPECT_EQ(place.boxes[0].text, "Do you want to save the data \"" + window->Caption() + "\" before closing?");
    EXPECT_EQ(place.boxes[0].flags, fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION);
    ASSERT_EQ(main->ChildWindows().size(), 1u);

    place.answers.push_back(fw::IDNO);
    window->Close();
    fw::ProcessMessages();
    EXPECT_EQ(place.boxes.size(), 2u);
    EXPECT_TRUE(main->ChildWindows().empty());
}

// Yes saves before closing: a save the user cancels keeps the window; a written data file lets it close.
TEST_F(ReadingsWindowLibrary, AnsweringYesClosesOnlyAfterASave) {
    ASSERT_NO_FATAL_FAILURE(GetReadingsFrom(test::SampleReadingsScenario()));
    TfrmData* window = ActiveReadings();
    ASSERT_NE(window, nullptr) << testing::PrintToString(place.BoxTexts());

    const std::string saved = place.File("closing.kxd");
    bool acceptDialog = false;
    const fw::FileDialogHandler previous = fw::SetFileDialogHandlerForTests([&](fw::FileDialogSession& session) {
        if (acceptDialog) {
            session.TypeName(saved);
            session.Accept();
        } else {
            session.Cancel();
        }
    });
    place.answers.push_back(fw::IDYES);
    window->Close();
    fw::ProcessMessages();
    EXPECT_EQ(main->ChildWindows().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(saved));

    acceptDialog = true;
    place.answers.push_back(fw::IDYES);
    window->Close();
    fw::ProcessMessages();
    fw::SetFileDialogHandlerForTests(previous);
    EXPECT_TRUE(main->ChildWindows().empty());
    EXPECT_TRUE(std::filesystem::exists(saved));
}

// The window's state becomes the default of the next windows when it closes, and when the program ends
// without closing it.
TEST_F(ReadingsWindowLibrary, TheWindowStateBecomesTheDefault) {
    const std::string path = MakeDataFile();
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized);
        ASSERT_TRUE(main->OpenDocument(path, false));
        TfrmData* window = ActiveReadings();
        ASSERT_NE(window, nullptr);
        window->SetWindowState(maximized ? fw::WindowState::wsMaximized : fw::WindowState::wsNormal);
        fw::ProcessMessages();
        window->Close();
        fw::ProcessMessages();
        EXPECT_TRUE(main->ChildWindows().empty());
        EXPECT_EQ(main->GetSettings().DefaultChildState(), maximized ? 2 : 0);
    }

    ASSERT_TRUE(main->OpenDocument(path, false));
    ActiveReadings()->SetWindowState(fw::WindowState::wsMaximized);
    fw::ProcessMessages();
    main->Close();
    fw::ProcessMessages();
    fw::SetMainForm(nullptr);
    main.reset();
    AppSettings reread;
    reread.Load();
    EXPECT_EQ(reread.DefaultChildState(), 2);
}

// ---------------------------------------------------------------------------------------------------------
// Through the stand-in library

class ReadingsWindowStandIn : public test::StartedMainWindow {
protected:
    void SetUp() override {
        StartedMainWindow::SetUp();
        previousMaker_ = RegisterChildWindowKind(DocumentKind::kReadings, &TfrmData::Make);
        // Every privilege, so that no logon dialog is needed.
        standIn_.QueueResults("LogOn", {0xFFFF});
    }
    void TearDown() override { RegisterChildWindowKind(DocumentKind::kReadings, previousMaker_); }

    ChildWindowMaker previousMaker_;
};

TEST_F(ReadingsWindowStandIn, AnotherDeviceTypeIsRefusedWithNoWindow) {
    standIn_.SetDeviceType(3);
    form_->mitGetReadings->Click();
    EXPECT_TRUE(form_->ChildWindows().empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Invalid Logger Type (00000003).");
    EXPECT_EQ(boxes_[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    EXPECT_TRUE(CallsOf("GetExtendedInfo").empty());
}

TEST_F(ReadingsWindowStandIn, NoReadingsGivesNoWindowAndSaysSo) {
    standIn_.SetExtendedInfoAnswer(0, 0);
    form_->mitGetReadings->Click();
    EXPECT_TRUE(form_->ChildWindows().empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "There are no readings in the attached Kestralogix.");
}

// A reading the stand-in leaves all zero: no scale, no flags, a date that does not encode and null texts. The
// row shows without a crash, its date and year-month cells empty (no year-month group of the zero date).
TEST_F(ReadingsWindowStandIn, AnAllZeroReadingShowsEmptyCells) {
    standIn_.SetExtendedInfoAnswer(sizeof(KxReadingRecordEx), 1);
    form_->mitGetReadings->Click();
    // Found by name: this main window is never shown, so the window is no active child; it stays until the
    // main window goes, which must not touch its own settings after they are gone.
    auto* window = dynamic_cast<TfrmData*>(form_->FindComponent("frmData"));
    ASSERT_NE(window, nullptr) << testing::PrintToString(boxes_.size());
    const std::vector<Cells> rows = RowsOf(*window);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Cells{"", "", "", "", "0.0", "Ok", "", ""}));
}

// The download's calls in order: the connection on the settings' port with the main window's callback, the
// instrument found there and asked for its about and settings records (how many readings it holds: the
// progress bar's plan), the logon, then the records and the two groups; and the progress is prepared before
// the first call.
TEST_F(ReadingsWindowStandIn, TheDownloadCallsTheLibraryInOrder) {
    form_->GetSettings().SetDefaultComPort(5);
    standIn_.SetExtendedInfoAnswer(0, 0);
    form_->mitGetReadings->Click();
    std::vector<std::string> names;
    for (const std::string& line : TakeCalls()) {
        names.push_back(line.substr(0, line.find(' ')));
        if (names.back() == "InitSerialConnection") {
            EXPECT_NE(line.find(" port=5 callback=set data=" + std::to_string(form_->CallbackContextValue())),
                      std::string::npos)
                << line;
        }
        if (names.back() == "GetExtendedInfo") {
            EXPECT_NE(line.find(" type=7 "), std::string::npos) << line;
        }
    }
    const std::vector<std::string> expected{
        "CreateDeviceEx",  "InitSerialConnection", "GetAboutInfo", "GetInfo",         "LogOn",
        "GetVersionInfo",  "GetAboutInfo",         "GetInfo",      "GetExtendedInfo", "GetExtendedInfo",
        "GetExtendedInfo", "GetExtendedInfo",      "CloseDevice"};
    std::vector<std::string> seen;
    for (const std::string& name : names) {
        if (name != "GetLastError" && name != "GetLastErrorEx") {
            seen.push_back(name);
        }
    }
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace kx::app
