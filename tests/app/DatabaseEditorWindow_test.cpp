// The database editor's window life over the real library: captions, the first showing, the close questions
// (the upload question for an instrument's database, the save question for a new one or a template), a close
// refused during an upload, the page kept in the settings for the next editor, and the page bar's check.
#include "app/shared/AppGlobals.h"
#include "app/shared/AppSettings.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/FileDialog.h"
#include "framework/TreeView.h"
#include "framework/qt/Peer.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/app/DatabaseEditorFixture.h"
#include "tests/support/TempDir.h"

#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <filesystem>
#include <string>

namespace kx::app {
namespace {

constexpr const char* kKitchen = "clock 2024-03-05T10:07:09\n"
                                 "text \"Kitchen\"\n"
                                 "entry \"Chicken\"\n"
                                 "sub \"Oven\" upper 165.0 lower 140.0\n"
                                 "user \"Anna\" pin 1234\n";

constexpr uint32_t kQuestionFlags = fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION;
const std::string kStaysWhileBusy = "The window stays open: another window is using the Kestralogix. Close this "
                                    "window again when that has finished.";

class DatabaseEditorWindow : public test::DatabaseEditorFixture {
protected:
    void SetUp() override {
        DatabaseEditorFixture::SetUp();
        previousDialogs_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
            ++fileDialogs;
            if (savePath.empty()) {
                session.Cancel();
                return;
            }
            session.TypeName(savePath);
            EXPECT_TRUE(session.Accept());
        });
    }
    void TearDown() override {
        fw::SetFileDialogHandlerForTests(previousDialogs_);
        DatabaseEditorFixture::TearDown();
    }

    // A new editor shown as the main window shows one.
    TfrmDatabase* ShownNewEditor() {
        TfrmDatabase* editor = NewEditor();
        EXPECT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
        editor->Show();
        fw::ProcessMessages();
        return editor;
    }

    // Closes as the window's close box does; the window is freed once the message is done.
    void CloseWindow(TfrmDatabase* editor) {
        editor->Close();
        fw::ProcessMessages();
    }

    bool Alive(const ChildWindow* window) const {
        const std::vector<ChildWindow*> children = main->ChildWindows();
        return std::find(children.begin(), children.end(), window) != children.end();
    }

    static std::string SaveQuestion(const std::string& caption) {
        return "Do you want to save changes to \"" + caption + "\" before closing?";
    }
    static std::string UploadQuestion(const std::string& caption) {
        return "Do you want to upload your changes to the database \"" + caption +
               "\" to a Kestralogix before closing?";
    }

    void PointPortAt(const std::string& device) {
        ASSERT_TRUE(
            platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kEditorPort), device));
    }

    test::TempDir folder{"database-window"};
    std::string savePath;
    int fileDialogs = 0;

private:
    fw::FileDialogHandler previousDialogs_;
};

// Each new database takes the main window's next number when it is first shown; showing fills the details
// and the date example yet leaves the editor unmodified, at least at its design size.
TEST_F(DatabaseEditorWindow, NewDatabasesAreNumberedAndShowUnmodified) {
    TfrmDatabase* first = ShownNewEditor();
    TfrmDatabase* second = ShownNewEditor();
    EXPECT_EQ(first->Caption(), "New Database 1");
    EXPECT_EQ(second->Caption(), "New Database 2");
    for (const TfrmDatabase* editor : {first, second}) {
        EXPECT_FALSE(editor->Modified());
        EXPECT_GE(editor->Width(), TfrmDatabase::kMinimumWidth);
        EXPECT_GE(editor->Height(), TfrmDatabase::kMinimumHeight);
    }
    // Showing again keeps the caption (and the count).
    first->Hide();
    first->Show();
    EXPECT_EQ(first->Caption(), "New Database 1");
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// A template file is captioned by its name; the description does not rename it. A new database is called by
// its description once that is edited, and by its first caption while the description is empty.
TEST_F(DatabaseEditorWindow, CaptionsOfFilesAndDescriptions) {
    TfrmDatabase* created = ShownNewEditor();
    const std::string path = folder.File("walk-in.kxt");
    ASSERT_TRUE(created->SaveToFile(path)) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(created->Caption(), path);

    TfrmDatabase* file = FileEditor(path);
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    file->Show();
    EXPECT_EQ(file->Caption(), path);
    EXPECT_FALSE(file->Modified());
    file->edtLoggerDescription->SetText("Walk-in");
    EXPECT_EQ(file->Caption(), path);
    EXPECT_TRUE(file->Modified());

    // Before its first showing a new editor's description leaves the caption (and the count) to the showing.
    TfrmDatabase* fresh = NewEditor();
    fresh->edtLoggerDescription->SetText("Cold room");
    fresh->Show();
    EXPECT_EQ(fresh->Caption(), "New Database 2");
    fresh->edtLoggerDescription->SetText("Cold room 2");
    EXPECT_EQ(fresh->Caption(), "Cold room 2");
    // A cleared description gives the window its first caption back, and a new one renames it again.
    fresh->edtLoggerDescription->SetText("");
    EXPECT_EQ(fresh->Caption(), "New Database 2");
    fresh->edtLoggerDescription->SetText("Cold room 3");
    EXPECT_EQ(fresh->Caption(), "Cold room 3");
}

// Closing an editor that holds no change asks nothing and frees it, whatever its source.
TEST_F(DatabaseEditorWindow, ClosingAnUnmodifiedEditorAsksNothing) {
    TfrmDatabase* editor = ShownNewEditor();
    CloseWindow(editor);
    EXPECT_FALSE(Alive(editor));
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// A modified new database asks the save question: Yes saves (the window goes only when the file is written),
// No closes without a file, Cancel keeps the window with its changes and refuses the main window's close.
TEST_F(DatabaseEditorWindow, ANewDatabaseAsksToSave) {
    struct Case {
        const char* title;
        int answer;
        const char* fileName; // the name given to the save dialog ("": the dialog is cancelled)
        bool closes;
        bool written;
    } cases[] = {
        {"yes saves", fw::IDYES, "saved.kxt", true, true},
        {"yes, save cancelled", fw::IDYES, "", false, false},
        {"no", fw::IDNO, "unused.kxt", true, false},
        {"cancel", fw::IDCANCEL, "unused.kxt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        place.boxes.clear();
        TfrmDatabase* editor = ShownNewEditor();
        editor->SetModified(true);
        const std::string file = folder.File(*c.fileName != 0 ? c.fileName : "cancelled.kxt");
        savePath = *c.fileName != 0 ? file : "";
        const std::string caption = editor->Caption();
        place.answers.push_back(c.answer);
        CloseWindow(editor);
        ASSERT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
        EXPECT_EQ(place.boxes[0].text, SaveQuestion(caption));
        EXPECT_EQ(place.boxes[0].flags, kQuestionFlags);
        EXPECT_EQ(Alive(editor), !c.closes);
        EXPECT_EQ(std::filesystem::exists(file), c.written);
        if (c.written) {
            EXPECT_EQ(main->GetSettings().RecentFiles()->front(), file);
        }
        if (!c.closes) {
            EXPECT_TRUE(editor->Modified());
            EXPECT_FALSE(editor->CloseConfirmed());
            // The main window asks its children first: a Cancel keeps the program open.
            place.answers.push_back(fw::IDCANCEL);
            EXPECT_FALSE(main->CloseQuery());
            EXPECT_EQ(place.boxes.size(), 2u);
            EXPECT_TRUE(Alive(editor));
            place.answers.push_back(fw::IDNO);
            CloseWindow(editor);
            EXPECT_FALSE(Alive(editor));
        }
    }
}

// Once a close question is answered Yes or No, later close requests (the main window's among them) ask
// nothing again.
TEST_F(DatabaseEditorWindow, AnAnsweredCloseAsksNoMore) {
    for (const int answer : {fw::IDNO, fw::IDYES}) {
        place.boxes.clear();
        TfrmDatabase* editor = ShownNewEditor();
        editor->SetModified(true);
        savePath = folder.File("answered.kxt");
        place.answers.push_back(answer);
        EXPECT_TRUE(editor->CloseQuery());
        EXPECT_TRUE(editor->CloseConfirmed());
        EXPECT_TRUE(editor->CloseQuery());
        EXPECT_TRUE(main->CloseQuery());
        EXPECT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
        CloseWindow(editor);
        EXPECT_FALSE(Alive(editor));
        EXPECT_EQ(place.boxes.size(), 1u);
    }
}

// A window that agreed to the main window's close stays open when another window refuses it. Its answer was
// for that close only: an edit made afterwards is asked about when the window closes, never dropped.
TEST_F(DatabaseEditorWindow, AnAgreementToARefusedMainCloseDoesNotCarryOver) {
    TfrmDatabase* first = ShownNewEditor();
    TfrmDatabase* second = ShownNewEditor();
    first->SetModified(true);
    second->SetModified(true);
    place.answers.push_back(fw::IDNO);
    place.answers.push_back(fw::IDCANCEL);
    EXPECT_FALSE(main->CloseQuery());
    ASSERT_EQ(place.boxes.size(), 2u) << ::testing::PrintToString(place.BoxTexts());
    ASSERT_TRUE(Alive(first));
    ASSERT_TRUE(Alive(second));
    TfrmDatabase* agreed = place.boxes[0].text == SaveQuestion(first->Caption()) ? first : second;
    TfrmDatabase* refused = agreed == first ? second : first;
    EXPECT_FALSE(agreed->CloseConfirmed());
    EXPECT_TRUE(agreed->Modified());

    place.answers.push_back(fw::IDCANCEL);
    CloseWindow(agreed);
    ASSERT_EQ(place.boxes.size(), 3u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(place.boxes[2].text, SaveQuestion(agreed->Caption()));
    EXPECT_TRUE(Alive(agreed));

    place.answers.push_back(fw::IDNO);
    CloseWindow(agreed);
    place.answers.push_back(fw::IDNO);
    CloseWindow(refused);
    EXPECT_FALSE(Alive(agreed));
    EXPECT_FALSE(Alive(refused));
    EXPECT_EQ(place.boxes.size(), 5u);
}

// An instrument's database is captioned by the instrument and its description, and a modified one asks the
// upload question: Yes uploads, and a failed upload keeps the window and its changes; the next Yes writes the
// change into the simulator, which a fresh download shows.
TEST_F(DatabaseEditorWindow, AnInstrumentsDatabaseAsksToUpload) {
    StartThermometer(kKitchen);
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    editor->Show();
    fw::ProcessMessages();
    ASSERT_FALSE(editor->IdentityText().empty());
    EXPECT_EQ(editor->Caption(), editor->IdentityText() + " Kitchen");
    EXPECT_FALSE(editor->Modified());
    const bool twentyFour = !editor->cbx24HourTime->Checked();
    editor->cbx24HourTime->SetChecked(twentyFour);
    editor->SetModified(true);

    // While another device operation runs, Yes starts no upload and keeps the window, saying why.
    const size_t requests = peer->Log().size();
    main->EnterBusy();
    place.answers.push_back(fw::IDYES);
    CloseWindow(editor);
    main->LeaveBusy();
    EXPECT_EQ(place.BoxTexts(), (std::vector<std::string>{UploadQuestion(editor->Caption()), kStaysWhileBusy}));
    EXPECT_EQ(place.boxes.back().flags, fw::MB_OK | fw::MB_ICONINFORMATION);
    ASSERT_TRUE(Alive(editor));
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(peer->Log().size(), requests);
    place.boxes.clear();

    PointPortAt(folder.File("no-such-line"));
    place.answers.push_back(fw::IDYES);
    CloseWindow(editor);
    ASSERT_GE(place.boxes.size(), 2u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(place.boxes[0].text, UploadQuestion(editor->Caption()));
    EXPECT_EQ(place.boxes[0].flags, kQuestionFlags);
    ASSERT_TRUE(Alive(editor)) << "a failed upload keeps the window";
    EXPECT_TRUE(editor->Modified());
    EXPECT_FALSE(editor->CloseConfirmed());
    EXPECT_EQ(main->BusyCount(), 0);

    PointPortAt(peer->DevicePath());
    place.boxes.clear();
    place.answers.push_back(fw::IDYES);
    CloseWindow(editor);
    ASSERT_FALSE(place.boxes.empty());
    EXPECT_EQ(place.boxes[0].text.rfind("Do you want to upload", 0), 0u);
    EXPECT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_FALSE(Alive(editor));

    TfrmDatabase* fresh = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(fresh->cbx24HourTime->Checked(), twentyFour);
}

// A Yes to the save question while another window's device operation runs saves nothing and keeps the window,
// saying why; so does a readings window's save then. Once the operation is over, Yes saves and closes.
TEST_F(DatabaseEditorWindow, AYesWhileAnotherWindowIsBusySaysWhyTheWindowStays) {
    ASSERT_TRUE(main->OpenDocument(MakeDataFile(), false)) << ::testing::PrintToString(place.BoxTexts());
    TfrmData* readings = ActiveReadings();
    ASSERT_NE(readings, nullptr);
    TfrmDatabase* editor = ShownNewEditor();
    editor->SetModified(true);
    savePath = folder.File("busy.kxt");
    main->EnterBusy();
    place.answers.push_back(fw::IDYES);
    CloseWindow(editor);
    EXPECT_EQ(place.BoxTexts(), (std::vector<std::string>{SaveQuestion(editor->Caption()), kStaysWhileBusy}));
    ASSERT_TRUE(Alive(editor));
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(fileDialogs, 0);

    place.boxes.clear();
    EXPECT_FALSE(readings->Save());
    EXPECT_FALSE(readings->SaveAs());
    EXPECT_EQ(place.BoxTexts(), std::vector<std::string>(2, kStaysWhileBusy));
    main->LeaveBusy();

    const std::string caption = editor->Caption();
    place.boxes.clear();
    place.answers.push_back(fw::IDYES);
    CloseWindow(editor);
    EXPECT_EQ(place.BoxTexts(), std::vector<std::string>{SaveQuestion(caption)});
    EXPECT_FALSE(Alive(editor));
    EXPECT_TRUE(std::filesystem::exists(savePath));
}

// An instrument's database saved to a template file is that file's: its changes are saved, so the main
// window's close asks nothing, and after a further change the close question is the file's save question.
TEST_F(DatabaseEditorWindow, AnInstrumentsDatabaseSavedAsATemplateAsksAsTheTemplate) {
    StartThermometer(kKitchen);
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    editor->Show();
    fw::ProcessMessages();
    editor->cbx24HourTime->SetChecked(!editor->cbx24HourTime->Checked());
    ASSERT_TRUE(editor->Modified());

    const std::string path = folder.File("kitchen.kxt");
    savePath = path;
    ASSERT_TRUE(editor->SaveAs()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(editor->Caption(), path);
    EXPECT_FALSE(editor->Modified());
    EXPECT_TRUE(main->CloseQuery()) << "nothing is left to save or upload";
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());

    editor->cbx24HourTime->SetChecked(!editor->cbx24HourTime->Checked());
    ASSERT_TRUE(editor->Modified());
    place.answers.push_back(fw::IDCANCEL);
    EXPECT_FALSE(main->CloseQuery());
    EXPECT_EQ(place.BoxTexts(), std::vector<std::string>{SaveQuestion(path)});
    const bool twentyFour = editor->cbx24HourTime->Checked();
    place.boxes.clear();
    place.answers.push_back(fw::IDYES);
    CloseWindow(editor);
    EXPECT_EQ(place.BoxTexts(), std::vector<std::string>{SaveQuestion(path)});
    EXPECT_FALSE(Alive(editor));
    TfrmDatabase* reopened = FileEditor(path);
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(reopened->cbx24HourTime->Checked(), twentyFour);
}

// A database opened from a data file may only be viewed: F2 on a user, or the tree's own start of a name
// edit (a slow click), leaves it unmodified, and closing it asks nothing and writes no file.
TEST_F(DatabaseEditorWindow, AViewOnlyDatabaseStaysUnmodified) {
    const std::string data = MakeDataFile();
    TfrmDatabase* viewer = FileEditor(data);
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    ASSERT_EQ(viewer->Mode(), EditorMode::kReadOnly);
    viewer->Show();
    fw::ProcessMessages();
    viewer->btbDatabase->SetActivePage(viewer->bpgUser);
    fw::ProcessMessages();
    ASSERT_GT(viewer->trvUser->Count(), 0);
    viewer->trvUser->SetSelected(viewer->trvUser->GetFirstNode(), true);
    viewer->trvUser->SetFocus();
    fw::ProcessMessages();
    QTest::keyClick(fw::qt::PeerOf(viewer->trvUser->Handle()), Qt::Key_F2);
    fw::ProcessMessages();
    EXPECT_FALSE(viewer->Modified()) << "F2";
    (void)viewer->trvUser->StartEditing(viewer->trvUser->Selected());
    fw::ProcessMessages();
    EXPECT_FALSE(viewer->Modified()) << "slow click";

    savePath = data;
    CloseWindow(viewer);
    EXPECT_FALSE(Alive(viewer));
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(data + ".kxt"));
}

// While the upload runs, a close request (the close box, or the main window's) is refused without a question.
TEST_F(DatabaseEditorWindow, ACloseDuringAnUploadIsRefused) {
    StartThermometer(kKitchen);
    TfrmDatabase* editor = ShownNewEditor();
    editor->SetModified(true);
    bool sawUpload = false;
    bool editorAllowed = true;
    bool mainAllowed = true;
    size_t boxesThen = 0;
    QTimer::singleShot(0, [&] {
        sawUpload = editor->Uploading();
        editorAllowed = editor->CloseQuery();
        mainAllowed = main->CloseQuery();
        editor->Close();
        boxesThen = place.boxes.size();
    });
    ASSERT_TRUE(editor->UploadToDevice()) << ::testing::PrintToString(place.BoxTexts());
    fw::ProcessMessages();
    EXPECT_TRUE(sawUpload) << "the upload let no message run";
    EXPECT_FALSE(editorAllowed);
    EXPECT_FALSE(mainAllowed);
    EXPECT_EQ(boxesThen, 0u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(Alive(editor));
    EXPECT_FALSE(editor->Uploading());
}

// The page and window state an editor closes in are the next editor's; settings that fix the page keep it.
TEST_F(DatabaseEditorWindow, ThePageIsKeptForTheNextEditor) {
    TfrmDatabase* first = ShownNewEditor();
    EXPECT_EQ(first->ActivePageTag(), kPageProducts);
    ASSERT_TRUE(first->btbDatabase->ClickPageButton(2));
    first->SetWindowState(fw::WindowState::wsMaximized);
    CloseWindow(first);
    EXPECT_EQ(main->GetSettings().DefaultDatabasePanel(), 2);
    EXPECT_EQ(main->GetSettings().DefaultChildState(), static_cast<uint8_t>(fw::WindowState::wsMaximized));

    TfrmDatabase* second = ShownNewEditor();
    EXPECT_EQ(second->ActivePageTag(), kPageUsers);
    EXPECT_EQ(second->ActiveControl(), second->trvUser);
    ASSERT_TRUE(second->btbDatabase->ClickPageButton(4));
    CloseWindow(second);
    EXPECT_EQ(main->GetSettings().DefaultDatabasePanel(), 4);

    // Settings that fix the page.
    ASSERT_TRUE(main->GetSettings().Save());
    ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue("Software\\Plexanova\\Kestralogix\\MainForm",
                                                                  "DatabasePanelMode", uint32_t{1}));
    main->GetSettings().Load();
    ASSERT_TRUE(main->GetSettings().DatabasePanelMode());
    TfrmDatabase* third = ShownNewEditor();
    EXPECT_EQ(third->ActivePageTag(), kPageCorrectiveActions);
    ASSERT_TRUE(third->btbDatabase->ClickPageButton(0));
    CloseWindow(third);
    EXPECT_EQ(main->GetSettings().DefaultDatabasePanel(), 4);
    EXPECT_EQ(ShownNewEditor()->ActivePageTag(), kPageCorrectiveActions);
}

// A panel number outside the pages shows the Products page.
TEST_F(DatabaseEditorWindow, AnUnknownPanelShowsProducts) {
    TfrmDatabase* editor = ShownNewEditor();
    for (const int panel : {3, 7, -1, 1}) {
        editor->ActivatePanel(panel);
        EXPECT_EQ(editor->ActivePanelNumber(), panel == 3 || panel == 1 ? panel : 0) << panel;
    }
}

// Leaving a pair page is refused while the shown limits are upside down (1811); once they are right the new
// page's tree takes the focus and shows its selected node.
TEST_F(DatabaseEditorWindow, ThePageBarChecksTheLimits) {
    TfrmDatabase* editor = ShownNewEditor();
    const DatabaseGroupView model = Group({{"Milk", "Fridge", 1.5, 5.0}});
    editor->BuildTrees(&model, nullptr);
    fw::TreeNode* milk = editor->trvProduct->FindTopNode("Milk");
    ASSERT_NE(milk, nullptr);
    ASSERT_NE(milk->GetFirstChild(), nullptr);
    editor->trvProduct->SetSelected(milk->GetFirstChild());
    editor->ShowProductDetails();
    editor->edtProductUpperSpec->SetAsFloat(1.0);

    EXPECT_FALSE(editor->btbDatabase->ClickPageButton(1));
    EXPECT_EQ(editor->ActivePageTag(), kPageProducts);
    ASSERT_EQ(place.boxes.size(), 1u);
    EXPECT_EQ(place.boxes[0].text, LoadResourceString(1811));

    editor->edtProductUpperSpec->SetAsFloat(6.0);
    editor->StartNameEdit(milk);
    fw::ProcessMessages();
    ASSERT_EQ(editor->EditNode(), milk);
    EXPECT_TRUE(editor->btbDatabase->ClickPageButton(1));
    EXPECT_EQ(editor->ActivePageTag(), kPageLocations);
    EXPECT_EQ(editor->ActiveControl(), editor->trvLocation);
    EXPECT_EQ(editor->EditNode(), nullptr);
    EXPECT_EQ(editor->DragTree(), nullptr);
    EXPECT_EQ(place.boxes.size(), 1u);
}

} // namespace
} // namespace kx::app
