// The readings window's commands as the user gives them from the main menu: a window filled by Logger Get
// Readings from the simulated thermometer (the real library, loaded by name), then Copy, Select All, Invert
// Selection, Print, and Save and Save As in every kind through the file dialog, each file checked on disk and
// a data file opened again; failing saves; and closing unsaved readings.
#include "app/binding/LibraryApi.h"
#include "app/main/ChildWindow.h"
#include "app/main/frmMain.h"
#include "app/readings/frmData.h"
#include "app/shared/AppSettings.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvPrintDialog.h"
#include "framework/Application.h"
#include "framework/Clipboard.h"
#include "framework/DateTime.h"
#include "framework/FileDialog.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Menus.h"
#include "framework/Printer.h"
#include "framework/qt/Peer.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/app/ProgramPlace.h"
#include "tests/support/PermissionOverride.h"
#include "tests/support/TempDir.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <QPoint>
#include <QTest>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::app {
namespace {

constexpr uint16_t kPort = 63;

// Five readings: High, Ok, Low, Low with a corrective action (out of specification on both sides is Low),
// and one without location or user; two months. Temperatures in Fahrenheit, as the instrument
// shows them.
constexpr const char* kScenario = R"(
firmware 1.20
link-word 0x4B2D
text "Kitchen"
scale fahrenheit
top products
entry "Chicken"
sub "Oven" upper 165.0 lower 140.0 action "Cook on"
sub "Fridge" upper 41.0 lower 33.0
entry "Soup"
sub "Pot" upper 212.0 lower 135.0
user "Anna"
user "Bert"
reading 1 1 1 165.5 2024-03-05T10:00:00
reading 2 1 2 150.0 2024-03-05T10:05:00
reading 1 2 2 30.0 2024-03-06T08:00:00
reading 1 1 1 120.0 2024-04-01T12:30:00 action 1
reading 2 0 0 70.0 2024-04-02T09:00:00
)";

fw::TDateTime At(int year, int month, int day, int hour, int minute) {
    return fw::EncodeDate(year, month, day) + fw::EncodeTime(hour, minute, 0, 0);
}

// One expected row: the date and the texts of the fields after it.
struct Row {
    fw::TDateTime time;
    std::string product, location, user, temperature, level, yearMonth, action;
};

std::vector<Row> ExpectedRows() {
    return {
        {At(2024, 3, 5, 10, 0), "Chicken", "Oven", "Anna", "165.5", "High", "2024:03", ""},
        {At(2024, 3, 5, 10, 5), "Soup", "Pot", "Bert", "150.0", "Ok", "2024:03", ""},
        {At(2024, 3, 6, 8, 0), "Chicken", "Fridge", "Bert", "30.0", "Low", "2024:03", ""},
        {At(2024, 4, 1, 12, 30), "Chicken", "Oven", "Anna", "120.0", "Low", "2024:04", "Cook on"},
        {At(2024, 4, 2, 9, 0), "Soup", "", "", "70.0", "Ok", "2024:04", ""},
    };
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a program's standard output says, and its exit status.
std::pair<int, std::string> RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, {}};
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    return {::pclose(pipe), output};
}

// The files a folder holds, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The calling thread without the power to override file permissions for its life (tests run as root): a
// read-only folder refuses it as it refuses any other user. The thread's earlier capabilities come back.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() { ok_ = syscall(SYS_capget, &header_, saved_) == 0 && test::DropPermissionOverride(); }
    ~WithoutPermissionOverride() {
        if (ok_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    bool Ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool ok_ = false;
};

// What the program hands the library's SaveFileEx, call by call (the save record's 148 bytes); each call goes
// on to the library, which writes the file.
std::vector<std::vector<uint8_t>> handedSaveRecords;
decltype(LibraryFunctionTable::SaveFileEx) librarySaveFileEx = nullptr;

int32_t RecordingSaveFileEx(DeviceHandle* handle, const char* path, const char* password, const void* saveRecord) {
    const auto* bytes = static_cast<const uint8_t*>(saveRecord);
    handedSaveRecords.emplace_back(bytes, bytes + kSaveRecordSize);
    return librarySaveFileEx(handle, path, password, saveRecord);
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                 static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

uint16_t U16At(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

class ReadingsCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const std::optional<tools::ThermometerScenario> scenario = tools::ReadThermometerScenario(kScenario, error);
        ASSERT_TRUE(scenario) << error;
        peer_ = std::make_unique<tools::ThermometerPeer>(*scenario);
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        previousMaker_ = RegisterChildWindowKind(DocumentKind::kReadings, &TfrmData::Make);
        previousForms_ = fw::SetModalFormHandlerForTests([this](fw::Form& form) {
            if (formAnswers_.empty()) {
                unansweredForms.push_back(form.Name());
                return;
            }
            auto answer = std::move(formAnswers_.front());
            formAnswers_.pop_front();
            answer(form);
        });
        previousDialogs_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
            if (dialogAnswers_.empty()) {
                ++unansweredDialogs;
                session.Cancel();
                return;
            }
            auto answer = std::move(dialogAnswers_.front());
            dialogAnswers_.pop_front();
            answer(session);
        });
        main_ = std::make_unique<TfrmMain>(nullptr);
        ASSERT_FALSE(main_->StartupFailed()) << ::testing::PrintToString(place.BoxTexts());
        fw::SetMainForm(main_.get());
        main_->GetSettings().SetDefaultComPort(kPort);
        main_->Show();
        fw::ProcessMessages();
    }

    void TearDown() override {
        fw::SetMainForm(nullptr);
        main_.reset();
        RegisterChildWindowKind(DocumentKind::kReadings, previousMaker_);
        fw::SetModalFormHandlerForTests(previousForms_);
        fw::SetFileDialogHandlerForTests(previousDialogs_);
        peer_.reset();
    }

    TfrmMain& Main() { return *main_; }

    // Chooses a menu item as the user does: its menu opens first (its handler runs), then the item.
    void ClickMenu(fw::MenuItem* item) {
        ASSERT_NE(item, nullptr);
        item->Parent()->Click();
        fw::ProcessMessages();
        ASSERT_TRUE(item->Visible() && item->Enabled()) << item->Caption() << " cannot be chosen now";
        item->Click();
        fw::ProcessMessages();
    }

    // Logger Get Readings, the logon answered (user Anna) should the instrument ask for one; the readings
    // window it shows.
    TfrmData* GetReadings() {
        formAnswers_.push_back([](fw::Form& form) { LogOnAs(form, "Anna"); });
        ClickMenu(Main().mitGetReadings);
        formAnswers_.clear();
        auto* window = dynamic_cast<TfrmData*>(Main().ActiveChildWindow());
        EXPECT_NE(window, nullptr) << ::testing::PrintToString(place.BoxTexts());
        EXPECT_TRUE(window == nullptr || window->Visible());
        return window;
    }

    static void LogOnAs(fw::Form& form, const std::string& user);

    // The next save dialog is answered: Name typed, file type Type chosen, OK. Seen gets the name the dialog
    // offered and the typed name after the type change.
    void AnswerSaveDialog(const std::string& name, int type, std::vector<std::string>* seen = nullptr) {
        dialogAnswers_.push_back([=](fw::FileDialogSession& session) {
            if (seen != nullptr) {
                seen->push_back(session.Dialog().FileName);
            }
            session.TypeName(name);
            session.ChooseFilter(type);
            if (seen != nullptr) {
                seen->push_back(session.TypedName());
            }
            EXPECT_TRUE(session.Accept());
        });
    }

    void AnswerForm(std::function<void(fw::Form&)> answer) { formAnswers_.push_back(std::move(answer)); }

    // The text Copy must give for these rows of ExpectedRows, in this order, in these columns (field indexes),
    // with the window's own date format and temperature caption.
    static std::string ExpectedCopy(TfrmData& window, const std::vector<size_t>& rows,
                                    const std::vector<int32_t>& columns) {
        const std::vector<std::string> captions{"Date / Time",
                                                "Product",
                                                "Process/Location",
                                                "User",
                                                "(\xB0"
                                                "F) Temperature",
                                                "OK ?",
                                                "",
                                                "Corrective Action"};
        const std::string& dateFormat = window.rpvVindalux->GetField(TfrmData::kFieldDate)->Format();
        const auto line = [&columns](const std::vector<std::string>& cells) {
            std::string text;
            for (size_t i = 0; i < columns.size(); ++i) {
                text += (i == 0 ? "" : "\t") + cells[static_cast<size_t>(columns[i])];
            }
            return text;
        };
        std::string text = line(captions);
        const std::vector<Row> expected = ExpectedRows();
        for (const size_t i : rows) {
            const Row& r = expected[i];
            text += "\n" + line({fw::FormatDateTime(dateFormat, r.time), r.product, r.location, r.user, r.temperature,
                                 r.level, r.yearMonth, r.action});
        }
        return text;
    }

    test::ProgramPlace place;
    test::TempDir folder{"readings-commands"};
    std::vector<std::string> unansweredForms;
    int unansweredDialogs = 0;

private:
    std::unique_ptr<tools::ThermometerPeer> peer_;
    std::unique_ptr<TfrmMain> main_;
    ChildWindowMaker previousMaker_;
    fw::ModalFormHandler previousForms_;
    fw::FileDialogHandler previousDialogs_;
    std::deque<std::function<void(fw::Form&)>> formAnswers_;

protected:
    std::deque<std::function<void(fw::FileDialogSession&)>> dialogAnswers_;
};

} // namespace
} // namespace kx::app

#include "app/dialogs/dlgLogon.h"
#include "framework/Edit.h"

namespace kx::app {
namespace {

void ReadingsCommands::LogOnAs(fw::Form& form, const std::string& user) {
    auto* logon = dynamic_cast<TdlgLogon*>(&form);
    ASSERT_NE(logon, nullptr) << form.Name();
    logon->edtUserName->SetText(user);
    logon->btnOK->Click();
}

// The columns of the ungrouped view and of the view grouped by user, in the order they show.
const std::vector<int32_t> kUngroupedColumns{
    TfrmData::kFieldDate,        TfrmData::kFieldProduct, TfrmData::kFieldLocation,        TfrmData::kFieldUser,
    TfrmData::kFieldTemperature, TfrmData::kFieldOk,      TfrmData::kFieldCorrectiveAction};
const std::vector<int32_t> kByUserColumns{
    TfrmData::kFieldUser,        TfrmData::kFieldProduct, TfrmData::kFieldLocation,        TfrmData::kFieldDate,
    TfrmData::kFieldTemperature, TfrmData::kFieldOk,      TfrmData::kFieldCorrectiveAction};

// Edit Copy takes the columns the view shows, in its order (not the hidden year:month key), and every row when
// none is selected, else only the selected ones, in the order the view shows them: after a click on a column
// heading sorts them, and grouped. The text is exact (no line feed after the last row).
TEST_F(ReadingsCommands, CopyGivesTheShownColumnsAndRowsAsShown) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->rpvVindalux->Items().Count(), 5);

    ClickMenu(Main().mitEditCopy);
    EXPECT_EQ(fw::GetClipboardText(), ExpectedCopy(*window, {0, 1, 2, 3, 4}, kUngroupedColumns));

    // Sorted by temperature with two clicks on its heading: highest first.
    widgets::TZivRVHeader& header = window->rpvVindalux->Header();
    int middle = 0;
    for (int i = 0; i < 4; ++i) {
        middle += header.GetSection(i)->Width();
    }
    middle += header.GetSection(4)->Width() / 2;
    for (int click = 0; click < 2; ++click) {
        QTest::mouseMove(fw::qt::PeerOf(header.Handle()), QPoint(middle, 8));
        QTest::mouseClick(fw::qt::PeerOf(header.Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(middle, 8));
        fw::ProcessMessages();
    }
    ASSERT_EQ(window->rpvVindalux->InternalSortColumn(), -5);
    ClickMenu(Main().mitEditCopy);
    EXPECT_EQ(fw::GetClipboardText(), ExpectedCopy(*window, {0, 1, 3, 4, 2}, kUngroupedColumns));

    // Grouped by user, with the second (Bert's) and the fourth (Anna's) row selected: Anna's group shows first.
    window->rpvVindalux->SetActiveView("rvwUser");
    window->rpvVindalux->ExpandAll(true);
    window->rpvVindalux->Items().GetItem(1)->SetSelected(true);
    window->rpvVindalux->Items().GetItem(3)->SetSelected(true);
    EXPECT_EQ(window->CopyText(), ExpectedCopy(*window, {3, 1}, kByUserColumns));
    ClickMenu(Main().mitEditCopy);
    EXPECT_EQ(fw::GetClipboardText(), ExpectedCopy(*window, {3, 1}, kByUserColumns));
}

// Select All selects every row and Invert Selection flips each, rows of closed groups included.
TEST_F(ReadingsCommands, SelectAllAndInvertSelection) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    widgets::TZivDataReportView& view = *window->rpvVindalux;
    const auto selected = [&view] {
        std::vector<int> rows;
        for (int32_t i = 0; i < view.Items().Count(); ++i) {
            if (view.GetRowSelected(view.Items().GetItem(i))) {
                rows.push_back(i);
            }
        }
        return rows;
    };

    ClickMenu(Main().mitEditSelectAll);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3, 4}));
    ClickMenu(Main().mitEditInvertSelection);
    EXPECT_EQ(selected(), std::vector<int>{});

    view.Items().GetItem(0)->SetSelected(true);
    view.Items().GetItem(4)->SetSelected(true);
    ClickMenu(Main().mitEditInvertSelection);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));

    // Grouped by product, three rows selected, then every group closed: no row lies on a line, and still
    // each one flips.
    window->ZivViewComboBox1->SetItemIndex(1);
    window->ZivViewComboBox1Change(window->ZivViewComboBox1);
    view.ExpandAll(true);
    for (const int row : {1, 2, 3}) {
        view.Items().GetItem(row)->SetSelected(true);
    }
    view.ExpandAll(false);
    ASSERT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    ClickMenu(Main().mitEditInvertSelection);
    EXPECT_EQ(selected(), (std::vector<int>{0, 4}));
    // Grouped by product: Chicken's row before Soup's.
    EXPECT_EQ(window->CopyText(), ExpectedCopy(*window, {0, 4},
                                               {TfrmData::kFieldProduct, TfrmData::kFieldLocation, TfrmData::kFieldUser,
                                                TfrmData::kFieldDate, TfrmData::kFieldTemperature, TfrmData::kFieldOk,
                                                TfrmData::kFieldCorrectiveAction}));
}

// Every export the program offers hands the library a save record with the thermometer's readings chosen
// (selection 2 at byte 12), the scale of the readings (their Fahrenheit, byte 144) and the
// report language English (9 at byte 146), and the library writes the file from it. The library's defaults for
// a zero in these fields happen to give the same file here (its readings, their scale, its English texts), so
// the record is looked at on its way to the library.
TEST_F(ReadingsCommands, ExportsHandTheLibraryTheirSelectionScaleAndLanguage) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    // The bound table is the program's own (a heap object): its entry is replaced for the test, and put back
    // however the test ends.
    auto* table = const_cast<LibraryFunctionTable*>(LibraryApi());
    ASSERT_NE(table->SaveFileEx, nullptr);
    struct Restore {
        LibraryFunctionTable* table;
        ~Restore() { table->SaveFileEx = librarySaveFileEx; }
    } restore{table};
    librarySaveFileEx = table->SaveFileEx;
    table->SaveFileEx = &RecordingSaveFileEx;

    struct Case {
        int type;
        uint32_t kind;
        const char* file;
    };
    const Case cases[] = {{2, kSaveCommaDelimited, "export.csv"},
                          {3, kSaveSylk, "export.slk"},
                          {4, kSaveTabDelimited, "export-tab.txt"},
                          {5, kSaveFormattedText, "export-space.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        handedSaveRecords.clear();
        AnswerSaveDialog(folder.File(c.file), c.type);
        ClickMenu(Main().mitFileSaveAs);
        ASSERT_EQ(handedSaveRecords.size(), 1u);
        const std::vector<uint8_t>& record = handedSaveRecords.front();
        EXPECT_EQ(U32At(record, 0), kSaveRecordSize);
        EXPECT_EQ(U32At(record, 4), c.kind);
        EXPECT_EQ(U32At(record, 12), 2u) << "selection";
        EXPECT_EQ(U16At(record, 144), 2u) << "scale";
        EXPECT_EQ(U16At(record, 146), 9u) << "language";
        const std::string text = ReadAll(folder.File(c.file));
        EXPECT_NE(text.find("Chicken"), std::string::npos) << text;
        EXPECT_NE(text.find("F) Temperature"), std::string::npos) << text;
    }
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// Save As in each of the five file types: the dialog proposes the caption as a data file's name, a typed name
// takes the extension of the type chosen, and every file is what it claims to be. Exports leave the window's
// name; the data file renames it, marks it saved, enters the recent files, and opens again with the same rows.
TEST_F(ReadingsCommands, SaveAsInEveryKind) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    const std::string caption = window->Caption();
    EXPECT_FALSE(window->Saved());
    const std::string copied = window->CopyText();

    struct Case {
        int type;
        const char* typed;
        const char* file;
    };
    const Case exports[] = {
        {2, "readings.kxd", "readings.csv"},
        {3, "readings.kxd", "readings.slk"},
        {4, "tabbed", "tabbed.txt"},
        {5, "spaced.kxd", "spaced.txt"},
    };
    for (const Case& c : exports) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> seen;
        AnswerSaveDialog(folder.File(c.typed), c.type, &seen);
        ClickMenu(Main().mitFileSaveAs);
        ASSERT_EQ(seen.size(), 2u) << "the dialog was not shown";
        EXPECT_EQ(seen[0], window->ProposedFileName());
        EXPECT_TRUE(std::filesystem::exists(folder.File(c.file))) << ::testing::PrintToString(FilesIn(folder.Path()));
        EXPECT_EQ(window->Caption(), caption);
        EXPECT_EQ(window->FileName(), "");
        EXPECT_FALSE(window->Saved());
    }
    EXPECT_TRUE(Main().GetSettings().RecentFiles()->empty()) << "exports are no documents";

    // The comma-delimited file as a spreadsheet program reads it: every reading's product is in it.
    const auto [status, cells] =
        RunCommand("python3 -c 'import csv,sys; [print(\"|\".join(r)) for r in csv.reader(open(sys.argv[1], "
                   "encoding=\"utf-8-sig\", newline=\"\"))]' " +
                   folder.File("readings.csv"));
    EXPECT_EQ(status, 0) << cells;
    for (const char* text : {"Chicken", "Soup", "Fridge", "Bert", "Cook on", "165.5"}) {
        EXPECT_NE(cells.find(text), std::string::npos) << text << " in\n" << cells;
    }
    EXPECT_EQ(ReadAll(folder.File("readings.slk")).rfind("ID;", 0), 0u) << "a SYLK file starts with its ID record";
    EXPECT_NE(ReadAll(folder.File("tabbed.txt")).find("Chicken\t"), std::string::npos);
    EXPECT_NE(ReadAll(folder.File("spaced.txt")).find("Chicken "), std::string::npos);

    std::vector<std::string> seen;
    AnswerSaveDialog(folder.File("kitchen.csv"), 1, &seen);
    ClickMenu(Main().mitFileSaveAs);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::filesystem::path(seen[1]).filename(), "kitchen.kxd") << "the type change rewrote the extension";
    const std::string dataFile = folder.File("kitchen.kxd");
    EXPECT_EQ(window->FileName(), dataFile);
    EXPECT_EQ(window->Caption(), dataFile);
    EXPECT_TRUE(window->Saved());
    ASSERT_FALSE(Main().GetSettings().RecentFiles()->empty());
    EXPECT_EQ(Main().GetSettings().RecentFiles()->front(), dataFile);
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());

    // File Save writes the data file again in place, under its name.
    ASSERT_TRUE(std::filesystem::remove(dataFile));
    ClickMenu(Main().mitFileSave);
    EXPECT_TRUE(std::filesystem::exists(dataFile));

    // Save As now proposes the file's own name in its folder.
    dialogAnswers_.push_back([&seen](fw::FileDialogSession& session) {
        seen.push_back(session.Dialog().FileName);
        session.Cancel();
    });
    ClickMenu(Main().mitFileSaveAs);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], dataFile);
    EXPECT_EQ(window->FileName(), dataFile);

    // Closed (saved: without a question) and opened again: the same rows, the same texts in the same order.
    window->Close();
    fw::ProcessMessages();
    ASSERT_TRUE(Main().ChildWindows().empty());
    ASSERT_TRUE(Main().OpenDocument(dataFile, false)) << ::testing::PrintToString(place.BoxTexts());
    auto* reopened = dynamic_cast<TfrmData*>(Main().ActiveChildWindow());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->CopyText(), copied);
    EXPECT_TRUE(reopened->Saved());
    EXPECT_EQ(reopened->FileName(), dataFile);
    EXPECT_TRUE(std::filesystem::exists(dataFile));
    EXPECT_EQ(unansweredDialogs, 0);
    EXPECT_EQ(FilesIn(folder.Path()),
              (std::vector<std::string>{"kitchen.kxd", "readings.csv", "readings.slk", "spaced.txt", "tabbed.txt"}));
}

// A save the library cannot write shows the library's message and leaves the window's name, its saved flag
// and the folder as they were: into a folder that does not exist, and into one the user may not write.
TEST_F(ReadingsCommands, FailedSaveChangesNothing) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    const std::string caption = window->Caption();

    // The dialog refuses a folder that does not exist: the write is asked for directly.
    for (const uint32_t kind : {kSaveDataFile, kSaveCommaDelimited}) {
        SCOPED_TRACE(kind);
        place.boxes.clear();
        std::string path = folder.File("missing/kitchen");
        EXPECT_FALSE(window->WriteFile(path, kind));
        ASSERT_EQ(place.boxes.size(), 1u) << "the library's message";
        EXPECT_EQ(place.boxes[0].text.rfind("The system cannot find the file " + folder.File("missing/kitchen"), 0), 0u)
            << place.boxes[0].text;
        EXPECT_EQ(place.boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
        EXPECT_EQ(window->Caption(), caption);
        EXPECT_FALSE(window->Saved());
        EXPECT_TRUE(FilesIn(folder.Path()).empty());
    }

    const std::string locked = folder.File("locked");
    std::filesystem::create_directory(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    for (const int type : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(type);
        place.boxes.clear();
        AnswerSaveDialog(locked + "/kitchen", type);
        {
            WithoutPermissionOverride asUser;
            ASSERT_TRUE(asUser.Ok());
            ClickMenu(Main().mitFileSaveAs);
        }
        ASSERT_EQ(place.boxes.size(), 1u) << "the library's message";
        EXPECT_NE(place.boxes[0].text.find("locked"), std::string::npos) << place.boxes[0].text;
        EXPECT_EQ(place.boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
        EXPECT_EQ(window->Caption(), caption);
        EXPECT_EQ(window->FileName(), "");
        EXPECT_FALSE(window->Saved());
        EXPECT_TRUE(FilesIn(locked).empty()) << ::testing::PrintToString(FilesIn(locked));
    }
    EXPECT_TRUE(Main().GetSettings().RecentFiles()->empty());
    ::chmod(locked.c_str(), 0755);
}

// Closing unsaved readings asks 1112 with the caption: Cancel keeps the window (and asks again next time), Yes
// saves through Save As and closes once the data file is written, No closes without a word more. Saved readings
// close without a question.
TEST_F(ReadingsCommands, ClosingUnsavedReadingsAsks) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    const std::string question = "Do you want to save the data \"" + window->Caption() + "\" before closing?";

    place.answers.push_back(fw::IDCANCEL);
    window->Close();
    fw::ProcessMessages();
    ASSERT_EQ(place.boxes.size(), 1u);
    EXPECT_EQ(place.boxes[0].text, question);
    EXPECT_EQ(place.boxes[0].flags, fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION);
    ASSERT_EQ(Main().ChildWindows().size(), 1u) << "Cancel keeps the window";

    // Yes, then the save dialog cancelled: the window stays.
    place.answers.push_back(fw::IDYES);
    window->Close();
    fw::ProcessMessages();
    EXPECT_EQ(place.boxes.size(), 2u);
    EXPECT_EQ(unansweredDialogs, 1);
    ASSERT_EQ(Main().ChildWindows().size(), 1u);

    // Yes: the save dialog offers the data file's type alone (an export would leave the readings unsaved);
    // saved as a data file: closed.
    place.answers.push_back(fw::IDYES);
    std::vector<std::string> offered;
    dialogAnswers_.push_back([&offered, this](fw::FileDialogSession& session) {
        for (const fw::FileFilter& filter : session.Dialog().Filters) {
            offered.push_back(filter.pattern);
        }
        session.TypeName(folder.File("closing"));
        EXPECT_TRUE(session.Accept());
    });
    window->Close();
    fw::ProcessMessages();
    EXPECT_EQ(place.boxes.size(), 3u);
    EXPECT_TRUE(Main().ChildWindows().empty());
    EXPECT_TRUE(std::filesystem::exists(folder.File("closing.kxd")));
    EXPECT_EQ(offered, std::vector<std::string>{"*.kxd"});

    // No: closed, nothing written.
    window = GetReadings();
    ASSERT_NE(window, nullptr);
    place.answers.push_back(fw::IDNO);
    window->Close();
    fw::ProcessMessages();
    EXPECT_EQ(place.boxes.size(), 4u);
    EXPECT_TRUE(Main().ChildWindows().empty());
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"closing.kxd"});

    // A window of a data file is saved: no question.
    ASSERT_TRUE(Main().OpenDocument(folder.File("closing.kxd"), false));
    ASSERT_EQ(Main().ChildWindows().size(), 1u);
    Main().ChildWindows()[0]->Close();
    fw::ProcessMessages();
    EXPECT_EQ(place.boxes.size(), 4u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(Main().ChildWindows().empty());
}

// The file name Save As proposes: the caption without the characters a file name cannot hold, with ".kxd"
// unless it ends so already; a window of a file proposes that file's name in its folder.
TEST_F(ReadingsCommands, ProposedFileName) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"1234-5678 Kitchen", "1234-5678 Kitchen.kxd"},
        {"a/b:c\\d*e?f<g>h|i\"j", "abcdefghij.kxd"},
        {"Walk-in.KXD", "Walk-in.KXD"},
        {"Walk-in.kxd.", "Walk-in.kxd..kxd"},
        {"kxd", "kxd.kxd"},
        {"", ".kxd"},
    };
    for (const auto& [caption, proposed] : cases) {
        window->SetCaption(caption);
        EXPECT_EQ(window->ProposedFileName(), proposed) << caption;
    }
}

// File Print opens the report's print dialog on the window's report view.
TEST_F(ReadingsCommands, PrintOpensThePrintDialog) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    bool shown = false;
    AnswerForm([&](fw::Form& form) {
        auto* dialog = dynamic_cast<widgets::TZivfrmRptVwPrintDlg*>(&form);
        ASSERT_NE(dialog, nullptr) << form.Name();
        EXPECT_EQ(dialog->Caption(), "Print");
        ASSERT_NE(dialog->Dialog, nullptr);
        EXPECT_EQ(dialog->Dialog->ReportView(), window->rpvVindalux);
        shown = true;
        dialog->btnCancel->Click();
    });
    ClickMenu(Main().mitFilePrint);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(unansweredForms.empty()) << ::testing::PrintToString(unansweredForms);
}

// The report printed through File Print into a PDF file: every field's caption and the readings' texts are in
// it as text, in one portrait page. The pages are turned into pictures beside the screenshots for a person to
// look at.
TEST_F(ReadingsCommands, PrintsTheReportIntoAPdfFile) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    fw::Printer& printer = fw::GetPrinter();
    const int formerIndex = printer.PrinterIndex();
    const std::string formerPath = printer.OutputPath();
    const int pdfIndex = printer.Printers().IndexOf(fw::kPdfPrinterName);
    ASSERT_GE(pdfIndex, 0);
    printer.SetPrinterIndex(pdfIndex);
    const std::string pdf = folder.File("report.pdf");
    AnswerForm([](fw::Form& form) {
        auto* dialog = dynamic_cast<widgets::TZivfrmRptVwPrintDlg*>(&form);
        ASSERT_NE(dialog, nullptr) << form.Name();
        dialog->btnOk->Click();
    });
    // The PDF file is asked for in the program's save dialog.
    AnswerSaveDialog(pdf, 1);
    ClickMenu(Main().mitFilePrint);
    EXPECT_EQ(unansweredDialogs, 0);
    printer.SetOutputPath(formerPath);
    printer.SetPrinterIndex(formerIndex);
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const auto [infoStatus, info] = RunCommand("pdfinfo " + pdf);
    EXPECT_EQ(infoStatus, 0) << info;
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    const auto [textStatus, text] = RunCommand("pdftotext -layout " + pdf + " -");
    EXPECT_EQ(textStatus, 0);
    for (const char* word : {"Date / Time", "Product", "Process/Location", "User", "Temperature", "OK ?",
                             "Corrective Action", "Chicken", "Fridge", "Bert", "165.5", "Cook on"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word << " is not in the printout:\n" << text;
    }
    // The hidden year-month field prints nothing.
    EXPECT_EQ(text.find("2024:03"), std::string::npos) << text;

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path pictures = std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" /
                                           (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::create_directories(pictures);
    const auto [pictureStatus, pictureOutput] =
        RunCommand("pdftoppm -png -r 80 " + pdf + " " + (pictures / "report").string());
    EXPECT_EQ(pictureStatus, 0) << pictureOutput;
}

// Save As of a window that shows a file proposes that file as the system names it, characters the program's
// code page lacks included, with the data file's extension added when it has another.
TEST_F(ReadingsCommands, SaveAsProposesTheFileItsWindowShows) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    AnswerSaveDialog(folder.File("kitchen"), 1);
    ClickMenu(Main().mitFileSaveAs);
    window->Close();
    fw::ProcessMessages();
    ASSERT_TRUE(Main().ChildWindows().empty());

    const std::pair<std::string, std::string> cases[] = {
        {folder.File("\xE5\x8E\xA8\xE6\x88\xBF: K\xC3\xBC"
                     "che.kxd"),
         folder.File("\xE5\x8E\xA8\xE6\x88\xBF: K\xC3\xBC"
                     "che.kxd")},
        {folder.File("kitchen.dat"), folder.File("kitchen.dat.kxd")},
    };
    for (const auto& [file, proposed] : cases) {
        SCOPED_TRACE(file);
        std::filesystem::copy_file(folder.File("kitchen.kxd"), file);
        ASSERT_TRUE(Main().OpenDocument(file, false)) << ::testing::PrintToString(place.BoxTexts());
        std::vector<std::string> seen;
        dialogAnswers_.push_back([&seen](fw::FileDialogSession& session) {
            seen.push_back(session.Dialog().FileName);
            session.Cancel();
        });
        ClickMenu(Main().mitFileSaveAs);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], proposed);
        Main().ActiveChildWindow()->Close();
        fw::ProcessMessages();
    }
}

// A save waits while a device operation runs, from the menu or from the closing question: no dialog, no
// library call inside the running one, and the unsaved window stays, saying why.
TEST_F(ReadingsCommands, SavesWaitWhileADeviceOperationRuns) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    Main().EnterBusy();
    EXPECT_FALSE(window->Save());
    EXPECT_FALSE(window->SaveAs());
    place.answers.push_back(fw::IDYES);
    window->Close();
    fw::ProcessMessages();
    Main().LeaveBusy();
    const std::string stays = "The window stays open: another window is using the Kestralogix. Close this window "
                              "again when that has finished.";
    ASSERT_EQ(place.boxes.size(), 4u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(place.boxes[0].text, stays);
    EXPECT_EQ(place.boxes[1].text, stays);
    EXPECT_EQ(place.boxes[2].text.rfind("Do you want to save the data", 0), 0u);
    EXPECT_EQ(place.boxes[3].text, stays);
    EXPECT_EQ(unansweredDialogs, 0) << "no save dialog while busy";
    ASSERT_EQ(Main().ChildWindows().size(), 1u) << "the unsaved window stays";
    EXPECT_FALSE(window->Saved());
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

// A data file opened under another extension is saved with the data file's extension added: the window, its
// caption and the recent files then name the file written, not the one left as it was.
TEST_F(ReadingsCommands, SaveUnderAnotherExtensionNamesTheFileWritten) {
    TfrmData* window = GetReadings();
    ASSERT_NE(window, nullptr);
    AnswerSaveDialog(folder.File("kitchen"), 1);
    ClickMenu(Main().mitFileSaveAs);
    ASSERT_TRUE(std::filesystem::exists(folder.File("kitchen.kxd")));
    window->Close();
    fw::ProcessMessages();
    ASSERT_TRUE(Main().ChildWindows().empty());

    const std::string other = folder.File("kitchen.dat");
    std::filesystem::copy_file(folder.File("kitchen.kxd"), other);
    ASSERT_TRUE(Main().OpenDocument(other, false)) << ::testing::PrintToString(place.BoxTexts());
    auto* reopened = dynamic_cast<TfrmData*>(Main().ActiveChildWindow());
    ASSERT_NE(reopened, nullptr);
    ClickMenu(Main().mitFileSave);
    const std::string written = other + ".kxd";
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(reopened->FileName(), written);
    EXPECT_EQ(reopened->Caption(), written);
    ASSERT_FALSE(Main().GetSettings().RecentFiles()->empty());
    EXPECT_EQ(Main().GetSettings().RecentFiles()->front(), written);
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

} // namespace
} // namespace kx::app
