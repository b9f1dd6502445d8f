// The logon dialog as the main window runs it, answered through the modal-form hook: its texts, the unit's
// serial number and description read from the about record within their fields, the password shown masked,
// and OK and Cancel with what reaches the caller.
#include "app/binding/LibraryRecords.h"
#include "app/dialogs/dlgLogon.h"
#include "app/shared/AppGlobals.h"
#include "framework/Edit.h"
#include "framework/GlyphButton.h"
#include "framework/Label.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/app/StartedMainWindow.h"

#include <QTest>
#include <QWidget>
#include <array>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace kx::app {
namespace {

class LogonDialogTest : public test::StartedMainWindow {
protected:
    LogonDialogTest() {
        const uint32_t size = kAboutRecordSize;
        std::memcpy(about_.data(), &size, sizeof(size));
        // A serial number that fills its field to the brim, with no terminator before the description.
        std::memcpy(about_.data() + kAboutSerialOffset, "0123456789ABCDEF", 16);
        const char description[] = "Walk-in fridge \xE9";
        std::memcpy(about_.data() + kAboutDescriptionOffset, description, sizeof(description));
    }
    ~LogonDialogTest() override { fw::SetModalFormHandlerForTests(nullptr); }

    std::array<uint8_t, kAboutRecordSize> about_{};
};

TEST_F(LogonDialogTest, ShowsTheUnitAndHandsBackWhatWasTyped) {
    bool seen = false;
    fw::SetModalFormHandlerForTests([&](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgLogon*>(&form);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->Caption(), "Logon Information");
        EXPECT_EQ(dialog->lblInstruction->Caption(), LoadResourceString(1931));
        EXPECT_EQ(dialog->lblSerialNum->Caption(), "Serial Number:");
        EXPECT_EQ(dialog->lblDescription->Caption(), "Description:");
        EXPECT_EQ(dialog->lblUserName->Caption(), "&User Name:");
        EXPECT_EQ(dialog->lblPassword->Caption(), "&Password:");
        EXPECT_EQ(dialog->btnOK->Caption(), "&OK");
        EXPECT_EQ(dialog->btnCancel->Caption(), "&Cancel");
        EXPECT_EQ(dialog->lblUnitSerialNum->Caption(), "0123456789ABCDEF");
        EXPECT_EQ(dialog->lblUnitDescription->Caption(), "Walk-in fridge \xE9");

        // Typed as a user types: the password shows as stars, and Enter presses the default button.
        QTest::keyClicks(fw::qt::PeerOf(dialog->edtUserName->Handle()), "  operator ");
        QTest::keyClicks(fw::qt::PeerOf(dialog->edtPassword->Handle()), "s3cret");
        EXPECT_EQ(dialog->edtPassword->DisplayText(), "******");
        // A picture for a person to look at.
        const std::filesystem::path folder =
            std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "LogonDialogTest";
        std::filesystem::create_directories(folder);
        fw::ProcessMessages();
        if (const auto picture = fw::GrabWindow(dialog->Handle())) {
            picture->SaveToFile((folder / "logon.png").string());
        }
        QTest::keyClick(fw::qt::PeerOf(dialog->edtPassword->Handle()), Qt::Key_Return);
    });
    std::string name = "old";
    std::string password = "old";
    EXPECT_TRUE(form_->RunLogonDialog(name, password, about_.data()));
    EXPECT_TRUE(seen);
    // As typed: the logon trims them.
    EXPECT_EQ(name, "  operator ");
    EXPECT_EQ(password, "s3cret");
}

TEST_F(LogonDialogTest, CancelEmptiesTheOutputs) {
    fw::SetModalFormHandlerForTests([&](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgLogon*>(&form);
        ASSERT_NE(dialog, nullptr);
        dialog->edtUserName->SetText("someone");
        dialog->btnCancel->PerformClick();
    });
    std::string name = "old";
    std::string password = "old";
    EXPECT_FALSE(form_->RunLogonDialog(name, password, about_.data()));
    EXPECT_EQ(name, "");
    EXPECT_EQ(password, "");
}

} // namespace
} // namespace kx::app
