// For a person to look at: the Options dialog's three pages, with two serial devices found, one port mapped in
// the settings and the recent-files list on. The pictures go to the test artifacts folder.
#include "app/dialogs/dlgSettings.h"
#include "app/main/OptionsCommand.h"
#include "app/shared/AppSettings.h"
#include "app/widgets/notebook/ZivNotebook.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Windows.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace kx::app {
namespace {

// The pictures are taken inside the modal-form handler, which runs while RunOptionsDialog holds
// the dialog open; the checks after it only confirm that the handler got through.
TEST(OptionsDialogPictureTest, WritesPicturesOfEachPage) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);

    test::ScratchSettings scratch;
    test::TempDir root("options-picture");
    platform::SerialPortFolders folders;
    folders.dev = root.File("dev");
    folders.sysClassTty = root.File("sys");
    std::filesystem::create_directories(folders.dev);
    std::filesystem::create_directories(folders.sysClassTty);
    std::ofstream(folders.dev + "/ttyUSB0").put('\0');
    std::ofstream(folders.dev + "/ttyACM0").put('\0');
    // The mapping occupies COM3, so the two devices found are listed under the free numbers 1 and
    // 2.
    ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", "COM3", "/dev/ttyACM4"));
    AppSettings settings;
    settings.Load();

    // Indexed by page number, so the order must follow the notebook's pages.
    const char* const names[] = {"options-communications.png", "options-file.png", "options-views.png"};
    bool shown = false;
    fw::SetModalFormHandlerForTests([&](fw::Form& form) {
        auto& dialog = dynamic_cast<TdlgSettings&>(form);
        // The notebook has a fourth page, index 3, but it is hidden.
        for (int page = 0; page < 3; ++page) {
            dialog.nbkSettings->SetPageIndex(page);
            // The page switch is processed before the repaint, and the repaint before the grab, so
            // that the picture shows the new page.
            fw::ProcessMessages();
            dialog.Repaint();
            fw::ProcessMessages();
            const auto picture = fw::GrabWindow(dialog.Handle());
            ASSERT_TRUE(picture);
            picture->SaveToFile((folder / names[page]).string());
        }
        // A failed grab returns from the handler alone and leaves this false, which the check
        // after the dialog turns into a test failure.
        shown = true;
        dialog.btnCancel->PerformClick();
    });
    EXPECT_FALSE(RunOptionsDialog(settings, folders));
    // The handler holds references to this test's locals, so it must not outlive them.
    fw::SetModalFormHandlerForTests(nullptr);
    ASSERT_TRUE(shown);
    for (const char* name : names) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
}

} // namespace
} // namespace kx::app
