// The PDF file a print asks for: its folder is that of the PDF file printed last, or before the first the
// user's documents folder, or the home folder when there is none (never the folder the program was started
// in); its name comes from the job's title.
#include "app/PrintFile.h"
#include "framework/Application.h"
#include "framework/FileDialog.h"
#include "framework/Printer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace kx::app {
namespace {

namespace fs = std::filesystem;

TEST(PrintFile, TheDialogStartsInTheLastFolderElseTheDocumentsElseTheHomeFolder) {
    test::TempDir home("print-home");
    struct Case {
        const char* name;
        bool documents;        // the home folder holds a Documents folder
        const char* lastPrint; // relative to the home folder; "" none yet
        const char* folder;    // where the dialog starts, relative to the home folder
    };
    const Case cases[] = {
        {"first print, with a documents folder", true, "", "Documents"},
        {"first print, without one", false, "", ""},
        {"after a print elsewhere", true, "reports/march.pdf", "reports"},
    };
    fw::Printer& printer = fw::GetPrinter();
    const std::string formerTitle = printer.Title();
    printer.SetTitle("2234-5678 Canteen");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(fs::path(home.Path()) / "Documents", ignored);
        if (c.documents) {
            fs::create_directories(fs::path(home.Path()) / "Documents");
        }
        // The desktop's own folder names come from the user's configuration, here none: Documents in home.
        test::ScopedEnvironment environment("HOME", home.Path().c_str());
        environment.Set("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str());
        std::string offered;
        const fw::FileDialogHandler former = fw::SetFileDialogHandlerForTests([&](fw::FileDialogSession& session) {
            offered = session.Dialog().FileName;
            session.Cancel();
        });
        std::string path = std::string(c.lastPrint).empty() ? std::string() : home.Path() + "/" + c.lastPrint;
        EXPECT_FALSE(ChoosePrintFile(printer, path));
        fw::SetFileDialogHandlerForTests(former);
        const std::string folder = std::string(c.folder).empty() ? home.Path() : home.Path() + "/" + c.folder;
        EXPECT_EQ(offered, folder + "/2234-5678 Canteen.pdf");
    }
    printer.SetTitle(formerTitle);
}

} // namespace
} // namespace kx::app
