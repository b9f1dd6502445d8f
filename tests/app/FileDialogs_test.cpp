// The program's open and save file dialogs: the name a typed file takes when the user picks another file type,
// and the real dialogs answered through the framework's hook: the options each kind shows with, cancel, the
// chosen type's index, the typed name rewritten on a type change, and a chosen path longer than the old
// 260-character buffer kept whole.
#include "app/dialogs/FileDialogs.h"
#include "framework/Application.h"
#include "framework/FileDialog.h"
#include "tests/support/RecordedBoxes.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace kx::app {
namespace {

// Description and pattern pairs split by bars. The tests pick types by their place counted from 1,
// so *.kxd is 1, *.csv is 2 and *.* is 3; reordering the pairs changes the expected results below.
const std::string kFilter = "Data file (*.kxd)|*.kxd|CSV (Comma delimited)|*.csv|All files (*.*)|*.*";

TEST(NameForFileTypeTest, TakesThePatternsExtension) {
    struct Case {
        const char* typed;
        const char* pattern;
        const char* expected;
    };
    // The rows fix what counts as an extension: the dot in the folder "run.v2" does not, nor does
    // the leading dot of ".profile", which therefore gains ".csv" instead of being replaced. A
    // path ending in a slash has no file name and comes back unchanged.
    const Case cases[] = {
        {"readings.kxd", "*.csv", "readings.csv"},
        {"", "*.csv", ""},
        {"readings", "*.csv", "readings.csv"},
        {"readings.", "*.csv", "readings.csv"},
        {"a.b.kxd", "*.csv", "a.b.csv"},
        {"/home/user/data/readings.kxd", "*.csv", "/home/user/data/readings.csv"},
        {"run.v2/readings", "*.csv", "run.v2/readings.csv"},
        {"/home/user/", "*.csv", "/home/user/"},
        {".profile", "*.csv", ".profile.csv"},
        // Of several patterns the first; a wildcard extension is never written into a name.
        {"readings.kxd", "*.kxt;*.kxd", "readings.kxt"},
        {"readings.kxd", "*.*", "readings.kxd"},
        {"readings.kxd", "*", "readings.kxd"},
        {"readings.kxd", "", "readings.kxd"},
        {"readings.kxd", "*.kx?", "readings.kxd"},
        {"Messwerte Zürich.kxd", "*.csv", "Messwerte Zürich.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameForFileType(c.typed, c.pattern), c.expected) << c.typed << " / " << c.pattern;
    }
}

class FileDialogsTest : public ::testing::Test {
protected:
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before any dialog looks for it.
    FileDialogsTest() { std::ofstream(dir.File("existing.kxd")) << "data"; }
    // The handlers capture a test's locals by reference, so one left installed would reach into a
    // finished test's stack.
    ~FileDialogsTest() override { fw::SetFileDialogHandlerForTests(nullptr); }

    // A box takes the answer queued for it, else No.
    test::RecordedBoxes recorder{test::RecordedBoxes::No};
    // This and the next member refer to parts of recorder, so they must stay declared after it.
    std::vector<test::RecordedBox>& boxes = recorder.shown;
    std::deque<int>& answers = recorder.answers;
    test::TempDir dir{"filedialogs"};
};

TEST_F(FileDialogsTest, EachKindShowsWithItsOptionsOnTheFirstFilter) {
    struct Case {
        // Default arguments do not carry over to a function pointer, so the call through it has to
        // pass all five, unlike the direct calls in the other tests.
        int (*show)(fw::WinControl*, const std::string&, std::string&, const std::string&, const std::string&);
        fw::FileDialogKind kind;
        uint32_t options;
    };
    const Case cases[] = {
        {ShowOpenFileDialog, fw::FileDialogKind::fdOpen, fw::ofFileMustExist | fw::ofHideReadOnly},
        {ShowSaveFileDialog, fw::FileDialogKind::fdSave, fw::ofPathMustExist | fw::ofOverwritePrompt},
    };
    for (const Case& c : cases) {
        // The checks sit inside the handler and would pass unnoticed if no dialog came up; this
        // flag shows that it ran.
        bool shown = false;
        fw::SetFileDialogHandlerForTests([&](fw::FileDialogSession& session) {
            shown = true;
            const fw::FileDialog& dialog = session.Dialog();
            EXPECT_EQ(dialog.Kind(), c.kind);
            EXPECT_EQ(dialog.Options, c.options);
            EXPECT_EQ(dialog.FilterIndex, 1);
            // Guards the indexing of Filters below. A failed ASSERT here returns from the handler
            // only, not from the test.
            ASSERT_EQ(dialog.Filters.size(), 3u);
            EXPECT_EQ(dialog.Filters[1].description, "CSV (Comma delimited)");
            EXPECT_EQ(dialog.Filters[1].pattern, "*.csv");
            // The extension was passed as ".kxd"; the dialog holds it without the dot.
            EXPECT_EQ(dialog.DefaultExt, "kxd");
            EXPECT_EQ(dialog.Title, "Pick one");
            // The full path given as the name is split: the edit field shows only the file's own
            // name.
            EXPECT_EQ(session.TypedName(), "existing.kxd");
            session.Cancel();
        });
        std::string name = dir.File("existing.kxd");
        EXPECT_EQ(c.show(nullptr, kFilter, name, ".kxd", "Pick one"), 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(name, dir.File("existing.kxd")) << "a cancelled dialog leaves the name as it was";
    }
}

TEST_F(FileDialogsTest, OpenAnswersTheChosenTypeAndRefusesAMissingFile) {
    fw::SetFileDialogHandlerForTests([&](fw::FileDialogSession& session) {
        session.TypeName("missing.kxd");
        // A refused Accept leaves the session open, so the handler can go on to another type and
        // name. The refusal accounts for the single box counted at the end.
        EXPECT_FALSE(session.Accept()) << "a file that does not exist is not taken";
        session.ChooseFilter(3);
        session.TypeName("existing.kxd");
        EXPECT_TRUE(session.Accept());
    });
    // A name that is only a folder with its slash gives the dialog a place to start; the bare
    // "existing.kxd" typed later comes back as a full path in it.
    std::string name = dir.Path() + "/";
    EXPECT_EQ(ShowOpenFileDialog(nullptr, kFilter, name), 3);
    EXPECT_EQ(name, dir.File("existing.kxd"));
    EXPECT_EQ(boxes.size(), 1u);
}

// Traced: an empty name stays empty under type 2; "existing" becomes "existing.kxd" under type 1,
// then "existing.csv" under type 2, and type 3 (*.*) leaves it so. Only the .kxd file is on disk,
// so the second Accept asks nothing and one box is recorded in all.
TEST_F(FileDialogsTest, SaveRewritesTheTypedNameOnATypeChangeAndAsksBeforeReplacing) {
    std::vector<std::string> typed;
    fw::SetFileDialogHandlerForTests([&](fw::FileDialogSession& session) {
        session.TypeName("");
        session.ChooseFilter(2);
        typed.push_back(session.TypedName());
        session.TypeName("existing");
        session.ChooseFilter(1);
        typed.push_back(session.TypedName());
        // No answer is queued, so the overwrite question gets the recorder's default No.
        EXPECT_FALSE(session.Accept()) << "replacing a file needs a Yes";
        session.ChooseFilter(2);
        typed.push_back(session.TypedName());
        session.ChooseFilter(3);
        typed.push_back(session.TypedName());
        EXPECT_TRUE(session.Accept());
    });
    std::string name = dir.File("readings.kxd");
    EXPECT_EQ(ShowSaveFileDialog(nullptr, kFilter, name, "kxd"), 3);
    EXPECT_EQ(typed, (std::vector<std::string>{"", "existing.kxd", "existing.csv", "existing.csv"}));
    EXPECT_EQ(name, dir.File("existing.csv"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("existing.kxd"), std::string::npos);
}

// A full path typed key by key into Save As names a file in another folder: the type change rewrites only its
// extension, the overwrite question names that path, and the file of the same name in the folder the dialog
// shows is left alone.
TEST_F(FileDialogsTest, SaveKeepsATypedPathInAnotherFolder) {
    // The folder has to be made first, since an output stream does not create missing folders.
    std::filesystem::create_directories(dir.File("other"));
    std::ofstream(dir.File("other/existing.kxd")) << "elsewhere";
    const std::string typedPath = dir.File("other/existing.kxd");
    std::vector<std::string> typed;
    fw::SetFileDialogHandlerForTests([&](fw::FileDialogSession& session) {
        // While the handler runs the dialog is the active modal widget, so its real edit field can
        // be found and sent key events instead of going through TypeName.
        auto* field = QApplication::activeModalWidget()->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // With the proposed "readings.kxd" selected, the first key replaces it; otherwise the path
        // would be mixed into the old name.
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(typedPath));
        session.ChooseFilter(2);
        typed.push_back(session.TypedName());
        session.ChooseFilter(1);
        typed.push_back(session.TypedName());
        // The Yes must be queued before Accept, because the path is back to the .kxd file that
        // exists in the other folder.
        answers = {fw::IDYES};
        EXPECT_TRUE(session.Accept());
    });
    std::string name = dir.File("readings.kxd");
    EXPECT_EQ(ShowSaveFileDialog(nullptr, kFilter, name, "kxd"), 1);
    EXPECT_EQ(typed, (std::vector<std::string>{dir.File("other/existing.csv"), typedPath}));
    EXPECT_EQ(name, typedPath);
    ASSERT_EQ(boxes.size(), 1u);
    // The path is compared with the text up to the first space, which works only while the
    // temporary folder's path contains none.
    EXPECT_EQ(boxes[0].text.substr(0, boxes[0].text.find(' ')), typedPath);
}

TEST_F(FileDialogsTest, ALongChosenPathIsKeptWhole) {
    std::string folder = dir.Path();
    // Length is built from many nested folders because common file systems limit a single name to
    // 255 bytes. Each pass adds 39 characters: a 30-character start reaches 303 after seven, and
    // "/readings.csv" makes it 316.
    while (folder.size() < 300) {
        folder += "/a-rather-long-folder-name-for-readings";
    }
    std::filesystem::create_directories(folder);
    const std::string expected = folder + "/readings.csv";
    // A 260-character buffer holds 259 characters and the terminating null, so a shorter path
    // would prove nothing.
    ASSERT_GT(expected.size(), 259u);
    fw::SetFileDialogHandlerForTests([&](fw::FileDialogSession& session) {
        session.ChooseFilter(2);
        EXPECT_TRUE(session.Accept());
    });
    std::string name = folder + "/readings.kxd";
    // No default extension is passed here; the ".csv" comes from the chosen type's pattern.
    EXPECT_EQ(ShowSaveFileDialog(nullptr, kFilter, name), 2);
    EXPECT_EQ(name, expected);
}

} // namespace
} // namespace kx::app
