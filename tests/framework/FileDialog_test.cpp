// The open and save file dialogs, answered through the test hook while the real dialog shows: the "|" filter
// text and the types the dialog lists, the starting type and the chosen one, the type change that rewrites
// the typed name through the program's handler, the overwrite question answered Yes and No on a real file,
// the refusals of a missing file and a missing folder, the default extension, and cancelling (also by a
// handler that answers nothing).
#include "framework/Application.h"
#include "framework/FileDialog.h"
#include "framework/Form.h"
#include "framework/qt/Peer.h"
#include "tests/support/RecordedBoxes.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>
#include <QtTest/QTest>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Drives the file dialog from inside while it is modal. A test fills a FileDialog, installs a
// handler and calls Execute; the handler types, picks types and accepts or cancels through its
// FileDialogSession, and FileName and FilterIndex are checked once Execute returns. The fixture's
// recorder answers message boxes, so an answer has to be queued before the Accept that raises the
// question. Types count from 1 in the order of this text: 1 is "*.kxd", 2 is "*.csv", 3 is "*.*".
// The installed handler is shared state that outlives the Execute call, so each test sets its own
// before running a dialog.
const std::string kFilterText = "Data file (*.kxd)|*.kxd|CSV (Comma delimited)|*.csv|All files (*.*)|*.*";

// For a person to look at, never compared.
void SavePicture(QWidget& window, const char* name) {
    // The folder lies under the build's binary directory, so the pictures stay out of the sources.
    const auto folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "framework_FileDialog_test";
    // An existing folder is no error here, so a later run simply writes over the earlier picture.
    std::filesystem::create_directories(folder);
    // QPixmap takes the image format from the name's suffix, so name must end in one such as
    // ".png". The result of save is not looked at: a picture that could not be written fails no
    // test.
    window.grab().save(QString::fromStdString((folder / name).string()));
}

// Googletest builds a new fixture for each test, so every test starts with an empty box list, no
// queued answers and a temporary folder holding just existing.kxd.
class FileDialogTest : public ::testing::Test {
protected:
    // The unnamed stream closes at the end of the statement, so the four bytes are on disk before
    // a dialog lists the folder. ATypedPathKeepsItsFolder reads them back at its end.
    FileDialogTest() { std::ofstream(dir.File("existing.kxd")) << "data"; }
    // The handlers capture locals of the test body by reference, and those are gone by now.
    // Removing the handler keeps a dialog of a later test from calling into them.
    ~FileDialogTest() override { SetFileDialogHandlerForTests(nullptr); }

    // The common starting point: a save dialog in the temporary folder with "report.kxd" as its
    // name, a file that does not exist, so accepting it unchanged raises no overwrite question.
    // FilterIndex is left at its default, which the cancel test expects to be 1.
    FileDialog SaveDialog() {
        FileDialog dialog(FileDialogKind::fdSave);
        dialog.Filters = ParseFilterText(kFilterText);
        dialog.DefaultExt = "kxd";
        dialog.Options = ofPathMustExist | ofOverwritePrompt | ofHideReadOnly;
        dialog.FileName = dir.File("report.kxd");
        return dialog;
    }

    // A box takes the answer queued for it, else No.
    test::RecordedBoxes recorder{test::RecordedBoxes::No};
    // An alias into the recorder, which must be declared before it. Clearing boxes between cases
    // therefore clears the recorder's own list.
    std::vector<test::RecordedBox>& boxes = recorder.shown;
    // Also an alias. Assigning {IDNO} replaces whatever was still queued, so an unused answer does
    // not leak into the next step.
    std::deque<int>& answers = recorder.answers;
    test::TempDir dir{"filedialog"};
};

// The text is cut at each "|" and the pieces are taken two by two; a last piece without a partner
// is dropped. "A|*.a;*.b|B||" gives the pieces "A", "*.a;*.b", "B", "" and "", so B gets an empty
// pattern and the fifth piece is left out. A pattern list with ";" stays one string.
TEST(FileFilterText, PairsOfDescriptionAndPattern) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> filters;
    };
    const Case cases[] = {
        {"", {}},
        {"Data file (*.kxd)", {}},
        {"Data file (*.kxd)|*.kxd", {{"Data file (*.kxd)", "*.kxd"}}},
        {"Data file (*.kxd)|*.kxd|All files", {{"Data file (*.kxd)", "*.kxd"}}},
        {"A|*.a;*.b|B||", {{"A", "*.a;*.b"}, {"B", ""}}},
        {kFilterText.c_str(),
         {{"Data file (*.kxd)", "*.kxd"}, {"CSV (Comma delimited)", "*.csv"}, {"All files (*.*)", "*.*"}}},
    };
    for (const Case& c : cases) {
        // Copied into pairs of strings, which compare with the expected ones and print readably
        // when a case fails.
        std::vector<std::pair<std::string, std::string>> got;
        for (const FileFilter& filter : ParseFilterText(c.text)) {
            got.emplace_back(filter.description, filter.pattern);
        }
        EXPECT_EQ(got, c.filters) << c.text;
    }
}

// An index outside 1 to 3 falls back to the first type, and the corrected value is what
// FilterIndex holds afterwards: 0 and 9 both end as 1, while 3 stays 3.
TEST_F(FileDialogTest, ListsTheDescriptionsAsGivenAndStartsOnTheFilterIndex) {
    struct Case {
        int startIndex;
        int shownIndex;
    };
    for (const Case c : {Case{3, 3}, Case{0, 1}, Case{9, 1}}) {
        FileDialog dialog = SaveDialog();
        dialog.FilterIndex = c.startIndex;
        QStringList shown;
        int current = -1;
        std::string typed;
        // An ASSERT in here leaves only the handler, not the test. The dialog is then unanswered,
        // Execute returns false, and the ASSERT_TRUE on it ends the test.
        SetFileDialogHandlerForTests([&](FileDialogSession& session) {
            auto* window = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            auto* types = window->findChild<QComboBox*>("fileTypeCombo");
            ASSERT_NE(types, nullptr);
            for (int i = 0; i < types->count(); ++i) {
                shown.append(types->itemText(i));
            }
            // The combo box counts from 0 and FilterIndex from 1.
            current = types->currentIndex() + 1;
            // One picture is enough for the three passes.
            if (c.startIndex == 3) {
                SavePicture(*window, "save-dialog.png");
            }
            typed = session.TypedName();
            // The name is accepted as it stands, so the checks below show that opening and
            // accepting alone leave "report.kxd" unaltered, whichever type is current.
            EXPECT_TRUE(session.Accept());
        });
        ASSERT_TRUE(dialog.Execute(nullptr));
        EXPECT_EQ(shown, (QStringList{"Data file (*.kxd)", "CSV (Comma delimited)", "All files (*.*)"}));
        EXPECT_EQ(current, c.shownIndex) << c.startIndex;
        EXPECT_EQ(typed, "report.kxd");
        EXPECT_EQ(dialog.FilterIndex, c.shownIndex);
        EXPECT_EQ(dialog.FileName, dir.File("report.kxd"));
    }
}

// The names the dialog's file list shows, sorted, once they are the expected ones (the list is read and
// filtered in the background) or a few seconds have passed.
std::vector<std::string> listedNames(QWidget& window, const std::vector<std::string>& expected) {
    // Looked up by the object name inside Qt's dialog. Without the view or its model the result is
    // an empty list, so the caller's comparison fails instead of a null pointer being followed.
    auto* view = window.findChild<QListView*>("listView");
    if (!view || !view->model()) {
        return {};
    }
    // Only rows under the view's root index are read, which is the folder on show; the model may
    // hold other folders too.
    const auto names = [view] {
        std::vector<std::string> listed;
        const QAbstractItemModel& model = *view->model();
        for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
            listed.push_back(model.index(row, 0, view->rootIndex()).data().toString().toStdString());
        }
        // Sorted by bytes, so capitals come before small letters and the caller's list must be in
        // that order: "README" before "existing.kxd".
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    // Waiting runs the event loop, without which the background results could not arrive. A
    // timeout is not reported here: the names as they then stand go back to the caller, whose
    // comparison shows the difference.
    static_cast<void>(QTest::qWaitFor([&] { return names() == expected; }, 5000));
    return names();
}

// Walks through all the types in one open dialog, so each listing must also replace that of the
// type before it.
TEST_F(FileDialogTest, EachTypeListsTheFilesOfItsPattern) {
    std::ofstream(dir.File("README")) << "notes";
    std::ofstream(dir.File("week.csv")) << "1,2";
    FileDialog dialog(FileDialogKind::fdOpen);
    // Adds a fourth type with two patterns in one entry, which must list the files matching either
    // of them.
    dialog.Filters = ParseFilterText(kFilterText + "|Data and CSV|*.kxd;*.csv");
    // A path with an empty file name: the dialog starts in the folder and no name is proposed.
    dialog.FileName = dir.File("");
    using Names = std::vector<std::string>;
    // "*.*" lists every file, the one without an extension too.
    const std::vector<Names> expected = {
        {"existing.kxd"}, {"week.csv"}, {"README", "existing.kxd", "week.csv"}, {"existing.kxd", "week.csv"}};
    std::vector<Names> listed;
    SetFileDialogHandlerForTests([&](FileDialogSession& session) {
        QWidget& window = *QApplication::activeModalWidget();
        for (size_t type = 0; type < expected.size(); ++type) {
            // The table index counts from 0, the dialog's types from 1.
            session.ChooseFilter(static_cast<int>(type) + 1);
            listed.push_back(listedNames(window, expected[type]));
        }
        // Nothing is chosen in this test, so the dialog is cancelled and Execute is expected to
        // return false.
        session.Cancel();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(listed, expected);
}

// The dialog opens with its file list's columns wide enough for what they show: the names, sizes, types and
// dates of the folder's files, and the columns' captions.
TEST_F(FileDialogTest, TheColumnsShowTheirTextsWhole) {
    // A long name and a six-digit file size give the columns something wide to show, so widths
    // that ignore the contents would be found out.
    const std::string longName = "kitchen readings from the walk-in fridge, March 2024.kxd";
    std::ofstream(dir.File(longName)) << std::string(123456, 'x');
    FileDialog dialog(FileDialogKind::fdOpen);
    dialog.Filters = ParseFilterText(kFilterText);
    dialog.FileName = dir.File("");
    std::vector<std::string> cut;
    SetFileDialogHandlerForTests([&](FileDialogSession& session) {
        QWidget& window = *QApplication::activeModalWidget();
        // The widths can only be judged once the rows are there, so this waits for both files; the
        // names themselves are not needed.
        static_cast<void>(listedNames(window, {"existing.kxd", longName}));
        auto* details = window.findChild<QTreeView*>("treeView");
        ASSERT_NE(details, nullptr);
        ASSERT_TRUE(details->isVisible()) << "the files are listed with their details";
        // Lets pending layout and resize events run before anything is measured.
        ProcessMessages();
        QHeaderView& header = *details->header();
        for (int column = 0; column < header.count(); ++column) {
            // A hidden column shows no text that could be cut.
            if (header.isSectionHidden(column)) {
                continue;
            }
            const int width = header.sectionSize(column);
            // QTreeView declares sizeHintForColumn protected while QAbstractItemView has it
            // public. The call through the base reference compiles and still runs the tree view's
            // own version.
            const QAbstractItemView& view = *details; // the base answers how wide the cells want to be
            // A column counts as cut when its cells or its caption want more than the present
            // width; an exact fit passes. Collecting the captions lets a failure name the columns
            // concerned.
            if (view.sizeHintForColumn(column) > width || header.sectionSizeHint(column) > width) {
                cut.push_back(details->model()->headerData(column, Qt::Horizontal).toString().toStdString());
            }
        }
        SavePicture(window, "open-dialog.png");
        session.Cancel();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// Three changes in one dialog: a name without extension, an empty name, and a name whose extension
// must be replaced. After each one the name field is read back to see what the handler's FileName
// did to it.
TEST_F(FileDialogTest, TypeChangeRewritesTheTypedNameThroughTheHandler) {
    FileDialog dialog = SaveDialog();
    std::vector<std::pair<int, std::string>> seen;
    // When the handler runs, FilterIndex is already the new type and FileName is the text in the
    // field. What it leaves in FileName goes back into the field.
    dialog.OnTypeChange = [&](FileDialog& changed) {
        seen.emplace_back(changed.FilterIndex, changed.FileName);
        // Without this test an empty name would turn into a bare ".kxd".
        if (!changed.FileName.empty()) {
            // FilterIndex counts from 1, the vector from 0. For type 2 the pattern "*.csv" loses
            // its star, so "summer" becomes "summer.csv" and "winter.kxd" becomes "winter.csv".
            const std::string pattern = changed.Filters[changed.FilterIndex - 1].pattern;
            changed.FileName = std::filesystem::path(changed.FileName).stem().string() + pattern.substr(1);
        }
    };
    std::vector<std::string> typed;
    SetFileDialogHandlerForTests([&](FileDialogSession& session) {
        session.TypeName("summer");
        session.ChooseFilter(2);
        typed.push_back(session.TypedName());
        session.TypeName("");
        session.ChooseFilter(1);
        typed.push_back(session.TypedName());
        session.TypeName("winter.kxd");
        session.ChooseFilter(2);
        typed.push_back(session.TypedName());
        EXPECT_TRUE(session.Accept());
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(typed, (std::vector<std::string>{"summer.csv", "", "winter.csv"}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<int, std::string>{2, "summer"}));
    EXPECT_EQ(seen[1], (std::pair<int, std::string>{1, ""}));
    EXPECT_EQ(seen[2].first, 2);
    EXPECT_EQ(dialog.FileName, dir.File("winter.csv"));
    EXPECT_EQ(dialog.FilterIndex, 2);
    // The file winter.csv does not exist, so the overwrite option had nothing to ask.
    EXPECT_TRUE(boxes.empty());
}

// After No the dialog stays open, so the same session can accept again and gets a second question.
TEST_F(FileDialogTest, OverwriteIsTakenOnlyAfterYes) {
    FileDialog dialog = SaveDialog();
    const std::string existing = dir.File("existing.kxd");
    // Starts as true so that the check below fails if the handler never stores a result.
    bool firstAccept = true;
    SetFileDialogHandlerForTests([&](FileDialogSession& session) {
        session.TypeName("existing.kxd");
        answers = {IDNO};
        firstAccept = session.Accept();
        answers = {IDYES};
        EXPECT_TRUE(session.Accept());
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_FALSE(firstAccept);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, existing + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(dialog.FileName, existing);

    // Without the option the file is taken at once, and a new name never asks.
    for (const auto& [options, name] : {std::pair{0u, "existing.kxd"}, std::pair{uint32_t{ofOverwritePrompt}, "new"}}) {
        // The two questions from the first part are still recorded and would spoil the check for
        // none.
        boxes.clear();
        FileDialog quiet = SaveDialog();
        // The first pass has no option set and takes the existing file; the second has only the
        // overwrite question, and its name stands for no existing file.
        quiet.Options = options;
        // The name is copied through an initialiser because C++17 does not let a lambda capture a
        // structured binding.
        SetFileDialogHandlerForTests([name = std::string(name)](FileDialogSession& session) {
            session.TypeName(name);
            EXPECT_TRUE(session.Accept());
        });
        EXPECT_TRUE(quiet.Execute(nullptr));
        EXPECT_TRUE(boxes.empty()) << name;
    }
}

// A refused Accept returns false, shows one box and leaves the dialog usable, so the handler can
// type another name and accept that. The open dialog checks the file, the save dialog only the
// folder.
TEST_F(FileDialogTest, MissingFileOrFolderKeepsTheDialogOpen) {
    FileDialog open(FileDialogKind::fdOpen);
    open.Filters = ParseFilterText(kFilterText);
    open.Options = ofFileMustExist | ofHideReadOnly;
    open.FileName = dir.File("");
    std::vector<bool> accepted;
    SetFileDialogHandlerForTests([&](FileDialogSession& session) {
        session.TypeName("missing.kxd");
        accepted.push_back(session.Accept());
        session.TypeName("existing.kxd");
        accepted.push_back(session.Accept());
    });
    ASSERT_TRUE(open.Execute(nullptr));
    EXPECT_EQ(accepted, (std::vector<bool>{false, true}));
    ASSERT_EQ(boxes.size(), 1u);
    // Only the first line of the message is compared, the one that carries the path.
    EXPECT_EQ(boxes[0].text.substr(0, boxes[0].text.find('\n')), dir.File("missing.kxd"));
    EXPECT_EQ(open.FileName, dir.File("existing.kxd"));

    // Both lists are used again for the save dialog, so the results of the open dialog have to go
    // first.
    boxes.clear();
    accepted.clear();
    FileDialog save = SaveDialog();
    SetFileDialogHandlerForTests([&](FileDialogSession& session) {
        // SaveDialog sets ofPathMustExist, so a new file name is fine but its folder must exist.
        // The message names the missing folder, not the file.
        session.TypeName(dir.File("no-such-folder/report.kxd"));
        accepted.push_back(session.Accept());
        // The refused dialog is still open and has to be ended by the handler.
        session.Cancel();
    });
    EXPECT_FALSE(save.Execute(nullptr));
    EXPECT_EQ(accepted, (std::vector<bool>{false}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.substr(0, boxes[0].text.find('\n')), dir.File("no-such-folder"));
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONWARNING);
}

TEST_F(FileDialogTest, DefaultExtensionCompletesATypedNameAndTheDialogBelongsToItsOwner) {
    Form owner(nullptr);
    owner.SetBounds(50, 50, 300, 200);
    owner.Show();
    FileDialog dialog = SaveDialog();
    // The window's parent must be the owner form's own widget, and it can be looked up only while
    // the dialog is showing.
    SetFileDialogHandlerForTests([&owner](FileDialogSession& session) {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->parentWidget(), qt::PeerOf(owner.Handle()));
        session.TypeName("autumn");
        EXPECT_TRUE(session.Accept());
    });
    ASSERT_TRUE(dialog.Execute(&owner));
    // The first type and DefaultExt both say "kxd", so this does not tell which of them completed
    // "autumn"; the next test separates the two.
    EXPECT_EQ(dialog.FileName, dir.File("autumn.kxd"));
}

// The current type's extension wins over DefaultExt, also when that type was the starting one:
// type 2 with "kxd" as default gives "spring.csv". An empty DefaultExt turns the completion off
// altogether, whatever the type.
TEST_F(FileDialogTest, ANameWithoutExtensionTakesTheChosenTypesExtension) {
    struct Case {
        int startIndex;
        int chosenIndex; // 0: the type is left as it starts
        std::string defaultExt;
        const char* expected;
    };
    const Case cases[] = {
        {1, 2, "kxd", "spring.csv"}, {1, 3, "kxd", "spring.kxd"}, // "*.*" names no extension: the default one
        {2, 0, "kxd", "spring.csv"}, {2, 1, "kxd", "spring.kxd"},
        {1, 2, "", "spring"}, // no default extension: nothing is added
    };
    for (const Case& c : cases) {
        FileDialog dialog = SaveDialog();
        dialog.DefaultExt = c.defaultExt;
        dialog.FilterIndex = c.startIndex;
        SetFileDialogHandlerForTests([&c](FileDialogSession& session) {
            if (c.chosenIndex != 0) {
                // The type is chosen before the name is typed, so the extension can come only from
                // accepting, not from rewriting a name on the type change.
                session.ChooseFilter(c.chosenIndex);
            }
            session.TypeName("spring");
            EXPECT_TRUE(session.Accept());
        });
        ASSERT_TRUE(dialog.Execute(nullptr));
        EXPECT_EQ(dialog.FileName, dir.File(c.expected)) << c.startIndex << " " << c.chosenIndex;
        EXPECT_EQ(dialog.FilterIndex, c.chosenIndex != 0 ? c.chosenIndex : c.startIndex);
    }
}

// A path typed in the name field, key by key as a user types it, names the file chosen: a file in another
// folder is neither cut down to its bare name nor taken from the folder the dialog shows, where a file of the
// same name waits to be overwritten; the overwrite question names the full path.
TEST_F(FileDialogTest, ATypedPathKeepsItsFolder) {
    // The folder must exist first, since opening a stream does not create one.
    std::filesystem::create_directories(dir.File("other"));
    std::ofstream(dir.File("other/existing.kxd")) << "elsewhere";
    struct Case {
        FileDialogKind kind;
        std::string typed;
        int chooseType; // 0: the type is left as it starts
        std::string chosen;
        bool asks; // the overwrite question
    };
    // An absolute and a relative path lead to the same file, as a relative one starts from the
    // folder shown. In the third case the type change turns existing.kxd into existing.csv, which
    // does not exist, so nothing is asked; in the fourth, "fresh" gets its extension on accepting.
    // With type 3 the handler leaves the name alone.
    const Case cases[] = {
        {FileDialogKind::fdSave, dir.File("other/existing.kxd"), 0, dir.File("other/existing.kxd"), true},
        {FileDialogKind::fdSave, "other/existing.kxd", 0, dir.File("other/existing.kxd"), true},
        {FileDialogKind::fdSave, dir.File("other/existing.kxd"), 2, dir.File("other/existing.csv"), false},
        {FileDialogKind::fdSave, dir.File("other/fresh"), 0, dir.File("other/fresh.kxd"), false},
        {FileDialogKind::fdOpen, dir.File("other/existing.kxd"), 0, dir.File("other/existing.kxd"), false},
        {FileDialogKind::fdOpen, "other/existing.kxd", 3, dir.File("other/existing.kxd"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (c.kind == FileDialogKind::fdSave ? " (save)" : " (open)"));
        boxes.clear();
        FileDialog dialog = SaveDialog();
        if (c.kind == FileDialogKind::fdOpen) {
            // The whole object is replaced, options and name included, so everything the open
            // dialog needs is set again below.
            dialog = FileDialog(FileDialogKind::fdOpen);
            dialog.Filters = ParseFilterText(kFilterText);
            dialog.Options = ofFileMustExist | ofHideReadOnly;
            dialog.FileName = dir.File("");
        }
        // Cuts at the last dot of the whole text instead of using stem(), which would throw the
        // folder away: ".../other/existing.kxd" becomes ".../other/existing.csv".
        dialog.OnTypeChange = [](FileDialog& changed) {
            const std::string pattern = changed.Filters[changed.FilterIndex - 1].pattern;
            if (pattern != "*.*") {
                changed.FileName = changed.FileName.substr(0, changed.FileName.rfind('.')) + pattern.substr(1);
            }
        };
        std::string shownBeforeOk;
        SetFileDialogHandlerForTests([&](FileDialogSession& session) {
            QWidget* window = QApplication::activeModalWidget();
            ASSERT_NE(window, nullptr);
            auto* field = window->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(field, nullptr);
            field->setFocus();
            // The proposed name is selected so that the first key replaces it; otherwise the typed
            // path would be mixed with the old name.
            field->selectAll();
            QTest::keyClicks(field, QString::fromStdString(c.typed));
            // The folder's listing arrives in the background and must not change what was typed.
            QTest::qWait(200);
            if (c.chooseType != 0) {
                session.ChooseFilter(c.chooseType);
            }
            // Another control takes the focus, as the OK button does when it is clicked.
            if (auto* types = window->findChild<QComboBox*>("fileTypeCombo")) {
                types->setFocus();
            }
            QTest::qWait(50);
            // Read after the focus has moved and before Return, to show whether leaving the field
            // shortened the path.
            shownBeforeOk = session.TypedName();
            // Queued in every case, also where no question is expected; there the empty box list
            // proves it was not used.
            answers = {IDYES};
            QTest::keyClick(field, Qt::Key_Return);
            // A dialog still visible has refused the name. Cancelling ends it, and the ASSERT_TRUE
            // on Execute reports the case.
            if (window->isVisible()) {
                session.Cancel();
            }
        });
        ASSERT_TRUE(dialog.Execute(nullptr));
        EXPECT_EQ(dialog.FileName, c.chosen);
        EXPECT_NE(shownBeforeOk.find('/'), std::string::npos) << shownBeforeOk;
        if (c.asks) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.chosen + " already exists.\nDo you want to replace it?");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The file of the same name in the folder on show must still hold what the constructor wrote.
    std::ifstream kept(dir.File("existing.kxd"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "data");
}

// The first handler changes name and type and then cancels; the second changes the type and
// returns without an answer, which counts as cancelling. Neither change may reach the FileDialog
// object.
TEST_F(FileDialogTest, CancelAndUnansweredDialogsReturnFalseAndChangeNothing) {
    const std::vector<FileDialogHandler> handlers = {
        [](FileDialogSession& session) {
            session.TypeName("other.csv");
            session.ChooseFilter(2);
            session.Cancel();
        },
        [](FileDialogSession& session) { session.ChooseFilter(3); },
    };
    for (const FileDialogHandler& handler : handlers) {
        FileDialog dialog = SaveDialog();
        SetFileDialogHandlerForTests(handler);
        EXPECT_FALSE(dialog.Execute(nullptr));
        EXPECT_EQ(dialog.FileName, dir.File("report.kxd"));
        // Nothing set the index here, so 1 is the value the dialog object began with.
        EXPECT_EQ(dialog.FilterIndex, 1);
    }
    // Without a handler nobody could answer a dialog on no screen: it is cancelled at once.
    SetFileDialogHandlerForTests(nullptr);
    FileDialog unanswered = SaveDialog();
    EXPECT_FALSE(unanswered.Execute(nullptr));
    // The refused run must not leave a modal window behind, which would block the windows of later
    // tests.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace kx::fw
