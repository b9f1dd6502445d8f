// The program's first main window, on a system where it never ran (no window state saved), opening a data file
// named on its command line: the readings window it shows lies whole inside the main window, and each of its
// views shows every column at its default width without scrolling sideways. On a smaller screen the main
// window takes no more than the screen.
#include "app/readings/frmData.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvFields.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "framework/Screen.h"
#include "framework/StatusBar.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace kx::app {
namespace {

// The program on a screen of a size of the test's choice.
class MainWindowFirstSize : public test::ProgramFixture {
protected:
    ~MainWindowFirstSize() override { fw::SetTestScreen(std::nullopt); }
    static void SetScreen(int width, int height) {
        fw::ScreenInfo screen;
        screen.Width = width;
        screen.Height = height;
        fw::SetTestScreen(screen);
    }
};

TEST_F(MainWindowFirstSize, AReadingsWindowShowsEveryColumnWhole) {
    SetScreen(1280, 1024);
    test::TempDir folder("first-window");
    const std::string path = folder.File("kitchen.kxd");
    ASSERT_EQ(test::WriteReadingsDataFile(test::SampleReadingsScenario(), path), "");
    TfrmMain& main = StartProgram({path});
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
    auto* data = dynamic_cast<TfrmData*>(main.ActiveChildWindow());
    ASSERT_NE(data, nullptr) << BoxTexts();
    ASSERT_TRUE(WaitUntil([&] { return data->Visible(); }));
    Screenshot("first-window");

    // The readings window inside the main window's area for document windows (above the status bar).
    const int areaWidth = main.ClientWidth();
    const int areaHeight = main.ClientHeight() - main.StatusBar1->Height();
    EXPECT_GE(data->Left(), 0);
    EXPECT_GE(data->Top(), 0);
    EXPECT_LE(data->Left() + data->Width(), areaWidth) << "main window " << main.Width() << " x " << main.Height();
    EXPECT_LE(data->Top() + data->Height(), areaHeight) << "main window " << main.Width() << " x " << main.Height();

    // Each view's columns at their default widths fit the rows' width.
    widgets::TZivDataReportView& report = *data->rpvVindalux;
    for (int v = 0; v < report.Views().GetCount(); ++v) {
        const widgets::TZivRVView& view = *report.Views().GetItem(v);
        SCOPED_TRACE(view.Title());
        int columns = 0;
        for (int f = 0; f < view.ViewFields().GetCount(); ++f) {
            const widgets::TZivRvViewField& field = *view.ViewFields().GetItem(f);
            EXPECT_EQ(field.StoredWidth(), -1) << "a width was kept from an earlier run";
            columns += field.GetWidth();
        }
        EXPECT_LE(columns, report.ListBox().ClientWidth()) << "readings window " << data->Width() << " wide";
    }
}

// A screen smaller than the first size: the main window takes the screen and no more.
TEST_F(MainWindowFirstSize, NeverLargerThanTheScreen) {
    SetScreen(800, 600);
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
    EXPECT_LE(main.Width(), 800);
    EXPECT_LE(main.Height(), 600);
    Screenshot("small-screen");
}

} // namespace
} // namespace kx::app
